/*
 * Drives the project tree as a user would and checks both what it shows and what it does to the
 * project record. A test selects items and opens the context menu; a menu runner notes the lines
 * and triggers the one named in choose. The command then reaches the test's host, which changes
 * the record and rebuilds the tree from it. Tree and record are separate, so a change to the
 * record alone leaves the old items standing until a refresh, and some tests rely on that. Items
 * are looked up again after a refresh.
 */
#include "app/command_hub.h"
#include "app/file_view.h"
#include "app/project_tree_model.h"
#include "app/commands/rules.h"
#include "app/project_workspace_wnd.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/url_recorder.h"
#include "tests/support/temp_dir.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"
#include "views/symbol_view.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace cmd = qm::resources::cmd;
using namespace qm::app;
using qm::platform::Answer;

using qm::test::UrlRecorder;

namespace {

// Stands in for the desktop's file viewer so that no program is started.
struct ShownMenu
{
    // Holds every line in order, with a separator noted as "-".
    QStringList texts;
    // Leaves separators out, so its indexes run behind those of texts: the project's save line is
    // texts.at(3) but enabled.at(2).
    std::vector<bool> enabled;
    QPoint pos;
};

// Puts the workspace window into a real main window and feeds it from a small record. What the
// tree asks of its host ends in the fields below, where the tests read it.
class FileViewTest : public ::testing::Test
{
protected:
    // The tree's operations on the fixture's record; the group dialogs are not recorded.
    class Host : public FileViewHost
    {
    public:
        explicit Host(FileViewTest &test) : t(test) { }
        // Only notes the path and reports success; the files named in the record need not exist.
        bool openSourceFile(const std::string &path) override
        {
            t.opened.push_back(path);
            return true;
        }
        // Gives nothing once the record no longer lists the path. The tree learns this way that an
        // item it still shows has left the project.
        std::optional<std::string> findProjectFile(const std::string &path) const override
        {
            return qm::toolchain::ProjectFileEntry(&t.record, path);
        }
        bool isFileInBuild(const std::string &path) const override
        {
            return qm::toolchain::IsFileInBuild(t.record, path);
        }
        void addFileToBuild(const std::string &path) override
        {
            qm::toolchain::AddFileToBuild(t.record, path, false);
        }
        void removeFileFromBuild(const std::string &path) override
        {
            qm::toolchain::RemoveFileFromBuild(t.record, path, false);
        }
        void removeFileFromProject(const std::string &path) override
        {
            qm::toolchain::RemoveFileFromProject(t.record, path, false);
        }
        // The add and remove calls above change only the record; their effect becomes visible in
        // the tree here. The count lets tests check that one command on several files refreshes
        // once.
        void refreshProjectTree() override
        {
            ++t.refreshes;
            t.wnd->refresh(qm::toolchain::projectTreeLayout(t.record));
        }
        void addFilesToProjectDialog(const std::string &) override { }
        void removeGroupAndRefresh(const std::string &) override { }
        void addGroupsToProject() override { ++t.groupDialogs; }
        void saveProject() override { ++t.saves; }
        // Read from the record at each call, so a test can change the path and see the effect
        // without a refresh.
        std::string workspacePath() const override { return t.record.workspacePath; }

    private:
        FileViewTest &t;
    };

    void SetUp() override
    {
        record.workspacePath = "/qm-none/proj/Blinky.wsp";
        // Two files share the name main.c in different folders and only the one in src is in the
        // build, so finding a file by name instead of path would give wrong results.
        record.projectFiles = {"/qm-none/proj/src/main.c", "/qm-none/proj/lib/main.c",
                               "/qm-none/proj/readme.txt"};
        record.cFiles = {"/qm-none/proj/src/main.c"};
        // The last argument holds the group's flags. Bit 0 means collapsed, so Drivers starts open
        // and Alpha, added with 1, starts closed. The files go in out of order to put the sorting
        // to the test.
        qm::toolchain::AddFileToGroup(record, "Drivers", "/qm-none/proj/drv/uart.c", 0);
        qm::toolchain::AddFileToGroup(record, "Drivers", "/qm-none/proj/drv/Adc.c", 0);
        qm::toolchain::AddFileToGroup(record, "Alpha", "/qm-none/proj/a/start.a51", 1);

        // The hub asks for the state through this function, so a test that sets state.busy is
        // heard at the next query.
        hub = new CommandHub(&window, [this] { return state; });
        hub->setRefreshInterval(0);
        wnd = new ProjectWorkspaceWnd(&window);
        window.addDockWidget(Qt::LeftDockWidgetArea, wnd);
        view = wnd->fileView();

        view->setHost(std::make_unique<Host>(*this));
        view->setCommandHub(hub);
        // Takes the place of showing the menu, which would otherwise wait for a user. The lines
        // are read while the menu exists, and the chosen one is triggered on the spot.
        view->setMenuRunner([this](QMenu *menu, const QPoint &pos) {
            ShownMenu shown;
            shown.pos = pos;
            for (QAction *a : menu->actions()) {
                shown.texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
                // Noted before any trigger, so the record shows the state in which the line was
                // offered.
                if (!a->isSeparator())
                    shown.enabled.push_back(a->isEnabled());
                // A separator has no text, so without the first condition an unset choose would
                // match it.
                if (!choose.isEmpty() && a->text() == choose)
                    a->trigger();
            }
            menus.push_back(shown);
        });

        window.resize(400, 500);
        window.show();
        // The window must really be on screen, since later tests click at item positions and grab
        // pixels.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        wnd->refresh(qm::toolchain::projectTreeLayout(record));
    }

    QTreeWidgetItem *root() const { return view->topLevelItem(0); }
    // Looks at direct children only and returns the first with exactly this text, or null. Files
    // that share a name need fileItem instead.
    QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text) const
    {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        }
        return nullptr;
    }
    // Searches the whole tree at every depth by full path, which tells the two main.c apart.
    // Returns null if no item has the path, which tests use to show that a file is gone.
    QTreeWidgetItem *fileItem(const std::string &path) const
    {
        QList<QTreeWidgetItem *> all = view->findItems(QStringLiteral("*"),
                                                       Qt::MatchWildcard | Qt::MatchRecursive);
        for (QTreeWidgetItem *item : all) {
            if (FileView::itemPath(item) == path)
                return item;
        }
        return nullptr;
    }
    // Reads the image number stored with the item, so tests need not compare icons.
    static int image(const QTreeWidgetItem *item)
    {
        return item->data(0, FileView::ImageRole).toInt();
    }
    // Needs at least one item, because the first becomes the current one. NoUpdate matters: making
    // an item current would otherwise replace the selection just built.
    void select(std::initializer_list<QTreeWidgetItem *> items)
    {
        view->clearSelection();
        for (QTreeWidgetItem *item : items)
            item->setSelected(true);
        view->setCurrentItem(*items.begin(), 0, QItemSelectionModel::NoUpdate);
    }
    // Sends the event straight to the viewport, at a fixed point whatever is selected, so the menu
    // has to follow the selection and not the mouse. If no menu was run, the result is an empty
    // ShownMenu.
    ShownMenu openMenu(QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
    {
        menus.clear();
        const QPoint local(5, 5);
        QContextMenuEvent event(reason, local, view->viewport()->mapToGlobal(local));
        QApplication::sendEvent(view->viewport(), &event);
        return menus.empty() ? ShownMenu{} : menus.back();
    }

    QMainWindow window;
    qm::commands::FrameState state;
    CommandHub *hub = nullptr;
    ProjectWorkspaceWnd *wnd = nullptr;
    FileView *view = nullptr;
    qm::toolchain::ProjectBuildConfig record;
    std::vector<std::string> opened;
    std::vector<ShownMenu> menus;
    // Text of the menu line to trigger. It stays set for later openMenu calls in the same test.
    QString choose;
    int refreshes = 0;
    int saves = 0;
    int groupDialogs = 0;
};

} // namespace

TEST_F(FileViewTest, RefreshShowsTheRecordSortedWithImagesAndFullPaths)
{
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), "Blinky");
    EXPECT_EQ(image(root()), int(TreeImage::Project));
    EXPECT_EQ(view->projectRoot(), root());
    EXPECT_TRUE(root()->isExpanded());

    // Files and groups share one sorted list under the root, case ignored.
    QStringList texts;
    for (int i = 0; i < root()->childCount(); ++i)
        texts << root()->child(i)->text(0);
    // Groups are not put ahead of files: Drivers comes before main.c only by the alphabet. Both
    // main.c entries appear, as equal names are not merged.
    EXPECT_EQ(texts, (QStringList{"Alpha", "Drivers", "main.c", "main.c", "readme.txt"}));

    QTreeWidgetItem *drivers = child(root(), "Drivers");
    EXPECT_EQ(drivers->child(0)->text(0), "Adc.c");
    EXPECT_TRUE(drivers->isExpanded());
    EXPECT_FALSE(child(root(), "Alpha")->isExpanded()) << "a collapsed group stays closed";
    EXPECT_EQ(image(drivers), int(TreeImage::Group));

    EXPECT_EQ(image(fileItem("/qm-none/proj/src/main.c")), int(TreeImage::FileInBuild));
    EXPECT_EQ(image(fileItem("/qm-none/proj/lib/main.c")), int(TreeImage::FileOutOfBuild));
    EXPECT_EQ(view->GetItemKind(fileItem("/qm-none/proj/readme.txt")), TreeItemKind::File);
    EXPECT_EQ(view->GetItemKind(drivers), TreeItemKind::Group);
    EXPECT_FALSE(root()->icon(0).isNull());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);

    // No workspace path: the project is "New_Project".
    qm::toolchain::ProjectBuildConfig unnamed;
    // Refreshing from an empty record replaces the old tree and leaves a root without children.
    wnd->refresh(qm::toolchain::projectTreeLayout(unnamed));
    EXPECT_EQ(root()->text(0), "New_Project");
    EXPECT_EQ(root()->childCount(), 0);
}

// Covers a tree that was not built from a record: the placeholder root, and a group added when
// there is no root at all.
TEST_F(FileViewTest, PlaceholderRootAndRootlessGroups)
{
    wnd->ShowNewProjectRoot();
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), "New_Project");
    EXPECT_EQ(image(root()), int(TreeImage::Group));
    EXPECT_EQ(view->GetItemKind(root()), TreeItemKind::Project) << "the first is the project";
    EXPECT_EQ(view->currentItem(), root());
    // The placeholder counts as the project by its position, yet it is not registered as the
    // project root.
    EXPECT_EQ(view->projectRoot(), nullptr);

    wnd->ClearFileView();
    // With the tree empty, adding a group first makes a root that takes the group's name, then
    // puts the group below it.
    QTreeWidgetItem *group = wnd->AddGroupItem("Lonely", 0);
    ASSERT_NE(view->projectRoot(), nullptr);
    EXPECT_EQ(view->projectRoot()->text(0), "Lonely");
    EXPECT_EQ(group->parent(), view->projectRoot());
}

// Walks through the kinds of selection in turn: one file, the project, one group, several files, a
// mix without files, nothing, and a file that has left the project.
TEST_F(FileViewTest, ContextMenusFollowTheSelection)
{
    select({fileItem("/qm-none/proj/src/main.c")});
    ShownMenu menu = openMenu();
    EXPECT_EQ(menu.texts,
              (QStringList{"Remove main.c from build", "-", "Remove main.c from project", "-",
                           "Properties...", "-", "Open containing folder..."}));
    EXPECT_TRUE(std::all_of(menu.enabled.begin(), menu.enabled.end(), [](bool b) { return b; }));

    select({root()});
    menu = openMenu();
    EXPECT_EQ(menu.texts.first(), "Add Files to project Blinky");
    EXPECT_EQ(menu.texts.at(3), "Save Project Blinky");
    EXPECT_TRUE(menu.enabled.back());
    // The tree is not refreshed, so the root still reads Blinky; only the host's answer has
    // changed, and the menu must ask for it anew.
    record.workspacePath.clear();
    EXPECT_FALSE(openMenu().enabled.back()) << "no workspace path: no folder to open";

    select({child(root(), "Drivers")});
    EXPECT_EQ(openMenu().texts, (QStringList{"Add file to group Drivers", "-",
                                             "Remove group Drivers from project"}));

    // One of the files is in the build and the other is not, so both build lines are offered, and
    // no line carries a file name.
    select({fileItem("/qm-none/proj/src/main.c"), fileItem("/qm-none/proj/readme.txt")});
    menu = openMenu();
    EXPECT_EQ(menu.texts, (QStringList{"Add to build", "Remove from build", "-",
                                       "Remove from project"}));
    EXPECT_EQ(menu.enabled, (std::vector<bool>{true, true, true}));

    // The same lines as for several files, but greyed, because neither the project nor a group is
    // a file.
    select({root(), child(root(), "Drivers")});
    EXPECT_EQ(openMenu().enabled, (std::vector<bool>{false, false, false}));

    view->clearSelection();
    EXPECT_TRUE(openMenu().texts.isEmpty()) << "nothing selected: no menu";

    // A file the project no longer lists offers only Properties and a greyed folder.
    QTreeWidgetItem *readme = fileItem("/qm-none/proj/readme.txt");
    qm::toolchain::RemoveFileFromProject(record, "/qm-none/proj/readme.txt", false);
    // Without a refresh the item is still in the tree and can be selected, although the record has
    // dropped its path.
    select({readme});
    menu = openMenu();
    EXPECT_EQ(menu.texts, (QStringList{"Properties...", "-", "Open containing folder..."}));
    EXPECT_FALSE(menu.enabled.back());
}

TEST_F(FileViewTest, TreeMenuLinesFollowTheCommandRules)
{
    // The tree's Save Project line is held to Save Project's rule, so it waits while busy
    // whenever the rule does.
    select({root()});
    choose = "Save Project Blinky";
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        state.busy = busy;
        // The count runs on through both passes, so each pass compares against its own starting
        // value.
        const int before = saves;
        const ShownMenu menu = openMenu();
        // The expected answer comes from the rule itself and is not written down here, so the test
        // holds the tree to whatever the rule says.
        const bool allowed = qm::commands::evaluate(
            *qm::resources::findCommand(cmd::SaveProject), state, cmd::SaveProject).enabled;
        // Index 2 is the save line, as separators are not counted in enabled. openMenu has also
        // triggered it by now, so the next check sees whether a save followed.
        EXPECT_EQ(menu.enabled.at(2), allowed);
        EXPECT_EQ(saves - before, allowed ? 1 : 0);
    }
    state.busy = false;
    EXPECT_FALSE(hub->hasHandler(cmd::SaveProjectAs)) << "Save As is never the tree's";
}

// Sound: the project's "Add Groups" line opens the groups dialog; faulty: it ran nothing.
TEST_F(FileViewTest, AddGroupsLineOpensTheGroupsDialog)
{
    select({root()});
    choose = "Add Groups to project Blinky";
    openMenu();
    EXPECT_EQ(groupDialogs, 1);
}

TEST_F(FileViewTest, RemoveFromBuildChangesTheImage)
{
    select({fileItem("/qm-none/proj/src/main.c")});
    choose = "Remove main.c from build";
    openMenu();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(qm::toolchain::IsFileInBuild(record, "/qm-none/proj/src/main.c"));
    // Looked up afresh, since the command rebuilt the tree.
    EXPECT_EQ(image(fileItem("/qm-none/proj/src/main.c")), int(TreeImage::FileOutOfBuild));
    // The other main.c was out of the build from the start and must stay so.
    EXPECT_EQ(image(fileItem("/qm-none/proj/lib/main.c")), int(TreeImage::FileOutOfBuild));
}

TEST_F(FileViewTest, TwoFilesOfOneNameActOnTheChosenOne)
{
    // Sound: the item knows its own path; faulty: the name finds the first main.c.
    select({fileItem("/qm-none/proj/lib/main.c")});
    choose = "Add main.c to build";
    openMenu();
    EXPECT_TRUE(qm::toolchain::IsFileInBuild(record, "/qm-none/proj/lib/main.c"));

    QTreeWidgetItem *lib = fileItem("/qm-none/proj/lib/main.c");
    // A tree view scrolls to its current item and opens closed parents, so the item has a visible
    // place for the double-click.
    view->setCurrentItem(lib);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(lib).center());
    EXPECT_EQ(opened, (std::vector<std::string>{"/qm-none/proj/lib/main.c"}));
}

// The selection mixes a file directly under the project, a file inside a group, and a whole group.
TEST_F(FileViewTest, RemoveFromProjectWithFilesAndAGroupRemovesOnlyTheFiles)
{
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Yes, "Remove file(s) from project?");
    select({fileItem("/qm-none/proj/src/main.c"), fileItem("/qm-none/proj/drv/uart.c"),
            child(root(), "Alpha")});
    choose = "Remove from project";
    openMenu();
    // Zero pending means the question was really asked; an unused answer would still be waiting.
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_FALSE(qm::toolchain::ProjectFileEntry(&record, "/qm-none/proj/src/main.c"));
    EXPECT_FALSE(qm::toolchain::ProjectFileEntry(&record, "/qm-none/proj/drv/uart.c"));
    EXPECT_TRUE(qm::toolchain::FindProjectGroup(record, "Alpha"));
    EXPECT_NE(child(root(), "Alpha"), nullptr);
    EXPECT_EQ(fileItem("/qm-none/proj/src/main.c"), nullptr);
    // Two files were removed, but the tree was rebuilt only once.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(FileViewTest, DoubleClickAndEnterOpenResolvedFiles)
{
    view->setCurrentItem(root());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->visualItemRect(root()).center());
    EXPECT_TRUE(opened.empty()) << "the first item opens nothing";

    QTreeWidgetItem *adc = fileItem("/qm-none/proj/drv/Adc.c");
    view->setCurrentItem(adc);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(adc).center());
    EXPECT_EQ(opened, (std::vector<std::string>{"/qm-none/proj/drv/Adc.c"}));

    opened.clear();
    // The group in the middle of the selection must be passed over without stopping the files
    // around it from opening.
    select({fileItem("/qm-none/proj/readme.txt"), child(root(), "Drivers"),
            fileItem("/qm-none/proj/src/main.c")});
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    // Sorted because the order in which several files open is not part of what is tested.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"/qm-none/proj/readme.txt",
                                                "/qm-none/proj/src/main.c"}));

    // A file that left the project opens nothing.
    opened.clear();
    QTreeWidgetItem *readme = fileItem("/qm-none/proj/readme.txt");
    qm::toolchain::RemoveFileFromProject(record, "/qm-none/proj/readme.txt", false);
    select({readme});
    // Key_Enter is the keypad's key, while Key_Return above is the main one; the tree has to
    // handle both.
    QTest::keyClick(view, Qt::Key_Enter);
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileViewTest, DeleteAsksThenRemovesTheSelectedFiles)
{
    view->setFocus();
    select({child(root(), "Drivers")});
    QTest::keyClick(view, Qt::Key_Delete); // unscripted: a question here fails the test
    EXPECT_EQ(refreshes, 0);

    qm::test::ScriptedMessageBox boxes;
    // Answering No must leave the record untouched, which is checked before the next question is
    // scripted.
    boxes.expect(Answer::No, "Remove file(s) from project?");
    select({fileItem("/qm-none/proj/readme.txt")});
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(qm::toolchain::ProjectFileEntry(&record, "/qm-none/proj/readme.txt"));

    boxes.expect(Answer::Yes, "Remove file(s) from project?");
    select({fileItem("/qm-none/proj/readme.txt"), fileItem("/qm-none/proj/lib/main.c")});
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_FALSE(qm::toolchain::ProjectFileEntry(&record, "/qm-none/proj/readme.txt"));
    EXPECT_FALSE(qm::toolchain::ProjectFileEntry(&record, "/qm-none/proj/lib/main.c"));
    // The single refresh belongs to the confirmed removal of two files; neither the group nor the
    // refused question caused one.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(fileItem("/qm-none/proj/lib/main.c"), nullptr);
}

// Runs the commands directly instead of through a menu. Both want exactly one item and answer a
// larger selection with the same message.
TEST_F(FileViewTest, PropertiesAndOpenContainingFolder)
{
    qm::test::ScriptedMessageBox boxes;
    select({fileItem("/qm-none/proj/lib/main.c")});
    boxes.expectOk("/qm-none/proj/lib/main.c");
    view->runCommand(cmd::FileProperties);
    select({fileItem("/qm-none/proj/lib/main.c"), root()});
    boxes.expectOk("Multiple files selected.");
    view->runCommand(cmd::FileProperties);
    boxes.expectOk("Multiple files selected.");
    view->runCommand(cmd::OpenContainingFolder);
    ASSERT_EQ(boxes.requests().size(), 3u);
    EXPECT_EQ(boxes.requests()[0].caption, "File Name");

    // A folder that is not there is refused, with a warning and nothing started.
    select({fileItem("/qm-none/proj/lib/main.c")});
    // The message names the file's folder, not the file: for lib/main.c it is the lib folder.
    boxes.expectOk("Could not open /qm-none/proj/lib");
    view->runCommand(cmd::OpenContainingFolder);
    EXPECT_EQ(boxes.requests().back().caption, "Warning");
    EXPECT_EQ(boxes.pending(), 0u);

    // An existing folder goes to the desktop's viewer as a file URL.
    qm::test::TempDir dir;
    // Only the record changes. The root's folder is taken from the workspace path when the command
    // runs, so no refresh is needed.
    record.workspacePath = (dir.path() / "Blinky.wsp").string();
    UrlRecorder recorder;
    // Sends file URLs to the recorder's open slot instead of the desktop, so no outside program
    // starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    select({root()});
    view->runCommand(cmd::OpenContainingFolder);
    // Taken back before the assertion, which may leave the test early; the handler must not
    // outlive the local recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.urls.size(), 1u);
    // Compared as QDir values, so that a trailing slash does not count as a difference.
    EXPECT_EQ(QDir(recorder.urls[0].toLocalFile()),
              QDir(QString::fromStdString(dir.path().string())));
}

// Follows the open and closed state from the tree into the record and back again through a
// refresh.
TEST_F(FileViewTest, CollapsedGroupsReachTheRecord)
{
    child(root(), "Drivers")->setExpanded(false);
    child(root(), "Alpha")->setExpanded(true);
    // Expanding or collapsing an item changes only the widget; this call copies the state into the
    // groups' flags.
    wnd->SyncGroupCollapsedFlags(record);
    // Found under a lower-case name, so group lookup ignores case. Bit 0 is set for the group just
    // closed.
    EXPECT_EQ(qm::toolchain::FindProjectGroup(record, "drivers")->flags & 1, 1u);
    EXPECT_EQ(qm::toolchain::FindProjectGroup(record, "Alpha")->flags & 1, 0u);
    wnd->refresh(qm::toolchain::projectTreeLayout(record));
    EXPECT_FALSE(child(root(), "Drivers")->isExpanded());
    EXPECT_TRUE(child(root(), "Alpha")->isExpanded());
}

TEST_F(FileViewTest, LayoutKeyboardMenuTabsAndScreenshot)
{
    select({fileItem("/qm-none/proj/src/main.c")});
    const ShownMenu menu = openMenu(QContextMenuEvent::Keyboard);
    const QWidget *client = view->viewport();
    // A menu opened by key has no mouse position to use, so it appears a quarter of the width in
    // and 10 pixels down: for a client 200 wide, at (50, 10).
    const QPoint expected = client->mapToGlobal(QPoint(client->width() / 4, 10));
    EXPECT_EQ(menu.pos, expected);

    EXPECT_EQ(wnd->tabs()->count(), 2);
    EXPECT_EQ(wnd->tabs()->tabText(0), "File View");
    EXPECT_EQ(wnd->tabs()->tabText(1), "Symbol View");
    EXPECT_EQ(wnd->tabs()->widget(1), wnd->symbolView());
    EXPECT_EQ(wnd->tabs()->currentIndex(), 0);

    // Children are indented right of their parent, files below their group.
    QTreeWidgetItem *drivers = child(root(), "Drivers");
    const QRect rootRect = view->visualItemRect(root());
    const QRect groupRect = view->visualItemRect(drivers);
    const QRect fileRect = view->visualItemRect(drivers->child(0));
    EXPECT_GT(groupRect.left(), rootRect.left());
    EXPECT_GT(fileRect.left(), groupRect.left());
    EXPECT_GT(fileRect.top(), groupRect.top());

    // Cleared so that the selection highlight does not colour the pixels examined below.
    view->clearSelection();
    const QImage shot = wnd->grab().toImage();
    const QString out = QDir::temp().filePath(QStringLiteral("qm_project_tree.png"));
    ASSERT_TRUE(shot.save(out));
    // The in-build mark is drawn green left of the file text.
    const QRect inBuild = view->visualItemRect(fileItem("/qm-none/proj/src/main.c"));
    const QImage tree = view->viewport()->grab().toImage();
    bool green = false;
    // Scans up to 30 columns from the row's left edge and stops at the first clearly green pixel.
    // The inner break leaves only the column; the loop condition on green ends the outer scan.
    for (int x = inBuild.left(); x < inBuild.left() + 30 && !green; ++x) {
        for (int y = inBuild.top(); y < inBuild.bottom(); ++y) {
            const QColor c = tree.pixelColor(x, y);
            if (c.green() > 100 && c.red() < 90 && c.blue() < 100) {
                green = true;
                break;
            }
        }
    }
    EXPECT_TRUE(green);
}
