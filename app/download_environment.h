#pragma once

#include "debug/download_services.h"

class QWidget;

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::platform {
class BusyPump;
} // namespace qm::platform
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain
namespace qm::views {
class DebugWindows;
} // namespace qm::views

namespace qm::app {

class BuildCommands;
class ConnectCommands;
struct IdeSettings;
class OutputControlBar;

// The program around the debug session's download road: the progress dialog, the Build pane,
// the waits, busy state, options and Connect command; the debug windows and the active
// editor document; the project's output file in the build record. User-interface thread only.
class DownloadEnvironment : public debug::DownloadFrame,
                            public debug::DownloadViews,
                            public debug::ProjectDownload
{
public:
    /// The parts outlive this; they are reached when a download runs.
    struct Parts
    {
        QWidget &window; ///< owns the progress dialog
        platform::BusyPump &pump;
        OutputControlBar &output;
        const IdeSettings &settings;
        ConnectCommands &connect;
        debug::DebugSession &debug;
        views::DebugWindows &windows;
        adapter::AdapterConnection &adapter;
        editor::DocumentManager &documents;
        toolchain::BuildManager &build;
        BuildCommands &buildCommands;
    };
    explicit DownloadEnvironment(Parts parts) : m_parts(parts) { }

    debug::DownloadServices services() { return {*this, *this, *this}; }

    // DownloadFrame
    std::unique_ptr<debug::DownloadProgress> createProgress(const std::string &title) override;
    void buildLine(const std::string &text) override;
    void waitTicks(std::uint32_t ms) override;
    std::shared_ptr<void> holdBusy() override;
    bool flashPersist() const override;
    bool smartDownload() const override;
    void disconnect() override;
    void toggleConnect() override;
    int askHardwareReset() override;

    // DownloadViews
    void rebuildSymbolViews() override;
    void resetMemoryCaches() override;
    void refreshMemoryWindow(int kind) override;
    void refreshCodeWindows() override;
    std::string activeDocumentPath() const override;
    void clearActiveViewMarks() override;

    // ProjectDownload
    bool definesBuild() const override;
    std::string outputFile() const override;
    void setOutputFile(const std::string &path) override;
    std::string downloadFolder() const override;
    void rememberDownloadFolder(const std::string &folder) override;

private:
    Parts m_parts;
};

} // namespace qm::app
