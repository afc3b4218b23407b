#pragma once

#include "debug_test_support.h"

#include "adapter/link_state.h"
#include "debug/download_services.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::debug::test {

// The program around a download road in the tests: no progress dialog (unless a test sets
// cancelAtPoll: then one that cancels at that poll), both options off, no project until a test
// names an output file. The calls that change what the user sees are
// recorded in `log`, in order.
class RecordingDownloadServices : public DownloadFrame,
                                  public DownloadViews,
                                  public ProjectDownload
{
public:
    explicit RecordingDownloadServices(std::vector<std::string> &log)
        : m_log(log)
    { }

    DownloadServices services() { return {*this, *this, *this}; }

    std::unique_ptr<DownloadProgress> createProgress(const std::string &) override
    {
        if (cancelAtPoll < 0)
            return nullptr;
        auto progress = std::make_unique<RecordingProgress>();
        progress->cancelAtPoll = cancelAtPoll;
        return progress;
    }
    void buildLine(const std::string &text) override { lines += text; }
    void waitTicks(std::uint32_t) override { }
    std::shared_ptr<void> holdBusy() override
    {
        ++busyHolds;
        return std::make_shared<int>(0);
    }
    bool flashPersist() const override { return persist; }
    bool smartDownload() const override { return smart; }
    void disconnect() override { m_log.push_back("disconnect"); }
    void toggleConnect() override
    {
        m_log.push_back("toggleConnect");
        if (onConnect)
            onConnect();
    }
    int askHardwareReset() override
    {
        m_log.push_back("askHardwareReset");
        return 0;
    }

    void rebuildSymbolViews() override { m_log.push_back("rebuildSymbols"); }
    void resetMemoryCaches() override { m_log.push_back("resetCaches"); }
    void refreshMemoryWindow(int kind) override
    {
        m_log.push_back("refreshWindow:" + std::to_string(kind));
    }
    void refreshCodeWindows() override { }
    std::string activeDocumentPath() const override { return activeDocument; }
    void clearActiveViewMarks() override { m_log.push_back("clearMarks"); }

    bool definesBuild() const override { return projectBuild; }
    std::string outputFile() const override { return projectOutput; }
    void setOutputFile(const std::string &path) override { projectOutput = path; }
    std::string downloadFolder() const override { return folder; }
    void rememberDownloadFolder(const std::string &f) override { folder = f; }

    std::string lines;
    int cancelAtPoll = -1;
    int busyHolds = 0;
    bool persist = false, smart = false;
    std::string activeDocument;
    bool projectBuild = false;
    std::string projectOutput;
    std::string folder;
    /// What the Connect command does to the target; nothing by default.
    std::function<void()> onConnect;

private:
    std::vector<std::string> &m_log;
};

// The session's side of a road in the tests: every call recorded in `log`; the reset fails at
// the call numbered `failReset` (from 0) and the PC read gives `readPc`. A target failure
// disconnects the link, as the session's recovery does.
class RecordingDownloadSession : public DownloadSession
{
public:
    RecordingDownloadSession(std::vector<std::string> &log, adapter::LinkState &link)
        : m_log(log)
        , m_link(link)
    { }

    adapter::AdapterStatus resetTarget() override
    {
        m_log.push_back("reset");
        return resets++ == failReset ? adapter::status::TargetResetFailed : adapter::status::Ok;
    }
    adapter::AdapterStatus restoreLowRamBytes() override
    {
        m_log.push_back("restoreLowRam");
        return adapter::status::Ok;
    }
    adapter::AdapterStatus readPcAndShowSource() override
    {
        m_log.push_back("readPc");
        return readPc;
    }
    adapter::AdapterStatus refreshRegisterBankWindow() override
    {
        m_log.push_back("refreshRegisterBank");
        return adapter::status::Ok;
    }
    adapter::AdapterStatus connectTarget() override
    {
        return m_link.connected ? adapter::status::Ok : adapter::status::NotConnected;
    }
    void onTargetFailure(int stringId) override
    {
        m_log.push_back("targetFailure:" + std::to_string(stringId));
        m_link.connected = 0;
    }
    std::uint8_t runState() const override { return state; }
    void setRunState(std::uint8_t s) override { state = s; }
    void removeAllBreakpoints() override { m_log.push_back("removeBreakpoints"); }
    void clearPcMark() override { m_log.push_back("clearPcMark"); }
    void showResetLine(const std::string &source) override
    {
        m_log.push_back("showLine:" + source);
    }
    bool runToMain() const override { return runsToMain; }
    void breakAtMainAndGo() override { m_log.push_back("breakAtMainAndGo"); }

    int resets = 0, failReset = -1;
    adapter::AdapterStatus readPc = adapter::status::Ok;
    bool runsToMain = false;
    std::uint8_t state = 1; // halted, as the connect road leaves a target

private:
    std::vector<std::string> &m_log;
    adapter::LinkState &m_link;
};

} // namespace qm::debug::test
