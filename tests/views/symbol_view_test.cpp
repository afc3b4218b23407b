/*
 * Tests the symbol tree and the load-symbols dialog through real widgets. The tree is filled from
 * a fixture object file, and right clicks on its items must reach the frame's handler as watch
 * candidates for rows only. The dialog starts with one cached path and is then cleared, which must
 * also disable its OK button.
 */
#include "objfiles/sym_file.h"
#include "tests/views/grab_support.h"
#include "views/load_symbols_dlg.h"
#include "views/symbol_view.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QtTest/QTest>

using namespace qm::views;

namespace {

TEST(SymbolViewWidget, RightClickOnARowHandsTheCandidateToTheFrame)
{
    qm::objfiles::CSymFile symbols;
    bool hasTypes = false;
    ASSERT_TRUE(symbols.LoadSymbols(QM_FIXTURES_DIR "/objfiles/blink.omf", hasTypes));
    SymbolView view;
    view.resize(300, 400);
    EXPECT_EQ(view.topLevelItem(0)->text(0), "No Symbol Information");
    view.FillFromSymbols("blink.omf", symbols);
    view.expandAll();
    // Items inside collapsed branches have no visible rectangle, so the tree is expanded before
    // clicks are aimed at them.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    std::vector<WatchCandidate> handed;
    view.setCandidateHandler(
        [&](const WatchCandidate &c, const QPoint &) { handed.push_back(c); });
    int row = -1;
    int module = -1;
    // The search stops at the first row, so a module is found only if it comes earlier in the node
    // list.
    for (int i = 0; i < int(view.model().nodes().size()) && row < 0; ++i) {
        if (view.model().node(i).kind == SymbolTreeModel::Kind::Row)
            row = i;
        else if (view.model().node(i).kind == SymbolTreeModel::Kind::Module && module < 0)
            module = i;
    }
    ASSERT_GE(row, 0);
    ASSERT_GE(module, 0);
    const auto click = [&](int node) {
        QTreeWidgetItem *item = view.itemOfNode(node);
        view.scrollToItem(item);
        QTest::mouseClick(view.viewport(), Qt::RightButton, {},
                          view.visualItemRect(item).center());
    };
    click(module);  // no candidate, no menu
    EXPECT_TRUE(handed.empty());
    click(row);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].text, view.itemOfNode(row)->text(0).toStdString());
    EXPECT_EQ(handed[0].module, view.model().node(row).module);
    // The right click also makes the row current, which is what gives currentRoot its answer
    // below.
    EXPECT_EQ(view.currentItem(), view.itemOfNode(row));

    EXPECT_EQ(view.currentRoot(), view.topLevelItem(0));
    // Resetting drops the current root but keeps the tree, so the row's item can still be looked
    // up.
    view.ResetRoot();
    EXPECT_EQ(view.currentRoot(), nullptr);
    EXPECT_FALSE(view.itemOfNode(row)->icon(0).isNull());
    EXPECT_FALSE(qm::test::grabbed(view, "symbol-view").isNull());
}

TEST(CLoadSymbolsDlg, ListsTheCacheAndClearsIt)
{
    const std::string blink = QM_FIXTURES_DIR "/objfiles/blink.omf";
    CLoadSymbolsDlg dialog({blink});
    // Children are found by object names that are control numbers; "1" is the OK button.
    auto *list = dialog.findChild<QComboBox *>("1631");
    auto *ok = dialog.findChild<QPushButton *>("1");
    ASSERT_TRUE(list && ok);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(dialog.selectedPath(), blink);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(dialog.listCleared());

    dialog.findChild<QPushButton *>("1632")->click();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(dialog.listCleared());
    // Sound: OK stays disabled with nothing listed. Faulty: it handed an empty path on.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.selectedPath(), "");
}

} // namespace
