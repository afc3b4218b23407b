/*
 * Runs the JTAG watchdog and halt sequence and the debug flag read against a scripted link. The
 * link records each frame it is sent and picks its reply from the frame's first byte, so the tests
 * can compare the exact frames, the returned status and the run state cell.
 */
#include "fake_sfr_adapter.h"

#include "debug/debug_flags.h"

#include <algorithm>

using namespace qm;
using namespace qm::debug;
using namespace qm::debug::test;
namespace j = qm::wire::jtag;

namespace {

// A JTAG adapter that answers scans and polls as a halting target would.
class JtagScans : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.connected = 1;
        state.debugInterface = devices::DebugInterface::Jtag;
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>([this](const Bytes &f) {
            frames.push_back(f);
            // Tested before the normal replies, so a test can make one command fail by its code.
            // The answer is a lone 0x02, without the 0x0D that ends the other replies.
            if (f[0] == failCode)
                return Bytes{0x02};
            switch (f[0]) {
            case j::IrScanSetup: return Bytes{0, 0x0D};
            // The reply carries as many zero bytes as the frame's second byte asks for: {ScanData,
            // 2, 4, 0x10} gets 0, 0, 0x0D.
            case j::ScanData: {
                Bytes out(f[1], 0);
                out.push_back(0x0D);
                return out;
            }
            case j::DrScanSetup: return Bytes{8, 0x0D};
            case j::GetDsrOutReady: return Bytes{1, 0x0D};
            // 0x14 has bits 2 and 4 set, which the flag test needs to find both the watchpoint and
            // the breakpoint mask.
            case j::ReadSfrBlock: return Bytes{0x14, 0x0D};
            default: return Bytes{0x0D};
            }
        }));
    }
    std::vector<Bytes> scanData() const
    {
        std::vector<Bytes> out;
        for (const Bytes &f : frames) {
            if (f[0] == j::ScanData)
                out.push_back(f);
        }
        return out;
    }

    WarningHost host;
    adapter::LinkState state;
    adapter::HidChannel channel;
    adapter::CBoardIF board{host, state, channel};
    adapter::CBoardProtocol proto{board, state, host};
    std::vector<Bytes> frames;
    std::uint8_t failCode = 0;
};

} // namespace

TEST_F(JtagScans, WatchdogIsDisabledByItsTwoKeysThenTheCoreHalts)
{
    RunStateCell cell;
    EXPECT_EQ(JtagDisableWatchdogAndHalt(proto, cell), adapter::status::Ok);
    EXPECT_EQ(cell.state(), RunState::Halted);
    // A copy, because frames is cleared below to record the same scans sent singly.
    const std::vector<Bytes> got = frames;
    ASSERT_FALSE(scanData().empty());
    EXPECT_EQ(scanData().front(), (Bytes{j::ScanData, 2, 4, 0x10})) << "IR 4, run state 0x10";

    // The same scans sent one by one: both keys, the first first, between two IR 4 scans.
    frames.clear();
    proto.SetRunArgument(0);
    proto.SetRunState(0x10);
    proto.JtagIrScan(4);
    proto.JtagWriteSfrByScan(kWatchdogControlSfr, kWatchdogDisableKey1);
    proto.JtagWriteSfrByScan(kWatchdogControlSfr, kWatchdogDisableKey2);
    proto.JtagIrScan(4);
    // The three-iterator std::equal reads as many elements from got as frames holds, so got must
    // not be the shorter one.
    ASSERT_LT(frames.size(), got.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), got.begin()));
    frames = got;
    EXPECT_EQ(frames.back()[0], j::GetDsrOutReady) << "one poll";

    // The second run fails at SetDutState. The cell is set to Running first, so Unknown can only
    // come from the failed call.
    failCode = j::SetDutState;
    cell.notifyRunState(RunState::Running);
    EXPECT_LT(JtagDisableWatchdogAndHalt(proto, cell), 0);
    EXPECT_EQ(cell.state(), RunState::Unknown);
}

TEST_F(JtagScans, DebugFlagsRegisterByFamily)
{
    EXPECT_EQ(debugFlagSfr(5), 0xB6);
    EXPECT_EQ(debugFlagSfr(7), 0xB6);
    EXPECT_EQ(debugFlagSfr(0), 0x97);
    std::uint8_t flags = 0;
    EXPECT_TRUE(ReadDebugFlags(proto, 6, flags));
    EXPECT_EQ(frames.back(), (Bytes{j::ReadSfrBlock, 2, 0xB6, 1}));
    EXPECT_EQ(flags & kFlagWatchpoint, kFlagWatchpoint);
    EXPECT_EQ(flags & kFlagBreakpoint, kFlagBreakpoint);
}
