#pragma once

// The simulator comes before any Qt header: it names a member "emit".
#include "sim/pty_server.h"

#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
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

} // namespace qm::test
