/*
 * Runs step, go, stop, reset and watchpoint commands against a simulated adapter and checks both
 * the state they end in and the frames they send. The parameterised tests drive `run` directly,
 * while the later ones build a whole DebugSession around a small counting program. Where earlier
 * frames could blur a count, it is taken before and after the command. Callbacks such as
 * `afterWait` and `afterPump` issue Stop from inside a running command, and fault settings cut the
 * link in the middle of a test.
 */
#include "run_sim_fixture.h"

#include "debug/debug_session.h"
#include "debug/watchpoints.h"
#include "tests/support/debug_session_test_access.h"

#include <chrono>

using namespace qm;
using namespace qm::debug;
using namespace qm::debug::test;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// Separate fixture types let a test that holds for one interface be instantiated for that one
// alone; tests on RunOverPty itself branch on `GetParam().c2`.
class JtagRun : public RunOverPty
{};
class C2Run : public RunOverPty
{};

TEST_P(RunOverPty, MultipleStepStopsAfterTheCountWithTheStepsOfItsInterface)
{
    run->stepIncrement = 3;
    const int steps = frames(GetParam().c2 ? wire::c2::Step : wire::jtag::ExitDebugMode);
    const int polls = frames(GetParam().c2 ? wire::c2::PollHalt : wire::jtag::GetDsrOutReady);
    run->OnMultipleStep();
    // One step leads to 0x0002, a second to 0x0010 and a third to 0x0011, so the address confirms
    // the count.
    EXPECT_EQ(pc(), 0x0011u);
    EXPECT_EQ(run->stepping(), 0);
    EXPECT_EQ(runHost.waits, 3) << "a pause after every step";
    // Stop Stepping and Stop for the whole sequence, not once per step.
    EXPECT_EQ(runHost.calls,
              (std::vector<std::string>{"stopStepping", "stop", "backFromStepping", "go"}));
    EXPECT_EQ(frames(GetParam().c2 ? wire::c2::Step : wire::jtag::ExitDebugMode) - steps, 3);
    // JTAG polls once per step; C2 does not poll.
    EXPECT_EQ(frames(GetParam().c2 ? wire::c2::PollHalt : wire::jtag::GetDsrOutReady) - polls,
              GetParam().c2 ? 0 : 3);
    EXPECT_EQ(runHost.failures, 0);
}

TEST_P(JtagRun, MultipleStepWithCountZeroEndsAtABreakpoint)
{
    ASSERT_EQ(bpif->AddBreakpoint(0x0011, -1, ""), adapter::status::Ok);
    // A count of 0 sets no limit, so it is the breakpoint, three steps from the start, that ends
    // the sequence.
    run->stepIncrement = 0;
    run->OnMultipleStep();
    EXPECT_EQ(pc(), 0x0011u);
    EXPECT_EQ(runHost.waits, 3);
    EXPECT_EQ(run->stepping(), 0);
}

TEST_P(C2Run, MultipleStepWithCountZeroEndsAtStopStepping)
{
    run->stepIncrement = 0;
    // The request arrives inside the second pause, while OnMultipleStep is still on the stack. The
    // loop has to notice it after the pause, or a third step would move on to 0x0011.
    runHost.afterWait = [this] {
        if (runHost.waits == 2)
            run->OnStopStepping();
    };
    run->OnMultipleStep();
    EXPECT_EQ(pc(), 0x0010u) << "two steps";
    EXPECT_EQ(run->stepping(), 0);
}

TEST_P(RunOverPty, StepTwoStopsAfterAFailedFirstStep)
{
    proto.link().SetReplyTimeout(200);
    // From here the link gives no reply, so the first step can only time out, and the shortened
    // time-out bounds that wait. On JTAG a message box follows, which has to be scripted before
    // the command runs.
    faults([](sim::Faults &f) { f.dieAfterFrames = 0; });
    if (!GetParam().c2)
        boxes.expectOk("Failed Exiting Halt State.\r\n");
    run->OnStepN(2);
    EXPECT_EQ(run->runState(), RS::Unknown);
    EXPECT_EQ(runHost.failures, 1);
    EXPECT_EQ(frames(GetParam().c2 ? wire::c2::Step : wire::jtag::ExitDebugMode), 1);
}

// Sound: Step Into through code without lines handles events between instructions and ends on
// Stop. Faulty: it loops without pumping, perhaps for ever.
TEST_P(RunOverPty, StepIntoPumpsThroughCodeWithoutLines)
{
    // Only 0x0005 has a line. From 0x0002 the path is 0x0010, 0x0011, 0x0005: three instructions,
    // with two gaps between them in which events must be handled.
    runSession.lines = [](uint32_t a) { return a == 0x0005 ? 7 : -1; };
    run->OnStep();
    ASSERT_EQ(pc(), 0x0002u);
    run->OnStepInto();
    EXPECT_EQ(pc(), 0x0005u) << "through the subroutine to the next line";
    EXPECT_GE(runHost.pumps, 2);

    // With no line anywhere the step cannot end by itself. `pumps` carries on from the step above,
    // so Stop comes when the total reaches 6.
    runSession.lines = [](uint32_t) { return -1; };
    runHost.afterPump = [this] {
        if (runHost.pumps >= 6)
            run->OnStop();
    };
    run->OnStepInto();
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_EQ(runHost.failures, 0);
}

TEST_P(RunOverPty, GoFromARunningStateSendsNothing)
{
    for (RS state : {RS::Running, RS::Watching}) {
        // Each pass starts again from Halted, so Watching is not entered straight from Running.
        // Frames of every kind are counted, so any traffic fails the test.
        run->setRunState(RS::Halted);
        run->setRunState(state);
        int before = 0;
        server.with([&](sim::AdapterSim &a) { before = a.stats().frames; });
        run->OnGo();
        int after = 0;
        server.with([&](sim::AdapterSim &a) { after = a.stats().frames; });
        EXPECT_EQ(after, before);
        EXPECT_FALSE(timers.isActive(RunControl::PollTimerId));
    }
}

// Sound: each tick of a long run is one poll and the event loop keeps running; on a dying link
// each poll waits at most one reply time-out, and Stop ends in the common recovery.
TEST_P(JtagRun, LongRunPollsOncePerTickAndADyingLinkEndsInTheRecovery)
{
    ASSERT_EQ(bpif->AddBreakpoint(0x0100, -1, ""), adapter::status::Ok);
    // A short run per poll, so the count of polls measures the ticks, not the simulator.
    server.with([](sim::AdapterSim &a) { a.pollBudget = 2000; });
    int testTicks = 0;
    // Fires only while the event loop gets its turn. A period of 10 leaves room for about 150
    // firings in the 1500 ticks, of which more than 50 are demanded.
    timers.start(1, 10, [&] { ++testTicks; });
    const int pollsBefore = frames(wire::jtag::GetDsrOutReady);
    run->OnGo();
    platform::WaitTicks(1500);
    const int polls = frames(wire::jtag::GetDsrOutReady) - pollsBefore;
    // Three to seven polls in 1500 ticks mean one about every 210 to 500 ticks; the upper bound
    // catches polling outside the timer.
    EXPECT_GE(polls, 3);
    EXPECT_LE(polls, 7);
    EXPECT_GT(testTicks, 50) << "the interface keeps running";
    EXPECT_EQ(run->runState(), RS::Running);

    proto.link().SetReplyTimeout(200);
    faults([](sim::Faults &f) { f.dieAfterFrames = 0; });
    const int ticksBefore = testTicks;
    const auto t0 = std::chrono::steady_clock::now();
    platform::WaitTicks(1000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    // A poll begun just before the 1000 are up may still wait out its time-out of 200; the other
    // 50 are slack.
    EXPECT_LT(ms, 1000 + 250);
    EXPECT_GT(testTicks - ticksBefore, 20);
    EXPECT_EQ(run->runState(), RS::Running) << "a failed poll counts as still running";
    EXPECT_EQ(runHost.failures, 0);

    // The connect road's halt says so through the link's host.
    run->OnStop();
    EXPECT_EQ(host.warnings,
              (std::vector<std::string>{"Communication failure.\nReset cable and try again."}));
    EXPECT_EQ(runHost.failures, 1);
    EXPECT_EQ(run->runState(), RS::Unknown);
    EXPECT_FALSE(timers.isActive(RunControl::PollTimerId));
    // The callback refers to the local `testTicks`, while `timers` belongs to the fixture and
    // outlives this body, so the timer has to go first.
    timers.kill(1);
}

TEST_P(C2Run, AHaltWithoutATemporaryBreakpointKeepsRunToMainAndStopRemovesIt)
{
    run->setRunToMainOption(true);
    ASSERT_EQ(bpif->AddBreakpoint(0x0006, -1, ""), adapter::status::Ok);
    run->setRunToMainBreakpoint(0x0006);
    run->OnGo();
    ASSERT_TRUE(waitForHalt());
    // Reaching 0x0006 clears neither the run-to-main mark nor the breakpoint. OnStop clears both,
    // although the target is already halted by then.
    EXPECT_TRUE(run->runToMainSet());
    EXPECT_TRUE(bpif->HasBreakpoint(0x0006));
    run->OnStop();
    EXPECT_FALSE(run->runToMainSet());
    EXPECT_FALSE(bpif->HasBreakpoint(0x0006));
}

TEST_P(RunOverPty, ResetProgramsTheBreakpointsAgainAndGoFromZeroHaltsAtTheFirst)
{
    ASSERT_EQ(bpif->AddBreakpoint(0x0006, -1, ""), 0);
    run->OnGo();
    ASSERT_TRUE(waitForHalt());
    ASSERT_EQ(pc(), 0x0006u);
    run->OnReset();
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_EQ(pc(), 0x0000u);
    // The test does not add the breakpoint again, so a second halt at 0x0006 shows that it
    // outlived the reset.
    run->OnGo();
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(pc(), 0x0006u);
    EXPECT_EQ(runHost.failures, 0);
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_P(C2Run, RunToCursorOnALineWithoutCodeNamesTheLine)
{
    boxes.expectOk(
        "Cannot perform requested operation!\nNo address correlation for line number 12");
    run->OnRunToCursor(12, -1);
    EXPECT_EQ(bpif->count(), 0);
    EXPECT_FALSE(run->running());
    EXPECT_EQ(boxes.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Jtag, JtagRun, ::testing::Values(FamilyCase{0, 0, false}),
                         [](const auto &) { return std::string("Family0"); });
INSTANTIATE_TEST_SUITE_P(C2, C2Run, ::testing::Values(FamilyCase{20, 0, true}),
                         [](const auto &) { return std::string("Family20"); });

// MOV 0x30,#0; loop: INC 0x30; SJMP loop.
const std::vector<uint8_t> kCounter = {0x75, 0x30, 0x00, 0x05, 0x30, 0x80, 0xFC};

// The whole session on family 0: a watchpoint on a counter halts right after the write that
// makes it 5; with watchpoints off the same run goes on to a breakpoint.
class WatchOverPty : public SerialSim
{
protected:
    WatchOverPty()
        : SerialSim(0)
        , session(objfiles::ObjectContext{})
    { }

    // Builds the session in the order its parts depend on each other. The device has to exist
    // before the road is made from it, and the road before run control can be given it. Halted is
    // set last, since OnGo sends nothing from Reset.
    void SetUp() override
    {
        SerialSim::SetUp();
        server.with([](sim::AdapterSim &a) {
            for (size_t i = 0; i < kCounter.size(); ++i)
                a.target().setCodeByte(uint32_t(i), kCounter[i]);
        });
        toFirmware();
        link.state.debugInterface = devices::DebugInterface::Jtag;
        link.state.familyCode = 0;
        ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutHalt, 0), 0);
        ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutSystemReset, 0), 0);
        ASSERT_TRUE(session.allocateImages());
        session.createDevice(devices::DebugInterface::Jtag);
        Access::device(session).loadDeviceInfoFor(0, 0, devices::DebugInterface::Jtag, nullptr);
        Access::runStateCell(session).setObserver(&runHost);
        session.attachRunControl(proto, link.state, timers, runHost);
        roadSession = std::make_unique<CellRoadSession>(Access::runStateCell(session), &link);
        road = std::make_unique<adapter::ConnectRoad>(link, Access::device(session), *roadSession);
        Access::runControl(session).setConnectRoad(road.get());
        Access::runControl(session).setRunState(RS::Halted);
    }
    void TearDown() override
    {
        qm::test::expectListedRunStateChanges(session.runStateCell());
        SerialSim::TearDown();
    }

    // Reads the simulated memory directly, not through the link, at the address the program
    // increments.
    uint8_t counter()
    {
        uint8_t v = 0;
        server.with([&](sim::AdapterSim &a) { v = a.target().readIndirectDebug(0x30); });
        return v;
    }

    qm::test::ScriptedMessageBox boxes;
    // Members are destroyed in reverse order: the road goes before the objects it was built from,
    // and `timers` and `runHost` outlast the session attached to them.
    platform::TimerService timers;
    RecordingRunHost runHost;
    DebugSession session;
    std::unique_ptr<CellRoadSession> roadSession;
    std::unique_ptr<adapter::ConnectRoad> road;
};

TEST_F(WatchOverPty, CanSuspendWhileDisconnectedWaitsForTheNextConnect)
{
    const uint8_t at = session.device()->state().haltMap.debugControl;
    link.state.connected = 0;
    int before = 0, after = 0;
    server.with([&](sim::AdapterSim &a) { before = a.stats().frames; });
    session.OnToggleCanSuspend();
    server.with([&](sim::AdapterSim &a) { after = a.stats().frames; });
    EXPECT_EQ(after, before);
    EXPECT_EQ(Access::regShadow(session)[at] & 0x02, 0x02);
    EXPECT_TRUE(session.snapshot().options.canSuspendPending);

    // The next Connect writes the pending byte, once.
    link.state.connected = 1;
    Access::writePendingCanSuspend(session);
    EXPECT_FALSE(session.snapshot().options.canSuspendPending);
    server.with([&](sim::AdapterSim &a) {
        EXPECT_EQ(a.stats().recent.back(), (std::vector<uint8_t>{0x03, 2, at, 0x02}));
        before = a.stats().frames;
    });
    // The first write cleared the pending mark, so a second call must add no frame to the count
    // taken just after it.
    Access::writePendingCanSuspend(session);
    server.with([&](sim::AdapterSim &a) { EXPECT_EQ(a.stats().frames, before); });

    // While connected, the toggle writes at once and leaves nothing pending. The whole shadow byte
    // is sent, not just the changed bit.
    session.OnToggleCanSuspend();
    EXPECT_EQ(Access::regShadow(session)[at] & 0x02, 0);
    EXPECT_FALSE(session.snapshot().options.canSuspendPending);
    server.with([&](sim::AdapterSim &a) {
        const std::vector<uint8_t> write{0x03, 2, at, Access::regShadow(session)[at]};
        EXPECT_EQ(a.stats().recent.back(), write);
    });
}

TEST_F(WatchOverPty, TheRunStateIsOneForTheConnectRoadAndTheRunCommands)
{
    // Checks both directions: a raw 0x81 put into the shared cell reads as Watching in run
    // control, and Halted set by run control reads as 1 in the session's byte.
    Access::runStateCell(session).notifyRunState(0x81);
    EXPECT_EQ(session.runControl()->runState(), RS::Watching);
    Access::runControl(session).setRunState(RS::Halted);
    EXPECT_EQ(session.runStateByte(), 1);
}

TEST_F(WatchOverPty, GoWithWatchpointsWhileNotHaltedSendsNothing)
{
    const WatchpointRequest counterIsFive{1, 0x30, 256, 0, 5, 0xFF, 0, 0};
    session.ReplaceWatchpoints({&counterIsFive, 1}, true);
    ASSERT_EQ(session.watchpoints()->count(), 1);
    Access::runControl(session).setRunState(RS::Reset);
    int before = 0, after = 0;
    // Counted only after the watchpoint and the state are set, so frames caused by those are not
    // charged to OnGo.
    server.with([&](sim::AdapterSim &a) { before = a.stats().frames; });
    session.OnGo();
    server.with([&](sim::AdapterSim &a) { after = a.stats().frames; });
    EXPECT_EQ(after, before);
    EXPECT_EQ(session.runControl()->runState(), RS::Reset);
}

TEST_F(WatchOverPty, AWatchpointHaltsRightAfterTheWriteAndOffItRunsOn)
{
    RunControl &run = Access::runControl(session);
    const WatchpointRequest counterIsFive{1, 0x30, 256, 0, 5, 0xFF, 0, 0};
    session.ReplaceWatchpoints({&counterIsFive, 1}, true);
    ASSERT_EQ(session.watchpoints()->count(), 1);
    session.OnGo();
    EXPECT_EQ(run.runState(), RS::Watching);
    EXPECT_TRUE(run.targetRunning()) << "Erase Code Space is refused while Watching";
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 3000));
    // MOV clears 0x30 and the INC at 0x0003 adds one each round, so the fifth round writes 5. INC
    // is two bytes long, which puts the halt behind it at 0x0005, on the SJMP.
    EXPECT_EQ(counter(), 5);
    uint32_t pc = 0;
    ASSERT_EQ(run.readLinearPc(pc), 0);
    EXPECT_EQ(pc, 0x0005u) << "right after the INC that wrote 5";
    EXPECT_TRUE(run.watchpointMatched());
    bool sawWatching = false;
    server.with([&](sim::AdapterSim &a) {
        const auto &r = a.stats().recent;
        // Starts at 1 because each frame is compared with the one before it: the two must be
        // neighbours in this order, not merely both present.
        for (size_t i = 1; i < r.size(); ++i)
            sawWatching |= r[i - 1] == std::vector<uint8_t>{0x09, 0}
                           && r[i] == std::vector<uint8_t>{0x0B, 2, 1, 0};
    });
    EXPECT_TRUE(sawWatching) << "Watching goes out as [0x09, 0], then [0x0B, 2, 1, 0]";

    session.ReplaceWatchpoints({&counterIsFive, 1}, false);
    // The run starts on the very address of this breakpoint and has to leave it first: SJMP goes
    // back to 0x0003, INC makes 6, and only then does 0x0005 halt it. Halting at once would leave
    // the counter at 5.
    ASSERT_EQ(Access::bpif(session).AddBreakpoint(0x0005, -1, ""), 0);
    session.OnGo();
    EXPECT_EQ(run.runState(), RS::Running);
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 3000));
    ASSERT_EQ(run.readLinearPc(pc), 0);
    EXPECT_EQ(pc, 0x0005u);
    EXPECT_EQ(counter(), 6) << "one more round to the breakpoint";
    EXPECT_EQ(runHost.failures, 0);
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
