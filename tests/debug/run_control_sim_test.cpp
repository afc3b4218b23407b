#include "run_host_support.h"

#include "tests/adapter/sim_link_support.h"

#include "debug/bp_if.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "devices/family_capabilities.h"
#include "platform/message_pump.h"
#include "tests/support/scripted_message_box.h"

#include <QCoreApplication>

using namespace qm;
using namespace qm::debug;
using qm::adapter::test::SerialSim;
using RS = qm::debug::RunState;

namespace {

// MOV A,#5; LCALL 0x10; INC A; INC A; SJMP $ ... at 0x10: INC A; RET.
const std::vector<uint8_t> kProgram = {0x74, 0x05, 0x12, 0x00, 0x10, 0x04, 0x04, 0x80, 0xFE};
const std::vector<uint8_t> kSubroutine = {0x04, 0x22};

struct FamilyCase
{
    uint8_t family;
    uint8_t derivative;
    bool c2;
};

// The run commands against the simulated serial adapter over a pty, with the real protocol,
// breakpoint list and transports: families 0 and 5 on JTAG, 15 and 20 on C2.
class RunOverPty : public SerialSim, public ::testing::WithParamInterface<FamilyCase>
{
protected:
    RunOverPty()
        : SerialSim(GetParam().family)
        , device(GetParam().c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag)
    { }

    void SetUp() override
    {
        SerialSim::SetUp();
        server.with([](sim::AdapterSim &a) {
            for (size_t i = 0; i < kProgram.size(); ++i)
                a.target().setCodeByte(uint32_t(i), kProgram[i]);
            for (size_t i = 0; i < kSubroutine.size(); ++i)
                a.target().setCodeByte(uint32_t(0x10 + i), kSubroutine[i]);
        });
        toFirmware();
        const FamilyCase c = GetParam();
        const auto iface = c.c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        ASSERT_EQ(device.loadDeviceInfoFor(c.family, c.derivative, iface, nullptr), 0u);
        link.state.debugInterface = c.c2 ? 1 : 0;
        link.state.familyCode = c.family;
        if (c.c2) {
            ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        } else {
            resetJtag();
        }
        hardware = std::make_unique<ProtocolBreakpointHardware>(
            proto, device.state().breakpointLowRegisters, 16,
            [this](uint8_t sfr, uint8_t value, uint16_t page) { return pagedWrite(sfr, value, page); });
        bpif = std::make_unique<CBPIF>(hardware.get(), device.record().maxHardwareBreakpoints);
        run = std::make_unique<RunControl>(proto, link.state, timers, runHost);
        run->setDevice(&device);
        run->setBreakpoints(bpif.get());
        run->setRunState(RS::Halted);
    }
    void TearDown() override
    {
        run.reset();
        SerialSim::TearDown();
    }

    // A paged write through the family's page register, restored after.
    adapter::AdapterStatus pagedWrite(uint8_t sfr, uint8_t value, uint16_t page)
    {
        if (page == devices::kUnpagedSfr)
            return proto.WriteSfr(sfr, value);
        const uint8_t pageSfr = 0xBF;
        uint8_t saved = 0;
        adapter::AdapterStatus r = proto.ReadSfr(pageSfr, &saved);
        if (r == 0)
            r = proto.WriteSfr(pageSfr, uint8_t(page));
        if (r == 0)
            r = proto.WriteSfr(sfr, value);
        if (r == 0)
            r = proto.WriteSfr(pageSfr, saved);
        return r;
    }

    // Halted first: the system reset keeps the run state, so the core stays at 0.
    void resetJtag()
    {
        ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutHalt, 0), adapter::status::Ok);
        ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutSystemReset, 0), adapter::status::Ok);
    }

    uint32_t pc()
    {
        uint32_t value = 0xFFFF;
        EXPECT_EQ(run->readLinearPc(value), adapter::status::Ok);
        return value;
    }

    bool waitForHalt(int ms = 3000)
    {
        return platform::WaitUntil([this] { return !run->running(); }, ms);
    }

    qm::test::ScriptedMessageBox boxes;
    platform::TimerService timers;
    debug::test::RecordingRunHost runHost;
    devices::DeviceSession device;
    std::unique_ptr<ProtocolBreakpointHardware> hardware;
    std::unique_ptr<CBPIF> bpif;
    std::unique_ptr<RunControl> run;
};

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
