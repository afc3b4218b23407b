#pragma once

#include "debug/run_control.h"

#include <memory>

namespace qm::adapter {
class CResetDlg;
} // namespace qm::adapter

namespace qm::app {

class CMainFrame;

// The run control's host in the window: the waits through the frame's busy pump, the source
// lines of the symbol file, the status bar and the PC line through the debug session.
class WindowRunHost final : public debug::RunControlHost
{
public:
    explicit WindowRunHost(CMainFrame &frame);
    ~WindowRunHost() override;

    void updateStatusBar() override;
    void clearPcMark() override;
    bool checkSourceUnchanged() override;
    void applyDeviceDebugMode() override;
    debug::AdapterStatus writeBackDebugWindows() override;
    debug::AdapterStatus readPcAndShowSource() override;
    int lineForAddress(uint32_t address) override;
    void onTargetFailure() override;
    debug::AdapterStatus forceSfrCEBits() override;
    debug::AdapterStatus writeSavedSfrCE() override;
    void showDebugMode(bool online) override;
    void showResetProgress(const std::string &text) override;
    void refreshBreakpoints() override;
    debug::AdapterStatus restoreLowRamBytes() override;
    // Nothing yet: after a reset the source view stays where it was.
    void showLineOfAddress(uint32_t) override { }
    void pumpMessages() override;
    void waitTicks(int ms) override;
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) override;

    /// The Reset's wait dialog while it is up.
    adapter::CResetDlg *resetDialog() const { return m_resetDialog.get(); }

private:
    CMainFrame &m_frame;
    std::unique_ptr<adapter::CResetDlg> m_resetDialog;
};

} // namespace qm::app
