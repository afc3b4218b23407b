/*
 * Checks a stack window made of editable fields and a listing decoded from a RAM image. The
 * fixture passes in the image and the stack state, turns the listing on and lays out the text; the
 * tests then compare the text or type into fields. Each accepted edit sets a bit, and
 * TakeEditedValues hands back the state and clears the bits. The stack pointer and RAM must be
 * supplied before the layout that decodes them.
 */
#include "views/model/stack_reg_model.h"

#include <gtest/gtest.h>

#include <array>

using namespace qm::views;

namespace {

// Returns the text behind the heading, which is 16 characters long with its line feed. A missing
// heading gives an empty string, which is how the hidden listing is recognised.
std::string listingOf(StackRegModel &m)
{
    const std::size_t at = m.display().find("STACK CONTENTS:\n");
    return at == std::string::npos ? std::string() : m.display().substr(at + 16);
}

struct Stack
{
    // Each RAM byte is 0xA0 plus its address, so a listed value reveals where it was read. A
    // negative `sp` goes to SetStackTop unchanged to mean that there is no pointer, while the
    // state's unsigned field gets 0.
    explicit Stack(std::uint32_t markers, std::uint16_t bytes, int sp = 0x0B)
    {
        for (std::size_t i = 0; i < ram.size(); ++i)
            ram[i] = std::uint8_t(0xA0 + i);
        StackState s;
        s.entryMarkers = markers;
        s.byteCount = bytes;
        s.stackPointer = std::uint8_t(sp < 0 ? 0 : sp);
        s.limit = 0x1234;
        s.count = 3;
        s.overflowCheck = 1;
        m.OnInitialUpdate();
        m.SetStackTop(ram, sp);
        m.ShowStack(s);
        m.SetShowContentsFlag(true);
        m.Relayout();
    }
    std::array<std::uint8_t, 16> ram{};
    StackRegModel m;
};

TEST(StackRegModel, FieldsInDisplayOrder)
{
    Stack s(0, 0);
    EXPECT_EQ(s.m.display().substr(0, s.m.display().find("\n\n")),
              "SP     = 0B\nLIMIT  = 1234\nCOUNT  = 0003\nUNDERFLOW CHECK = 0\n"
              "OVERFLOW CHECK  = 1");
    EXPECT_EQ(listingOf(s.m), " NO CONTENTS TO DISPLAY\n");
}

TEST(StackRegModel, ListingDecodesReturnsAndPushes)
{
    // Markers are read from bit 0, starting at the stack top. A clear bit is a one-byte push; a
    // set bit is a two-byte return, and the next bit tells an interrupt from a call. For 0b010
    // with SP 0B, byte 0B is a push, then 0A and 09 form the return AAA9, labelled with the lower
    // address.
    const struct
    {
        const char *name;
        std::uint32_t markers;
        std::uint16_t bytes;
        int sp;
        const char *listing;
    } cases[] = {
        {"0b11 at the top: an interrupt return", 0b11, 2, 0x0B, "0A:ABAA INT RETURN\n"},
        {"0b01: a call return", 0b01, 2, 0x0B, "0A:ABAA CALL RETURN\n"},
        {"a push, then a call", 0b010, 3, 0x0B,
         "0B:AB    PUSH, INC SP \n09:AAA9 CALL RETURN\n"},
        {"a return with one byte left ends the listing", 0b10, 2, 0x0B,
         "0B:AB    PUSH, INC SP \n"},
        // Sound: the walk stops at address 0. Faulty: it read below the RAM image.
        {"count above SP + 1", 0, 40, 1, "01:A1    PUSH, INC SP \n00:A0    PUSH, INC SP \n"},
        {"no stack pointer", 0, 4, -1, " STACK POINTER INVALID\n"},
        {"stack pointer outside the image", 0, 4, 0x40, " STACK POINTER INVALID\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stack s(c.markers, c.bytes, c.sp);
        EXPECT_EQ(listingOf(s.m), c.listing);
    }
    Stack hidden(0, 4);
    hidden.m.SetShowContentsFlag(false);
    hidden.m.Relayout();
    EXPECT_EQ(listingOf(hidden.m), "");
}

TEST(StackRegModel, EditedFieldsAndTheirBits)
{
    Stack s(0, 2);
    const auto cell = [&](const RegisterField &f) { return f.textEnd - int(f.maskPart.size()); };
    s.m.setCaret(cell(s.m.sp));
    s.m.OnChar('7');
    EXPECT_EQ(s.m.editedMask(), StackRegModel::kSpBit);
    s.m.setCaret(cell(s.m.underflow));
    s.m.OnChar('2');  // a binary cell: refused, nothing committed
    EXPECT_EQ(s.m.editedMask(), StackRegModel::kSpBit);
    s.m.OnChar('1');
    s.m.setCaret(cell(s.m.limit));
    s.m.OnChar('f');
    EXPECT_EQ(s.m.editedMask(),
              StackRegModel::kSpBit | StackRegModel::kUnderflowBit | StackRegModel::kLimitBit);
    // A typed digit replaces just its own place, so 0B becomes 7B and 1234 becomes F234. The
    // result carries unedited fields too, such as the count of 3, and taking it resets the mask.
    const StackState edited = s.m.TakeEditedValues();
    EXPECT_EQ(edited.stackPointer, 0x7B);
    EXPECT_EQ(edited.underflowCheck, 1);
    EXPECT_EQ(edited.limit, 0xF234);
    EXPECT_EQ(edited.count, 3);
    EXPECT_EQ(s.m.editedMask(), 0u);
}

// Sound: the count cell takes no typing and no Delete. Faulty: it was editable, but the
// write-back never wrote it, so the window showed a value the target did not have.
TEST(StackRegModel, CountCellIsNotEditable)
{
    Stack s(0, 2);
    const int cell = s.m.count.textEnd - 4;
    // The first pass types a digit and the second presses Delete. The caret is set again each time
    // so that both start on the cell's first digit.
    for (int i = 0; i < 2; ++i) {
        s.m.setCaret(cell);
        if (i == 0)
            s.m.OnChar('9');
        else
            s.m.OnKeyDown(MaskKey::Delete, false);
        EXPECT_EQ(s.m.display().substr(std::size_t(cell), 4), "0003");
        EXPECT_EQ(s.m.editedMask(), 0u);
    }
    // Nor does the listing take input.
    const std::size_t listing = s.m.display().find("PUSH");
    ASSERT_NE(listing, std::string::npos);
    EXPECT_FALSE(s.m.isPlaceholderPos(int(listing)));
}

} // namespace
