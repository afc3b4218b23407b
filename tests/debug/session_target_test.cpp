#include "run_host_support.h"

#include "adapter/adapter_connection.h"
#include "adapter/byte_link.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/session_display.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "platform/busy_pump.h"
#include "platform/message_pump.h"
#include "platform/progress_display.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <map>

using namespace qm;
using namespace qm::debug;
using Bytes = std::vector<uint8_t>;

namespace {

namespace c2 {
constexpr uint8_t Halt = 0x25;
constexpr uint8_t ReadDirect = 0x28;
constexpr uint8_t WriteDirect = 0x29;
constexpr uint8_t ReadSfr = 0x36;
constexpr uint8_t WriteSfr = 0x37;

bool isWrite(const Bytes &frame)
{
    return frame.size() >= 4 && (frame[0] == WriteSfr || frame[0] == WriteDirect);
}
} // namespace c2

struct NoDisplay : SessionDisplay
{
    void setStatusPane(int, const std::string &) override {}
    void showDisconnectCommand(bool) override {}
    void showStopCommand(bool) override {}
    void showStopSteppingCommand(bool) override {}
    void appendBuildOutput(const std::string &) override {}
    void showPcLine(const std::string &, int) override {}
    void clearPcMark() override {}
};

struct NoProgress : platform::ProgressDisplay
{
    void begin(const std::string &, const std::string &, int) override {}
    void step() override {}
    bool cancelled() const override { return false; }
    void end() override {}
};

// The whole session bound to an adapter connection, as the frame binds it, over a C2 adapter
// whose SFRs are a table: reads answer from it, writes go into it.
class BoundSession : public ::testing::Test
{
protected:
    void start(uint16_t family)
    {
        adapter::TargetLink &link = connection.link();
        link.state.debugInterface = 1;
        link.state.familyCode = family;
        link.state.connected = 1;
        link.board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &frame) { return answer(frame); }));
        ASSERT_TRUE(session.allocateImages());
        session.createDevice(devices::DebugInterface::C2);
        ASSERT_EQ(session.device()->loadDeviceInfoFor(family, 0, devices::DebugInterface::C2,
                                                      nullptr),
                  0u);
        session.attachConnection(connection, display);
        session.attachRunControl(link.protocol, link.state, timers, runHost);
        writes.clear();
    }
    // The SFR commands and the one-byte direct blocks both reach the table.
    Bytes answer(const Bytes &frame)
    {
        writes.push_back(frame);
        if (frame.size() >= 3 && (frame[0] == c2::ReadSfr || frame[0] == c2::ReadDirect))
            return {sfrs[frame[1]], 0x0D};
        if (c2::isWrite(frame))
            sfrs[frame[1]] = frame[3];
        return {0x0D};
    }
    // The SFR writes in order, as (register, value).
    std::vector<std::pair<uint8_t, uint8_t>> sfrWrites() const
    {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        for (const Bytes &w : writes) {
            if (c2::isWrite(w))
                out.emplace_back(w[1], w[3]);
        }
        return out;
    }

    qm::test::ScriptedMessageBox boxes;
    platform::BusyPump pump;
    NoProgress progress;
    adapter::AdapterConnection connection{pump, progress};
    NoDisplay display;
    platform::TimerService timers;
    debug::test::RecordingRunHost runHost;
    DebugSession session{objfiles::ObjectContext{}};
    std::map<uint8_t, uint8_t> sfrs;
    std::vector<Bytes> writes;
};

// Sound: family 15 pages its breakpoint registers through its own page register 0xBF, which is
// put back afterwards. Faulty: the protocol's fallback pages every family through 0xA7.
TEST_F(BoundSession, BreakpointRegistersArePagedThroughTheFamilysPageRegister)
{
    ASSERT_NO_FATAL_FAILURE(start(15));
    sfrs[0xBF] = 0x0F;
    ASSERT_EQ(session.bpif()->AddBreakpoint(0x1234, -1, ""), adapter::status::Ok);
    const auto w = sfrWrites();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), (std::pair<uint8_t, uint8_t>{0xBF, 1}));
    EXPECT_EQ(w.back(), (std::pair<uint8_t, uint8_t>{0xBF, 0x0F}));
    EXPECT_EQ(sfrs[0xE5], 0x01) << "slot 0 enabled in the control register";
    EXPECT_EQ(sfrs[0xA7], 0) << "the other families' page register is not touched";
}

// Sound: Stop halts through the connect road, which also forgets the SFR pages read before the
// halt, so the next window refresh reads them again.
TEST_F(BoundSession, StopHaltsThroughTheConnectRoad)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    session.runControl()->setRunState(RunState::Running);
    session.sfrif()->markPageRead(kUnpaged);
    session.OnStop();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), (Bytes{c2::Halt}));
    EXPECT_EQ(session.runState(), RunState::Halted);
    EXPECT_FALSE(session.sfrif()->pageRead(kUnpaged));
}

// Sound: family 14's hidden debug mode keeps the SFR 0xCE it changed, on page 0, and writes that
// byte back when asked; with the mode off nothing is sent.
TEST_F(BoundSession, TheDebugModeKeepsTheSfrCeItChanged)
{
    ASSERT_NO_FATAL_FAILURE(start(14));
    sfrs[0xA7] = 0x02;
    sfrs[0xCE] = 0x5A;
    EXPECT_EQ(session.ForceSfrCEBits(), adapter::status::Ok);
    EXPECT_TRUE(writes.empty()) << "the mode is off";

    connection.road()->debugMode = true;
    EXPECT_EQ(session.ForceSfrCEBits(), adapter::status::Ok);
    using W = std::pair<uint8_t, uint8_t>;
    // The read and the write each switch to page 0 and back.
    EXPECT_EQ(sfrWrites(),
              (std::vector<W>{{0xA7, 0}, {0xA7, 0x02}, {0xA7, 0}, {0xCE, 0x6A}, {0xA7, 0x02}}));
    writes.clear();
    sfrs[0xCE] = 0x00;
    EXPECT_EQ(session.WriteSavedSfrCE(), adapter::status::Ok);
    EXPECT_EQ(sfrWrites(), (std::vector<W>{{0xA7, 0}, {0xCE, 0x5A}, {0xA7, 0x02}}));
}

} // namespace
