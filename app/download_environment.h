#pragma once

#include "debug/download_services.h"

namespace qm::app {

class CMainFrame;

// The program around the debug session's download road: the frame's progress dialog, Build
// pane, waits, busy state, options and Connect command; the debug windows and the active
// editor document; the project's output file in the build record. User-interface thread only.
class DownloadEnvironment : public debug::DownloadFrame,
                            public debug::DownloadViews,
                            public debug::ProjectDownload
{
public:
    /// The frame outlives this; its windows and documents are reached when a download runs.
    explicit DownloadEnvironment(CMainFrame &frame);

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
    CMainFrame &m_frame;
};

} // namespace qm::app
