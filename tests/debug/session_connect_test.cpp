#include "run_host_support.h"
#include "download_fakes.h"

#include "adapter/adapter_connection.h"
#include "debug/debug_session.h"
#include "debug/session_display.h"
#include "devices/device_session.h"
#include "platform/busy_pump.h"
#include "platform/serial_port.h"
#include "sim/pty_server.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm;
using namespace qm::debug;

namespace {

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

} // namespace
