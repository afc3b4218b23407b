/*
 * Drives the watchpoint dialog through its rows, radio buttons and push buttons, then checks what
 * the watchpoint list holds. `Dialog` owns the target, the settings and the opener, so a test can
 * open the dialog a second time on the state the first one left. OK hands its requests to `Help`,
 * which puts them in the list in place of the old ones. Message boxes are scripted: the expected
 * text and answer must be queued before the step that raises the box, and a pending count of 0
 * shows it was used.
 */
#include "views/watch_point_dlg.h"

#include "grab_support.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views_model/fake_watchpoint_target.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace qm::views;
using qm::platform::Answer;
using qm::views::test::WatchpointTarget;

namespace {

// The opener: help topics asked for, and the list the dialog's OK defines.
struct Help : WatchpointDialogHost
{
    // Keeps a reference, so the list must outlive this object.
    explicit Help(qm::debug::WatchpointList &list) : list(list) {}
    void showHelpTopic(const std::string &topic) override { topics.push_back(topic); }
    void replaceWatchpoints(std::span<const qm::debug::WatchpointRequest> requests,
                            bool enabled) override
    {
        list.ReplaceWatchpoints(requests, enabled);
    }
    qm::debug::WatchpointList &list;
    std::vector<std::string> topics;
};

// The dialog over family 0's names, opened on whatever the list holds.
struct Dialog
{
    Dialog() = default;
    // The new dialog is built before the old one is destroyed. References from an earlier call are
    // dead afterwards, while list and settings carry over.
    CWatchPointDlg &open()
    {
        dialog = std::make_unique<CWatchPointDlg>(target.list, settings, target.names(), help);
        return *dialog;
    }
    WatchpointTarget target{0};
    qm::debug::WatchpointDialogSettings settings;
    // Needs `target` declared above it. `dialog` stays last so that it is destroyed before the
    // objects it was given.
    Help help{target.list};
    std::unique_ptr<CWatchPointDlg> dialog;
};

// Follows the `next` links from the head, so the result keeps list order and is empty for an empty
// list.
std::vector<std::uint32_t> addresses(const qm::debug::WatchpointList &list)
{
    std::vector<std::uint32_t> out;
    for (const auto *n = list.GetWatchpointList(); n; n = n->next.get())
        out.push_back(n->address);
    return out;
}

bool red(const QLineEdit *edit)
{
    return edit->palette().color(QPalette::Text) == QColor(255, 0, 0);
}

void setRam(const CWatchPointDlg &d, int row, const QString &address)
{
    // Setting the index from code does not emit activated, so the signal is sent by hand as if the
    // user had picked RAM. The address comes after it, because choosing a type fills the row with
    // defaults, address 0 among them.
    emit d.row(row).type->activated(1);
    d.row(row).address->setEditText(address);
}

} // namespace

TEST(WatchPointDlg, StoredWatchpointsFillTheRowsAndMatchesShowRed)
{
    Dialog d;
    // Memory holds the watched values at 0x30 and 0x32 but not 7 at 0x31, so rows 0 and 2 are red
    // and row 1 is not.
    d.target.context.data[0x30] = 7;
    d.target.context.data[0x32] = 9;
    auto &list = d.target.list;
    ASSERT_TRUE(list.AddWatchpoint(1, 0x30, 256, 0, 7, 0xFF, 0, 1));
    ASSERT_TRUE(list.AddWatchpoint(1, 0x31, 256, 0, 7, 0xFF, 0, 2));
    ASSERT_TRUE(list.AddWatchpoint(1, 0x32, 256, 0, 9, 0xFF, 0, 3));
    CWatchPointDlg &dlg = d.open();
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(dlg.row(r).type->currentText(), "RAM");
        // QString::number gives decimal, so the rows read 48, 49 and 50.
        EXPECT_EQ(dlg.row(r).address->currentText(), QString::number(0x30 + r));
        EXPECT_EQ(red(dlg.row(r).value), r != 1);
    }
    EXPECT_EQ(dlg.row(3).type->currentIndex(), -1);
    EXPECT_EQ(dlg.row(3).value->text(), "");
    EXPECT_TRUE(dlg.radio(1439)->isChecked()) << "any expression";
    EXPECT_TRUE(dlg.radio(1441)->isChecked()) << "disabled";
    dlg.show();
    qm::test::grabbed(dlg, "watchpoint_dialog");

    // Clear Matched takes rows 1 and 3 out of the list; the other moves up.
    qm::test::ScriptedMessageBox boxes;
    // The list is still disabled with one watchpoint left, so the click raises the enable
    // question.
    boxes.expect(Answer::No, "not enabled");
    dlg.button(1442)->click();
    EXPECT_EQ(addresses(list), std::vector<std::uint32_t>{0x31});
    EXPECT_EQ(dlg.row(0).address->currentText(), "49");
    EXPECT_FALSE(red(dlg.row(0).value));
    EXPECT_EQ(dlg.row(1).type->currentIndex(), -1);
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST(WatchPointDlg, ChoosingRamAndTypingInAHexBase)
{
    Dialog d;
    CWatchPointDlg &dlg = d.open();
    emit dlg.row(0).type->activated(1);
    EXPECT_EQ(dlg.row(0).compare->currentText(), "=");
    EXPECT_EQ(dlg.row(0).value->text(), "0");
    EXPECT_EQ(dlg.row(0).mask->text(), "ff");
    EXPECT_EQ(dlg.row(0).address->currentText(), "0");

    dlg.radio(1414)->click();
    dlg.row(0).address->setEditText("3F");
    // The clipboard is the user's: OK reads the box's own text.
    QApplication::clipboard()->setText("the user's text");
    // Changing the base rewrites the text from its number: 3F becomes 3 * 16 + 15 = 63, and going
    // back gives 3f in lower case.
    dlg.radio(1415)->click();
    EXPECT_EQ(dlg.row(0).address->currentText(), "63");
    dlg.radio(1414)->click();
    EXPECT_EQ(dlg.row(0).address->currentText(), "3f");
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Yes, "Do you want to enable them now?");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(addresses(d.target.list), std::vector<std::uint32_t>{0x3F});
    EXPECT_TRUE(d.target.list.enabled());
    EXPECT_TRUE(d.settings.ramHex);
    EXPECT_EQ(QApplication::clipboard()->text(), "the user's text");

    // Opened again: enabled, no question; Clear All then OK leaves an empty list.
    CWatchPointDlg &again = d.open();
    // The address shows in hex at once because `settings` kept the base chosen in the first
    // dialog.
    EXPECT_EQ(again.row(0).address->currentText(), "3f");
    EXPECT_TRUE(again.radio(1440)->isChecked());
    again.button(1017)->click();
    again.accept();
    EXPECT_TRUE(addresses(d.target.list).empty());
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST(WatchPointDlg, AnswersToTheEnableQuestionAndRefusedRows)
{
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        // A fresh set for each answer, so a Yes cannot leave the next round with an enabled list.
        Dialog d;
        CWatchPointDlg &dlg = d.open();
        setRam(dlg, 0, "5");
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(answer, "not enabled");
        dlg.accept();
        EXPECT_EQ(addresses(d.target.list), std::vector<std::uint32_t>{5})
            << "No keeps the watchpoint, disabled";
        EXPECT_EQ(d.target.list.enabled(), answer == Answer::Yes);
    }

    // A refused row keeps the dialog open and the list as it was.
    Dialog d;
    ASSERT_TRUE(d.target.list.AddWatchpoint(1, 9, 256, 0, 1, 0xFF, 0, 1));
    CWatchPointDlg &dlg = d.open();
    emit dlg.row(1).type->activated(0);
    dlg.row(1).address->setEditText("NOSUCH");
    qm::test::ScriptedMessageBox boxes;
    // The message counts rows from 1, so row(1) is reported as row 2.
    boxes.expectOk("row 2: this device has no SFR named \"NOSUCH\"");
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // The stored watchpoint in the first row is valid, yet nothing is replaced: one refused row
    // holds back the whole list.
    EXPECT_EQ(addresses(d.target.list), std::vector<std::uint32_t>{9});
    EXPECT_EQ(boxes.pending(), 0u);

    dlg.button(1391)->click();
    EXPECT_EQ(d.help.topics, std::vector<std::string>{"::/html\\watchpointhelp.htm"});
}
