/*
 * Checks the stack viewer and the SFR window as widgets, without a target. Each test feeds values
 * in through the window's own setters, then reads the result back as text lines from the mask
 * buffer and as red pixels from a grab. Typed digits go in at a caret placed 9 characters into a
 * line, just past the label, and must come out as modified flags and edited values. Layout has to
 * follow the adding of registers or the listing's data before lines are compared.
 */
#include "tests/views/grab_support.h"
#include "views/gen_reg_edit.h"
#include "views/periph_edit.h"
#include "views/periph_wnd.h"
#include "views/stack_reg_wnd.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <array>

using namespace qm::views;
using namespace qm::test;

namespace {

TEST(StackRegWndWidget, ShowsFieldsAndTheListingAndTakesEdits)
{
    StackRegWnd wnd(61891, "Stack Viewer", 150);
    wnd.resize(260, 300);
    wnd.show();
    EXPECT_EQ(wnd.edit()->objectName(), "61894");
    std::array<std::uint8_t, 0x10> ram{};
    ram[0x07] = 0x12;
    ram[0x08] = 0x34;
    ram[0x09] = 0x56;
    StackState state;
    state.stackPointer = 0x09;
    state.entryMarkers = 0b0110;  // a push, then an interrupt return
    // Three bytes make two entries: one pushed byte at 0x09, and a two-byte return address at 0x07
    // and 0x08. The latter is listed under its lower address with the higher byte first, hence
    // 07:3412.
    state.byteCount = 3;
    state.limit = 0x0040;
    state.count = 2;
    wnd.SetStackTop(ram, 0x09);
    wnd.ShowStack(state);
    wnd.RecalcLayout();
    wnd.SetShowContents(true);
    const MaskBuffer &m = wnd.edit()->buffer();
    EXPECT_EQ(lineOf(m, 0), "SP     = 09");
    EXPECT_EQ(lineOf(m, 6), "STACK CONTENTS:");
    EXPECT_EQ(lineOf(m, 7), "09:56    PUSH, INC SP ");
    EXPECT_EQ(lineOf(m, 8), "07:3412 INT RETURN");

    // A second ShowStack with one value different is what marks a change. From 0040 to 0050 the
    // leading 0 stays the same, yet its cell is tested for red, so the whole value is coloured and
    // not just the digit that differs.
    state.limit = 0x0050;
    wnd.ShowStack(state);
    const QImage shot = grabbed(*wnd.edit()->viewport(), "stack-window");
    const int limitCell = m.lineStart(1) + 9;
    EXPECT_GT(redPixels(shot, wnd.edit()->cellRect(limitCell)), 0);
    EXPECT_EQ(redPixels(shot, wnd.edit()->cellRect(m.lineStart(0) + 9)), 0);
    // Every row on its own line at one pitch, the listing's too.
    EXPECT_EQ(wnd.edit()->cellRect(m.lineStart(8)).top(), 8 * wnd.edit()->lineHeight());

    // One digit replaces only the one under the caret, so 09 becomes 19.
    wnd.edit()->buffer().setCaret(m.lineStart(0) + 9);
    QTest::keyClicks(wnd.edit(), "1");
    wnd.edit()->buffer().setCaret(m.lineStart(2) + 9);  // the count cell takes nothing
    QTest::keyClicks(wnd.edit(), "7");
    EXPECT_EQ(lineOf(m, 2), "COUNT  = 0002");
    EXPECT_EQ(wnd.GetModifiedFlags(), StackRegModel::kSpBit);
    // Taking the values also clears the flags, so an edit is handed out once.
    EXPECT_EQ(wnd.TakeEditedValues().stackPointer, 0x19);
    EXPECT_EQ(wnd.GetModifiedFlags(), 0u);

    // Without the listing the six field lines remain, 0 to 5.
    wnd.SetShowContents(false);
    EXPECT_EQ(m.lineCount(), 6);
    wnd.SetReadOnly(true);
    EXPECT_EQ(lineOf(m, 1), "LIMIT  = ????");
}

TEST(PeriphWndWidget, RegistersFromPagesAndEditsForTheWriteBack)
{
    PeriphWnd wnd(62092, "SFR's", 150);
    wnd.resize(260, 200);
    wnd.show();
    EXPECT_EQ(wnd.edit()->objectName(), "62091");
    wnd.AddRegisterItem({.addresses = {0x80}, .page = 0, .label = "p0     = "});
    wnd.AddRegisterItem({.addresses = {0xCC, 0xCD}, .page = 0, .label = "tmr2   = ", .type = 1,
                         .maskPart = "HHHH", .format = "%0.4X"});
    wnd.AddRegisterItem({.addresses = {0xFB, 0xFC}, .page = 15, .label = "pca0cp = ", .type = 1,
                         .maskPart = "HHHH", .format = "%0.4X"});
    wnd.AddRegisterItem({.label = "pc     = ", .type = 1, .accessData = {1, 0x20, 0x21},
                         .maskPart = "HHHH", .format = "%0.4X"});
    wnd.CollectSfrPages();
    wnd.RecalcLayout();
    // 256 both starts and ends the walk, which visits the pages in use in rising order: 256, 0,
    // 15, 256.
    ASSERT_EQ(wnd.NextSfrPage(256), 0);
    ASSERT_EQ(wnd.NextSfrPage(0), 15);
    EXPECT_EQ(wnd.NextSfrPage(15), 256);

    // The frame walks the pages and reads each.
    for (int page = wnd.NextSfrPage(256); page != 256; page = wnd.NextSfrPage(page)) {
        // An image covers SFRs 0x80 to 0xFF, so 0xCC sits at index 0x4C. The low byte comes first:
        // 0x34 and 0x12 show as 1234. Filling with the page number tells the pages apart; P0
        // staying 00 shows that page 15 left it alone.
        std::array<std::uint8_t, 128> image{};
        image.fill(std::uint8_t(page));
        image[0x4C] = 0x34;
        image[0x4D] = 0x12;
        wnd.UpdateFromPageImage(image, page);
    }
    // The PC has no SFR address here, so no page image supplies it.
    wnd.SetProgramCounter(0x0ABC);
    const MaskBuffer &m = wnd.edit()->buffer();
    EXPECT_EQ(lineOf(m, 0), "P0     = 00");
    EXPECT_EQ(lineOf(m, 1), "TMR2   = 1234");
    EXPECT_EQ(lineOf(m, 2), "PCA0CP = 0F0F");
    EXPECT_EQ(lineOf(m, 3), "PC     = 0ABC");
    const QImage shot = grabbed(*wnd.edit()->viewport(), "sfr-window");
    EXPECT_GT(redPixels(shot, wnd.edit()->cellRect(m.lineStart(1) + 9)), 0);
    EXPECT_EQ(redPixels(shot, wnd.edit()->cellRect(m.lineStart(0) + 9)), 0);
    // Values start in one column whatever the label.
    EXPECT_EQ(wnd.edit()->cellRect(m.lineStart(3) + 9).left(),
              wnd.edit()->cellRect(m.lineStart(0) + 9).left());

    // Values that arrive from the target do not count as edits; only typing does.
    EXPECT_FALSE(wnd.IsModified());
    wnd.edit()->buffer().setCaret(m.lineStart(0) + 9);
    QTest::keyClicks(wnd.edit(), "a5");
    EXPECT_TRUE(wnd.IsModified());
    int edited = 0;
    for (const RegisterItem &item : wnd.GetItemList())
        edited += item.edited;
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(wnd.GetItemList().front().value, 0xA5u);
    wnd.ClearModified();
    EXPECT_FALSE(wnd.IsModified());
}

} // namespace
