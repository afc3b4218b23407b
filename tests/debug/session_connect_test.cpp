#include "run_host_support.h"
#include "download_fakes.h"

#include "adapter/adapter_connection.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/session_display.h"
#include "debug/source_breakpoints.h"
#include "devices/device_session.h"
#include "platform/busy_pump.h"
#include "platform/message_pump.h"
#include "platform/serial_port.h"
#include "sim/pty_server.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::debug;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// What the session shows and asks of the frame during a connect, in one log.
struct Log
{
    std::vector<std::string> lines;
};

struct LoggingDisplay : SessionDisplay
{
    explicit LoggingDisplay(Log &log) : m_log(log) {}
    void setStatusPane(int index, const std::string &text) override
    {
        if (index == TargetPane)
            m_log.lines.push_back("name " + text);
    }
    void showDisconnectCommand(bool shown) override
    {
        m_log.lines.push_back(shown ? "disconnect shown" : "connect shown");
    }
    void runStateChanged(const RunStateCell &) override {}
    void appendBuildOutput(const std::string &) override {}
    void showPcLine(const std::string &, int) override {}
    void clearPcMark() override {}
    void showTargetLost() override {}
    Log &m_log;
};

struct LoggingConnectHost : ConnectHost
{
    explicit LoggingConnectHost(Log &log) : m_log(log) {}
    void deviceIdentified(const devices::TargetDeviceRecord &record) override
    {
        m_log.lines.push_back("identified " + std::to_string(record.familyCode));
    }
    Log &m_log;
};

// The session bound as the frame binds it, to an adapter connection whose serial adapter is
// the simulated one on a pty, mapped as COM1.
class SessionConnect : public ::testing::Test
{
protected:
    void start(uint8_t family)
    {
        server = std::make_unique<sim::PtyServer>(family);
        ASSERT_TRUE(server->start().ok());
        const std::string path = server->slavePath();
        oldMapping = platform::setComPortMapping([path](int port) {
            return port == 1 ? path : std::string();
        });
        mapped = true;
        adapter::AdapterSettings settings;
        settings.debugInterface = devices::DebugInterface::C2;
        settings.adapterKind = wire::AdapterKindSerial;
        settings.serialPort = 1;
        connection.setSettings(settings);
        ASSERT_TRUE(session.allocateImages());
        session.createDevice(devices::DebugInterface::C2);
        session.attachConnection(connection, display);
        session.attachTarget(connection.link(), program.services());
        adapter::TargetLink &link = connection.link();
        session.attachRunControl(link.protocol, link.state, timers, runHost);
    }
    void TearDown() override
    {
        connection.stopThreads();
        connection.link().board.Open(false);
        if (mapped)
            platform::setComPortMapping(oldMapping);
    }

    qm::test::ScriptedMessageBox boxes;
    platform::BusyPump pump;
    debug::test::NoProgress progress;
    adapter::AdapterConnection connection{pump, progress};
    Log log;
    LoggingDisplay display{log};
    LoggingConnectHost host{log};
    platform::TimerService timers;
    debug::test::RecordingRunHost runHost;
    std::vector<std::string> calls;
    debug::test::RecordingDownloadServices program{calls};
    DebugSession session{objfiles::ObjectContext{}};
    std::unique_ptr<sim::PtyServer> server;
    platform::ComPortMapping oldMapping;
    bool mapped = false;
};

// Sound: Connect identifies the chip, offers Disconnect, lets the frame build the chip's
// windows and menus, then names the part, in that order. Faulty: the windows built for the
// record of the previous part, or the name shown before the part is known.
TEST_F(SessionConnect, TheFrameBuildsTheChipsWindowsBeforeItsNameShows)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    const ConnectResult r = session.Connect(false, host);
    EXPECT_GE(r.status, 0);
    EXPECT_FALSE(r.pcUnreadable);
    EXPECT_TRUE(connection.isConnected());
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "disconnect shown");
    EXPECT_EQ(log.lines[1], "identified 20");
    EXPECT_EQ(log.lines[2].rfind("name ", 0), 0u);
    EXPECT_NE(log.lines[2], "name ");
}

// Sound: the debug mode belongs to family 14 alone: on family 20, Connect with the mode on
// leaves SFR 0xCE as the chip had it and the mode bit is not asked for. Faulty: the hidden
// mode forced on every chip.
TEST_F(SessionConnect, TheDebugModeLeavesOtherFamiliesAlone)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    server->with([](sim::AdapterSim &a) { a.target().writeSfr(0xCE, 0x10); });
    ASSERT_GE(session.Connect(true, host).status, 0);
    int before = 0;
    server->with([&before](sim::AdapterSim &a) {
        EXPECT_EQ(a.target().readSfr(0xCE), 0x10);
        before = a.stats().frames;
    });
    EXPECT_FALSE(session.ApplyDeviceDebugMode(true).has_value());
    server->with([before](sim::AdapterSim &a) { EXPECT_EQ(a.stats().frames, before); });
}

// Sound: a silent adapter is reported and leaves the session disconnected, the frame's windows
// untouched and the mode not written. Faulty: the chip's windows built for a connect that failed.
TEST_F(SessionConnect, AFailedConnectAsksNothingOfTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    server->with([](sim::AdapterSim &a) { a.faults.silent = true; });
    connection.link().SetAdapterTimeout(100);
    boxes.expectOk("Communication could not be established");
    const ConnectResult r = session.Connect(false, host);
    EXPECT_LT(r.status, 0);
    EXPECT_FALSE(r.pcUnreadable);
    EXPECT_FALSE(connection.isConnected());
    for (const std::string &line : log.lines)
        EXPECT_EQ(line.rfind("identified", 0), std::string::npos) << line;
    EXPECT_FALSE(session.ApplyDeviceDebugMode(false).has_value());
}

// An editor with no document open: the breakpoints have no marks to follow.
struct NoDocumentViews : BreakpointViews
{
    bool activeDocumentPath(std::string &path) const override
    {
        path.clear();
        return false;
    }
    std::string findProjectFile(const std::string &) const override { return {}; }
    bool openSourceFile(const std::string &) override { return false; }
    bool hasActiveView() const override { return false; }
    void setBreakpointMark(int, Mark) override {}
    void removeBreakpointMark(int) override {}
    void clearBreakpointMarks() override {}
};

// The run commands in the connected session: what the session does for them (write-back,
// the PC and the windows' refresh, the breakpoints after a reset) shows on the simulated
// target and in the session's windows, here two slots that log their turns.
class ConnectedRun : public SessionConnect
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start(20));
        // MOV A,#5; LCALL 0x10; INC A; INC A; SJMP $ ... at 0x10: INC A; RET.
        const std::vector<uint8_t> program = {0x74, 0x05, 0x12, 0x00, 0x10, 0x04, 0x04, 0x80,
                                              0xFE};
        server->with([&](sim::AdapterSim &a) {
            for (size_t i = 0; i < program.size(); ++i)
                a.target().setCodeByte(uint32_t(i), program[i]);
            a.target().setCodeByte(0x10, 0x04);
            a.target().setCodeByte(0x11, 0x22);
        });
        session.attachViews(views);
        debug::WindowSlot window;
        window.name = "Window";
        window.refresh = [this] {
            turns.push_back("refresh " + std::to_string(session.pc()));
            return adapter::AdapterStatus(adapter::status::Ok);
        };
        window.writeBack = [this] {
            turns.push_back("write-back");
            return writeBackStatus;
        };
        session.windowPass().setRefreshOrder({window});
        session.windowPass().setWriteBackOrder({window});
        ASSERT_GE(session.Connect(false, host).status, 0);
        ASSERT_EQ(session.runState(), RunState::Halted);
        turns.clear();
    }
    bool runToHalt()
    {
        session.OnGo();
        return platform::WaitUntil([this] { return !session.runControl()->running(); }, 3000);
    }
    // The frames the simulated adapter received since `from` frames.
    std::vector<std::vector<uint8_t>> framesSince(int from)
    {
        std::vector<std::vector<uint8_t>> out;
        server->with([&](sim::AdapterSim &a) {
            const auto &r = a.stats().recent;
            const int first = a.stats().frames - int(r.size());
            for (size_t i = 0; i < r.size(); ++i) {
                if (first + int(i) >= from)
                    out.push_back(r[i]);
            }
        });
        return out;
    }
    int frameCount()
    {
        int n = 0;
        server->with([&](sim::AdapterSim &a) { n = a.stats().frames; });
        return n;
    }

    NoDocumentViews views;
    std::vector<std::string> turns;
    adapter::AdapterStatus writeBackStatus = adapter::status::Ok;
};

// Sound: Go writes the windows back, and the halt at the breakpoint reads the PC the session
// keeps and refreshes the windows once, with that PC. Faulty: the halt shown with the PC of
// before the run, or not at all.
TEST_F(ConnectedRun, AHaltShowsWhereTheTargetStoppedInTheWindows)
{
    ASSERT_EQ(Access::bpif(session).AddBreakpoint(0x0006, -1, ""), adapter::status::Ok);
    ASSERT_TRUE(runToHalt());
    EXPECT_EQ(session.runState(), RunState::Halted);
    EXPECT_EQ(session.pc(), 0x0006);
    EXPECT_EQ(turns, (std::vector<std::string>{"write-back", "refresh 6"}));
    EXPECT_EQ(runHost.failures, 0);
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: Refresh writes the windows back, then reads the PC and refreshes them; a write-back
// that fails ends in the common recovery with nothing read. Faulty: the windows read over
// edits that never reached the target.
TEST_F(ConnectedRun, RefreshWritesBackThenShowsThePcAndAFailedWriteBackRecovers)
{
    session.OnStep();
    ASSERT_EQ(session.pc(), 0x0002);
    turns.clear();
    session.OnRefresh();
    EXPECT_EQ(turns, (std::vector<std::string>{"write-back", "refresh 2"}));
    EXPECT_EQ(runHost.failures, 0);

    turns.clear();
    writeBackStatus = adapter::status::TargetNotResponding;
    session.OnRefresh();
    EXPECT_EQ(turns, (std::vector<std::string>{"write-back"}));
    EXPECT_EQ(runHost.failures, 1);
    EXPECT_EQ(session.runState(), RunState::Unknown);
}

// Sound: Reset leaves the core at 0, shown in the windows, and programs the breakpoints again,
// so Go from 0 halts at the first. Faulty: the breakpoint registers left as the reset made
// them.
TEST_F(ConnectedRun, ResetProgramsTheBreakpointsAgainAndShowsAddressZero)
{
    ASSERT_EQ(Access::bpif(session).AddBreakpoint(0x0006, -1, ""), adapter::status::Ok);
    ASSERT_TRUE(runToHalt());
    ASSERT_EQ(session.pc(), 0x0006);
    turns.clear();
    const int before = frameCount();
    session.OnReset();
    const auto sent = framesSince(before);
    // Slot 0's address, low byte then high byte with its enable bit.
    const std::vector<uint8_t> low = {0x29, 0x85, 1, 0x06}, high = {0x29, 0x86, 1, 0x80};
    EXPECT_NE(std::find(sent.begin(), sent.end(), low), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), high), sent.end());
    EXPECT_EQ(session.runState(), RunState::Halted);
    EXPECT_EQ(session.pc(), 0x0000);
    EXPECT_EQ(turns, (std::vector<std::string>{"refresh 0"}));
    ASSERT_TRUE(runToHalt());
    EXPECT_EQ(session.pc(), 0x0006);
    EXPECT_EQ(runHost.failures, 0);
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: with every breakpoint slot in use, Step Over of a call is refused with the hardware
// message and ends where it was, showing the PC. Faulty: it spins on a breakpoint it can't set.
TEST_F(ConnectedRun, StepOverWithEverySlotInUseIsRefusedAndShowsThePc)
{
    session.OnStep();
    ASSERT_EQ(session.pc(), 0x0002);
    const int maximum = session.bpif()->maximum();
    for (int i = 0; i < maximum; ++i)
        ASSERT_EQ(Access::bpif(session).AddBreakpoint(0x3000 + uint32_t(i), -1, ""), 0);
    turns.clear();
    boxes.expectOk("Breakpoint Hardware is not available to implement this feature.");
    session.OnStepOver();
    EXPECT_EQ(session.pc(), 0x0002);
    EXPECT_EQ(session.bpif()->count(), maximum);
    EXPECT_FALSE(session.runControl()->stepOver());
    EXPECT_EQ(turns.back(), "refresh 2");
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
