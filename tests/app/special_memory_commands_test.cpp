// The View commands of the DSP and Velk windows in the real frame, connected to a simulated
// family-15 chip (its DSP mailbox modelled) over a pty as COM1: each command is enabled only
// while connected, and its check mark follows its own window.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "adapter/adapter_connection.h"
#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/peripherals/dsp_mailbox.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
namespace cmd = qm::resources::cmd;

namespace {

class SpecialMemoryFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start().ok());
        server.with([this](sim::AdapterSim &a) {
            dsp = std::make_unique<peripherals::DspMailbox>(a.target());
        });
        const std::string pty = server.slavePath();
        oldMapping = platform::setComPortMapping(
            [pty](int port) { return port == 1 ? pty : std::string(); });
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = {{"COM Port", "1"}, {"Adapter", "2"}, {"Debug I/F", "1"},
                           {"Load Project", "0"}};
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        frame->resize(1200, 900);
    }
    void TearDown() override { platform::setComPortMapping(oldMapping); }

    // Declared before the server: the simulator's target calls it until it stops.
    std::unique_ptr<peripherals::DspMailbox> dsp;
    sim::PtyServer server{15};
    platform::ComPortMapping oldMapping;
    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
};

// Sound: one command shows its own window and checks only itself; a second use hides it and
// clears the mark. Faulty: a command mapped to its neighbour's window, or a mark that stays.
TEST_F(SpecialMemoryFrame, EachCommandsCheckMarkFollowsItsOwnWindow)
{
    const int commands[] = {cmd::DorranXmem,        cmd::DorranYmem,
                            cmd::DorranDspRegisters, cmd::DorranRRegisters,
                            cmd::DorranPRegisters,   cmd::DorranMRegisters,
                            cmd::DorranNRegisters,   cmd::DorranARegisters,
                            cmd::DorranBpRegisters,  cmd::DorranDssRegisters,
                            cmd::DorranCordicRegisters, cmd::DorranHwtxaRegisters,
                            cmd::DorranAdcRegisters, cmd::VelkXregRegisters,
                            cmd::VelkSystemVariables, cmd::VelkMtpRdata,
                            cmd::VelkXregNvmPack};
    app::CommandHub &hub = *frame->hub();
    for (int command : commands)
        EXPECT_FALSE(hub.evaluate(command).enabled) << command << " while not connected";

    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(hub.execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    for (int command : commands) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(hub.execute(command));
        for (int other : commands)
            EXPECT_EQ(hub.evaluate(other).checked, other == command) << other;
        ASSERT_TRUE(hub.execute(command));
        EXPECT_FALSE(hub.evaluate(command).checked);
    }
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

} // namespace
