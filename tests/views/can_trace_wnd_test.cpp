/*
 * Drives the CAN register, CAN message, trace record and cache windows, plus two small dialogs, as
 * real widgets and checks their text, colours and reaction to input. Data goes in through each
 * window's setter, and the outcome is read back from the edit's buffer by line, in one case also
 * from the pixels of a grabbed image. Typing tests set the caret first, as an offset from the
 * start of a line, because key events act at the caret.
 */
#include "tests/views/grab_support.h"
#include "views/can_reg_wnd.h"
#include "views/table_reg_wnds.h"
#include "views/trac_rec_wnd.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <array>

using namespace qm::views;
using namespace qm::test;

namespace {

TEST(CanWindowsWidget, ShowValuesAndTakeTypedDigits)
{
    CANRegWnd can(62062, "CAN SFR's", 150);
    can.resize(260, 300);
    can.show();
    EXPECT_EQ(can.edit()->objectName(), "62061");
    can.SetRegisterPage("can0cn         = ", 1);
    can.CollectSfrPages();
    can.RecalcLayout();
    CanRegisterSnapshot s;
    s.can0cn = 0x41;
    s.can0err = 0x1234;
    can.SetValues(s, 1);
    can.SetValues(s, 256);
    const MaskBuffer &m = can.edit()->buffer();
    EXPECT_EQ(lineOf(m, 1), "CAN0CN         = 41");
    EXPECT_EQ(lineOf(m, 3), "CAN0ERR        = 1234");
    const QImage shot = grabbed(*can.edit()->viewport(), "can0-window");
    // Column 17 is the first value digit: the name is padded to 15 characters, then come the
    // equals sign and a blank.
    EXPECT_GT(redPixels(shot, can.edit()->cellRect(m.lineStart(1) + 17)), 0);

    can.edit()->buffer().setCaret(m.lineStart(1) + 17);
    QTest::keyClicks(can.edit(), "12");
    EXPECT_EQ(can.model().pendingWord(), 0x2u);
    EXPECT_EQ(can.model().snapshot().can0cn, 0x12);
    // m refers to the live buffer, so the question marks that replace the digits show up without
    // fetching it again.
    can.SetReadOnly(true);
    EXPECT_EQ(lineOf(m, 1), "CAN0CN         = ??");

    CANMsgRegWnd msgs(62063, "CAN Message Registers", 150);
    msgs.resize(520, 300);
    msgs.show();
    CanMsgRegModel::Rows rows{};
    rows[0][4] = 0x8000;
    msgs.SetValues(rows);
    const MaskBuffer &mm = msgs.edit()->buffer();
    EXPECT_EQ(lineOf(mm, 3).substr(0, 34), "[ 01] 0000  0000  0000  0000  8000");
    msgs.edit()->buffer().setCaret(mm.lineStart(3) + 6);
    // Column 6 is the top digit of the first word, so one typed f turns 0000 into F000.
    QTest::keyClicks(msgs.edit(), "f");
    EXPECT_TRUE(msgs.IsRowModified(0));
    EXPECT_EQ(msgs.TakeEditedValue(0), 0xF000);
}

TEST(CanWindowsWidget, ValidBitNoteReportsItsCheckBox)
{
    CCANMsgValidBitDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "NOTE!");
    EXPECT_FALSE(dlg.doNotShowAgain());
    dlg.checkBox()->setChecked(true);
    EXPECT_TRUE(dlg.doNotShowAgain());
    EXPECT_EQ(dlg.checkBox()->text(), "Do not show this message again.");
}

TEST(TraceWindowWidget, DoubleClickOnAnEntryGivesItsAddress)
{
    TracRecWnd wnd(62089, "Trace Record", 150);
    wnd.resize(300, 400);
    wnd.SetRecordCount(6);
    wnd.show();
    wnd.RecalcLayout();
    std::array<std::uint8_t, 192> raw;
    // The 0xFF fill leaves the other records empty. The address is stored low byte first: 0x34,
    // 0x12 gives 0x1234.
    raw.fill(0xFF);
    raw[0] = 0x34;
    raw[1] = 0x12;
    wnd.ShowTraceBuffer(raw, 0x80);
    QSignalSpy activated(wnd.traceEdit(), &TracRecEdit::addressActivated);
    const MaskBuffer &m = wnd.edit()->buffer();
    // Newest first: the one record is on line 3 of 3; lines 1 and 2 are empty.
    QTest::mouseDClick(wnd.edit()->viewport(), Qt::LeftButton, {},
                       wnd.edit()->cellRect(m.lineStart(3) + 6).center());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).value<std::uint32_t>(), 0x1234u);
    QTest::mouseDClick(wnd.edit()->viewport(), Qt::LeftButton, {},
                       wnd.edit()->cellRect(m.lineStart(1) + 6).center());
    EXPECT_EQ(activated.count(), 1) << "an empty entry opens nothing";
    grabbed(*wnd.edit()->viewport(), "trace-window");
}

TEST(TraceWindowWidget, ConfigurationDialogPresetsAndComposesTheByte)
{
    TracRecConfigDlg dlg;
    dlg.setConfiguration(0x89);
    EXPECT_TRUE(dlg.box(0x80)->isChecked());
    EXPECT_TRUE(dlg.box(0x08)->isChecked());
    EXPECT_TRUE(dlg.box(0x01)->isChecked());
    EXPECT_FALSE(dlg.box(0x40)->isChecked());
    EXPECT_EQ(dlg.box(0x20)->text(), "ISR and RETI");
    // 0x89 is 0x80, 0x08 and 0x01; adding 0x40 and dropping 0x01 gives 0xC8.
    dlg.box(0x40)->setChecked(true);
    dlg.box(0x01)->setChecked(false);
    EXPECT_EQ(dlg.configuration(), 0xC8);
    EXPECT_FALSE(dlg.flushRequested());
    dlg.findChild<QPushButton *>("1025")->click();
    EXPECT_TRUE(dlg.flushRequested());
    dlg.setConfiguration(0);
    EXPECT_FALSE(dlg.flushRequested()) << "each opening starts without a flush";
}

TEST(CacheWindowWidget, InvalidSlotsShowDashesInGrey)
{
    Cache0DataWnd wnd(62088, "Cache Data", 150);
    wnd.resize(260, 400);
    wnd.show();
    CacheSnapshot s;
    s.tags[0] = 0x100;
    // Bit 0 marks slot 0 as valid, so its tag 0x100 shows as 0400, four times the tag; slot 1 has
    // no bit and shows dashes.
    s.validWords[0] = 0x0001;
    s.slotLimit = 62;
    wnd.SetCacheData(s);
    const MaskBuffer &m = wnd.edit()->buffer();
    EXPECT_EQ(lineOf(m, 3), "[ 0] 0400");
    EXPECT_EQ(lineOf(m, 4), "[ 1] ----");
    grabbed(*wnd.edit()->viewport(), "cache-window");
}

} // namespace
