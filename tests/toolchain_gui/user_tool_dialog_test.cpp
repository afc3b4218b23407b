/*
 * Exercises the dialog that edits the list of user tools: order, the limit on their number, which
 * buttons are enabled, and the rule that the menu text may not be blank. The edit fields work on
 * the current row, so the tests select a row first and then type or click. Results are read from
 * tools() after accept().
 */
#include "toolchain/gui/user_tool_dialog.h"

#include "tests/support/scripted_message_box.h"

#include "keep_grab.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm::toolchain;
using qm::test::ScriptedMessageBox;

namespace {

// Reduces the tools to their menu texts, so that the order can be compared in one expectation.
std::vector<std::string> texts(const std::vector<UserTool> &tools)
{
    std::vector<std::string> out;
    for (const UserTool &t : tools)
        out.push_back(t.menuText);
    return out;
}

} // namespace

// Sound: the list opens and stores in the stored order, only Add takes a sorted place; faulty:
// the list sorted itself and undid the user's Move Down at the next OK.
TEST(UserToolDialog, OrderAddLimitAndEnables)
{
    // Zip before Lint is deliberately not alphabetical, so a list that sorted itself on opening
    // would fail the next check.
    CUserToolDlg dialog({{"Zip", "/bin/zip", "-r", "/tmp"}, {"Lint", "/bin/lint", "", ""}});
    EXPECT_EQ(dialog.list()->item(0)->text(), "Zip");
    EXPECT_EQ(dialog.executableEdit()->text(), "/bin/zip");
    qm::test::keepGrab(dialog, "user_tools");
    EXPECT_FALSE(dialog.upButton()->isEnabled());
    EXPECT_TRUE(dialog.downButton()->isEnabled());
    dialog.downButton()->click();
    // The selection moves along with the tool: Zip is now in the last row, which is why Down
    // becomes disabled.
    EXPECT_EQ(dialog.list()->currentRow(), 1);
    EXPECT_FALSE(dialog.downButton()->isEnabled());

    dialog.addButton()->click();
    // The new entry goes to the front, as "(" sorts before the letters, and becomes the current
    // row, so the edit fields show it.
    EXPECT_EQ(dialog.list()->item(0)->text(), "(new tool)");
    EXPECT_EQ(dialog.menuTextEdit()->text(), "(new tool)");
    dialog.argumentsEdit()->setText("--all");
    // Three tools are present here, so six more clicks reach nine, where Add is disabled. Removing
    // one enables it again.
    while (dialog.list()->count() < 9)
        dialog.addButton()->click();
    EXPECT_FALSE(dialog.addButton()->isEnabled());
    dialog.removeButton()->click();
    EXPECT_TRUE(dialog.addButton()->isEnabled());
    while (dialog.list()->count() > 3) {
        // Row 0 is spared each time so that the entry given --all is still there for the checks
        // after OK.
        dialog.list()->setCurrentRow(1);
        dialog.removeButton()->click();
    }
    dialog.accept();
    EXPECT_EQ(texts(dialog.tools()), (std::vector<std::string>{"(new tool)", "Lint", "Zip"}));
    EXPECT_EQ(dialog.tools()[0].arguments, "--all");
    // Zip kept its folder while it was moved, so the whole tool travels and not just its menu
    // text.
    EXPECT_EQ(dialog.tools()[2].folder, "/tmp");

    CUserToolDlg empty({});
    // The casts give the initializer list one element type, since the three accessors return
    // different widget classes.
    for (QWidget *w : {static_cast<QWidget *>(empty.removeButton()),
                       static_cast<QWidget *>(empty.menuTextEdit()),
                       static_cast<QWidget *>(empty.upButton())})
        EXPECT_FALSE(w->isEnabled());
}

TEST(UserToolDialog, MenuTextFollowsAndMayNotBeBlank)
{
    CUserToolDlg dialog({{"Lint", "lint", "", ""}});
    // Keyboard focus needs a shown and active window; without these two calls the focus checks
    // below would mean nothing.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QLineEdit *menu = dialog.menuTextEdit();
    menu->setFocus();
    QTest::keyClicks(menu, "!");
    // The list row follows the field at each key press, without waiting for OK.
    EXPECT_EQ(dialog.list()->item(0)->text(), "Lint!");
    menu->selectAll();
    QTest::keyClick(menu, Qt::Key_Delete);
    ScriptedMessageBox boxes;
    // Scripted before the focus moves, as leaving the field is what brings up the message.
    boxes.expectOk("The menu text cannot be blank");
    dialog.argumentsEdit()->setFocus();
    // Two passes, so that events posted while the first one runs are delivered as well.
    QApplication::processEvents();
    QApplication::processEvents();
    // No answer left over means the message was really shown. The focus must then be back in the
    // menu text.
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(menu->hasFocus());
}
