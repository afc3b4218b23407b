#pragma once

// The simulator comes before any Qt header: it names a member "emit".
#include "sim/pty_server.h"

#include "adapter/adapter_connection.h"
#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "platform/message_pump.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// The simulated adapter on its pty as COM1, and the application started with `settings` as
// its "IDE Settings" and its language files kept in `config`, and `args` as its command line.
// The mapping it replaced goes to `oldMapping`, for the fixture's TearDown to put back.
inline void startFrameOnPty(sim::PtyServer &server, app::CZedApp &application,
                            const TempDir &config, std::map<std::string, std::string> settings,
                            platform::ComPortMapping &oldMapping, app::CMainFrame *&frame,
                            const std::vector<std::string> &args = {})
{
    ASSERT_TRUE(server.start().ok());
    const std::string pty = server.slavePath();
    oldMapping = platform::setComPortMapping(
        [pty](int port) { return port == 1 ? pty : std::string(); });
    auto section = std::make_unique<app::MemoryProfileSection>();
    section->values = std::move(settings);
    application.setSettingsSection(std::move(section));
    application.setLanguageFolder(QM_SOURCE_DIR "/resources/IDEfiles");
    application.setLanguageStore(std::make_unique<platform::ProfileStore>(config.path()));
    ASSERT_TRUE(application.InitInstance(args));
    frame = application.mainFrame();
    ASSERT_NE(frame, nullptr);
}

// Connect through the frame's command to a chip of `family`, then the blink program downloaded,
// without a message box on the way.
inline void connectAndDownloadBlink(app::CMainFrame &frame, int family)
{
    ScriptedMessageBox boxes;
    ASSERT_TRUE(frame.hub()->execute(resources::cmd::Connect));
    ASSERT_TRUE(frame.adapterConnection().isConnected());
    ASSERT_EQ(frame.debugSession().device()->record().familyCode, family);
    frame.debugSession().DownloadOmfFile(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.omf");
    ASSERT_TRUE(frame.frameState().downloaded);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// One Step through the frame's command, waited for until the target is halted again.
inline void stepAndWait(app::CMainFrame &frame)
{
    debug::RunControl &run = *frame.debugSession().runControl();
    ASSERT_TRUE(frame.hub()->execute(resources::cmd::Step));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running() && run.stepping() == 0; },
                                    5000));
}

// The real frame on the simulated adapter of one family as COM1, started on a debug
// interface ("0" JTAG, "1" C2) without a project.
class FrameOnSim : public ::testing::Test
{
protected:
    FrameOnSim(std::uint8_t family, const char *debugInterface)
        : server(family)
        , m_debugInterface(debugInterface)
    {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startFrameOnPty(
            server, app, config, {{"COM Port", "1"}, {"Adapter", "2"},
                                   {"Debug I/F", m_debugInterface}, {"Load Project", "0"}},
            oldMapping, frame));
    }
    void TearDown() override
    {
        if (frame)
            expectListedRunStateChanges(frame->debugSession().runStateCell());
        platform::setComPortMapping(oldMapping);
    }

    void connect(std::uint16_t family)
    {
        ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        ASSERT_EQ(frame->debugSession().device()->record().familyCode, family);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }

    TempDir config;
    sim::PtyServer server;
    platform::ComPortMapping oldMapping;
    app::CZedApp app;
    app::CMainFrame *frame = nullptr;

private:
    const char *m_debugInterface;
};

} // namespace qm::test
