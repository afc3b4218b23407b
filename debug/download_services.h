#pragma once

#include "adapter/status_codes.h"
#include "debug/download_progress.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm::debug {

/// The debug session's side of a download: the target's reset and PC, the breakpoints, run to
/// main, the run state and the recovery of a target that stopped answering. The session
/// implements it over its connection and run control (without a connection the target calls
/// answer success and do nothing); road tests record it. User-interface thread only.
class DownloadSession
{
public:
    virtual ~DownloadSession() = default;

    /// Resets the target and leaves it halted at address 0.
    virtual adapter::AdapterStatus resetTarget() = 0;
    /// Writes data bytes 0-2, which the debugger borrows, back to the target.
    virtual adapter::AdapterStatus restoreLowRamBytes() = 0;
    /// Reads the PC and marks its source line.
    virtual adapter::AdapterStatus readPcAndShowSource() = 0;
    /// The R0-R7 window shows the current bank again (after a fill of internal RAM).
    virtual adapter::AdapterStatus refreshRegisterBankWindow() = 0;
    /// Connects for one operation; a connected target is used as it is.
    virtual adapter::AdapterStatus connectTarget() = 0;
    /// The common recovery for a target that stopped answering: `stringId`'s text is told and
    /// the link counts as disconnected.
    virtual void onTargetFailure(int stringId) = 0;
    virtual std::uint8_t runState() const = 0;
    virtual void setRunState(std::uint8_t state) = 0;
    virtual void removeAllBreakpoints() = 0;
    virtual void clearPcMark() = 0;
    /// The line of address 0 becomes the PC line of `sourcePath` (empty: of the symbols).
    virtual void showResetLine(const std::string &sourcePath) = 0;
    /// "Run to main() on code download."
    virtual bool runToMain() const = 0;
    /// A temporary breakpoint at main and Go.
    virtual void breakAtMainAndGo() = 0;
};

/// The program's user interface around a download: progress dialogs, the Build pane, waits,
/// the busy state, the user's download options and the Connect command. The frame implements
/// it. User-interface thread only.
class DownloadFrame
{
public:
    virtual ~DownloadFrame() = default;

    /// A progress display titled `title`, up until the returned object goes; null runs the
    /// operation without one.
    virtual std::unique_ptr<DownloadProgress> createProgress(const std::string &title) = 0;
    /// One line for the Build pane.
    virtual void buildLine(const std::string &text) = 0;
    /// Waits `ms` with the interface alive.
    virtual void waitTicks(std::uint32_t ms) = 0;
    /// Holds the program busy while the returned token lives: commands that tear down the
    /// session stay disabled and a close is put off.
    virtual std::shared_ptr<void> holdBusy() = 0;
    /// The user's Flash Persist and Smart Download options, read at the start of each road.
    virtual bool flashPersist() const = 0;
    virtual bool smartDownload() const = 0;
    /// The Disconnect command (the flash engine's reconnect after an erase starts with it).
    virtual void disconnect() = 0;
    /// The Connect command: connect again and identify the part.
    virtual void toggleConnect() = 0;
    /// The hardware-reset question after flash failures; 1 when the target answers again.
    virtual int askHardwareReset() = 0;
};

/// The windows a download changes: the debug windows and the editor's active document.
class DownloadViews
{
public:
    virtual ~DownloadViews() = default;

    /// The Symbol View and the watch window are built again from the new symbols.
    virtual void rebuildSymbolViews() = 0;
    /// Every memory window forgets the blocks it read.
    virtual void resetMemoryCaches() = 0;
    /// The window of the memory kind (61871 code, 61875 internal RAM, 61956 external) shows
    /// the target again.
    virtual void refreshMemoryWindow(int kind) = 0;
    /// The code memory and disassembly windows show the target again.
    virtual void refreshCodeWindows() = 0;
    /// The active editor document's path; empty when none is active or it has no name.
    virtual std::string activeDocumentPath() const = 0;
    /// The breakpoint and execution marks leave the active document's view (the breakpoints
    /// stay); nothing without an active view.
    virtual void clearActiveViewMarks() = 0;
};

/// The open project's download file, kept in its build record, and the remembered download
/// folder, both on the tool chain's side.
class ProjectDownload
{
public:
    virtual ~ProjectDownload() = default;

    /// The project defines a build: Download then takes the project's output file.
    virtual bool definesBuild() const = 0;
    /// The project's output file; empty without a project.
    virtual std::string outputFile() const = 0;
    /// Stores the path as the project's output file, creating the record when there is none.
    virtual void setOutputFile(const std::string &path) = 0;
    /// The folder in which the user last chose a file to download; empty when none.
    virtual std::string downloadFolder() const = 0;
    virtual void rememberDownloadFolder(const std::string &folder) = 0;
};

/// The program around the download road, attached in one piece; each outlives the road.
struct DownloadServices
{
    DownloadFrame &frame;
    DownloadViews &views;
    ProjectDownload &project;
};

} // namespace qm::debug
