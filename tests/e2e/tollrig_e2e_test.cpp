// The two programs on one adapter: Tollrig erases the simulated serial adapter's firmware
// pages over a real pty as COM1, and the IDE's next Connect on the same COM1 finds no firmware,
// offers the update, writes its image and ends halted.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resetutil/tollrig_dlg.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <string>

using namespace qm;

namespace {

// A pty has no DTR: the requests on it go to the simulator, as a real line's would.
class DtrToSimulator : public platform::ModemLineObserver
{
public:
    explicit DtrToSimulator(sim::PtyServer &server)
        : m_server(server), m_previous(platform::installModemLineObserver(this))
    {}
    ~DtrToSimulator() override { platform::installModemLineObserver(m_previous); }
    void lineRequested(const std::string &path, platform::ModemLine line, bool high) override
    {
        if (line == platform::ModemLine::Dtr && path == m_server.slavePath())
            m_server.setDtr(high);
    }

private:
    sim::PtyServer &m_server;
    platform::ModemLineObserver *m_previous;
};

// Tollrig reaches the adapter before the frame starts.
class TollrigRoad : public test::ConnectedFrame
{
protected:
    TollrigRoad() : ConnectedFrame(20, test::FrameSettings().unconnected()) {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }

    DtrToSimulator dtr{server};
};

TEST_F(TollrigRoad, TheIdeReloadsTheFirmwareThatTollrigErased)
{
    {
        test::TempDir tollrigConfig;
        platform::ProfileStore profile(tollrigConfig.path(), resetutil::kProfileRootKey);
        resetutil::CTollrigDlg dialog(profile);
        dialog.show();
        test::ScriptedMessageBox boxes;
        boxes.expectOk("Serial Adapter/Kelt firmware erase successful.");
        dialog.runButton()->click();
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"Serial Adapter/Kelt firmware erase successful."});
        test::grabbed(dialog, "tollrig_dialog");
    }
    ASSERT_FALSE(server.with([](sim::AdapterSim &a) { return a.firmwareValid; }));

    ASSERT_NO_FATAL_FAILURE(start());
    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Ok,
                 "The debug adapter must be reprogrammed in order to function properly with "
                 "this version of the software.\nDo you want to update the Serial Adapter now?");
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(frame->statusPane(5)->text(), "Halted");
    EXPECT_EQ(server.with([](sim::AdapterSim &a) { return int(a.firmwareVersion); }), 23);
    EXPECT_TRUE(server.with([](sim::AdapterSim &a) { return a.firmwareValid; }));
}

} // namespace
