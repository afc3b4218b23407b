/*
 * Tests the breakpoint list dialog, the dialog that adds a breakpoint and the number conversions
 * behind them. The dialogs reach breakpoints through a BreakpointDialogHost; FakeHost implements
 * it over a real CBPIF list, so the tests can fill the list, press buttons and inspect the same
 * list afterwards.
 */
#include "views/breakpoint_dialog.h"
#include "views/breakpoint_dialog_model.h"

#include "debug/bp_if.h"
#include "platform/gui/modal_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qm::views;
using qm::debug::CBPIF;

namespace {

// The frame's side over a list without hardware.
class FakeHost : public BreakpointDialogHost
{
public:
    // The dialog reads the host's own list through this pointer, so the host has to outlive it.
    // The tests ensure this by declaring the host first.
    const CBPIF *breakpoints() const override { return &list; }
    void toggleBreakpointInActiveView(uint32_t address) override
    {
        list.ToggleBreakpointAt(address);
    }
    void removeAllBreakpoints() override { list.ClearAll(); }
    void setBreakpointEnabled(uint32_t address, bool enabled) override
    {
        // An address without a breakpoint is ignored.
        auto *r = list.FindBreakpoint(address);
        if (r && enabled)
            list.Enable(r);
        else if (r)
            list.Disable(r);
    }
    void toggleAllBreakpointsEnabled() override
    {
        // Flips the stored flag first and then applies the new state to every breakpoint. The next
        // call reads the flag back, so two calls in a row disable all and then enable all.
        const bool disable = !list.allDisabledToggle();
        list.setAllDisabledToggle(disable);
        for (auto *r = list.GetFirst(); r; r = r->next.get())
            disable ? list.Disable(r) : list.Enable(r);
    }
    void goToFileLine(int line, const std::string &file) override
    {
        wentTo = {line, file};
    }

    CBPIF list{nullptr, 8};
    // Line -1 marks that no jump has been requested yet.
    std::pair<int, std::string> wentTo{-1, {}};
};

TEST(BreakpointDialog, ListsNewestFirstWithItsTexts)
{
    FakeHost host;
    host.list.AddBreakpoint(0x12, 4, "main.c");
    // Added last, so it is expected in row 0. Line -1 and an empty file name make it a breakpoint
    // without source information, shown as question marks.
    host.list.AddBreakpoint(0x1ABCD, -1, "");
    CBreakpointDlg dialog(host);
    QTreeWidget *list = dialog.list();
    // Asserted rather than expected, because the lines below dereference both items.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Addresses are padded to six lower-case hex digits: 0x1ABCD becomes 0x01abcd.
    EXPECT_EQ(list->topLevelItem(0)->text(0), "0x01abcd");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "???");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "??????");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "0x000012");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "4");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "main.c");

    EXPECT_FALSE(dialog.button(1113)->isEnabled()) << "Remove needs a selection";
    EXPECT_FALSE(dialog.button(1118)->isEnabled());
    // The buttons that act on the whole list need a filled list but no selection.
    EXPECT_TRUE(dialog.button(1114)->isEnabled());
    EXPECT_TRUE(dialog.button(1119)->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(dialog.button(1113)->isEnabled());
    EXPECT_TRUE(dialog.button(1117)->isEnabled());

    dialog.button(1114)->click();
    // The dialog refreshes itself after the removal, and with nothing left the two list-wide
    // buttons are disabled.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog.button(1114)->isEnabled());
    EXPECT_FALSE(dialog.button(1119)->isEnabled());
}

// Sound: Enable enables and Disable disables. Faulty: both toggle.
TEST(BreakpointDialog, EnableAndDisableSetAndDisableAllTwiceRestores)
{
    FakeHost host;
    host.list.AddBreakpoint(0x10, 1, "a.c");
    host.list.AddBreakpoint(0x20, 2, "a.c");
    CBreakpointDlg dialog(host);
    // 0x20 was added later and takes row 0, which puts 0x10 in row 1.
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1)); // 0x10
    dialog.button(1117)->click();
    // The row is selected anew before each click, so the test does not depend on the selection
    // surviving a refresh of the list.
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
    dialog.button(1117)->click();
    EXPECT_FALSE(host.list.FindBreakpoint(0x10)->enabled) << "Disable twice stays disabled";
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
    dialog.button(1118)->click();
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
    dialog.button(1118)->click();
    EXPECT_TRUE(host.list.FindBreakpoint(0x10)->enabled) << "Enable twice stays enabled";

    dialog.button(1119)->click();
    // The same button works both ways: the first click disables both breakpoints and the second
    // enables them.
    EXPECT_FALSE(host.list.AnyEnabled());
    dialog.button(1119)->click();
    EXPECT_TRUE(host.list.FindBreakpoint(0x10)->enabled);
    EXPECT_TRUE(host.list.FindBreakpoint(0x20)->enabled);
}

TEST(BreakpointDialog, AddTogglesAtTheTypedAddress)
{
    FakeHost host;
    host.list.AddBreakpoint(0x40, -1, "");
    {
        CAddBreakPoint add(host);
        // The text is read as hex unless decimal is chosen, so "40" means 0x40, the address that
        // already has a breakpoint.
        add.edit()->setText("40");
        add.accept();
        EXPECT_FALSE(host.list.HasBreakpoint(0x40)) << "an existing address loses its breakpoint";
    }
    CAddBreakPoint add(host);
    add.edit()->setText("FF");
    add.decimalButton()->setChecked(true);
    // Changing the base converts the typed number and keeps its value: FF becomes 255, then ff in
    // lower case.
    EXPECT_EQ(add.edit()->text(), "255");
    add.hexButton()->setChecked(true);
    EXPECT_EQ(add.edit()->text(), "ff");
    add.decimalButton()->setChecked(true);
    add.edit()->setText("100");
    add.accept();
    // With decimal chosen, 100 is address 0x64.
    EXPECT_TRUE(host.list.HasBreakpoint(0x64));
    EXPECT_EQ(add.edit()->maxLength(), 7);
}

TEST(BreakpointDialog, ADoubleClickJumpsToTheLineAndCloses)
{
    FakeHost host;
    host.list.AddBreakpoint(0x10, 12, "/src/main.c");
    CBreakpointDlg dialog(host);
    // Opened first, so that activating the row has a running dialog to close. The row is activated
    // by a direct call instead of mouse events.
    dialog.open();
    dialog.activateItem(0);
    EXPECT_EQ(host.wentTo, (std::pair<int, std::string>{12, "/src/main.c"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(BreakpointDialogModel, BaseConversionAndParsing)
{
    // The flag has a different sense in the two functions: true converts to decimal here, while in
    // parseAddress() it reads the text as hex.
    EXPECT_EQ(BreakpointDialogModel::convertBase("1f", true), "31");
    EXPECT_EQ(BreakpointDialogModel::convertBase("31", false), "1f");
    // Text that is not a number comes back unchanged, so changing the base does not wipe what was
    // typed.
    EXPECT_EQ(BreakpointDialogModel::convertBase("zz", true), "zz");
    EXPECT_EQ(BreakpointDialogModel::parseAddress("0x1F", true), 0x1Fu);
    // Empty text gives no address instead of address zero, and 12a fails as a whole in decimal
    // instead of being read as 12.
    EXPECT_FALSE(BreakpointDialogModel::parseAddress("", true));
    EXPECT_FALSE(BreakpointDialogModel::parseAddress("12a", false));
}

} // namespace
