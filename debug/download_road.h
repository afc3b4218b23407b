#pragma once

#include "adapter/status_codes.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "debug/session_flash_host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qm::adapter {
class CPellumMemFile;
class TargetLink;
} // namespace qm::adapter
namespace qm::devices {
class DeviceSession;
}
namespace qm::objfiles {
class CSymFile;
}

namespace qm::debug {

class CHexFile;

/// What the download road needs of the controllers around it (connect road, run control, build
/// road, debug windows). Each may be left empty: a status hook then succeeds, a query answers
/// false or empty, an action does nothing.
struct DownloadHooks
{
    /// Resets the target and leaves it halted at address 0.
    std::function<adapter::AdapterStatus()> resetTarget;
    /// Writes data bytes 0-2, which the debugger borrows, back to the target.
    std::function<adapter::AdapterStatus()> restoreLowRamBytes;
    /// Reads the PC and marks its source line.
    std::function<adapter::AdapterStatus()> readPcAndShowSource;
    /// The Symbol View and the watch window are built again from the new symbols.
    std::function<void()> rebuildSymbolViews;
    std::function<void()> removeAllBreakpoints;
    /// Every memory window forgets the blocks it read.
    std::function<void()> resetMemoryCaches;
    /// The line of address 0 becomes the PC line of `sourcePath` (empty: of the symbols).
    std::function<void(const std::string &sourcePath)> showResetLine;
    std::function<bool()> runToMain;
    /// A temporary breakpoint at main and Go.
    std::function<void()> breakAtMainAndGo;
    /// The project's download file; empty without a project.
    std::function<std::string()> projectDownloadFile;
    /// Stores the path as the project's download file (creating the project record).
    std::function<void(const std::string &path)> setProjectDownloadFile;
    /// A HEX file chosen in the dialog: the source files beside it become the PC-line sources.
    std::function<void(const std::string &hexPath)> setDownloadFilesFromPath;
    /// Download's build-road step: true when the project took the download.
    std::function<bool()> downloadProjectFile;
    /// Download's assembly-file step: true when an active assembly document with a HEX file
    /// beside it was downloaded.
    std::function<bool()> downloadFromActiveAsm;
    /// The window of the memory kind (61871 code, 61875 internal RAM, 61956 external) shows
    /// the target again.
    std::function<void(int kind)> refreshMemoryWindow;
    /// The R0-R7 window shows the current bank again (after a fill of internal RAM).
    std::function<adapter::AdapterStatus()> refreshRegisterBankWindow;
    /// The user's Flash Persist and Smart Download options, read at the start of each road;
    /// empty keeps what the code image holds.
    std::function<bool()> flashPersist;
    std::function<bool()> smartDownload;
    /// Holds the program busy while the returned token lives: commands that tear down the
    /// session stay disabled and a close is put off.
    std::function<std::shared_ptr<void>()> holdBusy;
};

/// The download road: the three download procedures, the object-file copy, Verify Device
/// Content and the memory fill, with the code image, the flash engine and the target memory
/// spaces they work on. Owned by the debug session over its image buffers; user-interface
/// thread only.
class DownloadRoad
{
public:
    /// `codeStorage` and `xdataStorage` are the session's buffers; every reference, the hooks
    /// too, must outlive the road.
    DownloadRoad(adapter::TargetLink &link, devices::DeviceSession &device,
                 objfiles::CSymFile &symbols, CHexFile &hexFile, adapter::CPellumMemFile &memFile,
                 std::span<std::uint8_t> codeStorage, std::span<std::uint8_t> xdataStorage,
                 DownloadHooks &hooks, SessionFlashHost::Hooks &hostHooks);
    ~DownloadRoad();
    DownloadRoad(const DownloadRoad &) = delete;
    DownloadRoad &operator=(const DownloadRoad &) = delete;

    SessionFlashHost &host() { return m_host; }
    DownloadHooks &hooks() { return m_hooks; }
    CodeImage &image() { return m_image; }
    FlashEngine &flash() { return m_flash; }
    MemorySpaces &memory() { return m_memory; }

    void DownloadOmfFile(const std::string &path);
    void DownloadHexFile(const std::string &sourcePath, const std::string &hexPath, int bankType);
    /// The memory-file downloader is not built yet: the road answers failure.
    void DownloadMemFile(const std::string &path);
    /// 1 when the object's code is in the image, 0 when refused or cancelled.
    int CopyOmfCodeToImage(DownloadProgress *progress);
    /// The project's output file, after a build or from Download: connects first when needed;
    /// a missing name or file, or one that is not an object file, is told and downloads
    /// nothing.
    void DownloadProjectFile(const std::string &outputFile);
    /// Download's first steps: the checksum is cleared, then the project's build road or the
    /// active assembly file takes the download. False when neither did (the dialog comes next).
    bool downloadWithoutDialog();
    int VerifyFlash();
    /// Verify Device Content: a match, or any result on a write-once part, counts as a download.
    void OnVerifyDeviceContent();
    /// The Memory Fill dialog's work; nothing when end < start. Only the low 8 bits of value.
    void FillMemory(int kind, std::uint32_t start, std::uint32_t end, std::int32_t value);

    /// The dialog's road for a chosen file: its type picks the procedure. False, told, for a
    /// file of no known type.
    bool DownloadFile(const std::string &path, int bankType);
    DownloadFileType fileTypeOf(const std::string &path);

    /// Takes the user's download options into the code image.
    void syncOptions();

    const std::string &downloadFilePath() const { return m_downloadFile; }
    void setDownloadFilePath(const std::string &path) { m_downloadFile = path; }
    const DownloadFlags &flags() const { return m_image.flags(); }
    void clearFlags() { m_image.flags() = {}; }

private:
    adapter::AdapterStatus reset();
    bool connected() const;
    void line(const std::string &text) { m_host.buildLine(text); }
    void checksumLine();
    void afterDownload();
    bool symbolsHoldDebugRecords() const;

    adapter::TargetLink &m_link;
    devices::DeviceSession &m_device;
    objfiles::CSymFile &m_symbols;
    CHexFile &m_hexFile;
    adapter::CPellumMemFile &m_memFile;
    SessionFlashHost m_host;
    DownloadHooks &m_hooks;
    CodeImage m_image;
    FlashEngine m_flash;
    MemorySpaces m_memory;
    std::string m_downloadFile;
    bool m_pageLoadFailed = false;
};

} // namespace qm::debug
