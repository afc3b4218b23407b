#include "run_host_support.h"

#include "adapter/target_link.h"
#include "debug/bp_if.h"
#include "devices/device_session.h"
#include "debug/run_control.h"
#include "tests/adapter/adapter_test_support.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"

using namespace qm;
using namespace qm::debug;
using RS = qm::debug::RunState;
using Bytes = std::vector<uint8_t>;

namespace {

class RecordingModeHost : public qm::debug::test::RecordingRunHost
{
public:
    void showDebugMode(bool online) override { calls.push_back(online ? "online" : "standard"); }
};

// When the run commands ask the session to put SFR 0xCE back, among the host's calls; what the
// session then writes is the session's test.
class RecordingModeSession : public qm::debug::test::PlainRunSession
{
public:
    explicit RecordingModeSession(std::vector<std::string> &calls) : m_calls(calls) {}
    AdapterStatus writeSavedSfrCE() override
    {
        m_calls.push_back("0xCE");
        return 0;
    }

private:
    std::vector<std::string> &m_calls;
};

// Family 14's debug modes around Go and the poll, against a scripted C2 adapter.
class Family14 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.connected = 1;
        link.board.OpenWithLink(qm::adapter::test::scriptedAdapter(writes, replies));
        state.debugInterface = devices::DebugInterface::C2;
        state.familyCode = 14;
        ASSERT_EQ(bp.AddBreakpoint(0x100, -1, ""), 0);
        runState.setObserver(&host);
        run.setBreakpoints(&bp);
        run.setConnectRoad(&road);
        run.setRunState(RS::Halted);
    }
    void TearDown() override { qm::test::expectListedRunStateChanges(runState); }
    void script(std::initializer_list<Bytes> answers)
    {
        for (const Bytes &a : answers)
            replies.push_back(a);
    }
    std::vector<uint8_t> codes() const
    {
        std::vector<uint8_t> out;
        for (const Bytes &w : writes)
            out.push_back(w[0]);
        return out;
    }

    qm::adapter::test::RecordingHost linkHost;
    adapter::TargetLink link{linkHost};
    adapter::LinkState &state = link.state;
    adapter::CBoardProtocol &proto = link.protocol;
    std::vector<Bytes> writes;
    std::deque<Bytes> replies;
    qm::test::ScriptedMessageBox boxes;
    platform::TimerService timers;
    RecordingModeHost host;
    RecordingModeSession session{host.calls};
    CBPIF bp{nullptr, 4};
    RunStateCell runState;
    devices::DeviceSession device{devices::DebugInterface::C2};
    qm::debug::test::CellRoadSession roadSession{runState, &link};
    adapter::ConnectRoad road{link, device, roadSession};
    RunControl run{proto, state, timers, host, session, runState};
};

TEST_F(Family14, GoLeavesTheOnlineModeAndANotHaltedPollReturnsToIt)
{
    script({{0x00, 0x0D}, {0x0D}}); // SFR 0xB9 read and write
    run.SetOnlineDebugMode();
    EXPECT_EQ(run.debugMode(), 1);
    EXPECT_EQ(writes.back(), (Bytes{0x37, 0xB9, 1, 0x00}));

    // The first Go after choosing the mode keeps it.
    script({{0x0D}});
    run.OnGo();
    EXPECT_EQ(run.debugMode(), 1);
    EXPECT_EQ(writes.back()[0], 0x24);

    // The next Go runs in the standard mode.
    run.setRunState(RS::Halted);
    run.OnStop();
    writes.clear();
    script({{0x00, 0x0D}, {0x0D}, {0x0D}});
    host.calls.clear();
    run.setRunState(RS::Halted);
    run.OnGo();
    EXPECT_EQ(run.debugMode(), 0);
    EXPECT_EQ(codes(), (std::vector<uint8_t>{0x36, 0x37, 0x24}));
    EXPECT_EQ(writes[1], (Bytes{0x37, 0xB9, 1, 0x02}));
    EXPECT_TRUE(timers.isActive(RunControl::PollTimerId));

    // Not halted: halt, restore 0xCE, online again, run on.
    writes.clear();
    script({{0x00, 0x0D}, {0x0D}, {0x00, 0x0D}, {0x0D}, {0x0D}});
    run.OnTimer(RunControl::PollTimerId);
    EXPECT_EQ(codes(), (std::vector<uint8_t>{0x27, 0x25, 0x36, 0x37, 0x24}));
    EXPECT_EQ(run.debugMode(), 1);
    EXPECT_EQ(run.runState(), RS::Running);
    EXPECT_TRUE(run.running());
    EXPECT_TRUE(timers.isActive(RunControl::PollTimerId));
    // The mode's write needs the halt, which ends the run until it goes on.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"standard", "stop", "go", "0xCE", "online",
                                                    "stop"}));

    // The next poll finds it halted: nothing more of the modes, the Go is back.
    writes.clear();
    script({{0x01, 0x0D}});
    run.OnTimer(RunControl::PollTimerId);
    EXPECT_EQ(codes(), (std::vector<uint8_t>{0x27}));
    EXPECT_EQ(run.runState(), RS::Halted);
    EXPECT_EQ(host.calls.back(), "go");
}

} // namespace
