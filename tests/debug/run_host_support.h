#pragma once

#include "adapter/connect_road.h"
#include "tests/support/plain_road_session.h"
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

// Records what the run commands ask of the frame, and the swaps the frame would make as the
// run-state cell's observer (each change once, Stop Stepping before Stop); the waits are the
// real event loop.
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
    AdapterStatus writeBackDebugWindows() override { return writeBackStatus; }
    AdapterStatus readProgramCounter() override
    {
        ++pcReads;
        return adapter::status::Ok;
    }
    AdapterStatus readPcAndShowSource() override
    {
        ++pcShown;
        return onShowPc ? onShowPc() : adapter::status::Ok;
    }
    int lineForAddress(uint32_t address) override { return lines ? lines(address) : -1; }
    void onTargetFailure() override { ++failures; }
    void refreshBreakpoints() override
    {
        ++breakpointRefreshes;
        if (onRefreshBreakpoints)
            onRefreshBreakpoints();
    }
    // Family 14's SFR and mode, and the reset's steps: not recorded here.
    AdapterStatus forceSfrCEBits() override { return adapter::status::Ok; }
    AdapterStatus writeSavedSfrCE() override { return adapter::status::Ok; }
    void showDebugMode(bool) override { }
    void showResetProgress(const std::string &) override { }
    AdapterStatus restoreLowRamBytes() override { return adapter::status::Ok; }
    void showLineOfAddress(uint32_t) override { }
    void applyDeviceDebugMode() override { }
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
    int pcShown = 0;
    int pcReads = 0;
    int failures = 0;
    int breakpointRefreshes = 0;
    int pumps = 0;
    int waits = 0;
    bool sourceUnchanged = true;
    AdapterStatus writeBackStatus = adapter::status::Ok;
    std::function<int(uint32_t)> lines;
    std::function<AdapterStatus()> onShowPc;
    std::function<void()> afterWait;
    std::function<void()> afterPump;
    std::function<void()> onRefreshBreakpoints;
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
