/*
 * Drives an AdapterConnection over a real busy pump and a recording progress display, then looks
 * at what reached its link. Settings go in as a whole or one by one and are checked both in
 * settings(), which keeps them as given, and in link().state, which holds what the link uses.
 * Waits and firmware progress take the other way, from the link's host back to the pump and the
 * display. No adapter is opened: the last test sets the connected flag by hand.
 */
#include "adapter/adapter_connection.h"
#include "platform/busy_pump.h"
#include "platform/progress_display.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

using qm::adapter::AdapterConnection;

namespace {

struct RecordingProgress : qm::platform::ProgressDisplay
{
    void begin(const std::string &title, const std::string &, int count) override
    {
        // The second text is dropped, so the "Updating" of the test below does not appear in its
        // expected "begin Firmware 3".
        calls.push_back("begin " + title + " " + std::to_string(count));
    }
    void step() override { calls.push_back("step"); }
    bool cancelled() const override { return cancel; }
    void end() override { calls.push_back("end"); }
    std::vector<std::string> calls;
    bool cancel = false;
};

struct Connection : ::testing::Test
{
    qm::platform::BusyPump pump;
    RecordingProgress progress;
    // Declared last because it is built from the pump and the display; both then also outlive it.
    AdapterConnection connection{pump, progress};
};

TEST_F(Connection, StartsWithTheDefaultTimeOutAndTakesTheSettings)
{
    EXPECT_EQ(connection.link().board.ReplyTimeout(), AdapterConnection::DefaultReplyTimeoutMs);
    EXPECT_FALSE(connection.snapshot().connected);
    const struct
    {
        // The legal range is tested at both ends: 1 and 512 pass unchanged, while 0 and 513, each
        // one step outside, reach the link as -1.
        int port, stored;
    } ports[] = {{1, 1}, {512, 512}, {0, -1}, {513, -1}};
    for (const auto &p : ports) {
        SCOPED_TRACE(p.port);
        qm::adapter::AdapterSettings settings;
        settings.serialPort = p.port;
        settings.debugInterface = qm::devices::DebugInterface::Jtag;
        settings.rememberedSerial = "ZX0042";
        connection.setSettings(settings);
        EXPECT_EQ(connection.settings().serialPort, p.port) << "the setting is kept as given";
        EXPECT_EQ(connection.link().state.serialPort, p.stored);
        EXPECT_EQ(connection.link().state.debugInterface, qm::devices::DebugInterface::Jtag);
        EXPECT_EQ(connection.link().state.rememberedSerial, "ZX0042");
    }
}

// Sound: each setting reaches the link as soon as it is set, and only an illegal port the user
// chose is warned about. Faulty: a setting kept by the connection that the link never sees.
TEST_F(Connection, EverySettingReachesTheLink)
{
    qm::test::ScriptedMessageBox boxes;
    const qm::adapter::LinkState &state = connection.link().state;
    connection.setDebugInterface(qm::devices::DebugInterface::C2);
    EXPECT_TRUE(state.isC2());
    connection.setDebugInterface(qm::devices::DebugInterface::Jtag);
    EXPECT_FALSE(state.isC2());
    connection.setAdapterKind(qm::wire::AdapterKindUsb);
    EXPECT_TRUE(state.isUsb());
    connection.setUsbPower(0);
    EXPECT_EQ(state.usbPower, 0u);
    connection.setSerialPort(0);
    EXPECT_EQ(state.serialPort, -1);
    connection.selectSerialPort(7);
    EXPECT_EQ(state.serialPort, 7);
    // The answer is queued before the call that raises the box. Port 0 above also ends as -1, but
    // through setSerialPort, for which no box is expected.
    boxes.expectOk("Illegal COM port 600 selected.");
    connection.selectSerialPort(600);
    EXPECT_EQ(state.serialPort, -1);
    EXPECT_EQ(connection.settings().serialPort, 600);
}

// The link's waits run through the program's pump, so they count as busy while they last; the
// firmware progress goes to the program's display.
TEST_F(Connection, LinkWaitsAreBusyAndProgressIsShown)
{
    bool busyDuringWait = false;
    // The timer fires only if waitTicks runs the event loop. A plain sleep would leave
    // busyDuringWait false and fail the test.
    QTimer::singleShot(0, [&] { busyDuringWait = pump.isBusy(); });
    connection.link().host.waitTicks(20);
    EXPECT_TRUE(busyDuringWait);
    EXPECT_FALSE(pump.isBusy());

    qm::adapter::LinkHost &host = connection.link().host;
    host.progressBegin("Firmware", "Updating", 3);
    host.progressStep();
    EXPECT_FALSE(host.progressCancelled());
    progress.cancel = true;
    EXPECT_TRUE(host.progressCancelled());
    host.progressEnd();
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"begin Firmware 3", "step", "end"}));
}

TEST_F(Connection, CloseReleasesOnlyAnOpenLink)
{
    connection.closeConnection();
    EXPECT_FALSE(connection.isConnected());
    connection.link().state.connected = 1;
    EXPECT_TRUE(connection.snapshot().connected);
    connection.closeConnection();
    EXPECT_FALSE(connection.isConnected());
}

} // namespace
