/*
 * Drives go, step, step over, stop and run to cursor on a simulated target, then checks the
 * program counter, run state, breakpoint list and recorded interface calls. The fixture leaves the
 * core halted at 0 with a small program loaded, so the expected addresses follow from that
 * program's bytes. A run that ends at a breakpoint needs waitForHalt, since the halt is found by
 * polling, while steps and stop are checked as soon as they return. The last test reads the frames
 * the simulated adapter received and compares the breakpoint register bytes for each family.
 */
#include "run_sim_fixture.h"

using namespace qm;
using namespace qm::debug;
using namespace qm::debug::test;

namespace {

TEST_P(RunOverPty, BreakpointSetRunPolledHaltsAtItsAddress)
{
    ASSERT_EQ(bpif->AddBreakpoint(0x0006, 3, "main.c"), adapter::status::Ok);
    run->OnGo();
    EXPECT_TRUE(timers.isActive(RunControl::PollTimerId)) << "an enabled breakpoint is polled";
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_EQ(pc(), 0x0006u);
    // The whole list is compared, so an extra swap of the Stop command fails too. The fixture's
    // own change to Halted adds no entry, because Stop was not offered before it either.
    EXPECT_EQ(runHost.calls, (std::vector<std::string>{"stop", "go"}));
    EXPECT_EQ(runHost.failures, 0);
    EXPECT_FALSE(timers.isActive(RunControl::PollTimerId));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_P(RunOverPty, StepAdvancesThePcByTheInstructionLength)
{
    run->OnStep();
    EXPECT_EQ(pc(), 0x0002u) << "MOV A,#imm is two bytes";
    run->OnStep();
    // The LCALL at 2 is 0x12 0x00 0x10, high address byte first, so its target is 0x0010.
    EXPECT_EQ(pc(), 0x0010u) << "a step into the LCALL lands in the subroutine";
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_FALSE(run->running());
    EXPECT_EQ(runHost.failures, 0);
}

TEST_P(RunOverPty, StepOverAnLcallLandsAfterItAndDropsItsBreakpoint)
{
    run->OnStep();
    ASSERT_EQ(pc(), 0x0002u);
    run->OnStepOver(false); // no symbols: the instruction is stepped over
    // The three-byte LCALL starts at 2, so the next instruction is at 2 + 3 = 5. The subroutine
    // has run through to its RET by then.
    EXPECT_EQ(pc(), 0x0005u);
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_EQ(bpif->count(), 0) << "the temporary breakpoint is removed again";
    EXPECT_EQ(run->stepping(), 0);
    EXPECT_FALSE(run->stepOver());
    EXPECT_EQ(runHost.failures, 0);
}

TEST_P(RunOverPty, GoWithNoBreakpointStartsNoPollAndStopHalts)
{
    run->OnGo();
    EXPECT_FALSE(timers.isActive(RunControl::PollTimerId));
    EXPECT_TRUE(run->running());
    EXPECT_EQ(run->runState(), RS::Running);
    // Gives the core time to get from 0 to the endless jump, so that the stop finds it at a known
    // address.
    platform::WaitTicks(50);
    run->OnStop();
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_FALSE(run->running());
    EXPECT_EQ(runHost.calls.back(), "go");
    EXPECT_EQ(runHost.failures, 0);
    // The jump at 7 is two bytes long with offset 0xFE, which is -2: 7 + 2 - 2 = 7.
    EXPECT_EQ(pc(), 0x0007u) << "the program spins on its SJMP";
}

TEST_P(RunOverPty, RunToCursorLeavesTheBreakpointsAsTheyWere)
{
    struct Row
    {
        const char *name;
        bool existing;
        bool enabled;
    };
    // In the last row `enabled` is not read, since there is no breakpoint before the run and none
    // may remain after it.
    const Row rows[] = {{"enabled stays", true, true},
                        {"disabled is disabled again", true, false},
                        {"added is removed", false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        bpif->ClearAll();
        if (row.existing) {
            ASSERT_EQ(bpif->AddBreakpoint(0x0006, 4, ""), adapter::status::Ok);
            if (!row.enabled) {
                ASSERT_EQ(bpif->Disable(bpif->FindBreakpoint(0x0006)), adapter::status::Ok);
            }
        }
        // From the reset, to the line of INC A at 0x0006.
        if (GetParam().c2) {
            ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        } else {
            resetJtag();
        }
        // The resets above are made on the protocol directly, so the shared run state is set here
        // by hand to match the halted core.
        run->setRunState(RS::Halted);
        run->OnRunToCursor(5, 0x0006);
        ASSERT_TRUE(waitForHalt());
        EXPECT_EQ(pc(), 0x0006u);
        EXPECT_FALSE(run->temporaryPending());
        const BreakpointRecord *r = bpif->FindBreakpoint(0x0006);
        // The lookup gives null when the temporary breakpoint was the only one at this address,
        // which is right for the last row alone.
        EXPECT_EQ(r != nullptr, row.existing);
        if (r) {
            EXPECT_EQ(r->enabled, row.enabled);
        }
    }
}

// GoogleTest applies this to every TEST_P of the fixture, including the one defined further down.
// The family number makes each test name unique, so two cases of one family would clash.
INSTANTIATE_TEST_SUITE_P(Families, RunOverPty,
                         ::testing::Values(FamilyCase{0, 0, false}, FamilyCase{5, 0x30, false},
                                           FamilyCase{15, 0x5A, true}, FamilyCase{20, 0, true}),
                         [](const auto &info) {
                             return "Family" + std::to_string(info.param.family);
                         });

} // namespace

namespace {

using Frame = std::vector<uint8_t>;

// The frames of the sim since `from` (its recent list is short, so keep the window small).
std::vector<Frame> framesSince(sim::PtyServer &server, size_t from)
{
    std::vector<Frame> out;
    server.with([&](sim::AdapterSim &a) {
        const auto &r = a.stats().recent;
        const size_t total = size_t(a.stats().frames);
        // Turns an index in the short list into a count over the whole session. With 100 frames
        // received and 16 kept, r[0] is frame 84, and a `from` of 90 returns r[6] to r[15]. Frames
        // already dropped from the list are not reported.
        const size_t first = total - r.size();
        for (size_t i = 0; i < r.size(); ++i) {
            if (first + i >= from)
                out.push_back(r[i]);
        }
    });
    return out;
}

bool contains(const std::vector<Frame> &frames, const Frame &f)
{
    return std::find(frames.begin(), frames.end(), f) != frames.end();
}

TEST_P(RunOverPty, ReprogramAllAndClearAllOnTheWire)
{
    ASSERT_EQ(bpif->AddBreakpoint(0x0123, -1, ""), 0);
    ASSERT_EQ(bpif->AddBreakpoint(0x0234, -1, ""), 0);
    int start = 0;
    // Taken after both breakpoints are added, so that frames sent while adding them can't satisfy
    // the checks on ReprogramAll.
    server.with([&](sim::AdapterSim &a) { start = a.stats().frames; });
    bpif->ReprogramAll();
    const std::vector<Frame> reprogram = framesSince(server, size_t(start));
    switch (GetParam().family) {
    case 0:
    case 5:
        // Slot addresses through IR 0x90 + slot, the mask through IR 0x86.
        EXPECT_TRUE(contains(reprogram, {0x0D, 5, 0x90, 16, 0x23, 0x01, 0x00}));
        // Slot 1 holds 0x0234, sent low byte first as 0x34, 0x02.
        EXPECT_TRUE(contains(reprogram, {0x0D, 5, 0x91, 16, 0x34, 0x02, 0x00}));
        // One mask bit per slot: slots 0 and 1 in use give 0x01 | 0x02 = 0x03.
        EXPECT_TRUE(contains(reprogram, {0x0D, 5, 0x86, 16, 0x03, 0x00, 0x00}));
        break;
    case 20:
        // Bit 7 of each high register enables its slot.
        EXPECT_TRUE(contains(reprogram, {0x29, 0x85, 1, 0x23}));
        // 0x0123 has high byte 0x01, and with the enable bit it becomes 0x80 | 0x01 = 0x81. Slot 1
        // gives 0x82 in the same way.
        EXPECT_TRUE(contains(reprogram, {0x29, 0x86, 1, 0x81}));
        EXPECT_TRUE(contains(reprogram, {0x29, 0xAC, 1, 0x82}));
        break;
    case 15:
        // The control register 0xE5 on SFR page 1.
        EXPECT_TRUE(contains(reprogram, {0x29, 0xBF, 1, 0x01}));
        EXPECT_TRUE(contains(reprogram, {0x29, 0xE5, 1, 0x03}));
        break;
    }
    server.with([&](sim::AdapterSim &a) { start = a.stats().frames; });
    bpif->ClearAll();
    const std::vector<Frame> cleared = framesSince(server, size_t(start));
    EXPECT_EQ(bpif->count(), 0);
    if (!GetParam().c2) {
        // Here the cleared mask must be the final frame; the C2 branches only ask that their
        // writes occur, as other frames may follow, such as the page register being put back.
        EXPECT_EQ(cleared.back(), (Frame{0x0D, 5, 0x86, 16, 0x00, 0x00, 0x00}));
    } else if (GetParam().family == 20) {
        EXPECT_TRUE(contains(cleared, {0x29, 0x86, 1, 0x00}));
        EXPECT_TRUE(contains(cleared, {0x29, 0xAC, 1, 0x00}));
    } else {
        EXPECT_TRUE(contains(cleared, {0x29, 0xE5, 1, 0x00}));
    }
    EXPECT_FALSE(bpif->AnyEnabled());
}

} // namespace
