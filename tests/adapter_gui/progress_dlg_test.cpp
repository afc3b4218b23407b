#include "adapter/gui/progress_dlg.h"

#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace qm::adapter;

namespace {

TEST(ProgressDlg, TransferEndsWithItsNoticeAndAZeroTotalCountsAsDone)
{
    const struct
    {
        std::uint64_t sent, total;
        const char *notice;
    } cases[] = {
        {200, 200, "File transferred successfully"},
        {201, 200, "File transferred, but errors may have occurred during transmission"},
        {0, 0, "File transferred successfully"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notice);
        std::uint64_t sent = 0;
        CProgressDlg dialog([&sent] { return sent; }, c.total);
        if (c.total != 0) {
            dialog.tick();
            sent = c.total / 2;
            dialog.tick();
            EXPECT_EQ(dialog.windowTitle(), "File Transfer - 50%");
            EXPECT_EQ(dialog.bar()->value(), int(c.total / 2));
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << "not done yet";
        }
        sent = c.sent;
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(c.notice);
        dialog.tick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests()[0].caption, "Notice");
    }
}

TEST(ProgressDlg, CancelClosesWithCancel)
{
    CProgressDlg dialog([] { return std::uint64_t(10); }, 100);
    dialog.show();
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

// The owner is disabled while the wait dialog is up, and the dialog's Cancel still works: it
// asks for the stop without closing; ending it gives the owner back.
TEST(ResetDlg, CancelWorksWhileItsOwnerIsDisabled)
{
    QMainWindow owner;
    owner.show();
    int stops = 0;
    {
        CResetDlg dialog("", [&stops] { ++stops; });
        EXPECT_EQ(dialog.windowTitle(), "Reset the system");
        ASSERT_TRUE(dialog.CreateModeless(&owner));
        dialog.SetMessageText("Resetting target...");
        EXPECT_EQ(dialog.messageText()->text(), "Resetting target...");
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(dialog.cancelButton()->isEnabled());
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(stops, 2);
        EXPECT_TRUE(dialog.isVisible()) << "the operation ends the dialog, not Cancel";
        dialog.DestroyWindow();
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_FALSE(dialog.isVisible());
    }
    // An owner that was disabled already stays so; the destructor gives back only its own.
    owner.setEnabled(false);
    {
        CResetDlg dialog("Building", {});
        dialog.CreateModeless(&owner);
    }
    EXPECT_FALSE(owner.isEnabled());
    owner.setEnabled(true);
    {
        CResetDlg dialog("Building", {});
        dialog.CreateModeless(&owner);
    }
    EXPECT_TRUE(owner.isEnabled());
}

} // namespace
