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
#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QSize>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

inline const std::string kBlinkOmf = QM_FIXTURES_DIR "/objfiles/blink.omf";

enum class DebugInterface { Jtag, C2 };

// How a ConnectedFrame starts: by default over C2, connected, nothing downloaded.
struct FrameSettings
{
    FrameSettings &over(DebugInterface i)
    {
        debugInterface = i;
        return *this;
    }
    FrameSettings &unconnected()
    {
        connect = false;
        return *this;
    }
    FrameSettings &downloading(std::string omf)
    {
        download = std::move(omf);
        return *this;
    }
    FrameSettings &sized(int width, int height)
    {
        size = {width, height};
        return *this;
    }
    FrameSettings &with(const std::string &key, std::string value)
    {
        profile[key] = std::move(value);
        return *this;
    }

    DebugInterface debugInterface = DebugInterface::C2;
    bool connect = true;
    std::string download; // an OMF file downloaded after the connect
    QSize size;           // the frame's size when valid
    // "IDE Settings" beside COM1, the serial adapter, the interface and no project loaded.
    std::map<std::string, std::string> profile;
};

// The real frame, offscreen, on the simulated adapter of one family over a real pty as COM1.
// SetUp runs start(): the frame, the fixture's chip models (prepareTarget), the connect and
// the download its settings ask for. TearDown ends in the one safe order: the frame goes first
// (its disconnect still talks to the server), then the server stops, so the chip models a
// derived fixture holds outlive every call the simulated target makes to them. A fixture with
// a TearDown of its own calls this one.
class ConnectedFrame : public ::testing::Test
{
protected:
    ConnectedFrame(int family, FrameSettings settings)
        : server(std::uint8_t(family))
        , m_family(family)
        , m_settings(std::move(settings))
    {}
    ~ConnectedFrame() override { close(); }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    void TearDown() override
    {
        if (frame)
            expectListedRunStateChanges(frame->debugSession().runStateCell());
        close();
    }

    // The fixture's chip models attached and its target seeded, while the server is held off,
    // after the frame started and before the connect.
    virtual void prepareTarget(sim::AdapterSim &) {}

    // The whole road of SetUp, for a fixture that starts later or with a command line.
    void start(const std::vector<std::string> &args = {})
    {
        ASSERT_NO_FATAL_FAILURE(openFrame(args));
        server.with([this](sim::AdapterSim &a) { prepareTarget(a); });
        if (!m_settings.connect)
            return;
        ASSERT_NO_FATAL_FAILURE(connect());
        if (!m_settings.download.empty()) {
            ASSERT_NO_FATAL_FAILURE(download(m_settings.download));
        }
    }
    // The server started and COM1 mapped to its pty; the mapping it replaced comes back at
    // close().
    void startServer()
    {
        ASSERT_TRUE(server.start().ok());
        if (m_oldMapping)
            return;
        const std::string pty = server.slavePath();
        m_oldMapping = platform::setComPortMapping(
            [pty](int port) { return port == 1 ? pty : std::string(); });
    }
    // The application started with the settings as its "IDE Settings", its language files kept
    // in `config`, and `args` as its command line.
    void openFrame(const std::vector<std::string> &args = {})
    {
        ASSERT_NO_FATAL_FAILURE(startServer());
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = ideSettings();
        app = std::make_unique<app::CZedApp>();
        app->setSettingsSection(std::move(section));
        app->setLanguageFolder(QM_SOURCE_DIR "/resources/IDEfiles");
        app->setLanguageStore(std::make_unique<platform::ProfileStore>(config.path()));
        ASSERT_TRUE(app->InitInstance(args));
        frame = app->mainFrame();
        ASSERT_NE(frame, nullptr);
        if (m_settings.size.isValid())
            frame->resize(m_settings.size);
    }
    std::map<std::string, std::string> ideSettings() const
    {
        std::map<std::string, std::string> values = {
            {"COM Port", "1"},
            {"Adapter", "2"},
            {"Debug I/F", m_settings.debugInterface == DebugInterface::C2 ? "1" : "0"},
            {"Load Project", "0"}};
        for (const auto &[key, value] : m_settings.profile)
            values[key] = value;
        return values;
    }
    // Connected through the frame's command to the chip of the fixture's family, without a
    // message box on the way.
    void connect()
    {
        ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        ASSERT_EQ(frame->debugSession().device()->record().familyCode, m_family);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    // An OMF file downloaded, without a message box on the way.
    void download(const std::string &omf)
    {
        ScriptedMessageBox boxes;
        frame->debugSession().DownloadOmfFile(omf);
        ASSERT_TRUE(frame->frameState().downloaded);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    // The frame goes, then the server stops: the order the chip models depend on.
    void close()
    {
        frame = nullptr;
        app.reset();
        server.stop();
        if (m_oldMapping)
            platform::setComPortMapping(*std::exchange(m_oldMapping, std::nullopt));
    }

    TempDir config;
    sim::PtyServer server;
    std::unique_ptr<app::CZedApp> app;
    app::CMainFrame *frame = nullptr;

private:
    const int m_family;
    const FrameSettings m_settings;
    std::optional<platform::ComPortMapping> m_oldMapping;
};

// One Step through the frame's command, waited for until the target is halted again.
inline void stepAndWait(app::CMainFrame &frame)
{
    debug::RunControl &run = qm::debug::DebugSessionTestAccess::runControl(frame.debugSession());
    ASSERT_TRUE(frame.hub()->execute(resources::cmd::Step));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running() && run.stepping() == 0; },
                                    5000));
}

} // namespace qm::test
