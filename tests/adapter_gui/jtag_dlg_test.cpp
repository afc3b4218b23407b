// The JTAG console's widgets, offscreen, over a recording adapter.
#include "adapter/gui/jtag_dlg.h"
#include "tests/adapter/scan_adapter.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace qm::adapter;
using test::Bytes;

namespace {

class JtagDialog : public ::testing::Test, public test::ScanAdapterLink
{
protected:
    void click(const char *id) { dialog.findChild<QPushButton *>(id)->click(); }

    qm::test::ScriptedMessageBox boxes;
    CJtagdlg dialog{link, road};
};

TEST_F(JtagDialog, ListsAndFieldsDriveTheScans)
{
    EXPECT_EQ(dialog.windowTitle(), "JTAG Interface");
    EXPECT_EQ(dialog.drAddressList()->count(), 20);
    dialog.drAddressList()->setCurrentText("XSFR Port");
    dialog.clockList()->setCurrentText("JTAG TCK input");
    dialog.stateList()->setCurrentText("Halt");
    click("1158");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], (Bytes{0x16, 2, 0xC1, 0x12}));

    captured = {0x23, 0xD1, 0xBC, 0x5A};
    click("1149");
    EXPECT_EQ(dialog.manufacturerEdit()->text(), "0x91");
    EXPECT_EQ(dialog.partNumberEdit()->text(), "0xABCD");
    EXPECT_EQ(dialog.versionEdit()->text(), "0x5");

    // The captured bits replace the typed data, in the chosen radix.
    captured = {0x06};
    dialog.scanBitsEdit()->setText("4");
    dialog.scanRadix()->button(int(JtagConsole::Radix::Binary))->setChecked(true);
    dialog.scanDataEdit()->setText("1111");
    click("1166");
    EXPECT_EQ(dialog.scanDataEdit()->text(), "110");

    boxes.expectOk("Scanbits must be 1 to 32!");
    dialog.scanBitsEdit()->setText("40");
    const size_t sent = writes.size();
    click("1166");
    EXPECT_EQ(writes.size(), sent);
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
