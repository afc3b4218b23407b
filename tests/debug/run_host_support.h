#pragma once

#include "adapter/connect_road.h"
#include "tests/support/plain_road_session.h"
#include "debug/bp_if.h"
#include "debug/run_control.h"
#include "platform/message_pump.h"
#include "platform/progress_display.h"

#include <functional>
#include <string>
#include <vector>

namespace qm::debug::test {

// A progress display nobody sees.
struct NoProgress : platform::ProgressDisplay
{
    void begin(const std::string &, const std::string &, int) override {}
    void step() override {}
    bool cancelled() const override { return false; }
    void end() override {}
};

// Records what the run commands ask of the user interface, and the swaps the frame would make
// as the run-state cell's observer (each change once, Stop Stepping before Stop); the waits are
// the real event loop.
class RecordingRunHost : public RunControlHost, public RunStateObserver
{
public:
    void runStateChanged(const RunStateCell &cell) override
    {
        if (cell.offersStopStepping() != stopSteppingShown) {
            stopSteppingShown = cell.offersStopStepping();
            calls.push_back(stopSteppingShown ? "stopStepping" : "backFromStepping");
        }
        if (cell.offersStop() != stopShown) {
            stopShown = cell.offersStop();
            calls.push_back(stopShown ? "stop" : "go");
        }
    }
    void clearPcMark() override { ++pcMarksCleared; }
    bool checkSourceUnchanged() override { return sourceUnchanged; }
    void onTargetFailure() override { ++failures; }
    // Family 14's mode and the reset's wait text: not recorded here.
    void showDebugMode(bool) override { }
    void applyDeviceDebugMode() override { }
    void showResetProgress(const std::string &) override { }
    void pumpMessages() override
    {
        ++pumps;
        platform::PumpMessages();
        if (afterPump)
            afterPump();
    }
    void waitTicks(int ms) override
    {
        ++waits;
        platform::WaitTicks(ms);
        if (afterWait)
            afterWait();
    }
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) override
    {
        return platform::WaitUntil(done, timeoutMs);
    }

    std::vector<std::string> calls;
    bool stopShown = false;
    bool stopSteppingShown = false;
    int pcMarksCleared = 0;
    int failures = 0;
    int pumps = 0;
    int waits = 0;
    bool sourceUnchanged = true;
    std::function<void()> afterWait;
    std::function<void()> afterPump;
};

// The session's side of the run commands where a test drives them without a session: no
// windows to write back or refresh and no PC line to show; a reset programs the list's
// breakpoints again, as the session does with no document open; the lines are the test's.
class PlainRunSession : public RunSessionServices
{
public:
    AdapterStatus writeBackDebugWindows() override { return adapter::status::Ok; }
    AdapterStatus readPcAndShowSource() override { return adapter::status::Ok; }
    AdapterStatus readProgramCounter() override { return adapter::status::Ok; }
    int lineForAddress(uint32_t address) override { return lines ? lines(address) : -1; }
    AdapterStatus forceSfrCEBits() override { return adapter::status::Ok; }
    AdapterStatus writeSavedSfrCE() override { return adapter::status::Ok; }
    AdapterStatus restoreLowRamBytes() override { return adapter::status::Ok; }
    void refreshBreakpoints() override
    {
        if (breakpoints)
            breakpoints->ReprogramAll();
    }
    void showLineOfAddress(uint32_t) override { }

    std::function<int(uint32_t)> lines;
    CBPIF *breakpoints = nullptr;
};

// A connect road's session whose run state is the cell the run commands share, as the
// debug session binds it.
class CellRoadSession : public qm::test::PlainRoadSession
{
public:
    explicit CellRoadSession(RunStateCell &cell, adapter::TargetLink *link = nullptr)
        : PlainRoadSession(link), m_cell(cell)
    { }
    void setRunState(uint8_t state) override { m_cell.notifyRunState(state); }
    uint8_t runState() const override { return toByte(m_cell.state()); }

private:
    RunStateCell &m_cell;
};

} // namespace qm::debug::test
