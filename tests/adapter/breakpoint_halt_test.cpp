#include "sim_link_support.h"

#include "adapter/board_protocol.h"

using namespace qm;
using namespace qm::adapter;
using namespace qm::adapter::test;

namespace {

// Erased flash reads 0xFF, a one-byte instruction, so a running core passes every address in
// turn: a halt anywhere but the breakpoint's address shows a wrong comparator or slot.
constexpr uint16_t kBreakAt = 0x0123;
constexpr int kMaxPolls = 200;

// The PC the debug logic saved on the halt (private RAM 0x20 low, 0x21 high).
uint16_t haltedPc(CBoardProtocol &p)
{
    uint8_t pc[2] = {0xEE, 0xEE};
    EXPECT_EQ(p.ReadDirect(2, pc, 0x20), status::Ok);
    return uint16_t(pc[1] << 8 | pc[0]);
}

template<typename Poll>
int pollsUntilHalted(Poll poll)
{
    for (int polls = 1; polls <= kMaxPolls; ++polls) {
        uint8_t halted = 0;
        if (poll(&halted) != status::Ok)
            return -1;
        if (halted)
            return polls;
    }
    return 0;
}

} // namespace

using BreakpointOverC2 = SerialSim;

// Sound: a breakpoint written through the protocol halts the running core at its address;
// faulty: the registers take the value but the core runs on, or halts elsewhere.
TEST_F(BreakpointOverC2, RunPollAndHaltAtTheAddress)
{
    toFirmware();
    ASSERT_EQ(proto.C2Connect(), status::Ok);
    ASSERT_EQ(proto.C2Halt(), status::Ok);
    BreakpointContext ctx;
    ctx.registers = {0x85, 0xAB, 0xCE, 0xD2};
    ctx.breakpoints = {{kBreakAt, 2, 0x0004}};
    ASSERT_EQ(proto.SetHardwareBreakpoints(0x0004, ctx), status::Ok);
    ASSERT_EQ(proto.C2Run(), status::Ok);
    const int polls = pollsUntilHalted([&](uint8_t *h) { return proto.C2PollHalt(h); });
    ASSERT_GT(polls, 0) << "never halted";
    EXPECT_EQ(haltedPc(proto), kBreakAt);
    EXPECT_EQ(proto.C2Disconnect(), status::Ok);
}

class BreakpointOverJtag : public SerialSim
{
protected:
    BreakpointOverJtag() : SerialSim(0) {}
};

TEST_F(BreakpointOverJtag, RunPollAndHaltAtTheAddress)
{
    toFirmware();
    link.state.debugInterface = devices::DebugInterface::Jtag;
    ASSERT_EQ(proto.JtagResetStart(), status::Ok);
    ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutHalt, 0), status::Ok);
    // Slot 2's address register, then its enable bit.
    ASSERT_EQ(proto.WriteBreakpointAddressRegisters(0x102, 16, kBreakAt), status::Ok);
    ASSERT_EQ(proto.SetHardwareBreakpoints(0x0004, BreakpointContext{}), status::Ok);
    ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutNormal, 0), status::Ok);
    const int polls = pollsUntilHalted([&](uint8_t *h) { return proto.JtagPollHalted(h); });
    ASSERT_GT(polls, 0) << "never halted";
    EXPECT_EQ(haltedPc(proto), kBreakAt);
}
