/*
 * Shows target memory as rows of editable hex cells with an optional ASCII column, built on the
 * masked edit. Data runs one way for display: ReadVisible fills m_data through the cache,
 * layoutText turns it into a mask and matching values, and BuildMask, MergeText and
 * ColourChangedCells put them on screen in that order. Typing runs back: OnChar lets the base
 * place the character, writeTypedCell reads the cell from the display and writes it out. m_top,
 * m_cellsPerRow and m_digits fix the geometry, so column arithmetic here must agree with
 * layoutText. setViewport has to run before a rebuild for the row size to be right.
 */
#include "mem_grid_model.h"

#include "devices/banked_address.h"
#include "views/model/text_p.h"

#include <cctype>
#include <cstdio>

namespace qm::views {

// Reads the input as hexadecimal. An empty text is refused whatever the parser says, and a parser
// message becomes the second line of the error.
GoToResult parseAddressInput(const devices::TargetDeviceRecord &device, const std::string &text,
                             bool banked)
{
    // The parser folds case itself; its message quotes the text as the user typed it.
    std::string t = trimmed(text);
    // Of several lines only the last counts: "100\n200" yields 200. Trimming first keeps a
    // trailing line feed from leaving an empty last line.
    const std::size_t feed = t.find_last_of("\r\n");
    if (feed != std::string::npos)
        t = trimmed(t.substr(feed + 1));
    GoToResult result;
    const devices::ParsedAddress parsed = devices::parseAddress(device, t, 16, banked);
    if (!parsed.ok || t.empty()) {
        result.message = "Address is Invalid";
        if (!parsed.message.empty())
            result.message += "\n" + parsed.message;
        return result;
    }
    result.ok = true;
    result.address = parsed.value;
    return result;
}

// No glyph in a fixed cell for control characters, DEL or the upper half.
static char asciiOf(int byte)
{
    if (byte < 0)
        return '?';
    return byte < 0x20 || byte >= 0x7F ? '.' : char(byte);
}

MemGridModel::MemGridModel()
{
    setKeepCase(false);
    m_cache.Init(512, 256);
}

// Values other than 1, 2 and 4 fall back to 2. The cells per row are not recomputed here, so
// setViewport has to follow.
void MemGridModel::SetDigitsPerCell(int digits)
{
    m_digits = (digits == 1 || digits == 2 || digits == 4) ? digits : 2;
}

// The end is exclusive. A lower end can pull the top back, but data and text stay as they were
// until the next rebuild.
void MemGridModel::SetEndAddress(std::uint32_t end)
{
    m_end = end;
    m_top = clampTop(m_top);
}

void MemGridModel::SetShowAscii(bool show)
{
    m_showAscii = show;
    // The typing rule follows the case flag: with the ASCII column, the text keeps its case.
    setKeepCase(show);
    // The ASCII column takes room from the cells, so the row size is recomputed for the same
    // window.
    setViewport(m_columns, m_rows);
}

// The width includes one blank after the address. It is measured on the last valid address, so
// that the longest label decides for all rows and the cells line up.
int MemGridModel::columnWidth() const
{
    // A RAM window of two address digits still shows 0x100-0x1FF aligned.
    const std::uint32_t last = m_end > 0 ? m_end - 1 : 0;
    const int widest = int(devices::formatAddress(m_device, last, m_banked, 16,
                                                  m_addressWidth - 1).size()) + 1;
    return std::max(m_addressWidth, widest);
}

void MemGridModel::setViewport(int columns, int rows)
{
    m_columns = columns;
    // One cell takes its digits and a blank. With 80 columns, an address width of 8 and 2 digits,
    // (80 - 8 - 1) / 3 gives 23 cells.
    const int cells = (columns - columnWidth() - 1) / (m_digits + 1);
    int perRow;
    if (m_showAscii) {
        // With ASCII, half the cells are kept and an odd half is rounded up to even: 23 becomes
        // 11, then 12. Without ASCII, 23 becomes 22.
        int h = cells / 2;
        if (h % 2)
            ++h;
        perRow = h;
    } else {
        perRow = cells - 1;
    }
    // A window too narrow for one cell still gets one, which keeps the divisions by m_cellsPerRow
    // valid.
    m_cellsPerRow = std::max(perRow, 1);
    m_rows = std::max(rows, 1);
    m_top = clampTop(m_top);
}

std::uint32_t MemGridModel::GetLastVisibleAddress() const
{
    // The sum is made in 64 bits because top plus page may pass 32 bits near the end of the
    // address space. One is taken off because the end is exclusive, except when nothing lies past
    // the top.
    const std::uint64_t last = std::uint64_t(m_top) + page();
    return std::uint32_t(std::min<std::uint64_t>(last, m_end)) - (m_end > m_top ? 1 : 0);
}

std::string MemGridModel::addressText(std::uint32_t address) const
{
    return devices::formatAddress(m_device, address, m_banked, 16, m_addressWidth - 1) + " ";
}

// The highest top that still fills the page. A range shorter than a page cannot scroll and stays
// at its start.
std::uint32_t MemGridModel::maxTop() const
{
    if (m_end <= m_start || m_end - m_start <= page())
        return m_start;
    return m_end - page();
}

// The argument is signed and 64 bits wide so that scrolling up past zero arrives as a negative
// number and is caught here instead of wrapping.
std::uint32_t MemGridModel::clampTop(std::int64_t top) const
{
    if (top < std::int64_t(m_start))
        return m_start;
    return std::uint32_t(std::min<std::int64_t>(top, maxTop()));
}

std::int32_t MemGridModel::ReadVisible()
{
    // m_top and the cell count are in cells, while the cache read and m_data work in bytes; hence
    // the factor m_bytesPerCell.
    const std::uint32_t cells = m_top < m_end ? std::min(page(), m_end - m_top) : 0;
    const std::uint32_t bytes = cells * std::uint32_t(m_bytesPerCell);
    std::vector<std::uint8_t> buffer(bytes);
    m_lastStatus = bytes ? m_cache.Read(buffer.data(), m_top * std::uint32_t(m_bytesPerCell),
                                        bytes)
                         : 0;
    // Bytes start as -1, meaning unknown, and are replaced only after a successful read. A failed
    // read therefore leaves the whole view unknown rather than showing zeros from the buffer.
    m_data.assign(bytes, -1);
    if (m_lastStatus >= 0) {
        for (std::uint32_t i = 0; i < bytes; ++i)
            m_data[i] = buffer[i];
    }
    return m_lastStatus;
}

// Joins the bytes of a cell with the first as the highest: 0x12, 0x34 gives 0x1234. One unknown
// byte, or a cell outside the data read, makes the whole cell -1.
std::int64_t MemGridModel::cellValue(std::uint32_t cell) const
{
    if (cell < m_top)
        return -1;
    std::int64_t value = 0;
    for (int b = 0; b < m_bytesPerCell; ++b) {
        const std::size_t i = std::size_t(cell - m_top) * std::size_t(m_bytesPerCell)
                              + std::size_t(b);
        if (i >= m_data.size() || m_data[i] < 0)
            return -1;
        value = (value << 8) | m_data[i];
    }
    return value;
}

// Gives 0 for lines outside the view or past the end, which callers use as the test for an
// existing row. The last row may be shorter than the others.
int MemGridModel::rowCells(int line) const
{
    const std::uint64_t rowAddress = std::uint64_t(m_top) + std::uint64_t(line) * m_cellsPerRow;
    if (line < 0 || line >= m_rows || rowAddress >= m_end)
        return 0;
    return int(std::min<std::uint64_t>(std::uint64_t(m_cellsPerRow), m_end - rowAddress));
}

// Depends on the row's own cell count, so a short last row has its ASCII text further left. Width
// 8 with 16 cells of 2 digits gives 8 + 48 + 3 = 59.
int MemGridModel::asciiColumn(int line) const
{
    return columnWidth() + rowCells(line) * (m_digits + 1) + 3;
}

// Builds two strings in step: the mask holds labels, blanks and placeholders, while values holds
// one character per placeholder and nothing for the labels. Adding a placeholder to one without a
// character in the other would shift all values behind it.
void MemGridModel::layoutText(std::string &mask, std::string &values) const
{
    char digits[16];
    // Only the low digits of a cell are shown: with one digit, 0xA7 appears as 7.
    const std::uint64_t digitMask = (std::uint64_t(1) << (4 * m_digits)) - 1;
    const int width = columnWidth();
    for (int line = 0; line < m_rows; ++line) {
        const int cells = rowCells(line);
        if (cells == 0)
            break;
        const std::uint32_t rowAddress = m_top + std::uint32_t(line * m_cellsPerRow);
        std::string address =
            devices::formatAddress(m_device, rowAddress, m_banked, 16, width - 1) + " ";
        // Forces the label to exactly the column width, since the cell positions are computed from
        // that width and not searched for in the text.
        address.resize(std::size_t(width), ' ');
        mask += EscapeLiteral(address);
        std::string ascii;
        for (int k = 0; k < cells; ++k) {
            mask += ' ';
            mask += std::string(std::size_t(m_digits), 'H');
            const std::int64_t value = cellValue(rowAddress + std::uint32_t(k));
            if (value < 0) {
                values += std::string(std::size_t(m_digits), '?');
                ascii += std::string(std::size_t(m_bytesPerCell), '?');
                continue;
            }
            std::snprintf(digits, sizeof digits, "%0*llX", m_digits,
                          static_cast<unsigned long long>(std::uint64_t(value) & digitMask));
            values += digits;
            for (int b = m_bytesPerCell - 1; b >= 0; --b)
                ascii += asciiOf(int((value >> (8 * b)) & 0xFF));
        }
        if (m_showAscii) {
            // One placeholder per byte, not per cell, so a two-byte cell has two ASCII characters.
            // The three blanks are the 3 in asciiColumn.
            mask += "   " + std::string(ascii.size(), '&');
            values += ascii;
        }
        mask += 'R';
        values += '\n';
    }
}

void MemGridModel::BuildMask()
{
    std::string mask, values;
    layoutText(mask, values);
    SetText(mask);
}

// Needs the mask that BuildMask made from the same m_data geometry. It overwrites from position 0
// and does not insert.
void MemGridModel::MergeText()
{
    std::string mask, values;
    layoutText(mask, values);
    InsertString(values, 0, false, true);
}

void MemGridModel::ColourChangedCells()
{
    setColour(0, length(), kBlack);
    const int width = columnWidth();
    for (int line = 0; line < m_rows; ++line) {
        const int cells = rowCells(line);
        const std::uint32_t rowAddress = m_top + std::uint32_t(line * m_cellsPerRow);
        for (int k = 0; k < cells; ++k) {
            if (!m_changed.count(rowAddress + std::uint32_t(k)))
                continue;
            // Skips the address, the blank before the first cell and k whole cells: width 8, 2
            // digits and k = 3 give column 8 + 1 + 9 = 18.
            const int from = lineStart(line) + width + 1 + k * (m_digits + 1);
            setColour(from, from + m_digits, kRed);
        }
    }
}

// Redraws from m_data without reading memory. The caret is kept as line and column and taken
// before BuildMask, because SetText moves it to the first placeholder.
void MemGridModel::rebuildKeepingCaret()
{
    const int line = lineOf(caret());
    const int column = caret() - lineStart(line);
    BuildMask();
    MergeText();
    ColourChangedCells();
    if (column < firstCellColumn())
        caretToFirstCell(0);
    else
        setCaret(positionOf(line, column));
}

void MemGridModel::Rebuild()
{
    ReadVisible();
    rebuildKeepingCaret();
}

// Reads the memory afresh and marks in red the cells that differ from the previous read. Returns
// false without a connected target or when the read fails.
bool MemGridModel::Refresh()
{
    const std::uint32_t top = m_top;
    const std::vector<int> before = m_data;
    // Dropping the cached blocks first is what makes the comparison meaningful; otherwise the read
    // could return the old bytes.
    m_cache.InvalidateAll();
    if (!m_cache.target() || !m_cache.target()->connected()) {
        // Without a target the old values would pass for memory: show '?' instead.
        ReadVisible();
        rebuildKeepingCaret();
        return false;
    }
    if (ReadVisible() < 0)
        return false;
    m_changed.clear();
    for (std::size_t i = 0; i < m_data.size() && i < before.size(); ++i) {
        // A byte must be known in both reads to count as changed, so cells that were '?' do not
        // turn red when they first get a value. The byte index is divided down to its cell: with
        // two-byte cells, byte 5 marks cell top + 2.
        if (before[i] >= 0 && m_data[i] >= 0 && before[i] != m_data[i] && top == m_top)
            m_changed.insert(m_top + std::uint32_t(i) / std::uint32_t(m_bytesPerCell));
    }
    rebuildKeepingCaret();
    return true;
}

GoToResult MemGridModel::GoToAddress(std::uint32_t address)
{
    GoToResult result;
    result.address = address;
    if (address < m_start || address > m_end) {
        result.message = "Address is out of range.";
        return result;
    }
    GoTo(address);
    result.ok = true;
    return result;
}

// Brings the address to the top if the range allows and puts the caret on its cell. Near the end
// the top is clamped, so the cell may lie in a lower row; line and k find it there.
void MemGridModel::ScrollTo(std::uint32_t address)
{
    m_top = clampTop(address);
    ReadVisible();
    BuildMask();
    MergeText();
    ColourChangedCells();
    if (address >= m_top && address < m_end && address - m_top < page()) {
        const int line = int((address - m_top) / std::uint32_t(m_cellsPerRow));
        const int k = int((address - m_top) % std::uint32_t(m_cellsPerRow));
        setCaret(lineStart(line) + columnWidth() + 1 + k * (m_digits + 1));
    } else {
        caretToFirstCell(0);
    }
    notifyTop();
}

// The common path of the scroll codes: clamp, read, redraw with the caret at its line and column,
// then report the top. It reports even when the clamp left the top unchanged.
void MemGridModel::moveTop(std::int64_t top)
{
    m_top = clampTop(top);
    Rebuild();
    notifyTop();
}

void MemGridModel::Scroll(ScrollCode code, std::uint32_t thumb)
{
    const std::int64_t top = m_top;
    const std::int64_t cells = m_cellsPerRow;
    switch (code) {
    case ScrollCode::LineUp:
        moveTop(top > std::int64_t(m_start) ? top - cells : top);
        break;
    case ScrollCode::LineDown:
        moveTop(top + std::int64_t(page()) < std::int64_t(m_end) ? top + cells : top);
        break;
    case ScrollCode::PageUp:
        moveTop(top - std::int64_t(page()));
        break;
    case ScrollCode::PageDown:
        moveTop(top + std::int64_t(page()));
        break;
    case ScrollCode::ThumbPosition: {
        // The view follows the thumb on release only, kept on the rows' column phase.
        std::int64_t p = m_end ? std::int64_t(thumb % m_end) : 0;
        // C++ keeps the sign of the dividend in a remainder, so cells is added to bring the phase
        // into 0 to cells - 1. With top 5, 16 cells and thumb 48, the phase is 11 and p becomes
        // 37, two whole rows from 5.
        const std::int64_t phase = (((p - top) % cells) + cells) % cells;
        p -= phase;
        // Anything within the first row's length snaps to 0, which clampTop then raises to the
        // start address.
        if (p < cells)
            p = 0;
        moveTop(p);
        break;
    }
    case ScrollCode::Top:
        Scroll(ScrollCode::ThumbPosition, 0);
        break;
    case ScrollCode::Bottom:
        // The last address lands past the highest top on a longer range, and the clamp turns it
        // into a full last page.
        Scroll(ScrollCode::ThumbPosition, m_end ? m_end - 1 : 0);
        break;
    }
}

// Maps a display position to its cell, from the digits or the ASCII column alike. Addresses,
// blanks and line ends give -1.
std::int64_t MemGridModel::cellAddressAt(int pos) const
{
    const int line = lineOf(pos);
    const int cells = rowCells(line);
    if (cells == 0)
        return -1;
    const int column = pos - lineStart(line);
    const std::uint32_t rowAddress = m_top + std::uint32_t(line * m_cellsPerRow);
    const int inCells = column - columnWidth() - 1;
    if (inCells >= 0 && inCells < cells * (m_digits + 1)) {
        // Each cell is followed by one blank that belongs to no cell: with 2 digits, offsets 0 and
        // 1 are cell 0, 2 is the gap and 3 starts cell 1.
        if (inCells % (m_digits + 1) == m_digits)
            return -1;
        return rowAddress + std::uint32_t(inCells / (m_digits + 1));
    }
    const int inAscii = column - asciiColumn(line);
    if (m_showAscii && inAscii >= 0 && inAscii < cells * m_bytesPerCell)
        return rowAddress + std::uint32_t(inAscii / m_bytesPerCell);
    return -1;
}

void MemGridModel::caretToFirstCell(int line)
{
    setCaret(positionOf(line, firstCellColumn()));
}

bool MemGridModel::lastLineShown() const
{
    return std::uint64_t(m_top) + page() >= m_end;
}

void MemGridModel::clickAt(int line, int column, bool lineCutOff)
{
    int last = 0;
    while (last + 1 < m_rows && rowCells(last + 1) > 0)
        ++last;
    int l = std::clamp(line, 0, last);
    // A click on a partly visible bottom line goes to the line above, unless the clamp already
    // moved it. The column is raised so that the caret does not land in the address.
    if (lineCutOff && l == line && l > 0)
        --l;
    setCaret(positionOf(l, std::max(column, firstCellColumn())));
}

void MemGridModel::nextRowFirstCell(int line)
{
    if (rowCells(line + 1) > 0) {
        caretToFirstCell(line + 1);
    } else if (!lastLineShown()) {
        // Scrolling moves the rows up by one, so the next row now stands at the same line number.
        Scroll(ScrollCode::LineDown);
        caretToFirstCell(line);
    }
}

bool MemGridModel::isRowLastCell(int pos) const
{
    const int line = lineOf(pos);
    const int column = pos - lineStart(line);
    const int cells = rowCells(line);
    // The last digit, not the blank after it: width 8 with 16 cells of 2 digits gives 8 + 48 - 1 =
    // 55.
    const int lastDigit = columnWidth() + cells * (m_digits + 1) - 1;
    return column == lastDigit || (m_showAscii && column == asciiColumn(line)
                                                               + cells * m_bytesPerCell - 1);
}

// Scrolls where the base class would stop at the edge of the text, and leaves shifted arrows to
// the base for selecting. A handled key sets the flag that makes OnChar drop its character.
bool MemGridModel::OnKeyDown(MaskKey key, bool shift, int visibleLines)
{
    if (length() == 0)
        return false;
    const int line = lineOf(caret());
    const int column = caret() - lineStart(line);
    bool handled = true;
    switch (key) {
    case MaskKey::Backspace:
    case MaskKey::Delete:
        break;  // memory cells cannot be cleared
    case MaskKey::PageUp:
        Scroll(ScrollCode::PageUp);
        break;
    case MaskKey::PageDown:
        Scroll(ScrollCode::PageDown);
        break;
    case MaskKey::Home:
        Scroll(ScrollCode::Top);
        break;
    case MaskKey::End:
        Scroll(ScrollCode::Bottom);
        break;
    case MaskKey::Left:
        // From a row's first cell to the last digit of the row above, never onto its line end.
        if (!shift && column <= firstCellColumn()) {
            if (line > 0)
                setCaret(lineStart(line - 1) + columnWidth() + rowCells(line - 1) * (m_digits + 1)
                         - 1);
            else if (m_top > m_start) {
                Scroll(ScrollCode::LineUp);
                setCaret(lineStart(0) + columnWidth() + rowCells(0) * (m_digits + 1) - 1);
            }
        } else {
            handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
        }
        break;
    case MaskKey::Right:
        if (!shift && (isRowLastCell(caret()) || column >= lineLength(line)))
            nextRowFirstCell(line);
        else
            handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
        break;
    case MaskKey::Up:
        if (shift)
            handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
        else if (line == 0)
            Scroll(ScrollCode::LineUp);
        else
            setCaret(positionOf(line - 1, column));
        break;
    case MaskKey::Down:
        if (shift)
            handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
        else if (rowCells(line + 1) == 0)
            Scroll(ScrollCode::LineDown);
        else
            setCaret(positionOf(line + 1, column));
        break;
    default:
        // Returns without setting the flag here, so it stays as the base class left it.
        handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
        notifyTop();
        return handled;
    }
    setKeyHandled(handled);
    return handled;
}

void MemGridModel::OnChar(char c)
{
    if (takeKeyHandled())
        return;
    // The hex placeholder accepts '?' because unknown cells show it, so it has to be stopped here
    // as typed input.
    if (m_readOnly || c == '?' || length() == 0)
        return;
    const int typed = placeTypedChar(c);
    if (typed < 0)
        return;
    const int line = lineOf(typed);
    if (!writeTypedCell(typed)) {
        // The base has moved the caret on by now; a refused write puts it back on the character
        // that failed.
        setCaret(typed);
        return;
    }
    if (isRowLastCell(typed))
        nextRowFirstCell(line);
}

// Clears the flag before the call so that an earlier character is not taken for this one. Returns
// -1 when the base accepted nothing.
int MemGridModel::placeTypedChar(char c)
{
    clearCharTyped();
    MaskBuffer::OnChar(c);
    if (!charTyped())
        return -1;
    clearCharTyped();
    return lastTypedPos();
}

// Takes the new value from the display, where the typed character already stands, and merges it
// with the old one. On failure m_data is untouched, so the rebuild restores the old text.
bool MemGridModel::writeTypedCell(int pos)
{
    const std::int64_t cell = cellAddressAt(pos);
    if (cell < 0 || std::uint64_t(cell) >= m_end) {
        rebuildKeepingCaret();
        return false;
    }
    const int line = lineOf(pos);
    const int column = pos - lineStart(line);
    const bool inAscii = m_showAscii && column >= asciiColumn(line);
    const std::int64_t old = cellValue(std::uint32_t(cell));
    const int bits = 8 * m_bytesPerCell;
    std::int64_t value = -1;
    if (inAscii) {
        const int b = (column - asciiColumn(line)) % m_bytesPerCell;
        const int shift = 8 * (m_bytesPerCell - 1 - b);
        const char typed = display()[std::size_t(pos)];
        // Replaces one byte and keeps the other, which must be known: typing 'A' over the first
        // byte of 0x1234 gives 0x4134. A one-byte cell has nothing to keep and may be unknown.
        if (old >= 0 || m_bytesPerCell == 1)
            value = ((old < 0 ? 0 : old) & ~(std::int64_t(0xFF) << shift))
                    | (std::int64_t(std::uint8_t(typed)) << shift);
    } else {
        const int k = (column - columnWidth() - 1) / (m_digits + 1);
        const int from = lineStart(line) + columnWidth() + 1 + k * (m_digits + 1);
        std::int64_t digits = 0;
        for (int i = 0; i < m_digits && digits >= 0; ++i) {
            const char d = display()[std::size_t(from + i)];
            digits = std::isxdigit(static_cast<unsigned char>(d))
                         ? (digits << 4) | std::stoi(std::string(1, d), nullptr, 16)
                         : -1;
        }
        if (digits >= 0) {
            // If the digits cover the cell, surplus high ones are cut off: 1234 in a one-byte cell
            // writes 0x34. Otherwise the hidden high part comes from the old value: 0x1234 with 56
            // typed becomes 0x1256. A remaining '?' leaves the value at -1.
            if (4 * m_digits >= bits)
                value = digits & ((std::int64_t(1) << bits) - 1);
            else if (old >= 0)
                value = (old & ~((std::int64_t(1) << (4 * m_digits)) - 1)) | digits;
        }
    }
    // Room for two bytes, the largest cell this can write, in the same high-first order that
    // cellValue reads.
    std::uint8_t bytes[2] = {};
    for (int b = 0; b < m_bytesPerCell; ++b)
        bytes[b] = std::uint8_t(value >> (8 * (m_bytesPerCell - 1 - b)));
    if (value < 0 || m_cache.WriteByte(bytes, std::uint32_t(cell), m_bytesPerCell,
                                       m_bytesPerCell) <= 0) {
        // The old value stays on screen beside the engine's message.
        refuse();
        rebuildKeepingCaret();
        return false;
    }
    const std::size_t index =
        std::size_t(std::uint32_t(cell) - m_top) * std::size_t(m_bytesPerCell);
    // Updates the view's copy directly, so the following rebuild shows the new value without
    // another read.
    for (int b = 0; b < m_bytesPerCell && index + std::size_t(b) < m_data.size(); ++b)
        m_data[index + std::size_t(b)] = bytes[b];
    if (written)
        written(std::uint32_t(cell) * std::uint32_t(m_bytesPerCell), bytes, m_bytesPerCell);
    rebuildKeepingCaret();
    return true;
}

} // namespace qm::views
