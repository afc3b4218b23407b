/*
 * Drives the dockable watch window through its real widgets, with fakes in place of target memory,
 * symbol table and context. The fixture binds the fakes and a recording host to the bar and shows
 * it. Each test then adds watches by name, works a page's tree by mouse, key or menu, and reads
 * the outcome from the tree's cells, the fake memory's list of writes and the host's record. The
 * bar has two pages, each with its own tree, and AddWatch fills the page that is current, so the
 * tests switch tabs before adding to the second.
 */
#include "views/tab_wnd.h"
#include "views/watch_control_bar.h"
#include "views/watch_tree_wnd.h"

#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"
#include "tests/views_model/fake_watch.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qm::views;
using namespace qm::views::test;

namespace {

// Stores what it is sent and runs nothing, so a posted refresh command does not refresh the tree.
// A test that wants new values must call RefreshAll itself.
class RecordingHost : public WatchTreeHost
{
public:
    std::vector<int> posted;
    int menus = 0;
    void postCommand(int id) override { posted.push_back(id); }
    void showWatchMenu(const QPoint &) override { ++menus; }
};

struct WatchWindow : ::testing::Test
{
    FakeWatchMemory memory;
    FakeSymbols symbols;
    FakeContext context;
    RecordingHost host;
    WatchControlBar bar;

    void SetUp() override
    {
        // The addresses point at the bytes filled in below: count's low byte at 0x30 is 0x39,
        // which reads as 57 in decimal, and text starts at 0x40 with the letters of "hello".
        symbols.table = {watchSym("count", 2, 0x30, watch_type::Int),
                         watchSym("flag", 4, 0x0A, watch_type::Bit),
                         watchSym("text", 2, 0x40, watch_type::SignedChar)};
        const std::string hello = "hello";
        std::copy(hello.begin(), hello.end(), memory.m_data.begin() + 0x40);
        memory.m_data[0x30] = 0x39;
        bar.bind(memory, symbols, context);
        bar.setHost(&host);
        bar.resize(320, 260);
        bar.show();
        // Mouse clicks and item rectangles need a window that is really on screen. A fatal failure
        // here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    // Clicks the cell of a row's column (0 name, 1 value).
    void click(WatchTreeWnd &tree, QTreeWidgetItem *item, int column)
    {
        // The row's rectangle gives the height and the header gives the column. With a first
        // column of 110 pixels, column 1 is hit at x = 130, provided the tree is not scrolled
        // sideways.
        const QRect cell = tree.visualItemRect(item);
        const int x = tree.header()->sectionPosition(column) + 20;
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    }
};

} // namespace

TEST_F(WatchWindow, TabsAndColumns)
{
    EXPECT_EQ(bar.windowTitle(), "Watch Window");
    ASSERT_EQ(bar.tabs()->count(), 2);
    EXPECT_EQ(bar.tabs()->tabText(0), "Watch1");
    EXPECT_EQ(bar.tabs()->tabText(1), "Watch2");
    WatchTreeWnd *tree = bar.tree(0);
    EXPECT_EQ(tree->headerItem()->text(0), "Name");
    EXPECT_EQ(tree->headerItem()->text(1), "Value");
    EXPECT_EQ(tree->columnWidth(0), 110);
    EXPECT_EQ(tree->columnWidth(1), 140);
    EXPECT_EQ(bar.GetBase(0), 1) << "both pages start in decimal";
}

TEST_F(WatchWindow, ShowsAndReformatsValues)
{
    ASSERT_TRUE(bar.AddWatch("count", -1, -1));
    ASSERT_TRUE(bar.AddWatch("text[05]", -1, -1));
    ASSERT_TRUE(bar.AddWatch("flag", -1, -1));
    WatchTreeWnd *tree = bar.tree(0);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Rows do not follow the order of adding: flag came last but stands first, and the array text
    // stands below both plain values.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "flag");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "57");
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "0x40 \"hello\"");
    // The number in text[05] is the last index, not the count, so elements 0 to 5 give six
    // children.
    EXPECT_EQ(tree->topLevelItem(2)->childCount(), 6);
    tree->expandAll();
    qm::test::grabbed(bar, "watch_window");

    memory.m_data[0x30] = 0x3A;
    // Base 0 is hexadecimal and base 1 decimal. The new base and the changed byte are both checked
    // after one refresh.
    bar.SetActiveBase(0);
    bar.RefreshAll();
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "0x003a") << "SDCC's low byte first";
    EXPECT_EQ(tree->topLevelItem(2)->child(1)->text(1), "0x65 'e'");
}

TEST_F(WatchWindow, ClickOnTheSelectedValueEdits)
{
    ASSERT_TRUE(bar.AddWatch("count", -1, -1));
    WatchTreeWnd *tree = bar.tree(0);
    QTreeWidgetItem *row = tree->topLevelItem(0);
    click(*tree, row, 1);
    EXPECT_FALSE(tree->findChild<QLineEdit *>()) << "the first click only selects";
    click(*tree, row, 0);
    // Waiting past the double-click interval keeps the next click from being joined to this one as
    // a double-click. It also gives a delayed editor time to appear, so its absence means
    // something.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    click(*tree, row, 0);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_FALSE(tree->findChild<QLineEdit *>()) << "the name column is not edited";

    // The view opens its editor once a double-click can no longer follow: wait for it.
    click(*tree, row, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->findChild<QLineEdit *>() != nullptr; }, 5000));
    auto *editor = tree->findChild<QLineEdit *>();
    editor->setText("0x1234");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits from the event loop
    ASSERT_EQ(memory.writes.size(), 1u);
    // An int is written low byte first, so 0x1234 leaves as 0x34, 0x12.
    EXPECT_EQ(memory.writes[0].bytes, (std::vector<std::uint8_t>{0x34, 0x12}));
    EXPECT_EQ(host.posted, (std::vector<int>{WatchTreeWnd::RefreshCommand}));
}

// Sound: both pages restore the old text after a failed write. Faulty: Watch2 kept the typed
// text until the next refresh, as if it had been written.
TEST_F(WatchWindow, FailedWriteRestoresTheOldTextOnBothPages)
{
    memory.refuseWrites = true;
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        bar.tabs()->setCurrentIndex(page);
        ASSERT_TRUE(bar.AddWatch("count", -1, -1));
        WatchTreeWnd *tree = bar.tree(page);
        QTreeWidgetItem *row = tree->topLevelItem(0);
        tree->setCurrentItem(row, 1);
        // Opening the editor directly avoids the double-click wait; the way in by mouse has its
        // own test.
        tree->editItem(row, 1);
        auto *editor = tree->findChild<QLineEdit *>();
        ASSERT_TRUE(editor);
        editor->setText("5");
        QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits from the event loop
        EXPECT_EQ(row->text(1), "57");
    }
    // A refresh is posted only after a write that succeeded, so two refused ones leave the list
    // empty.
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(WatchWindow, DeleteRemovesTheWatchOfAChild)
{
    ASSERT_TRUE(bar.AddWatch("text[03]", -1, -1));
    ASSERT_TRUE(bar.AddWatch("count", -1, -1));
    WatchTreeWnd *tree = bar.tree(0);
    tree->setFocus();
    // Row 1 is the array although it was added first. Deleting from its third element must take
    // the whole watch, since an element is no watch of its own.
    tree->setCurrentItem(tree->topLevelItem(1)->child(2));
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "count");
    const QPoint at(5, 5);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &menu);
    EXPECT_EQ(host.menus, 1);
}

TEST_F(WatchWindow, TheBarsOwnMenuDocksHidesAndClears)
{
    ASSERT_TRUE(bar.AddWatch("count", -1, -1));
    bar.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(bar.AddWatch("flag", -1, -1));
    // The menu is built without a parent, so the pointer has to own it.
    std::unique_ptr<QMenu> menu(bar.buildBarMenu(nullptr));
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Allow Docking");
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(actions[1]->text(), "Hide");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Clear Window");

    // Clear Window empties the page on show only.
    actions[3]->trigger();
    EXPECT_TRUE(bar.book().page(1).items().empty());
    EXPECT_EQ(bar.tree(1)->topLevelItemCount(), 0);
    EXPECT_EQ(bar.book().page(0).items().size(), 1u);

    actions[0]->trigger();
    EXPECT_EQ(bar.allowedAreas(), Qt::NoDockWidgetArea);
    EXPECT_TRUE(bar.isFloating());
    // The check mark is set when the menu is built, so a new menu is needed to see the changed
    // docking state.
    std::unique_ptr<QMenu> again(bar.buildBarMenu(nullptr));
    EXPECT_FALSE(again->actions()[0]->isChecked());
    again->actions()[0]->trigger();
    EXPECT_EQ(bar.allowedAreas(), Qt::AllDockWidgetAreas);

    actions[1]->trigger();
    EXPECT_FALSE(bar.isVisible());
}
