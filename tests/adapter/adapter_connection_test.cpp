#include "adapter/adapter_connection.h"
#include "platform/busy_pump.h"
#include "platform/progress_display.h"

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
    AdapterConnection connection{pump, progress};
};

TEST_F(Connection, StartsWithTheDefaultTimeOutAndTakesTheSettings)
{
    EXPECT_EQ(connection.link().board.ReplyTimeout(), AdapterConnection::DefaultReplyTimeoutMs);
    EXPECT_FALSE(connection.snapshot().connected);
    const struct
    {
        int port, stored;
    } ports[] = {{1, 1}, {512, 512}, {0, -1}, {513, -1}};
    for (const auto &p : ports) {
        SCOPED_TRACE(p.port);
        qm::adapter::AdapterSettings settings;
        settings.serialPort = p.port;
        settings.debugInterface = 1;
        settings.rememberedSerial = "ZX0042";
        connection.applySettings(settings);
        EXPECT_EQ(connection.link().state.serialPort, p.stored);
        EXPECT_EQ(connection.link().state.debugInterface, 1);
        EXPECT_EQ(connection.link().state.rememberedSerial, "ZX0042");
    }
}

// The link's waits run through the program's pump, so they count as busy while they last; the
// firmware progress goes to the program's display.
TEST_F(Connection, LinkWaitsAreBusyAndProgressIsShown)
{
    bool busyDuringWait = false;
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
