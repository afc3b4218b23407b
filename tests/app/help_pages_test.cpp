// The help that Help > IDE Help and the dialogs' Help buttons open: the program's own HTML pages.
#include "app/main_frame.h"
#include "app/window_commands.h"
#include "app/zed_app.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/support/url_recorder.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileInfo>

using namespace qm;
namespace cmd = qm::resources::cmd;

namespace {

struct HelpPages : ::testing::Test
{
    void SetUp() override
    {
        app.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        QDesktopServices::setUrlHandler("file", &viewer, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
    test::UrlRecorder viewer;
};

} // namespace

// Sound: IDE Help opens the contents page and each dialog topic its own page, all shipped;
// faulty: a topic's page is missing, or a topic lands on the contents page.
TEST_F(HelpPages, IdeHelpAndEveryDialogTopicOpenAShippedPage)
{
    frame->setProgramFolder(QM_SOURCE_DIR "/resources");
    ASSERT_TRUE(frame->hub()->execute(cmd::IdeHelp));
    ASSERT_EQ(viewer.urls.size(), 1u);
    EXPECT_EQ(viewer.urls[0].toLocalFile().toStdString(),
              QM_SOURCE_DIR "/resources/help/index.html");

    const struct
    {
        const char *topic;
        const char *page;
    } rows[] = {
        {"::/html\\watchpointhelp.htm", "watchpointhelp.html"},
        {"::/html\\targetbuildconfig.htm", "targetbuildconfig.html"},
        {"::/html\\toolchainint.htm", "toolchainint.html"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.topic);
        viewer.urls.clear();
        ASSERT_TRUE(app::openHelp(frame->helpFile(), row.topic));
        ASSERT_EQ(viewer.urls.size(), 1u);
        const QFileInfo page(viewer.urls[0].toLocalFile());
        EXPECT_TRUE(page.isFile());
        EXPECT_EQ(page.fileName().toStdString(), row.page);
    }
}

TEST_F(HelpPages, AMissingPageSaysSoAndOpensNothing)
{
    test::TempDir empty;
    frame->setProgramFolder(empty.path().string());
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Help File Not Found: " + (empty.path() / "help" / "index.html").string());
    boxes.expectOk("Help File Not Found: " + (empty.path() / "help" / "nosuch.html").string());
    frame->hub()->execute(cmd::IdeHelp);
    EXPECT_FALSE(app::openHelp(frame->helpFile(), "::/html\\nosuch.htm"));
    EXPECT_TRUE(viewer.urls.empty());
    EXPECT_EQ(boxes.pending(), 0u);
}

// Sound: without a viewer for the page the box names the page to open by hand; faulty: it
// named "hlp\\indexframe.htm", a file of another platform that is nowhere here.
TEST_F(HelpPages, WithoutAViewerTheBoxNamesThePage)
{
    frame->setProgramFolder(QM_SOURCE_DIR "/resources");
    QDesktopServices::unsetUrlHandler("file"); // the offscreen platform opens nothing itself
    test::ScriptedMessageBox boxes;
    boxes.expectOk("HTML help failure has occurred.\nTo manually open the help information, "
                   "open the file " QM_SOURCE_DIR "/resources/help/index.html.");
    EXPECT_FALSE(app::openHelp(frame->helpFile(), ""));
    EXPECT_EQ(boxes.pending(), 0u);
}
