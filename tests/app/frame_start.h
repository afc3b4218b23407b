#pragma once

#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace qm::test {

// Starts the application on an in-memory "IDE Settings" section with these values; the hub
// refreshes only when a test asks. Null (and a test failure) when the start-up failed.
inline app::CMainFrame *startFrame(app::CZedApp &app, std::map<std::string, std::string> values)
{
    auto section = std::make_unique<app::MemoryProfileSection>();
    for (auto &[key, value] : values)
        section->values[key] = value;
    app.setSettingsSection(std::move(section));
    EXPECT_TRUE(app.InitInstance({}));
    app::CMainFrame *frame = app.mainFrame();
    if (frame)
        frame->hub()->setRefreshInterval(0);
    return frame;
}

} // namespace qm::test
