/*
 * Exercises the text view of registers, in which fields are laid out as lines and edited cell by
 * cell under a mask. RnRegModel covers equal byte registers, and MixedFields adds other widths, a
 * binary cell and a disabled field. The tests place the caret, send keys, then compare the text,
 * colours, values and edit mask. A model needs its initial update and a layout before positions in
 * it mean anything, so the tests do both first.
 */
#include "views/model/gen_reg_model.h"

#include <gtest/gtest.h>

using qm::views::GenRegModel;
using qm::views::kBlack;
using qm::views::kRed;
using qm::views::MaskKey;
using qm::views::RegisterField;
using qm::views::RnRegModel;

namespace {

// Fields of each width, one disabled, all editable.
class MixedFields : public GenRegModel
{
public:
    // The base class is already built here, so virtual calls made by the initial update reach the
    // overrides below.
    MixedFields() { OnInitialUpdate(); }
    void DefineFields() override
    {
        InitWordField(limit, "HHHH", "%0.4X", kBlack, "limit = ", 0, true, 256);
        InitByteField(hidden, "HH", "%0.2X", kBlack, "hidden = ", 1, false, 256);
        InitByteField(big, "HHHHHHHH", "%0.8X", kBlack, "big = ", 2, true, 256);
        // Set up as a byte field and then widened, so that its eight hex cells hold a full 32-bit
        // value.
        big.width = 32;
        InitByteField(flag, "B", "%d", kBlack, "check = ", 3, true, 256);
    }
    void AppendFields() override
    {
        AppendWordField(limit, true);
        AppendByteField(hidden, true);
        AppendByteField(big, true);
        AppendByteField(flag, true);
    }
    int FieldAt(int pos) override
    {
        const RegisterField *f = fieldAtPosition(pos);
        // A position outside the fields, such as one on a label, gives -1.
        return f ? f->id : -1;
    }
    void CommitField(int id) override
    {
        // The disabled field, id 1, has no branch of its own, as it is not laid out and cannot be
        // edited. Ids double as bit numbers in the edit mask, so an edit of big sets bit 2.
        RegisterField *f = id == 0 ? &limit : id == 2 ? &big : &flag;
        f->value = parseCells(*f);
        setEdited(1u << id);
        ++commits;
    }
    void RedrawValues() override
    {
        for (RegisterField *f : fieldList())
            RedrawByteField(*f);
    }
    std::vector<RegisterField *> fieldList() override { return {&limit, &hidden, &big, &flag}; }

    RegisterField limit, hidden, big, flag;
    int commits = 0;
};

RnRegModel laidOutRegisters()
{
    RnRegModel m;
    m.OnInitialUpdate();
    m.Relayout();
    return m;
}

// Position of a field's first cell. textEnd lies just past the last one, so for "LIMIT = 1234" it
// is 12 - 4 = 8.
int cellOf(const GenRegModel &, const RegisterField &f)
{
    return f.textEnd - int(f.maskPart.size());
}

TEST(GenRegModel, LayoutUpperCasesLabelsAndSkipsDisabledFields)
{
    const RnRegModel r = laidOutRegisters();
    EXPECT_EQ(r.display().substr(0, 16), "R0 = 00\nR1 = 00\n");
    EXPECT_EQ(r.lineCount(), 9);
    MixedFields m;
    m.SetWordFieldValue(m.limit, 0x1234);
    m.SetByteFieldValue(m.hidden, 0x55);
    m.Relayout();
    EXPECT_EQ(m.display(), "LIMIT = 1234\nBIG = 00000000\nCHECK = 0\n");
    // Setting a disabled field has no effect: the 0x55 is dropped and the value stays 0.
    EXPECT_EQ(m.hidden.value, 0u);
    // Eight characters of label and four digits.
    EXPECT_EQ(m.limit.textEnd, 12);
}

TEST(GenRegModel, ChangedValuesTurnRedUntilAnUpdateRepeatsThem)
{
    RnRegModel r = laidOutRegisters();
    const struct
    {
        std::uint8_t value;
        qm::views::Colour colour;
    } updates[] = {{0x10, kRed}, {0x20, kRed}, {0x20, kBlack}};
    // The steps share one model and depend on their order, since each value is compared with the
    // one before: 0 to 0x10 and 0x10 to 0x20 are changes, the second 0x20 is not.
    for (const auto &u : updates) {
        SCOPED_TRACE(int(u.value));
        std::uint8_t values[8] = {};
        values[2] = u.value;
        r.SetRegisters(values);
        EXPECT_EQ(r.field(2).colour, u.colour);
        EXPECT_EQ(r.colourAt(cellOf(r, r.field(2))), u.colour);
        EXPECT_EQ(r.colourAt(cellOf(r, r.field(1))), kBlack);
    }
    // Each register line is 8 characters long with its newline, so R2 starts at 16.
    EXPECT_EQ(r.display().substr(16, 8), "R2 = 20\n");
}

TEST(GenRegModel, ReadOnlyShowsQuestionMarksAndKeepsColours)
{
    MixedFields m;
    m.Relayout();
    // The change from 0 turns the field red before read-only hides the digits. The value itself is
    // kept, and it shows again once read-only ends.
    m.SetWordFieldValue(m.limit, 0xBEEF);
    m.SetReadOnly(true);
    EXPECT_EQ(m.display(), "LIMIT = ????\nBIG = ????????\nCHECK = ?\n");
    EXPECT_EQ(m.colourAt(cellOf(m, m.limit)), kRed);
    m.setCaret(cellOf(m, m.limit));
    m.OnChar('1');
    m.OnKeyDown(MaskKey::Delete, false);
    EXPECT_EQ(m.commits, 0);
    m.SetReadOnly(false);
    EXPECT_EQ(m.display().substr(8, 4), "BEEF");
}

TEST(GenRegModel, TypingCommitsOnlyWhenACellChanged)
{
    RnRegModel r = laidOutRegisters();
    const int r3 = cellOf(r, r.field(3));
    struct Case
    {
        const char *name;
        char typed;
        std::uint32_t mask;
    } cases[] = {
        {"a refused character leaves no edit", 'g', 0},
        {"a question mark is never typed", '?', 0},
        {"a digit commits its field", 'a', 1u << 3},
    };
    // The cases share one model, and edit bits add up until they are taken. The refused characters
    // must therefore come before the digit that commits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r.setCaret(r3);
        r.OnChar(c.typed);
        EXPECT_EQ(r.editedMask(), c.mask);
    }
    // The digit replaces the first of the two cells, so "00" becomes "A0".
    EXPECT_EQ(r.field(3).value, 0xA0u);
    // Taking the values also clears the edit mask, so an edit is handed over once.
    const auto edited = r.TakeEditedValues();
    EXPECT_EQ(edited[3], 0xA0);
    EXPECT_EQ(edited[2], 0);
    EXPECT_EQ(r.editedMask(), 0u);
    // Outside a field (on a label) nothing is typed.
    r.setCaret(1);
    r.OnChar('5');
    EXPECT_EQ(r.editedMask(), 0u);
}

// Sound: Delete commits the cleared cell like Backspace. Faulty: the cell showed 0 while the
// write-back kept the target's old value.
TEST(GenRegModel, DeleteAndBackspaceCommitTheClearedCell)
{
    for (MaskKey key : {MaskKey::Delete, MaskKey::Backspace}) {
        RnRegModel r = laidOutRegisters();
        const std::uint8_t values[8] = {0, 0, 0, 0, 0, 0x77, 0, 0};
        r.SetRegisters(values);
        const int cell = cellOf(r, r.field(5));
        // Delete clears the cell at the caret and Backspace the one before it, so Backspace starts
        // one further on. Both clear the first digit of "77", which leaves 0x07.
        r.setCaret(key == MaskKey::Delete ? cell : cell + 1);
        r.OnKeyDown(key, false);
        EXPECT_EQ(r.editedMask(), 1u << 5);
        EXPECT_EQ(r.field(5).value, 0x07u);
    }
}

TEST(GenRegModel, ValuesParseUnsignedInTheFieldWidth)
{
    MixedFields m;
    m.Relayout();
    m.setCaret(cellOf(m, m.big));
    // The caret moves on after each accepted character, so one start position fills all eight
    // cells. The result does not fit a signed 32-bit number.
    for (int i = 0; i < 8; ++i)
        m.OnChar('f');
    EXPECT_EQ(m.big.value, 0xFFFFFFFFu);
    m.setCaret(cellOf(m, m.flag));
    m.OnChar('2');  // binary cell: refused, no commit
    EXPECT_EQ(m.editedMask(), 1u << 2);
    // The refused 2 did not move the caret, so this lands in the same cell.
    m.OnChar('1');
    EXPECT_EQ(m.flag.value, 1u);
}

TEST(GenRegModel, TabAndLineBasedUpDown)
{
    MixedFields m;
    m.Relayout();
    m.setCaret(cellOf(m, m.limit) + 1);
    m.OnKeyDown(MaskKey::Tab, false);
    // The disabled field between the two is skipped, and Tab goes to the first cell of the next
    // field.
    EXPECT_EQ(m.caret(), cellOf(m, m.big));
    m.OnChar('\t');  // the key's own character is not typed
    EXPECT_EQ(m.commits, 0);
    m.OnKeyDown(MaskKey::Tab, true);
    EXPECT_EQ(m.caret(), m.limit.textEnd - 1);  // the last digit of the previous field
    m.setCaret(cellOf(m, m.flag));
    m.OnKeyDown(MaskKey::Tab, false);
    EXPECT_EQ(m.caret(), m.length());  // after the last field: the end of the text
    m.setCaret(9);  // "LIMIT = 1|234", column 9
    m.OnKeyDown(MaskKey::Down, false);
    // The column is counted from the line start, so the caret keeps column 9 although the labels
    // differ in length.
    EXPECT_EQ(m.caret(), m.lineStart(1) + 9);  // "BIG = 000|00000"
    m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(m.caret(), 9);
    // There is no line above the first, so the caret stays where it is.
    m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(m.caret(), 9);
}

TEST(GenRegModel, SfrPageWalk)
{
    GenRegModel m;
    // Index 256 stands for a place outside the added pages. The walk starts from it and returns to
    // it after the last page: 256, 0, 15, 256. With no pages added it stays there.
    EXPECT_EQ(m.NextSfrPage(256), 256);
    m.addSfrPage(0);
    m.addSfrPage(15);
    // A page added twice is listed once.
    m.addSfrPage(0);
    EXPECT_EQ(m.sfrPages(), (std::vector<int>{0, 15}));
    EXPECT_TRUE(m.IsMarkedIndex(256));
    EXPECT_FALSE(m.IsMarkedIndex(3));
    EXPECT_EQ(m.NextSfrPage(256), 0);
    EXPECT_EQ(m.NextSfrPage(0), 15);
    EXPECT_EQ(m.NextSfrPage(15), 256);
    // A page that was not added has no successor, so the walk goes back to 256.
    EXPECT_EQ(m.NextSfrPage(7), 256);
}

} // namespace
