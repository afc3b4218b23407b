/*
 * Drives the real application frame to check that a double click on a project tree row opens the
 * file behind that row. A build record with two files goes into the build manager, a layout is
 * computed from it, and the project bar fills its tree from that layout. The click then travels
 * through the view to the document manager, where the active path is read back.
 */
#include "app/file_view.h"
#include "app/main_frame.h"
#include "app/project_workspace_wnd.h"
#include "app/zed_app.h"
#include "tests/support/temp_dir.h"
#include "editor/document_manager.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"

#include <QMdiArea>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qm::app;

TEST(ProjectTreeInFrame, DoubleClickOpensTheChosenFileInTheEditor)
{
    // Both files are called main.c, so a lookup by row text alone could open the wrong one.
    qm::test::TempDir dir;
    const std::string first = dir.write("src/main.c", "void main(void) {}\n").string();
    const std::string second = dir.write("lib/main.c", "int x;\n").string();

    CZedApp app;
    app.setSettingsSection(std::make_unique<MemoryProfileSection>());
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame *frame = app.mainFrame();
    auto record = std::make_unique<qm::toolchain::ProjectBuildConfig>();
    record->workspacePath = (dir.path() / "Blinky.wsp").string();
    record->projectFiles = {first, second};
    record->cFiles = {second};
    frame->buildManager().setRecord(std::move(record));
    ProjectWorkspaceWnd *bar = frame->projectBar();
    bar->refresh(qm::toolchain::projectTreeLayout(*frame->buildManager().record()));
    bar->show();
    // The click position comes from the laid-out view, so the window must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));

    FileView *view = bar->fileView();
    QTreeWidgetItem *root = view->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem *chosen = nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        if (FileView::itemPath(root->child(i)) == second)
            chosen = root->child(i);
    }
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->data(0, FileView::ImageRole).toInt(), int(TreeImage::FileInBuild));

    // Brings the row into the viewport, or its rectangle could lie outside the clickable area.
    view->scrollToItem(chosen);
    view->setCurrentItem(chosen);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->visualItemRect(chosen).center());
    std::string active;
    ASSERT_TRUE(frame->documents().activeDocumentPath(active));
    EXPECT_EQ(active, second);
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);
}
