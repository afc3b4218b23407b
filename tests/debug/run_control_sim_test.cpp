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
    EXPECT_EQ(runHost.calls, (std::vector<std::string>{"stop", "go"}));
    EXPECT_EQ(runHost.pcShown, 1);
    EXPECT_EQ(runHost.failures, 0);
    EXPECT_FALSE(timers.isActive(RunControl::PollTimerId));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_P(RunOverPty, StepAdvancesThePcByTheInstructionLength)
{
    run->OnStep();
    EXPECT_EQ(pc(), 0x0002u) << "MOV A,#imm is two bytes";
    run->OnStep();
    EXPECT_EQ(pc(), 0x0010u) << "a step into the LCALL lands in the subroutine";
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_FALSE(run->running());
    EXPECT_EQ(runHost.failures, 0);
}

TEST_P(RunOverPty, StepOverAnLcallLandsAfterItAndDropsItsBreakpoint)
{
    run->OnStep();
    ASSERT_EQ(pc(), 0x0002u);
    run->OnStepOver();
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
    platform::WaitTicks(50);
    run->OnStop();
    EXPECT_EQ(run->runState(), RS::Halted);
    EXPECT_FALSE(run->running());
    EXPECT_EQ(runHost.calls.back(), "go");
    EXPECT_EQ(runHost.failures, 0);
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
        run->setRunState(RS::Halted);
        run->OnRunToCursor(5, 0x0006);
        ASSERT_TRUE(waitForHalt());
        EXPECT_EQ(pc(), 0x0006u);
        EXPECT_FALSE(run->temporaryPending());
        const BreakpointRecord *r = bpif->FindBreakpoint(0x0006);
        EXPECT_EQ(r != nullptr, row.existing);
        if (r) {
            EXPECT_EQ(r->enabled, row.enabled);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RunOverPty,
                         ::testing::Values(FamilyCase{0, 0, false}, FamilyCase{5, 0x30, false},
                                           FamilyCase{15, 0x5A, true}, FamilyCase{20, 0, true}),
                         [](const auto &info) {
                             return "Family" + std::to_string(info.param.family);
                         });

} // namespace
