/*
 * Builds the run commands on top of a simulated serial adapter, so a test can call them and read
 * back what the target did. SetUp loads the program, identifies the device, connects over JTAG or
 * C2, and only then creates the breakpoint list and the run control, which depend on the device
 * record and the link. One run-state cell is shared by the run control, the connect road's session
 * and the recording host that observes it. TearDown checks that cell's changes and drops the run
 * control before the simulator goes.
 */
#pragma once

#include "run_host_support.h"

#include "tests/adapter/sim_link_support.h"

#include "debug/bp_if.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "devices/family_capabilities.h"
#include "platform/message_pump.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"

namespace qm::debug::test {

using qm::adapter::test::SerialSim;
using RS = qm::debug::RunState;


// MOV A,#5; LCALL 0x10; INC A; INC A; SJMP $ ... at 0x10: INC A; RET.
inline const std::vector<uint8_t> kProgram = {0x74, 0x05, 0x12, 0x00, 0x10, 0x04, 0x04, 0x80, 0xFE};
// Loaded at 0x10. The RET (0x22) brings a run back to 0x0005, behind the LCALL.
inline const std::vector<uint8_t> kSubroutine = {0x04, 0x22};

// `c2` has to agree with the family, because it picks the debug interface, the way to connect and
// the registers a test expects.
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
    // GetParam can be used this early because GoogleTest sets the parameter before it constructs
    // the fixture.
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
        // Must come before the breakpoint list is made, which takes its number of slots from this
        // record.
        ASSERT_EQ(device.loadDeviceInfoFor(c.family, c.derivative, iface, nullptr), 0u);
        link.state.debugInterface = c.c2 ? devices::DebugInterface::C2
                                         : devices::DebugInterface::Jtag;
        link.state.familyCode = c.family;
        if (c.c2) {
            ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        } else {
            resetJtag();
        }
        hardware = std::make_unique<ProtocolBreakpointHardware>(
            proto, device,
            [this](uint8_t sfr, uint8_t value, uint16_t page) {
                return pagedWrite(sfr, value, page);
            });
        bpif = std::make_unique<CBPIF>(hardware.get(), device.record().maxHardwareBreakpoints);
        // Set before the first state change below, so the host follows the cell from the start.
        runState.setObserver(&runHost);
        // Lets a reset program the list again through refreshBreakpoints; with null that call does
        // nothing.
        runSession.breakpoints = bpif.get();
        run = std::make_unique<RunControl>(proto, link.state, timers, runHost, runSession,
                                           runState);
        run->setConnectRoad(&road);
        run->setDevice(&device);
        run->setBreakpoints(bpif.get());
        run->setRunState(RS::Halted);
    }
    void TearDown() override
    {
        // Checks the state changes of the whole test, whatever else it looked at.
        qm::test::expectListedRunStateChanges(runState);
        run.reset();
        SerialSim::TearDown();
    }

    // A paged write through the family's page register, restored after.
    adapter::AdapterStatus pagedWrite(uint8_t sfr, uint8_t value, uint16_t page)
    {
        if (page == devices::kUnpagedSfr)
            return proto.WriteSfr(sfr, value);
        const uint8_t pageSfr = 0xBF;
        // Each step runs only if the one before it succeeded, and the first error is returned. For
        // page 1 with page 0 selected, the writes are 0xBF = 1, the register itself, then 0xBF =
        // 0.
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
        // Starts at an address no test expects. The check below is an EXPECT because ASSERT can't
        // be used in a function that returns a value.
        uint32_t value = 0xFFFF;
        EXPECT_EQ(run->readLinearPc(value), adapter::status::Ok);
        return value;
    }

    bool waitForHalt(int ms = 3000)
    {
        // Waits in the event loop, so the poll timer can fire and notice the halt; a plain sleep
        // would leave the state at running.
        return platform::WaitUntil([this] { return !run->running(); }, ms);
    }

    int frames(uint8_t code)
    {
        int n = 0;
        server.with([&](sim::AdapterSim &a) { n = a.stats().byCode[code]; });
        return n;
    }

    qm::test::ScriptedMessageBox boxes;
    platform::TimerService timers;
    RecordingRunHost runHost;
    PlainRunSession runSession;
    devices::DeviceSession device;
    // Declared before the list that holds a pointer to it, so that it is destroyed after the list.
    std::unique_ptr<ProtocolBreakpointHardware> hardware;
    std::unique_ptr<CBPIF> bpif;
    // Declared ahead of the road session, which keeps a reference to it, and the road session in
    // turn ahead of the road.
    RunStateCell runState;
    CellRoadSession roadSession{runState, &link};
    adapter::ConnectRoad road{link, device, roadSession};
    std::unique_ptr<RunControl> run;
};

} // namespace qm::debug::test
