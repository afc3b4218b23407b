/*
 * Checks how three option words become dialog state and go back again. The first three tests need
 * no window: initialCoolExState decodes the words into a CoolExState, the click functions change
 * which details are offered, and applyCoolExState merges the result into the words it is given.
 * The last test runs the dialog itself through a modal responder, which finds the widgets by
 * object name and clicks them, and then compares the caller's words after OK and after Cancel.
 */
#include "app/cool_ex_dialog.h"
#include "app/cool_ex_rules.h"
#include "platform/gui/modal_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace qm::app;
using namespace qm::app::cool_ex;

TEST(CoolExRules, OpeningStateFollowsTheWords)
{
    // Gripper without cool borders: cool look, borders offered but off, gripper not offered.
    CoolExState s = initialCoolExState(0, kGripper, 0);
    EXPECT_TRUE(s.toolCool);
    EXPECT_TRUE(s.toolBorders.enabled);
    EXPECT_FALSE(s.toolBorders.checked);
    EXPECT_FALSE(s.toolGripper.enabled);
    EXPECT_FALSE(s.toolGripper.checked);
    EXPECT_FALSE(s.barCool);
    EXPECT_FALSE(s.barBorders.enabled);

    s = initialCoolExState(kFixedSize, kCoolBorders | kGripper | kGripperClose,
                           kCoolBorders | kGripper | kGripperExpand);
    EXPECT_TRUE(s.fixedSize.checked);
    EXPECT_TRUE(s.toolClose.enabled && s.toolClose.checked);
    // Close is offered but off here because the bar word has borders and gripper without
    // kGripperClose; each detail's check comes from its own bit.
    EXPECT_TRUE(s.barClose.enabled && !s.barClose.checked);
    EXPECT_TRUE(s.barExpand.enabled && s.barExpand.checked);
}

TEST(CoolExRules, OkWritesOnlyTheDialogsBits)
{
    // Traditional for both: cool-look bits of both words cleared, fixed-size bit still written.
    std::uint32_t layout = kFixedSize | 0x1000;
    // The bits 0x1, 0x8000 and 0x1000 stand for foreign bits in the three words. They must come
    // through unchanged while the dialog's own bits around them are cleared or replaced.
    std::uint32_t tool = kCoolBorders | kGripper | kGripperExpand | 0x1;
    std::uint32_t bar = kCoolBorders | kGripperExpand | 0x8000;
    CoolExState s = initialCoolExState(layout, tool, bar);
    clickToolCoolLook(s, false);
    clickBarCoolLook(s, false);
    s.fixedSize.checked = false;
    applyCoolExState(s, layout, tool, bar);
    EXPECT_EQ(tool, 0x1u);
    EXPECT_EQ(bar, 0x8000u);
    EXPECT_EQ(layout, kNotFixed | 0x1000);

    // Cool look keeps the tool bars' expand bit, which the dialog does not show for them.
    tool = kGripperExpand;
    // The state is decoded from kCoolBorders alone, so it knows nothing of the expand bit that
    // sits in tool. That bit can survive only if applyCoolExState keeps it from the word it writes
    // to.
    s = initialCoolExState(0, kCoolBorders, 0);
    s.toolGripper.checked = true;
    s.fixedSize.checked = true;
    applyCoolExState(s, layout, tool, bar);
    EXPECT_EQ(tool, kCoolBorders | kGripper | kGripperExpand);
    EXPECT_TRUE(layout & kFixedSize);
}

TEST(CoolExRules, ClicksEnableTheChainOfDetails)
{
    CoolExState s = initialCoolExState(0, 0, 0);
    clickBarCoolLook(s, true);
    EXPECT_TRUE(s.barBorders.enabled);
    EXPECT_FALSE(s.barGripper.enabled);
    s.barBorders.checked = true;
    clickBarBorders(s);
    EXPECT_TRUE(s.barGripper.enabled);
    EXPECT_FALSE(s.barClose.enabled);
    s.barGripper.checked = true;
    clickBarGripper(s);
    EXPECT_TRUE(s.barClose.enabled && s.barExpand.enabled);
    // Switching off the borders must disable gripper, close and expand in one call, although only
    // the borders' own check has changed.
    s.barBorders.checked = false;
    clickBarBorders(s);
    EXPECT_FALSE(s.barGripper.enabled || s.barClose.enabled || s.barExpand.enabled);
    EXPECT_TRUE(s.barGripper.checked) << "disabling keeps the check";
    clickBarCoolLook(s, false);
    EXPECT_FALSE(s.barBorders.enabled);
}

TEST(CoolExDialog, DrivenOffscreenUpdatesTheWordsOnOkOnly)
{
    std::uint32_t layout = 0;
    std::uint32_t tool = 0;
    // The bar word starts with a bit set, so that the Traditional click has something to clear: it
    // must be 0 after OK.
    std::uint32_t bar = kCoolBorders;
    {
        qm::platform::ScopedModalResponder responder([](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "CoolExDlg");
            auto *gripper = d.findChild<QCheckBox *>("toolGripper");
            EXPECT_FALSE(gripper->isEnabled());
            d.findChild<QRadioButton *>("toolCoolLook")->click();
            d.findChild<QCheckBox *>("toolCoolBorders")->click();
            EXPECT_TRUE(gripper->isEnabled());
            gripper->click();
            EXPECT_TRUE(d.findChild<QCheckBox *>("toolGripperClose")->isEnabled());
            d.findChild<QCheckBox *>("fixedToolbarSize")->click();
            d.findChild<QRadioButton *>("barTraditional")->click();
            EXPECT_FALSE(d.findChild<QCheckBox *>("barCoolBorders")->isEnabled());
            d.findChild<QPushButton *>("ok")->click();
            return 0;
        });
        CCoolExDlg dialog(&layout, &tool, &bar);
        EXPECT_EQ(dialog.DoModal(), CCoolExDlg::kOk);
    }
    EXPECT_EQ(tool, kCoolBorders | kGripper);
    EXPECT_EQ(bar, 0u);
    EXPECT_EQ(layout, kFixedSize);

    // Written back, the Traditional click would clear both bits of the tool word, so an unchanged
    // word proves that Cancel stores nothing.
    qm::platform::ScopedModalResponder cancel([](QDialog &d, const std::string &) {
        d.findChild<QRadioButton *>("toolTraditional")->click();
        d.findChild<QPushButton *>("cancel")->click();
        return 0;
    });
    CCoolExDlg dialog(&layout, &tool, &bar);
    EXPECT_EQ(dialog.DoModal(), CCoolExDlg::kCancel);
    EXPECT_EQ(tool, kCoolBorders | kGripper);
}

} // namespace
