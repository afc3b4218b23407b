// Connect and Disconnect in the real frame over the small USB adapter, whose link also carries
// the UART bridge: the bridge learns the target is there, and Disconnect gives the adapter's
// UART back the configuration it had before the bridge started.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/fake_hid.h"

#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "platform/hid_library.h"
#include "resources/command_ids.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <mutex>
#include <vector>

using namespace qm;
namespace cmd = qm::resources::cmd;
namespace h = qm::wire::hid;

namespace {

// Records the feature reports the host sets and where the adapter was closed among them.
class RecordingHid : public sim::FakeHidLibrary
{
public:
    static constexpr std::uint8_t ClosedMark = 0xFF;

    int32_t setFeatureReport(const uint8_t *data, size_t length) override
    {
        record(std::vector<uint8_t>(data, data + length));
        return FakeHidLibrary::setFeatureReport(data, length);
    }
    int32_t close() override
    {
        record({ClosedMark});
        return FakeHidLibrary::close();
    }
    std::vector<std::vector<uint8_t>> reports()
    {
        std::lock_guard lock(m_recordMutex);
        return m_reports;
    }
    void clear()
    {
        std::lock_guard lock(m_recordMutex);
        m_reports.clear();
    }

private:
    void record(std::vector<uint8_t> report)
    {
        std::lock_guard lock(m_recordMutex);
        m_reports.push_back(std::move(report));
    }
    std::mutex m_recordMutex;
    std::vector<std::vector<uint8_t>> m_reports;
};

TEST(SmallAdapterDisconnect, UartBridgeFollowsTheConnectionAndGetsItsConfigBack)
{
    auto hid = std::make_shared<RecordingHid>();
    hid->addAdapter(sim::Personality::SmallBridge, 20, "SIM0001");
    auto previous = platform::installHidLibrary(hid);
    {
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = {
            {"Adapter", "3"}, {"Debug I/F", "1"}, {"Adapter Serial Number", "SIM0001"}};
        app::CZedApp app;
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        app::CMainFrame *frame = app.mainFrame();
        frame->hub()->setRefreshInterval(0);
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        adapter::TargetLink &link = frame->adapterConnection().link();
        EXPECT_TRUE(link.uart.targetConnected());
        EXPECT_EQ(frame->statusPane(6)->text(), "Adapter: SIM0001 ");

        // The terminal starts the bridge, which keeps the adapter's configuration.
        ASSERT_EQ(link.StartUartBridge(), 1);
        const std::array<uint8_t, 8> saved = link.uart.currentConfig();
        ASSERT_NE(saved, link.uart.defaultConfig) << "the test needs a config to restore";
        hid->clear();

        ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
        EXPECT_FALSE(frame->adapterConnection().isConnected());
        EXPECT_FALSE(link.uart.targetConnected());
        EXPECT_FALSE(link.uart.running());
        EXPECT_FALSE(hid->isOpen());
        // Before the link closes: UART off, then the saved configuration.
        const std::vector<std::vector<uint8_t>> reports = hid->reports();
        std::vector<uint8_t> restored(saved.begin(), saved.end());
        restored.insert(restored.begin(), h::FeatureUartConfig);
        const auto off = std::find(reports.begin(), reports.end(),
                                   std::vector<uint8_t>{h::FeatureUartEnable, 0});
        const auto config = std::find(reports.begin(), reports.end(), restored);
        const auto closed = std::find(reports.begin(), reports.end(),
                                      std::vector<uint8_t>{RecordingHid::ClosedMark});
        ASSERT_NE(off, reports.end());
        ASSERT_NE(config, reports.end());
        ASSERT_NE(closed, reports.end());
        EXPECT_LT(off, config);
        EXPECT_LT(config, closed);
        EXPECT_TRUE(boxes.texts().empty());

        // And the next Connect works.
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        EXPECT_TRUE(frame->adapterConnection().isConnected());
        frame->connectCommands().ToggleConnect();
        test::expectListedRunStateChanges(frame->debugSession().runStateCell());
    }
    platform::installHidLibrary(previous);
}

} // namespace
