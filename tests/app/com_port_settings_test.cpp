#include "adapter/adapter_connection.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "platform/serial_port.h"
#include "sim/pty_server.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <string>

using namespace qm;

namespace {

// Points the user's config folder at a temporary one for the test's length.
class ConfigFolder
{
public:
    ConfigFolder()
    {
        const char *old = std::getenv("XDG_CONFIG_HOME");
        m_had = old != nullptr;
        m_old = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        m_mapping = platform::setComPortMapping({});
    }
    ~ConfigFolder()
    {
        platform::setComPortMapping(m_mapping);
        if (m_had)
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    test::TempDir dir;

private:
    bool m_had = false;
    std::string m_old;
    platform::ComPortMapping m_mapping;
};

// Sound: the program reads "COM Ports" from the settings file the user edits, so COM2 can be
// the simulated adapter's pty and an unmapped port keeps /dev/ttyS<n-1>; faulty: the mapping is
// only ever installed by tests, and a user's file has no effect.
TEST(ComPortSettings, TheSettingsFileMapsAPortToAnyTty)
{
    // As a user writes the section, and as the program itself writes it.
    for (const char *section : {"[COM Ports]", "[COM%20Ports]"}) {
        SCOPED_TRACE(section);
        ConfigFolder config;
        sim::PtyServer server(20);
        ASSERT_TRUE(server.start().ok());
        config.dir.write("QuillmarkIDE/Quillmark IDE.ini",
                         std::string(section) + "\nCOM2=" + server.slavePath() + "\n");

        app::CZedApp app;
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_EQ(platform::comPortDevicePath(2), server.slavePath());
        EXPECT_EQ(platform::comPortDevicePath(4), "/dev/ttyS3");

        adapter::TargetLink *link = &app.mainFrame()->adapterConnection().link();
        link->state.adapterKind = wire::AdapterKindSerial;
        ASSERT_EQ(link->SetComPort(2), 1);
        ASSERT_EQ(link->OpenAdapterLink(), 1);
        EXPECT_TRUE(link->board.IsOpen());
    }
}

} // namespace
