// The start-up switches: parsed from argv, and applied by the frame at start-up against the
// simulated serial adapter.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "adapter/adapter_connection.h"
#include "app/main_frame.h"
#include "app/startup_options.h"
#include "app/zed_app.h"
#include "platform/serial_port.h"
#include "tests/support/scripted_message_box.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"

#include <gtest/gtest.h>

using namespace qm;
using app::CommandLineOptions;
using app::parseCommandLine;

namespace {

TEST(CommandLine, SwitchesAndValues)
{
    const std::string longPath = "/home/dev/" + std::string(300, 'x') + "/app.omf";
    const struct Case
    {
        std::vector<std::string> args;
        CommandLineOptions want;
    } cases[] = {
        {{"/c=2", "/a=2", "/i=j"}, {.port = 2, .adapterKind = 2, .debugInterface = 0}},
        // Only the first character of a port, adapter or interface value counts.
        {{"/c=12"}, {.port = 1}},
        {{"/c=0", "/a=0", "/i=x"}, {}},
        {{"/C=4", "/A=3", "/I=C"}, {.port = 4, .adapterKind = 3, .debugInterface = 1}},
        {{"/c=5"}, {}},
        {{"/c", "=", "3"}, {.port = 3}},
        {{"/c=", "3"}, {.port = 3}},
        // The first occurrence counts.
        {{"/c=2", "/c=3"}, {.port = 2}},
        // Values keep their case and their "/"; blanks around "=" are skipped.
        {{"/O=/home/Dev/APP.HEX", "/d"}, {.objectPath = "/home/Dev/APP.HEX", .download = true}},
        {{"/o =  /tmp/a.omf"}, {.objectPath = "/tmp/a.omf"}},
        {{"/o", "=", "/tmp/My", "Project/app.omf", "/d"},
         {.objectPath = "/tmp/My Project/app.omf", .download = true}},
        {{"/o=" + longPath}, {.objectPath = longPath}},
        {{"/p=/home/dev/blink.wsp", "/c=3"}, {.projectPath = "/home/dev/blink.wsp", .port = 3}},
        // Paths that begin like a switch are paths.
        {{"/opt/x.omf", "/dev/ttyS0", "/d=1"},
         {.otherItems = {"/opt/x.omf", "/dev/ttyS0", "/d=1"}}},
        {{"/d"}, {.download = true}},
        // A port value is one argument; what follows is another argument again.
        {{"/c=2", "main.c"}, {.port = 2, .otherItems = {"main.c"}}},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &a : c.args)
            joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const CommandLineOptions got = parseCommandLine(c.args);
        EXPECT_EQ(got.objectPath, c.want.objectPath);
        EXPECT_EQ(got.projectPath, c.want.projectPath);
        EXPECT_EQ(got.port, c.want.port);
        EXPECT_EQ(got.adapterKind, c.want.adapterKind);
        EXPECT_EQ(got.debugInterface, c.want.debugInterface);
        EXPECT_EQ(got.download, c.want.download);
        EXPECT_EQ(got.otherItems, c.want.otherItems);
    }
    // No item of an object path is the file argument.
    EXPECT_EQ(app::classifyFileArgument({"/o=/tmp/a", "b.c"}).kind, app::FileArgumentKind::None);
}

// Start-up on the simulated serial adapter: the switches choose adapter, port and interface for
// this run, and "/d" connects and downloads the "/o" file under exactly the path given.
TEST(CommandLine, StartUpConnectsAndDownloadsTheObjectPathAsGiven)
{
    sim::PtyServer server(20);
    ASSERT_TRUE(server.start().ok());
    const std::string pty = server.slavePath();
    const platform::ComPortMapping old = platform::setComPortMapping(
        [pty](int port) { return port == 1 ? pty : std::string(); });
    const std::string objectPath = "/tmp/Quillmark Missing/APP.OMF";
    {
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = {{"COM Port", "3"}, {"Adapter", "3"}, {"Debug I/F", "0"}};
        app::CZedApp app;
        app.setSettingsSection(std::move(section));
        test::ScriptedMessageBox boxes;
        // The file does not exist: the download names it as given, capitals and blank kept.
        boxes.expectOk("Download file " + objectPath + " not found!");
        ASSERT_TRUE(app.InitInstance({"/c=1", "/a=2", "/i=c", "/o=" + objectPath, "/d"}));
        app::CMainFrame *frame = app.mainFrame();
        EXPECT_TRUE(frame->adapterConnection().isConnected());
        EXPECT_EQ(frame->adapterConnection().settings().serialPort, 1);
        EXPECT_EQ(frame->adapterConnection().settings().adapterKind, 2);
        EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
                  devices::DebugInterface::C2);
        ASSERT_NE(frame->buildManager().record(), nullptr);
        EXPECT_EQ(frame->buildManager().record()->outputFile, objectPath);
        EXPECT_EQ(boxes.pending(), 0u);
    }
    platform::setComPortMapping(old);
}

// A workspace switch opens the workspace and leaves every other switch unapplied.
TEST(CommandLine, WorkspaceSwitchIgnoresTheOthers)
{
    auto section = std::make_unique<app::MemoryProfileSection>();
    section->values = {{"COM Port", "1"}, {"Adapter", "2"}, {"Debug I/F", "0"}};
    app::CZedApp app;
    app.setSettingsSection(std::move(section));
    test::ScriptedMessageBox boxes;
    boxes.expectOk("/tmp/quillmark-none/Blink.wsp");
    ASSERT_TRUE(app.InitInstance(
        {"/p=/tmp/quillmark-none/Blink.wsp", "/c=3", "/i=c", "/o=/tmp/x.omf", "/d"}));
    app::CMainFrame *frame = app.mainFrame();
    EXPECT_EQ(frame->adapterConnection().settings().serialPort, 1);
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::Jtag);
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
