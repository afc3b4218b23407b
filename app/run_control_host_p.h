#pragma once

#include "debug/run_control.h"

namespace qm::app {

class CMainFrame;

// The run commands' view of the frame: the Go/Stop and Multiple Step swaps as hub calls by id,
// the waits through the frame's busy pump, the source lines of the symbol file, the status bar
// and the PC line through the debug session.
class FrameRunHost final : public debug::RunControlHost
{
public:
    explicit FrameRunHost(CMainFrame &frame) : m_frame(frame) {}

    void swapToStop() override;
    void swapToGo() override;
    void swapToStopStepping() override;
    void swapBackFromStepping() override;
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
    void refreshBreakpoints() override;
    void pumpMessages() override;
    void waitTicks(int ms) override;
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) override;

private:
    CMainFrame &m_frame;
};

} // namespace qm::app
