/*
 * Runs an editable text that mixes fixed characters with typed cells, driven by a compiled mask.
 * CompileMask turns a source into one code per display position, SetText builds the blank display,
 * colours and saved texts from it, and caret moves, insertion and typing ask the codes where a
 * character may go. Mask and display therefore keep the same length. A key press has to reach
 * OnKeyDown before its character reaches OnChar, since the handled flag set by the first makes the
 * second drop the character. Show rolls the saved texts that Revert uses.
 */
#include "mask_buffer.h"

#include <cctype>

namespace qm::views {

static bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

static bool isHexChar(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool MaskBuffer::IsPlaceholder(char c)
{
    switch (c) {
    case '#': case '?': case 'A': case 'B': case 'H': case 'L': case 'U': case '&': case 'R':
        return true;
    default:
        return false;
    }
}

std::string MaskBuffer::CompileMask(std::string_view source)
{
    std::string mask;
    mask.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\') {
            // A backslash at the very end has nothing to protect and is dropped.
            if (++i < source.size())
                mask += source[i];
            continue;
        }
        // The top bit tells a cell from a fixed character: a bare H becomes 'H' | 0x80, while an
        // escaped one stays a plain 'H'.
        mask += IsPlaceholder(c) ? char(std::uint8_t(c) | 0x80) : c;
    }
    return mask;
}

// Upper-cases before the test, as the letters that mark cells are upper-case. "Port" becomes
// "PO\RT", which CompileMask reads as the fixed text "PORT".
std::string MaskBuffer::EscapeLiteral(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const char u = char(std::toupper(static_cast<unsigned char>(c)));
        if (IsPlaceholder(u) || u == '\\')
            out += '\\';
        out += u;
    }
    return out;
}

int MaskBuffer::SetText(std::string_view maskSource)
{
    m_mask = CompileMask(maskSource);
    BlankDisplay();
    m_colours.assign(m_mask.size(), kBlack);
    m_modified = false;
    // Zeroed first because MoveCaret does nothing on an empty mask; otherwise it goes to the first
    // cell, or to 0 if there is none.
    m_anchor = m_caret = 0;
    MoveCaret(-1, +1, 0);
    ResetSavedText();
    return 1;
}

// Row ends get the prompt too, so the line functions see no line break there until text with line
// feeds has been inserted.
std::string MaskBuffer::BuildTemplate() const
{
    std::string text = m_mask;
    for (char &c : text) {
        if (!IsLiteral(std::uint8_t(c)))
            c = m_prompt;
    }
    return text;
}

void MaskBuffer::BlankDisplay()
{
    m_display = BuildTemplate();
}

// Writes without asking the cell's code and without Show, so the texts kept for Revert do not
// change.
void MaskBuffer::setDisplayChar(int pos, char c)
{
    if (inMask(pos))
        m_display[std::size_t(pos)] = c;
}

// start becomes the anchor and end the caret; end may lie before start, as with Shift+Home.
void MaskBuffer::setSelection(int start, int end)
{
    const int len = length();
    m_anchor = std::clamp(start, 0, len);
    m_caret = std::clamp(end, 0, len);
}

Colour MaskBuffer::colourAt(int pos) const
{
    return pos >= 0 && std::size_t(pos) < m_colours.size() ? m_colours[std::size_t(pos)] : kBlack;
}

void MaskBuffer::setColour(int from, int to, Colour colour)
{
    m_colours.resize(m_display.size(), kBlack);
    for (int i = std::max(from, 0); i < to && i < int(m_colours.size()); ++i)
        m_colours[std::size_t(i)] = colour;
}

bool MaskBuffer::Revert()
{
    if (!IsChanged())
        return false;
    // Show then moves the last shown text into m_previous, so the two change places and a second
    // Revert can bring it back.
    m_display = m_previous;
    Show();
    return true;
}

void MaskBuffer::ResetSavedText()
{
    m_previous = m_lastShown = BuildTemplate();
}

// c may come back changed: kLower and kUpper convert a letter to their case instead of refusing
// it. Codes without a case here accept nothing.
bool MaskBuffer::IsCharAllowed(int pos, char &c) const
{
    if (!inMask(pos) || IsLiteral(codeAt(pos)))
        return false;
    switch (codeAt(pos)) {
    case kDigit:
        return isAsciiDigit(c);
    case kLetter:
        return isAsciiLetter(c);
    case kAlnum:
        return isAsciiLetter(c) || isAsciiDigit(c);
    case kBinary:
        return c == '0' || c == '1';
    case kHex:
        return isHexChar(c) || c == '?';
    case kLower:
        if (!isAsciiLetter(c))
            return false;
        c = char(std::tolower(static_cast<unsigned char>(c)));
        return true;
    case kUpper:
        if (!isAsciiLetter(c))
            return false;
        c = char(std::toupper(static_cast<unsigned char>(c)));
        return true;
    case kAny:
        // Control characters (Tab, Ctrl+V) have no glyph in a cell.
        return c >= 0x20 && c <= 0x7E;
    case kRowEnd:
        return c == '\n';
    default:
        return false;
    }
}

// Searches strictly after pos, so -1 starts at the first position. The result is -1 when no cell
// follows, but pos itself when that is at or past the end or the mask is empty, so callers have to
// check both bounds.
int MaskBuffer::NextPlaceholder(int pos) const
{
    if (m_mask.empty() || pos >= length())
        return pos;
    for (int i = std::max(pos + 1, 0); i < length(); ++i) {
        if (!IsLiteral(codeAt(i)))
            return i;
    }
    return -1;
}

int MaskBuffer::PrevPlaceholder(int pos) const
{
    if (m_mask.empty())
        return pos;
    for (int i = std::min(pos, length()) - 1; i >= 0; --i) {
        if (!IsLiteral(codeAt(i)))
            return i;
    }
    return -1;
}

int MaskBuffer::MoveCaret(int pos, int direction, int n)
{
    if (m_mask.empty())
        return pos;
    int q;
    if (direction < 0) {
        q = PrevPlaceholder(pos);
        if (q < 0)
            return -1;
    } else {
        q = NextPlaceholder(pos);
        if (q < 0) {
            // With no cell ahead the caret goes just behind the current cell, so typing in the
            // last one leaves it after the character. On a fixed character it stays.
            const int behind = pos == -1 ? 0 : (isPlaceholderPos(pos) ? pos + 1 : pos);
            setCaret(behind);
            return -1;
        }
    }
    setSelection(q, q + n);
    return inMask(q) ? q : -1;
}

int MaskBuffer::MoveCaretVertical(int pos, int direction, int n)
{
    if (!inMask(pos))
        return -1;
    const int q = direction < 0 ? PlaceholderAbove(pos) : PlaceholderBelow(pos);
    setSelection(q, q + n);
    return q;
}

// Measures from the first row end to the second: at 7 and 15 a row is 8 positions. This one
// distance serves for all rows, which fits rows of equal length; without row ends it is the whole
// text.
int MaskBuffer::RowLength() const
{
    const std::size_t first = m_mask.find(char(kRowEnd));
    if (first == std::string::npos)
        return length();
    const std::size_t second = m_mask.find(char(kRowEnd), first + 1);
    return int((second == std::string::npos ? m_mask.size() : second) - first);
}

int MaskBuffer::PlaceholderAbove(int pos) const
{
    for (int i = pos - RowLength(); i >= 0; --i) {
        if (isPlaceholderPos(i))
            return i;
    }
    return pos;
}

int MaskBuffer::PlaceholderBelow(int pos) const
{
    for (int i = std::max(pos + RowLength(), 0); i < length(); ++i) {
        if (isPlaceholderPos(i))
            return i;
    }
    return pos;
}

void MaskBuffer::Show()
{
    if (!m_keepCase) {
        // Covers the fixed characters as well as the cells.
        for (char &c : m_display)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    m_colours.resize(m_display.size(), kBlack);
    m_modified = true;
    // Has to precede the next line, or the text to go back to would be lost.
    m_previous = m_lastShown;
    m_lastShown = m_display;
}

// Selects the typed character only for the moment; OnChar moves the caret on right after.
void MaskBuffer::RedrawChar(int pos)
{
    m_charTyped = true;
    m_lastTyped = pos;
    setSelection(pos, pos + 1);
}

// Keeps the caret from landing behind a gap. With four cells of which the first two are filled,
// position 3 gives 2, just after the last filled one. A position is kept when its cell, or the
// next cell after fixed text, is filled.
int MaskBuffer::FindInsertPos(int pos) const
{
    if (pos == 0)
        return 1;
    const int len = length();
    if (len == 0)
        return pos;
    if (pos >= len) {
        const int last = len - 1;
        if (!IsLiteral(codeAt(last)) && m_display[std::size_t(last)] != m_prompt)
            return pos;
        pos = last;
    }
    int p = pos;
    if (IsLiteral(codeAt(p)))
        p = NextPlaceholder(p);
    if (p >= 0 && p < len && m_display[std::size_t(p)] != m_prompt)
        return pos;
    for (int q = std::min(pos, len - 1); q >= 0; --q) {
        if (isPlaceholderPos(q) && m_display[std::size_t(q)] != m_prompt)
            return q + 1;
    }
    const int first = NextPlaceholder(-1);
    return first < 0 ? pos : first;
}

// Row ends are not data: text is shifted over cells only, so a line feed never moves.
static std::vector<int> cellsFrom(const MaskBuffer &m, int from)
{
    std::vector<int> cells;
    for (int i = std::max(from, 0); i < m.length(); ++i) {
        if (m.isCellPos(i))
            cells.push_back(i);
    }
    return cells;
}

bool MaskBuffer::InsertChar(int pos, char c, bool show)
{
    if (pos < 0 || pos >= length())
        return false;
    const std::vector<int> cells = cellsFrom(*this, pos);
    // The last cell has to be empty, or its character would be pushed out; otherwise the text
    // stays as it was.
    if (cells.empty() || m_display[std::size_t(cells.back())] != m_prompt)
        return false;
    // Goes from the back so that each character is copied before its cell is overwritten: X put
    // before "AB" and an empty cell gives "XAB".
    for (std::size_t i = cells.size() - 1; i > 0; --i)
        m_display[std::size_t(cells[i])] = m_display[std::size_t(cells[i - 1])];
    m_display[std::size_t(cells.front())] = c;
    if (show) {
        Show();
        const int next = NextPlaceholder(cells.front());
        setCaret(next < 0 ? cells.front() + 1 : next);
    }
    return true;
}

// Removes the cells from `from` up to but not including `to`, moves the rest left and empties the
// end. In "1234" with from 1 and to 3, the 4 moves to position 1 and two empty cells follow. Show
// is left to the caller.
void MaskBuffer::DeleteChars(int to, int from)
{
    if (inMask(from) && IsLiteral(codeAt(from))) {
        from = NextPlaceholder(from);
        if (from < 0 || from >= to)
            return;
    }
    const std::vector<int> target = cellsFrom(*this, from);
    const std::vector<int> source = cellsFrom(*this, to);
    std::size_t i = 0;
    for (; i < source.size() && i < target.size(); ++i)
        m_display[std::size_t(target[i])] = m_display[std::size_t(source[i])];
    for (; i < target.size(); ++i)
        m_display[std::size_t(target[i])] = m_prompt;
}

void MaskBuffer::PageMove(int direction, int visibleLines)
{
    const int page = std::max(visibleLines, 1) * RowLength();
    if (direction < 0) {
        const int p = m_caret - page;
        // Above the top the caret goes to the first cell, as position 0 may be fixed text.
        if (p < 0)
            MoveCaret(-1, +1, 0);
        else
            setCaret(p);
    } else {
        setCaret(m_caret + page);
    }
}

bool MaskBuffer::InsertString(std::string_view text, int start, bool insert, bool skipInvalid)
{
    if (m_mask.empty() || !inMask(start))
        return false;
    // Starting at 0 replaces the whole text, even when insert is set.
    if (start == 0)
        BlankDisplay();
    int pos = IsLiteral(codeAt(start)) ? NextPlaceholder(start) : start;
    for (char c : text) {
        if (pos < 0 || pos >= length())
            break;
        char accepted = c;
        // A refused character uses up no cell: "12:30" fills "##:##" because the ':' is dropped
        // when position 3 refuses it.
        if (IsCharAllowed(pos, accepted)) {
            if (insert)
                InsertChar(pos, accepted, false);
            else
                m_display[std::size_t(pos)] = accepted;
            pos = NextPlaceholder(pos);
        } else if (!skipInvalid && c == m_prompt) {
            // The prompt character steps over a cell and leaves its content, so text with gaps
            // keeps its places.
            pos = NextPlaceholder(pos);
        }
    }
    Show();
    return true;
}

// Writes '0' and not the prompt, so cleared cells still read as a number. Row ends are passed
// over, which keeps the lines intact.
void MaskBuffer::zeroCells(int from, int to)
{
    for (int i = std::max(from, 0); i < to && i < length(); ++i) {
        if (isCellPos(i))
            m_display[std::size_t(i)] = '0';
    }
}

bool MaskBuffer::OnKeyDown(MaskKey key, bool shift, int visibleLines)
{
    const int s = selectionStart();
    const int e = selectionEnd();
    const bool selection = hasSelection();
    switch (key) {
    case MaskKey::Backspace:
        if (selection) {
            zeroCells(s, e);
            Show();
            setSelection(s, e);
        } else {
            const int p = PrevPlaceholder(m_caret);
            if (p >= 0) {
                // The position found may be a row end, which the caret steps over without changing
                // it.
                if (isCellPos(p)) {
                    m_display[std::size_t(p)] = '0';
                    Show();
                }
                setCaret(p);
            }
        }
        break;
    case MaskKey::Delete:
        if (selection) {
            zeroCells(s, e);
            Show();
            setSelection(s, e);
        } else {
            if (isCellPos(m_caret)) {
                m_display[std::size_t(m_caret)] = '0';
                Show();
            }
            MoveCaret(m_caret, +1, 0);
        }
        break;
    case MaskKey::Left:
    case MaskKey::Right: {
        const int d = key == MaskKey::Left ? -1 : +1;
        // The anchor stays, so the selection grows or shrinks by one position, through fixed text
        // too.
        if (shift)
            m_caret = std::clamp(m_caret + d, 0, length());
        else
            MoveCaret(selection ? e : m_caret, d, 0);
        break;
    }
    case MaskKey::Up:
    case MaskKey::Down: {
        const int d = key == MaskKey::Up ? -1 : +1;
        if (shift) {
            const int line = std::clamp(lineOf(m_caret) + d, 0, lineCount() - 1);
            m_caret = positionOf(line, m_caret - lineStart(lineOf(m_caret)));
        } else {
            MoveCaretVertical(selection ? e : m_caret, d, 0);
        }
        break;
    }
    case MaskKey::Home:
        if (shift)
            setSelection(s, 0);
        else
            MoveCaret(-1, +1, 0);
        break;
    case MaskKey::End:
        if (shift) {
            setSelection(s, length());
        } else {
            // Aims behind the last filled cell, not at the end of the text.
            int p = FindInsertPos(length());
            if (inMask(p) && IsLiteral(codeAt(p))) {
                const int next = NextPlaceholder(p);
                p = next < 0 ? p : next;
            }
            setCaret(p);
        }
        break;
    case MaskKey::PageUp:
    case MaskKey::PageDown:
        PageMove(key == MaskKey::PageUp ? -1 : +1, visibleLines);
        break;
    case MaskKey::Insert:
        break;
    default:
        // Clears what an earlier arrow key may have left set; otherwise OnChar would drop the next
        // typed letter.
        m_keyHandled = false;
        return false;
    }
    m_keyHandled = true;
    return true;
}

void MaskBuffer::OnChar(char c)
{
    if (m_keyHandled) {
        m_keyHandled = false;
        return;
    }
    const int s = selectionStart();
    const int e = selectionEnd();
    const auto literalOrReserved = [this](int p) {
        return !inMask(p) || IsLiteral(codeAt(p)) || IsReservedCode(codeAt(p));
    };
    int t;
    if (s != e) {
        // Takes the first usable cell from the selection's start. If that lies at or past the end,
        // the selection has no cell to type into.
        t = literalOrReserved(s) ? MoveCaret(s, +1, 0) : s;
        if (t >= e) {
            refuse();
            return;
        }
    } else if (m_keepCase) {
        t = literalOrReserved(s) ? MoveCaret(s, +1, 0) : s;
    } else {
        t = MoveCaret(s - 1, +1, 0);
    }
    if (!inMask(t)) {
        refuse();
        return;
    }
    if (IsReservedCode(codeAt(t)))
        return;
    char accepted = c;
    if (!IsCharAllowed(t, accepted)) {
        refuse();
        return;
    }
    // Comes after the check, so a refused character leaves the selected cells as they were. Typing
    // 7 over a selected "3F" gives "70".
    if (s != e)
        zeroCells(t + 1, e);
    if (m_insertMode)
        InsertChar(t, accepted, true);
    else
        m_display[std::size_t(t)] = accepted;
    RedrawChar(t);
    MoveCaret(t, +1, 0);
    m_keyHandled = false;
}

// In "R0 = 3F" a click at 2 ends at 5, the first digit. When no cell follows, MoveCaret has
// already placed the caret and its -1 leaves it there.
void MaskBuffer::OnLButtonDown(int pos)
{
    setCaret(pos);
    int p = FindInsertPos(pos);
    if (inMask(p) && IsLiteral(codeAt(p)))
        p = MoveCaret(p, +1, 0);
    if (p >= 0 && p != pos)
        setCaret(p);
}

// Fixed text is left out but row ends are kept: two selected register rows copy as "3F", a line
// feed and "00".
std::string MaskBuffer::CopyText() const
{
    std::string text;
    for (int i = selectionStart(); i < selectionEnd(); ++i) {
        if (!isPlaceholderPos(i))
            continue;
        const char c = m_display[std::size_t(i)];
        text += c == m_prompt ? ' ' : c;
    }
    return text;
}

// Text that ends in a feed has an empty last line: eight rows with a feed each give 9.
int MaskBuffer::lineCount() const
{
    return int(std::count(m_display.begin(), m_display.end(), '\n')) + 1;
}

// Only feeds before pos count, so a line feed belongs to the line it ends.
int MaskBuffer::lineOf(int pos) const
{
    const int end = std::clamp(pos, 0, int(m_display.size()));
    return int(std::count(m_display.begin(), m_display.begin() + end, '\n'));
}

int MaskBuffer::lineStart(int line) const
{
    int start = 0;
    for (int l = 0; l < line; ++l) {
        const std::size_t feed = m_display.find('\n', std::size_t(start));
        if (feed == std::string::npos)
            return int(m_display.size());
        start = int(feed) + 1;
    }
    return start;
}

int MaskBuffer::lineLength(int line) const
{
    const int start = lineStart(line);
    const std::size_t feed = m_display.find('\n', std::size_t(start));
    return int(feed == std::string::npos ? m_display.size() : feed) - start;
}

// Both numbers are pulled into range, so a column too long for the line lands at its end, before
// the feed.
int MaskBuffer::positionOf(int line, int column) const
{
    const int l = std::clamp(line, 0, lineCount() - 1);
    return lineStart(l) + std::clamp(column, 0, lineLength(l));
}

} // namespace qm::views
