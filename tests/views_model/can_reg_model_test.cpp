/*
 * Checks two text-window models for CAN registers: one line per register in the first, a table of
 * message objects in the second. Both lay their fields out as one display string, and typing goes
 * in by caret position, so the tests find a field's digits from its textEnd. A typed digit marks
 * the field as pending; SetValues then leaves that field alone until the mark is cleared or the
 * value taken. In the first model the pending marks form one word whose bit number is the field's
 * index, and that word leads back to the register to be written.
 */
#include "devices/peripheral_windows.h"
#include "views/model/can_reg_model.h"

#include <gtest/gtest.h>

#include <array>

using namespace qm::views;

namespace {

// A newline at the end adds no empty last line, while an empty line in the middle is kept. Empty
// text gives no lines at all.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return lines;
}

// The CAN0 window as the device set-up leaves it on a CAN chip: all fields, page 1 for the
// 8-bit ones.
struct Can0
{
    // Fields are shown and given their pages before the pages are collected and the text is laid
    // out, because both later steps work from the finished set. Passing false keeps only the seven
    // fields the model shows by itself.
    explicit Can0(bool allShown = true)
    {
        m.OnInitialUpdate();
        if (allShown) {
            for (int n = 0; n < CanRegModel::kFieldCount; ++n)
                m.ShowRegister(m.field(n).label, true);
        }
        for (std::string_view label : qm::devices::kCan0PageOneLabels)
            m.SetRegisterPage(std::string(label), 1);
        m.CollectSfrPages();
        m.Relayout();
    }
    void type(int n, const char *digits)
    {
        const RegisterField &f = m.field(n);
        // The digits end at textEnd, so stepping back by the mask's length lands on the first one.
        // The caret moves on with each accepted digit, which lets a whole number be typed in one
        // go.
        m.setCaret(f.textEnd - int(f.maskPart.size()));
        for (const char *c = digits; *c; ++c)
            m.OnChar(*c);
    }
    CanRegModel m;
};

// Field indexes, which are also pending bit numbers: kErr = 3 gives 1 << 3 = 0x8, and kTst = 6
// gives 0x40.
constexpr int kAdr = 0, kCn = 1, kSta = 2, kErr = 3, kBttm = 4, kTst = 6;

TEST(CanRegModel, StartsWithTheSevenFieldsAndShowsMoreByLabel)
{
    Can0 can(false);
    EXPECT_EQ(linesOf(can.m.display()),
              (std::vector<std::string>{"CAN0ADR        = 00", "CAN0CN         = 00",
                                        "CAN0STA        = 00", "CAN0ERR        = 0000",
                                        "CAN0INTPND2    = 0000", "CAN0MSGVALID1  = 0000",
                                        "CAN0MSGVALID2  = 0000"}));
    can.m.ShowRegister("CAN0BTTM       = ", true); // labels compare ignoring case
    can.m.Relayout();
    // The newly shown line goes in at its field index, 4, between CAN0ERR and CAN0INTPND2, rather
    // than at the end.
    EXPECT_EQ(linesOf(can.m.display())[4], "CAN0BTTM       = 0000");
    // Several fields share page 1, yet it is listed once.
    EXPECT_EQ(can.m.sfrPages(), std::vector<int>{1});
}

TEST(CanRegModel, TypingSetsThePendingBitAndTheSnapshot)
{
    const struct
    {
        int field;
        const char *digits;
        // The bit is 1 shifted by the field index, so field 19 gives 0x80000. One digit typed into
        // a two-digit field replaces the high one: "7" over 00 makes 0x70.
        std::uint32_t bit;
        std::uint32_t value;
    } cases[] = {
        {kCn, "12", 0x2, 0x12},
        {kErr, "beef", 0x8, 0xBEEF},
        {kTst, "7", 0x40, 0x70},
        {19, "0001", 0x80000, 0x0001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // A new window for each case, since pending bits add up: the two edits after the loop give
        // 0x2 | 0x8 = 0xA.
        Can0 can;
        can.type(c.field, c.digits);
        EXPECT_EQ(can.m.pendingWord(), c.bit);
        EXPECT_EQ(can.m.field(c.field).value, c.value);
    }
    Can0 can;
    can.type(kCn, "12");
    EXPECT_EQ(can.m.snapshot().can0cn, 0x12);
    can.type(kErr, "beef");
    EXPECT_EQ(can.m.snapshot().can0err, 0xBEEF);
    EXPECT_EQ(can.m.pendingWord(), 0xAu);
}

TEST(CanRegModel, HiddenFieldsAndLabelsTakeNoTyping)
{
    Can0 shown;
    // The position comes from a window that shows the field, because the second window has no
    // cells for it.
    const RegisterField bttm = shown.m.field(kBttm);
    Can0 can(false);
    // The hidden field's cells are where another field now stands, or past the end.
    can.m.setCaret(bttm.textEnd - 4);
    can.m.OnChar('5');
    EXPECT_EQ(can.m.pendingWord() & 0x10, 0u);
    // The digit above may have landed in another field and set its bit, so the label check
    // compares with this word instead of zero.
    const std::uint32_t before = can.m.pendingWord();
    can.m.setCaret(0);
    can.m.OnChar('5');
    EXPECT_EQ(can.m.pendingWord(), before);
    EXPECT_EQ(linesOf(can.m.display())[0], "CAN0ADR        = 00");
}

TEST(CanRegModel, SetValuesUpdatesOnlyTheGivenPage)
{
    Can0 can;
    std::array<std::uint8_t, 128> image{};
    // The image starts at SFR address 0x80, so register 0xDA is byte 0x5A. The words below are
    // indexed by CAN register number instead.
    image[0xDA - 0x80] = 0x08;
    image[0xF8 - 0x80] = 0x41;
    image[0xC0 - 0x80] = 0x07;
    image[0xDB - 0x80] = 0x80;
    std::array<std::uint16_t, kCanRegisterFileWords> words{};
    words[2] = 0x1234;
    words[3] = 0x2301;
    words[8] = 0x0005;
    words[33] = 0xF300;
    words[89] = 0x8001;
    CanRegisterSnapshot snapshot;
    CanRegModel::FillSnapshotFromSfrImage(image, snapshot);
    CanRegModel::FillSnapshotFromRegisterFile(words, snapshot);

    can.m.SetValues(snapshot, 1);
    EXPECT_EQ(can.m.field(kAdr).value, 0x08u);
    EXPECT_EQ(can.m.field(kCn).value, 0x41u);
    EXPECT_EQ(can.m.field(kSta).value, 0x07u);
    EXPECT_EQ(can.m.field(kTst).value, 0x80u);
    EXPECT_EQ(can.m.field(kErr).value, 0u) << "page-independent fields wait for page 256";
    // The value went from 0 to 0x41, and the field is drawn in red.
    EXPECT_EQ(can.m.field(kCn).colour, kRed);

    // 256 lies beyond any 8-bit page number and selects the fields that belong to no page.
    can.m.SetValues(snapshot, 256);
    EXPECT_EQ(can.m.field(kErr).value, 0x1234u);
    EXPECT_EQ(can.m.field(kBttm).value, 0x2301u);
    EXPECT_EQ(can.m.field(8).value, 0x0005u);  // can0if1comrqst, index 8
    EXPECT_EQ(can.m.field(11).value, 0xF300u); // can0if2commask, index 33
    EXPECT_EQ(can.m.field(19).value, 0x8001u); // can0msgvalid2, index 89
    EXPECT_EQ(linesOf(can.m.display())[3], "CAN0ERR        = 1234");
}

TEST(CanRegModel, APendingValueOutlivesARead)
{
    // Sound: an edit waits for the write-back. Faulty: a read before Go took it back.
    Can0 can;
    can.type(kCn, "12");
    CanRegisterSnapshot target;
    target.can0cn = 0x40;
    target.can0sta = 0x03;
    can.m.SetValues(target, 1);
    EXPECT_EQ(can.m.field(kCn).value, 0x12u);
    EXPECT_EQ(can.m.field(kSta).value, 0x03u);
    can.m.clearPending();
    can.m.SetValues(target, 1);
    EXPECT_EQ(can.m.field(kCn).value, 0x40u);
}

TEST(CanRegModel, PendingBitsFindTheirRegisters)
{
    Can0 can;
    EXPECT_EQ(can.m.GetByteRegister(0x1)->id, 0xDA);
    EXPECT_EQ(can.m.GetByteRegister(0x40)->id, 0xDB);
    EXPECT_EQ(can.m.GetWordRegister(0x10)->id, 3);
    EXPECT_EQ(can.m.GetWordRegister(0x800)->id, 33);
    EXPECT_EQ(can.m.GetWordRegister(0x80000)->id, 89);
    // The lookup fails with null when the bit belongs to a field of the other width, lies past the
    // last field, or comes together with a second bit as in 0x3.
    EXPECT_EQ(can.m.GetByteRegister(0x8), nullptr);
    EXPECT_EQ(can.m.GetWordRegister(0x2), nullptr);
    EXPECT_EQ(can.m.GetWordRegister(0x100000), nullptr);
    EXPECT_EQ(can.m.GetWordRegister(0x3), nullptr);
}

struct Messages
{
    Messages()
    {
        m.OnInitialUpdate();
        m.Relayout();
    }
    int cell(int row, int column) const
    {
        const RegisterField &f = m.field(row * CanMsgRegModel::kColumns + column);
        // Every cell holds four hex digits, so this is the position of its first one.
        return f.textEnd - 4;
    }
    CanMsgRegModel m;
};

TEST(CanMsgRegModel, HeadingThenInterfaceSetsThenObjects)
{
    Messages w;
    CanMsgRegModel::Rows rows{};
    // Rows 32 and 33 hold the interface sets but are shown first. Message object n comes from row
    // n - 1, and its label is hexadecimal: row 31 appears as 20 on the last line.
    rows[32][0] = 0xFFFF;
    rows[33][8] = 0x0102;
    rows[0][4] = 0x8000;
    rows[31][1] = 0xABCD;
    w.m.SetValues(rows);
    const std::vector<std::string> lines = linesOf(w.m.display());
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "      MASK1 MASK2 ARBT1 ARBT2 MSGCN DATAA1 DATAA2 DATAB1 DATAB2");
    EXPECT_EQ(lines[1], "[IF1] FFFF  0000  0000  0000  0000   0000   0000   0000   0000");
    EXPECT_EQ(lines[2], "[IF2] 0000  0000  0000  0000  0000   0000   0000   0000   0102");
    EXPECT_EQ(lines[3], "[ 01] 0000  0000  0000  0000  8000   0000   0000   0000   0000");
    EXPECT_EQ(lines[34], "[ 20] 0000  ABCD  0000  0000  0000   0000   0000   0000   0000");
}

TEST(CanMsgRegModel, TypedWordsMarkTheirRowUntilTaken)
{
    Messages w;
    w.m.setCaret(0); // the heading
    w.m.OnChar('1');
    // Three cells left of the first digit is the 1 inside "[IF1]".
    w.m.setCaret(w.cell(0, 0) - 3); // a row label
    w.m.OnChar('1');
    for (int row = 0; row < CanMsgRegModel::kRows; ++row)
        EXPECT_FALSE(w.m.IsRowModified(row)) << row;

    w.m.setCaret(w.cell(4, 4));
    for (char c : std::string("00f3"))
        w.m.OnChar(c);
    EXPECT_TRUE(w.m.IsRowModified(4));
    EXPECT_FALSE(w.m.IsRowModified(5));
    CanMsgRegModel::Rows rows{};
    w.m.SetValues(rows);
    EXPECT_EQ(w.m.field(4 * 9 + 4).value, 0x00F3u) << "a read keeps the typed word";
    // Taking the value also clears its mark, so a second take would not report the row as
    // modified.
    EXPECT_EQ(w.m.TakeEditedValue(4 * 9 + 4), 0x00F3);
    EXPECT_FALSE(w.m.IsRowModified(4));
    // With 34 rows of 9 columns the last field is 305, so 306 is the first index out of range; it
    // yields 0, as a negative one does.
    EXPECT_EQ(w.m.TakeEditedValue(34 * 9), 0);
    EXPECT_EQ(w.m.TakeEditedValue(-1), 0);
}

} // namespace
