#include "debug/run_state.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qm::debug;
using S = RunState;

TEST(RunState, LifecyclePathsAreListed)
{
    // Each row is one road through the states, as the debugger walks it.
    const std::vector<std::vector<S>> roads = {
        {S::Unknown, S::Reset, S::Halted},                  // JTAG connect
        {S::Unknown, S::Halted, S::Running, S::Halted},     // C2 connect, Go, halt
        {S::Halted, S::Watching, S::Halted},                // Go with watchpoints
        {S::Halted, S::Running, S::Reset, S::Halted},       // Reset while running
        {S::Halted, S::CoreSuspend, S::Halted},             // flash access bracket
        {S::Halted, S::Reset, S::CoreReset, S::Halted},     // family 7 erase
        {S::Halted, S::Reset, S::CoreSuspend, S::Reset},    // family 7 left in Reset
        {S::Unknown, S::Halted, S::FlashErased, S::Halted}, // Erase Code Space and its report
        {S::Watching, S::Running},                          // Disconnect
        {S::Running, S::Unknown},                           // target failure
    };
    for (const auto &road : roads) {
        for (std::size_t i = 1; i < road.size(); ++i) {
            SCOPED_TRACE(std::to_string(int(road[i - 1])) + " -> " + std::to_string(int(road[i])));
            EXPECT_TRUE(isAllowedTransition(road[i - 1], road[i]));
        }
    }
    const std::pair<S, S> unlisted[] = {{S::Running, S::Watching},
                                        {S::FlashErased, S::Running},
                                        {S::Running, S::FlashErased},
                                        {S::Watching, S::CoreReset}};
    for (auto [from, to] : unlisted) {
        SCOPED_TRACE(std::to_string(int(from)) + " -> " + std::to_string(int(to)));
        EXPECT_FALSE(isAllowedTransition(from, to));
    }
}

TEST(RunState, UnlistedChangesAreLoggedAndStillMade)
{
    std::vector<std::string> logged;
    auto old = qm::log::setSink([&](qm::log::Level, const std::string &, const std::string &t) {
        logged.push_back(t);
    });
    RunStateCell cell;
    cell.notifyRunState(S::Halted);
    cell.notifyRunState(S::Running);
    EXPECT_TRUE(logged.empty());
    cell.notifyRunState(S::Watching);
    qm::log::setSink(old);
    EXPECT_EQ(cell.state(), S::Watching);
    EXPECT_EQ(cell.unlistedChanges(), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "unlisted run-state change 0x00 -> 0x81");
}

TEST(RunState, BytesAndTexts)
{
    EXPECT_EQ(runStateFromByte(0x81), S::Watching);
    EXPECT_EQ(runStateFromByte(0x7F), S::Unknown);
    EXPECT_EQ(runStateText(runStateFromByte(0x7F)), "Connected");
    EXPECT_EQ(runStateText(S::FlashErased), "Flash Erased\n");
    EXPECT_EQ(runStateText(S::CoreSuspend), "Core Suspend");
    EXPECT_EQ(toByte(S::Unknown), 0xFF);
}

// Sound: running and stepping come from what the run commands told the cell, and the observer
// hears every change; faulty: a Running left by Disconnect counted as a run (Stop shown on a
// frame going offline), or a lost target kept its sequence (Stop Stepping left on the bar).
TEST(RunStateCell, RunningAndSteppingFollowTheCommandsAndEveryChangeIsObserved)
{
    struct Recorder : RunStateObserver
    {
        void runStateChanged(const RunStateCell &c) override
        {
            seen.push_back(std::string(c.running() ? "R" : "-") + (c.stepping() ? "S" : "-")
                           + (c.offersStop() ? "stop" : "go")
                           + (c.offersStopStepping() ? "+stopStepping" : ""));
        }
        std::vector<std::string> seen;
    } recorder;
    RunStateCell cell;
    cell.setObserver(&recorder);
    const struct
    {
        const char *what;
        std::function<void()> change;
        const char *seen;
    } steps[] = {
        {"connect", [&] { cell.notifyRunState(S::Halted); }, "--go"},
        {"Disconnect leaves the core running", [&] { cell.notifyRunState(S::Running); }, "--go"},
        {"connect again", [&] { cell.notifyRunState(S::Halted); }, "--go"},
        {"Go", [&] { cell.notifyRunStarted(S::Running); }, "R-stop"},
        {"the poll sees the halt", [&] { cell.notifyRunState(S::Halted); }, "--go"},
        {"Go with watchpoints", [&] { cell.notifyRunStarted(S::Watching); }, "R-stop"},
        {"a failed halt", [&] { cell.notifyRunState(S::Unknown); }, "--go"},
        {"connect", [&] { cell.notifyRunState(S::Halted); }, "--go"},
        {"a step leaves", [&] { cell.notifyStepInFlight(true); }, "R-stop"},
        {"the step is done", [&] { cell.notifyStepInFlight(false); }, "--go"},
        {"Step Over", [&] { cell.notifySequence(StepSequence::StepOver); }, "-Sstop"},
        {"its end", [&] { cell.notifySequence(StepSequence::None); }, "--go"},
        {"Multiple Step",
         [&] { cell.notifySequence(StepSequence::MultipleStep); }, "-Sstop+stopStepping"},
        {"one of its steps", [&] { cell.notifyStepInFlight(true); }, "RSstop+stopStepping"},
        {"the target is lost", [&] { cell.notifyTargetLost(); }, "--go"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        recorder.seen.clear();
        step.change();
        EXPECT_EQ(recorder.seen, std::vector<std::string>{step.seen});
    }
    EXPECT_EQ(cell.state(), S::Unknown);
    EXPECT_EQ(cell.unlistedChanges(), 0);
}

// Idle: no command has the core; halted: idle with the core stopped. A paused Step Over and a
// run the target was left in by Disconnect are neither idle-and-halted.
TEST(RunState, HaltedAndIdleFollowTheCommandsAndTheState)
{
    RunStateCell cell;
    const struct
    {
        const char *what;
        std::function<void()> change;
        bool idle, halted;
    } steps[] = {
        {"connect", [&] { cell.notifyRunState(S::Halted); }, true, true},
        {"Go", [&] { cell.notifyRunStarted(S::Running); }, false, false},
        {"the halt", [&] { cell.notifyRunState(S::Halted); }, true, true},
        {"a step leaves", [&] { cell.notifyStepInFlight(true); }, false, false},
        {"the step is done", [&] { cell.notifyStepInFlight(false); }, true, true},
        {"Step Over between its runs",
         [&] { cell.notifySequence(StepSequence::StepOver); }, false, false},
        {"its end", [&] { cell.notifySequence(StepSequence::None); }, true, true},
        {"Disconnect leaves the core running", [&] { cell.notifyRunState(S::Running); }, true,
         false},
        {"the target is lost", [&] { cell.notifyTargetLost(); }, true, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(cell.idle(), step.idle);
        EXPECT_EQ(cell.halted(), step.halted);
    }
}
