/*
 * Checks a register window whose items gather their values from SFR images, page images, a byte
 * stream or the program counter, and whose typed changes are flagged for writing back. The Window
 * fixture adds items of several widths, collects their pages and lays out the text; the tests then
 * feed in data and read the items' values through the pointers it kept. Relayout has to come
 * before text positions are used.
 */
#include "views/model/periph_model.h"

#include <gtest/gtest.h>

#include <array>

using namespace qm::views;

namespace {

// The addresses run from low byte to high byte, and unused entries stay zero. The defaults
// describe a one-byte item with two hex digits on page 256.
RegisterDescriptor reg(const char *label, std::uint8_t type, std::array<std::uint8_t, 4> a,
                       int page = 256, const char *mask = "HH", const char *format = "%0.2X")
{
    RegisterDescriptor d;
    d.label = label;
    d.type = type;
    d.addresses = a;
    d.page = page;
    d.maskPart = mask;
    d.format = format;
    return d;
}

// Keeps pointers to items while further ones are being added, so AddItem must not move the items
// it has already returned.
struct Window
{
    Window()
    {
        byte = &m.AddItem(reg("p0     = ", 0, {0x80}, 2));
        low7f = &m.AddItem(reg("odd    = ", 1, {0x7F, 0x80}, 2, "HHHH", "%0.4X"));
        highLow = &m.AddItem(reg("hl     = ", 1, {0x90, 0x20}, 2, "HHHH", "%0.4X"));
        wide = &m.AddItem(reg("wide   = ", 2, {0xA0, 0xA1, 0xA2, 0xA3}, 2, "HHHHHHHH", "%0.8X"));
        triple = &m.AddItem(reg("tri    = ", 3, {0xB0, 0xB1, 0xB2}, 256, "HHHHHH", "%0.6X"));
        title = &m.AddItem(reg("-- timers --", 7, {}));
        dec = &m.AddItem(reg("count  = ", 0, {0xC0}, 256, "##", "%02d"));
        m.CollectSfrPages();
        m.OnInitialUpdate();
        m.Relayout();
    }
    // First digit of the item's value: textEnd lies just behind the value, so a two-digit mask
    // starts at textEnd - 2.
    int cell(const RegisterItem &item) const { return item.textEnd - int(item.maskPart.size()); }

    PeriphModel m;
    RegisterItem *byte, *low7f, *highLow, *wide, *triple, *title, *dec;
};

TEST(PeriphModel, ItemsAreNumberedAndPagesCollectedInFirstSeenOrder)
{
    Window w;
    EXPECT_EQ(w.byte->id, 0);
    EXPECT_EQ(w.dec->id, 6);
    // Page 256 is not listed, although several items use it, yet NextSfrPage includes it in the
    // cycle: 256 leads to 2 and 2 back to 256.
    EXPECT_EQ(w.m.sfrPages(), std::vector<int>{2});
    EXPECT_EQ(w.m.NextSfrPage(256), 2);
    EXPECT_EQ(w.m.NextSfrPage(2), 256);
    EXPECT_EQ(w.wide->width, 32);
    EXPECT_EQ(w.triple->width, 24);
    EXPECT_EQ(w.title->width, 0);
    EXPECT_EQ(w.title->kind, 7);  // the write-back kind stays apart from the width
    EXPECT_NE(w.m.display().find("-- TIMERS --\nCOUNT  = 00"), std::string::npos);
    EXPECT_EQ(&w.m.GetItemList().front(), w.byte);
}

TEST(PeriphModel, FullImageFillsEveryWidth)
{
    Window w;
    std::array<std::uint8_t, 256> image{};
    for (int i = 0; i < 256; ++i)
        image[std::size_t(i)] = std::uint8_t(i);
    // Each image byte equals its own index, so a value spells out its addresses with the first one
    // lowest: 0x7F and 0x80 give 0x807F.
    w.m.UpdateFromSfrImage(image);
    EXPECT_EQ(w.byte->value, 0x80u);
    EXPECT_EQ(w.low7f->value, 0x807Fu);
    EXPECT_EQ(w.highLow->value, 0x2090u);
    EXPECT_EQ(w.wide->value, 0xA3A2A1A0u);
    EXPECT_EQ(w.triple->value, 0xB2B1B0u);
    EXPECT_EQ(w.dec->value, 0xC0u);
    EXPECT_EQ(w.wide->colour, kRed);
    EXPECT_NE(w.m.display().find("WIDE   = A3A2A1A0"), std::string::npos);
}

// Sound: a page image updates items of any width whose addresses all lie in the SFR area, and
// only those. Faulty: a high byte below 0x80 indexed before the image, and 24- and 32-bit items
// were never refreshed.
TEST(PeriphModel, PageImageTakesOnlyRegistersItHolds)
{
    Window w;
    std::array<std::uint8_t, 128> page{};
    for (int i = 0; i < 128; ++i)
        page[std::size_t(i)] = std::uint8_t(0x80 + i);
    // The page image begins at address 0x80, so address 0xA0 is read from index 0x20. An item with
    // any address below 0x80 is skipped whole and not filled in part.
    w.m.UpdateFromPageImage(page, 2);
    EXPECT_EQ(w.byte->value, 0x80u);
    EXPECT_EQ(w.low7f->value, 0u);    // low address 0x7F
    EXPECT_EQ(w.highLow->value, 0u);  // high address 0x20
    EXPECT_EQ(w.wide->value, 0xA3A2A1A0u);
    EXPECT_EQ(w.triple->value, 0u);  // not on page 2
    w.m.UpdateFromPageImage(page, 256);
    EXPECT_EQ(w.triple->value, 0xB2B1B0u);
}

TEST(PeriphModel, ValueStreamIsLittleEndianAndStopsAtItsEnd)
{
    Window w;
    // The byte, the two words and the 32-bit item use 1 + 2 + 2 + 4 = 9 bytes, and the title uses
    // none. Two bytes are left where the 24-bit item needs three, so reading ends there and the
    // later one-byte item gets nothing either.
    const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x02, 0x03, 0x04,
                                  0xAA, 0xBB};
    w.m.UpdateFromValueStream(bytes);
    EXPECT_EQ(w.byte->value, 0x11u);
    EXPECT_EQ(w.low7f->value, 0x3322u);
    EXPECT_EQ(w.highLow->value, 0x5544u);
    EXPECT_EQ(w.wide->value, 0x04030201u);
    EXPECT_EQ(w.triple->value, 0u);  // three bytes needed, two left
    EXPECT_EQ(w.dec->value, 0u);
}

TEST(PeriphModel, TypingMarksTheItemForTheWriteBack)
{
    Window w;
    EXPECT_FALSE(w.m.IsModified());
    w.m.setCaret(w.cell(*w.dec));
    w.m.OnChar('1');
    w.m.OnChar('2');
    EXPECT_EQ(w.dec->value, 12u);  // the decimal mask commits 12, not 0x12
    EXPECT_TRUE(w.dec->edited);
    EXPECT_TRUE(w.m.IsModified());
    w.m.setCaret(w.cell(*w.wide));
    // Eight digits are typed without setting the caret again, since each one moves it on. The
    // check covers the top bit of the 32-bit value too.
    for (int i = 0; i < 8; ++i)
        w.m.OnChar('f');
    EXPECT_EQ(w.wide->value, 0xFFFFFFFFu);
    EXPECT_FALSE(w.byte->edited);
    w.m.ClearModified();
    EXPECT_FALSE(w.m.IsModified());
}

TEST(PeriphModel, ANotEditableItemTakesNoInput)
{
    PeriphModel m;
    RegisterDescriptor d = reg("id     = ", 0, {0xE0});
    d.notEditable = true;
    RegisterItem &item = m.AddItem(d);
    m.Relayout();
    std::array<std::uint8_t, 256> image{};
    image[0xE0] = 0x5A;
    // Not editable concerns input only: values from the target still arrive, so 5A has to appear
    // before typing and Delete are tried against it.
    m.UpdateFromSfrImage(image);
    const int cell = item.textEnd - 2;
    m.setCaret(cell);
    m.OnChar('1');
    m.OnKeyDown(MaskKey::Delete, false);
    EXPECT_EQ(m.display().substr(std::size_t(cell), 2), "5A");
    EXPECT_FALSE(item.edited);
    EXPECT_FALSE(m.IsModified());
}

TEST(PeriphModel, ProgramCounterGoesToThePcItem)
{
    PeriphModel m;
    RegisterDescriptor pc = reg("PC     = ", 1, {}, 256, "HHHH", "%0.4X");
    pc.accessData = {1, 0x20, 0x21};
    m.AddItem(reg("sp     = ", 0, {0x81}));
    RegisterItem &item = m.AddItem(pc);
    m.Relayout();
    // The item has no addresses of its own and gets its value through this call, which must leave
    // accessData as it was. In a window without such an item the call must not alter the text.
    m.SetProgramCounter(0x1234);
    EXPECT_EQ(item.value, 0x1234u);
    EXPECT_EQ(item.accessData[1], 0x20);
    PeriphModel none;
    none.AddItem(reg("sp     = ", 0, {0x81}));
    none.Relayout();
    const std::string before = none.display();
    none.SetProgramCounter(0x1234);
    EXPECT_EQ(none.display(), before);
}

} // namespace
