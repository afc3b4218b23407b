/*
 * Checks a text buffer laid over a mask, where literals stay fixed and placeholder cells take
 * characters. A source string is compiled into the mask, an optional fill goes into the cells, and
 * then one action such as a keystroke, click or bulk insert runs and the display, caret or refusal
 * count is compared. The table tests build a fresh buffer for each case, so no state carries over
 * between cases. Caret or selection has to be set before a character or key is sent, because the
 * action starts from there.
 */
#include "views/model/mask_buffer.h"

#include <gtest/gtest.h>

using qm::views::MaskBuffer;
using qm::views::MaskKey;

namespace {

// The fill goes in from position 0 and skips over literals, so "12" in "x=HH" gives "x=12". An
// empty fill leaves the cells blank, which differs from cells holding '0'.
MaskBuffer make(const std::string &source, const std::string &fill = {})
{
    MaskBuffer m;
    m.SetText(source);
    if (!fill.empty())
        m.InsertString(fill, 0, false, true);
    return m;
}

TEST(MaskBuffer, CompilesLiteralsEscapesAndPlaceholders)
{
    // The C++ literal is two characters, a backslash and H. The backslash turns the placeholder
    // code after it into plain text, so one mask byte remains, and a doubled backslash likewise
    // yields a single one.
    EXPECT_EQ(MaskBuffer::CompileMask("\\H"), "H");
    EXPECT_EQ(MaskBuffer::CompileMask("\\\\"), "\\");
    const std::string mask = MaskBuffer::CompileMask("r0 = HH");
    // Seven source characters give one mask byte each: the label "r0 = " fills indexes 0 to 4 and
    // the two hex cells follow at 5 and 6. The size is asserted first because the indexing below
    // would otherwise run past the end.
    ASSERT_EQ(mask.size(), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(MaskBuffer::IsLiteral(std::uint8_t(mask[std::size_t(i)]))) << i;
    EXPECT_EQ(std::uint8_t(mask[5]), MaskBuffer::kHex);
    EXPECT_EQ(std::uint8_t(mask[6]), MaskBuffer::kHex);
    // A shown-blank mask is one line: row ends get their line feed only when text fills them.
    MaskBuffer m = make("aHRbH");
    EXPECT_EQ(m.display(), "a  b ");
    EXPECT_EQ(m.caret(), 1);
    // '1' goes to the cell at 1, the line feed to the row end at 2, and '2' passes over the
    // literal 'b' to the cell at 4.
    m.InsertString("1\n2", 0, false, true);
    EXPECT_EQ(m.display(), "a1\nb2");
}

// One keystroke applied to a filled mask. Equal selStart and selEnd mean a plain caret; otherwise
// selEnd is exclusive, and `refused` stands for exactly one counted refusal.
struct TypingCase
{
    const char *source;
    const char *fill;
    int selStart, selEnd;
    char typed;
    const char *display;
    bool refused;
};

TEST(MaskBuffer, TypingFollowsEachPlaceholderRule)
{
    // A refused character leaves the old cell content in place, while UU and LL convert the letter
    // instead of refusing it. In the "HHHH" selection case 'f' lands on cell 0, cells 1 and 2
    // become '0', and cell 3 keeps its '4' because the selection ends before it.
    const TypingCase cases[] = {
        {"HH", "00", 0, 0, 'g', "00", true},
        {"HH", "00", 0, 0, '?', "?0", false},
        {"HH", "00", 1, 1, 'a', "0a", false},
        {"UU", "AA", 0, 0, 'b', "BA", false},
        {"LL", "aa", 0, 0, 'Q', "qa", false},
        {"##", "12", 0, 0, 'x', "12", true},
        {"BB", "01", 0, 0, '2', "01", true},
        {"AA", "x1", 1, 1, 'z', "xz", false},
        {"&&", "ab", 0, 0, char(0x16), "ab", true},  // Ctrl+V as a character
        {"&&", "ab", 0, 0, '\t', "ab", true},
        {"&&", "ab", 0, 0, '~', "~b", false},
        // On a literal the caret rule moves on to the next placeholder first.
        {"x=HH", "12", 0, 0, '7', "x=72", false},
        // A selection's later cells read '0' once a character lands on its first.
        {"HHHH", "1234", 0, 3, 'f', "f004", false},
        // Selection starting behind the last placeholder: nowhere to type.
        {"HHxx", "12", 2, 4, '5', "12xx", true},
    };
    for (const TypingCase &c : cases) {
        // The typed character is traced as a number because some cases use control characters that
        // would not be readable in a failure message.
        SCOPED_TRACE(std::string(c.source) + " typed " + std::to_string(int(c.typed)));
        MaskBuffer m = make(c.source, c.fill);
        m.setSelection(c.selStart, c.selEnd);
        m.OnChar(c.typed);
        EXPECT_EQ(m.display(), c.display);
        EXPECT_EQ(m.refusals(), c.refused ? 1 : 0);
    }
}

TEST(MaskBuffer, TypingOverwritesAndMovesToTheNextPlaceholder)
{
    MaskBuffer m = make("r0 = HH r1 = HH", "0000");
    m.setCaret(5);
    m.OnChar('a');
    // lastTypedPos names the cell that was written, while the caret has already moved on, hence 5
    // against 6.
    EXPECT_TRUE(m.charTyped());
    EXPECT_EQ(m.lastTypedPos(), 5);
    EXPECT_EQ(m.caret(), 6);
    m.OnChar('b');
    EXPECT_EQ(m.caret(), 13);  // over the second label
    EXPECT_EQ(m.display(), "r0 = ab r1 = 00");
}

// caretAfter counts positions in the 15-character display, so 15 is the place just behind the last
// cell.
struct KeyCase
{
    const char *name;
    int selStart, selEnd;
    MaskKey key;
    bool shift;
    const char *display;
    int caretAfter;
};

// Clearing writes '0' and never shifts the later cells. Backspace at 6 zeroes the cell at 5 and
// stays there, while Delete at 6 zeroes that cell and moves on across the label to 13. With 5 to 7
// selected, Backspace zeroes both cells and leaves the caret at the selection's end.
TEST(MaskBuffer, KeysClearCellsAndMoveTheCaret)
{
    // "r0 = 12 r1 = 34": cells at 5, 6, 13, 14.
    const KeyCase cases[] = {
        {"backspace at the first placeholder", 5, 5, MaskKey::Backspace, false,
         "r0 = 12 r1 = 34", 5},
        {"backspace after a cell", 6, 6, MaskKey::Backspace, false, "r0 = 02 r1 = 34", 5},
        {"backspace over two cells", 5, 7, MaskKey::Backspace, false, "r0 = 00 r1 = 34", 7},
        {"delete on a cell", 6, 6, MaskKey::Delete, false, "r0 = 10 r1 = 34", 13},
        {"delete on a literal", 2, 2, MaskKey::Delete, false, "r0 = 12 r1 = 34", 5},
        {"left from a label", 13, 13, MaskKey::Left, false, "r0 = 12 r1 = 34", 6},
        {"right over the label", 6, 6, MaskKey::Right, false, "r0 = 12 r1 = 34", 13},
        {"home", 14, 14, MaskKey::Home, false, "r0 = 12 r1 = 34", 5},
        {"end", 5, 5, MaskKey::End, false, "r0 = 12 r1 = 34", 15},
        {"insert is swallowed", 6, 6, MaskKey::Insert, false, "r0 = 12 r1 = 34", 6},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        MaskBuffer m = make("r0 = HH r1 = HH", "1234");
        m.setSelection(c.selStart, c.selEnd);
        // True means the key was consumed, even where nothing changed, as with Backspace at the
        // first placeholder or Insert.
        EXPECT_TRUE(m.OnKeyDown(c.key, c.shift));
        EXPECT_EQ(m.display(), c.display);
        EXPECT_EQ(m.caret(), c.caretAfter);
        // The key's own character (Backspace's 0x08) must not be typed as well.
        m.OnChar('\b');
        EXPECT_EQ(m.display(), c.display);
    }
    // A key the buffer does not handle returns false and must not suppress the character that
    // follows, so '3' still reaches the first cell.
    MaskBuffer m = make("HH", "12");
    EXPECT_FALSE(m.OnKeyDown(MaskKey::Other, false));
    m.OnChar('3');
    EXPECT_EQ(m.display(), "32");
}

TEST(MaskBuffer, UpAndDownStepByOneRow)
{
    // A row is four codes long because the row end counts too. Down therefore goes from 2 to 6,
    // the same column one row on, and Up in the first row leaves the caret where it is.
    MaskBuffer m = make("aHHRbHHR", "12\n34\n");
    EXPECT_EQ(m.RowLength(), 4);
    m.setCaret(2);
    m.OnKeyDown(MaskKey::Down, false);
    EXPECT_EQ(m.caret(), 6);
    m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(m.caret(), 2);
    m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(m.caret(), 2);
}

TEST(MaskBuffer, InsertCharShiftsAndRefusesWhenFull)
{
    MaskBuffer m = make("HHHH", "12");
    EXPECT_TRUE(m.InsertChar(0, '9', true));
    EXPECT_EQ(m.display(), "912 ");
    EXPECT_EQ(m.caret(), 1);
    MaskBuffer full = make("HHHH", "1234");
    // With the last cell occupied, shifting would push a character out, so the call returns false
    // and changes nothing. Positions outside 0 to 3 are refused as well.
    EXPECT_FALSE(full.InsertChar(1, '9', true));
    EXPECT_EQ(full.display(), "1234");
    EXPECT_FALSE(full.InsertChar(-1, '9', true));
    EXPECT_FALSE(full.InsertChar(4, '9', true));
    // Row ends never shift: inserting in the first row keeps the line feed in place.
    MaskBuffer rows = make("HHRHH");
    // Cells 1 and 4 stay blank. Inserting '0' moves '1' to cell 1, the blank from there across the
    // row end to cell 3, and '3' to cell 4, which gives "01", the line feed, then " 3".
    rows.setDisplayChar(0, '1');
    rows.setDisplayChar(2, '\n');
    rows.setDisplayChar(3, '3');
    EXPECT_TRUE(rows.InsertChar(0, '0', false));
    EXPECT_EQ(rows.display(), "01\n 3");
}

TEST(MaskBuffer, DeleteCharsPullsLaterCellsForward)
{
    // The first argument is the exclusive end and the second the start. Cells 2 and 3 go, "34"
    // moves to the front, and the freed cells at the end turn blank.
    MaskBuffer m = make("x:HHHH", "1234");
    m.DeleteChars(4, 0);  // from a literal: starts at the first cell
    EXPECT_EQ(m.display(), "x:34  ");
    MaskBuffer none = make("x:HH", "12");
    none.DeleteChars(1, 0);  // the first cell lies past `to`
    EXPECT_EQ(none.display(), "x:12");
}

TEST(MaskBuffer, InsertStringDropsRefusedCharacters)
{
    // The last argument decides what a space does. With true it is dropped without using up a
    // cell, so "12 34" fills four cells; with false, further down, it steps over a cell and leaves
    // that cell's content, so 'c' survives.
    MaskBuffer m = make("HHHH");
    EXPECT_TRUE(m.InsertString("12 34", 0, false, true));
    EXPECT_EQ(m.display(), "1234");
    MaskBuffer keep = make("HHHH", "abcd");
    EXPECT_TRUE(keep.InsertString("1 3", 1, false, false));  // the prompt skips a cell
    EXPECT_EQ(keep.display(), "a1c3");
    // A buffer without a mask has no cell to fill, and position 9 lies beyond the four cells of
    // `keep`. Both are reported as false.
    MaskBuffer empty;
    EXPECT_FALSE(empty.InsertString("1", 0, false, true));
    EXPECT_FALSE(keep.InsertString("1", 9, false, true));
}

TEST(MaskBuffer, CopyLeavesLabelsOut)
{
    MaskBuffer m = make("r0 = HH", "5a");
    m.setSelection(0, 7);
    EXPECT_EQ(m.CopyText(), "5a");
    // Blank cells are copied as spaces, so the copied text has one character for each selected
    // cell.
    MaskBuffer blank = make("xHH");
    blank.setSelection(0, 3);
    EXPECT_EQ(blank.CopyText(), "  ");
}

TEST(MaskBuffer, ShowUpperCasesUnlessKeepCaseAndRevertUndoesOneShow)
{
    // Upper-casing covers the label as well as the cells. Revert goes back by one shown text, from
    // "12" to "AB", not to the blank mask. ResetSavedText then makes the saved text the blank mask
    // in the source's own case.
    MaskBuffer m = make("r0 = HH");
    m.setKeepCase(false);
    m.InsertString("ab", 0, false, true);
    EXPECT_EQ(m.display(), "R0 = AB");
    EXPECT_TRUE(m.IsChanged());
    m.InsertString("12", 0, false, true);
    EXPECT_TRUE(m.Revert());
    EXPECT_EQ(m.display(), "R0 = AB");
    m.ResetSavedText();
    EXPECT_EQ(m.previousText(), "r0 =   ");
}

TEST(MaskBuffer, ClickOnALabelLandsOnTheNextCell)
{
    MaskBuffer m = make("r0 = HH", "12");
    m.OnLButtonDown(2);
    EXPECT_EQ(m.caret(), 5);
    m.OnLButtonDown(6);
    EXPECT_EQ(m.caret(), 6);
}

TEST(MaskBuffer, ReservedCodeIgnoresTypingWithoutARefusal)
{
    MaskBuffer m;
    // The second code is a placeholder that neither stores the character nor counts a refusal, so
    // both the counter and the blank display have to stay as they were.
    m.SetText("H" + std::string(1, char(0xE8)));
    m.setKeepCase(false);  // the caret rule that lands on the first placeholder at the caret
    m.setCaret(1);
    m.OnChar('1');
    EXPECT_EQ(m.refusals(), 0);
    EXPECT_EQ(m.display(), "  ");
}

} // namespace

namespace {

TEST(MaskBuffer, EndAndClicksFindTheInsertPositionAfterTheLastFilledCell)
{
    // Only the first two of four cells are filled. FindInsertPos walks back over the trailing
    // blanks, so 6 and 5 both give 4, while 3 lies on a filled cell and is returned unchanged.
    MaskBuffer m = make("x:HHHH");
    m.setDisplayChar(2, '1');
    m.setDisplayChar(3, '2');
    EXPECT_EQ(m.FindInsertPos(6), 4);  // behind "12", on the first blank cell
    EXPECT_EQ(m.FindInsertPos(5), 4);
    EXPECT_EQ(m.FindInsertPos(3), 3);
    m.OnKeyDown(MaskKey::End, false);
    EXPECT_EQ(m.caret(), 4);
    // Plain Home stops at the first placeholder, but with Shift the selection runs to position 0
    // and takes in the label.
    m.OnKeyDown(MaskKey::Home, true);  // Shift+Home selects back to the start
    EXPECT_EQ(m.selectionStart(), 0);
    EXPECT_EQ(m.selectionEnd(), 4);
}

TEST(MaskBuffer, PageMoveStepsByWholeRows)
{
    MaskBuffer m = make("aHRbHRcHRdHR", "1\n2\n3\n4\n");
    m.setCaret(1);
    m.PageMove(+1, 2);
    EXPECT_EQ(m.caret(), 7);  // two rows of three codes further
    m.PageMove(-1, 2);
    EXPECT_EQ(m.caret(), 1);
    m.PageMove(-1, 2);  // above the first row: the first placeholder
    EXPECT_EQ(m.caret(), 1);
}

} // namespace
