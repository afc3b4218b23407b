/*
 * Shows target memory as disassembled lines with an address column, editable code bytes and
 * instruction text. ReadVisible reads bytes through the cache and decodes up to three pages of
 * lines; m_view selects the line at the top of the window. rebuildView then turns the visible
 * lines into mask, text and colours, so a change to the lines or to m_view must be followed by it.
 * m_top and the GoTo address count from startAddress, while the address in a line includes it. A
 * typed digit is written to the target at once and the loaded text is decoded again.
 */
#include "dis_grid_model.h"

#include "devices/banked_address.h"

#include <cctype>
#include <cstdio>

namespace qm::views {

DisGridModel::DisGridModel(const objfiles::CDisassembly *disassembler)
    : m_dis(disassembler)
{
    // While read-only, ReadVisible asks the target for nothing and fills the window with unknown
    // rows.
    setReadOnly(true);
    SetEndAddress(256);
    SetAddressDigits(4);
}

void DisGridModel::setViewport(int, int rows)
{
    // At least one row is kept, since the reload and centring sums build on it. Loaded lines are
    // not read again here.
    m_rows = std::max(rows, 1);
}

std::uint32_t DisGridModel::page() const
{
    return std::uint32_t(m_rows);
}

int DisGridModel::visibleLineCount() const
{
    return std::max(0, std::min(m_rows, int(m_lines.size()) - m_view));
}

std::uint32_t DisGridModel::GetFirstVisibleAddress() const
{
    // With no lines loaded, the address a load would start from stands in.
    return visibleLineCount() ? m_lines[std::size_t(m_view)].address : m_top + startAddress();
}

std::uint32_t DisGridModel::GetLastVisibleAddress() const
{
    if (!visibleLineCount())
        return GetFirstVisibleAddress();
    const objfiles::DisassemblyLine &last = m_lines[std::size_t(m_view + visibleLineCount() - 1)];
    // A zero length counts as one byte, so the result is not below the line's address. Three bytes
    // at 0x100 end at 0x102.
    return last.address + std::max<std::uint32_t>(last.length, 1) - 1;
}

std::int32_t DisGridModel::ReadVisible()
{
    m_lines.clear();
    m_known.clear();
    m_lastStatus = 0;
    const std::uint32_t end = endAddress();
    const std::uint32_t start = startAddress();
    // Here end is compared with an offset from the start address. The test m_top < end also keeps
    // end - m_top from wrapping below.
    if (!readOnly() && m_dis && m_top < end) {
        // With 20 rows this asks for 180 bytes, enough for 60 lines of three bytes each. Shorter
        // instructions give more lines, and those beyond 60 are cut off below.
        const std::uint32_t count =
            std::min<std::uint32_t>(std::uint32_t(m_rows) * 9, end - m_top);
        // The last instruction may take two bytes past the count: read them too.
        const std::uint32_t size = std::min<std::uint32_t>(count + 2, end - m_top);
        std::vector<std::uint8_t> code(size);
        m_lastStatus = cache().Read(code.data(), m_top + start, size);
        if (m_lastStatus >= 0) {
            m_dis->DisassembleBlock(m_lines, m_top + start, code.data(), size, count);
            if (m_lines.size() > std::size_t(3 * m_rows))
                m_lines.resize(std::size_t(3 * m_rows));
            // m_known must stay as long as m_lines, because both are read with the same index.
            m_known.assign(m_lines.size(), true);
        }
    }
    // Filler rows of one unknown byte each, up to a page and never past the end.
    while (int(m_lines.size()) < m_rows) {
        const std::uint32_t next = m_lines.empty()
                                       ? m_top + start
                                       : m_lines.back().address + m_lines.back().length;
        if (next - start >= end)
            break;
        objfiles::DisassemblyLine filler;
        filler.address = next;
        filler.length = 1;
        filler.text = "????";
        m_lines.push_back(filler);
        m_known.push_back(false);
    }
    // The new decode may have fewer lines, so the view is pulled back to the last one.
    m_view = std::min(m_view, std::max(int(m_lines.size()) - 1, 0));
    return m_lastStatus;
}

static std::string textCell(std::string_view shown)
{
    std::string text(shown);
    // A tab has no column of its own: one blank, so that every cell holds a printable character.
    for (char &c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t' || u < 0x20 || u > 0x7E)
            c = ' ';
    }
    // Short text is padded and long text cut, so that it fills exactly the text cells BuildMask
    // lays out for the row.
    text.resize(DisGridModel::kTextWidth, ' ');
    return text;
}

void DisGridModel::BuildMask()
{
    std::string mask;
    const int width = columnWidth();
    for (int row = 0; row < visibleLineCount(); ++row) {
        const objfiles::DisassemblyLine &line = m_lines[std::size_t(lineIndexOfRow(row))];
        std::string address =
            devices::formatAddress(device(), line.address, banked(), 16, width - 1) + " ";
        // The address takes a fixed width, so the first code byte is at columnWidth() in each row.
        address.resize(std::size_t(width), ' ');
        mask += EscapeLiteral(address);
        // Missing bytes become blanks of the same width, which keeps the text column aligned.
        for (int b = 0; b < kBytesPerLine; ++b)
            mask += b < line.length ? "HH " : "   ";
        mask += std::string(kTextWidth, '&') + "R";
    }
    SetText(mask);
}

void DisGridModel::MergeText()
{
    std::string values;
    char hex[4];
    for (int row = 0; row < visibleLineCount(); ++row) {
        const int i = lineIndexOfRow(row);
        const objfiles::DisassemblyLine &line = m_lines[std::size_t(i)];
        // This loop must stop at the same byte as the one in BuildMask. One digit pair too many or
        // too few would shift all the cells after it.
        for (int b = 0; b < line.length && b < kBytesPerLine; ++b) {
            std::snprintf(hex, sizeof hex, "%02X", unsigned(line.bytes[b]));
            values += m_known[std::size_t(i)] ? hex : "??";
        }
        values += textCell(line.text) + "\n";
    }
    InsertString(values, 0, false, true);
}

void DisGridModel::ColourChangedCells()
{
    // Everything is set back to black first, so the old program counter line loses its colour even
    // when the new one is out of view.
    setColour(0, length(), kBlack);
    m_pcRow = -1;
    if (m_pc < 0)
        return;
    for (int row = 0; row < visibleLineCount(); ++row) {
        const objfiles::DisassemblyLine &line = m_lines[std::size_t(lineIndexOfRow(row))];
        // Only an exact instruction start matches: a counter inside a longer instruction colours
        // nothing, and neither does a filler row at that address.
        if (line.address == std::uint32_t(m_pc) && m_known[std::size_t(lineIndexOfRow(row))]) {
            m_pcRow = row;
            setColour(lineStart(row), lineStart(row) + lineLength(row), kBlue);
        }
    }
}

void DisGridModel::HighlightPc(std::uint32_t pc)
{
    // The counter is remembered so that later rebuilds colour it again. The view does not scroll
    // to it.
    m_pc = pc;
    ColourChangedCells();
}

void DisGridModel::rebuildView()
{
    // The caret is saved as line and column because its plain position loses its meaning once the
    // text is replaced.
    const int line = lineOf(caret());
    const int column = caret() - lineStart(line);
    // The mask must come first, since MergeText fills its cells, and the colours last, since they
    // cover the finished text.
    BuildMask();
    MergeText();
    ColourChangedCells();
    setCaret(positionOf(std::min(line, std::max(visibleLineCount() - 1, 0)),
                        std::max(column, columnWidth())));
}

void DisGridModel::loadFrom(std::uint32_t top)
{
    // The top is held to the last offset below the end, or 0 when the end is 0.
    m_top = std::min(top, endAddress() ? endAddress() - 1 : 0);
    m_view = 0;
    ReadVisible();
}

bool DisGridModel::Refresh()
{
    // Without this, ReadVisible would decode the cached bytes again instead of asking the target.
    cache().InvalidateAll();
    const int view = m_view;
    ReadVisible();
    m_view = std::min(view, std::max(int(m_lines.size()) - 1, 0));
    rebuildView();
    return m_lastStatus >= 0;
}

void DisGridModel::GoTo(std::uint32_t address)
{
    const std::uint32_t start = startAddress();
    int k = -1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // Only a decoded line that starts exactly at the address counts. An address inside an
        // instruction is loaded afresh, so that decoding begins there.
        if (m_known[i] && m_lines[i].address - start == address) {
            k = int(i);
            break;
        }
    }
    if (k < 0) {
        loadFrom(address);
        m_topOffset = 0;
    } else {
        const int d = (m_rows - 1) / 2;
        if (int(m_lines.size()) - 1 < d + k) {
            const int first = std::max(k - d, 0);
            loadFrom(m_lines[std::size_t(first)].address - start);
            m_topOffset = k - first;
        } else {
            m_view = std::max(k - d, 0);
            m_topOffset = k;
        }
    }
    rebuildView();
    notifyTop();
}

void DisGridModel::Scroll(ScrollCode code, std::uint32_t)
{
    const std::uint32_t start = startAddress();
    if (code == ScrollCode::LineDown) {
        // The view moves within the loaded lines while a line remains below the window. After
        // that, the next line's address becomes the new top.
        if (m_view + m_rows < int(m_lines.size()))
            ++m_view;
        else if (m_view + 1 < int(m_lines.size()))
            loadFrom(m_lines[std::size_t(m_view + 1)].address - start);
    } else if (code == ScrollCode::LineUp) {
        if (m_view > 0)
            --m_view;
        else if (m_top > 0)
            loadFrom(m_top - 1);
    } else {
        return;  // the window has no page or thumb moves
    }
    rebuildView();
    notifyTop();
}

int DisGridModel::codeEndColumn(int row) const
{
    const objfiles::DisassemblyLine &line = m_lines[std::size_t(lineIndexOfRow(row))];
    // This is the second digit of the last byte: one byte gives columnWidth() + 1, three give
    // columnWidth() + 7.
    return columnWidth() + 3 * std::min<int>(line.length, kBytesPerLine) - 2;
}

void DisGridModel::clickAt(int line, int column, bool lineCutOff)
{
    const int rows = visibleLineCount();
    if (rows == 0)
        return;
    int row = std::clamp(line, 0, rows - 1);
    // A click on a row that is cut off selects the one above, unless it is the first row or the
    // click was below the last line.
    if (lineCutOff && row == line && row > 0)
        --row;
    // Stored as an index into m_lines, so it stays with its line while the view moves over the
    // loaded lines.
    m_clicked = m_view + row;
    const int col = std::clamp(column, columnWidth(), codeEndColumn(row));
    setCaret(positionOf(row, col));
}

bool DisGridModel::OnKeyDown(MaskKey key, bool shift, int visibleLines)
{
    if (length() == 0)
        return false;
    const int row = lineOf(caret());
    const int column = caret() - lineStart(row);
    switch (key) {
    case MaskKey::PageUp:
    case MaskKey::PageDown:
    case MaskKey::Home:
    case MaskKey::End:
    case MaskKey::Delete:
    case MaskKey::Backspace:  // a cleared byte would look written while the target keeps it
        break;
    case MaskKey::Left:
        if (shift || column != columnWidth())
            return MaskBuffer::OnKeyDown(key, shift, visibleLines);
        // From the first digit the caret goes to the last digit of the row above, skipping the
        // address and text columns.
        if (row > 0)
            setCaret(lineStart(row - 1) + codeEndColumn(row - 1));
        break;
    case MaskKey::Right:
        if (shift || column < codeEndColumn(row))
            return MaskBuffer::OnKeyDown(key, shift, visibleLines);
        if (row + 1 < visibleLineCount())
            setCaret(lineStart(row + 1) + columnWidth());
        break;
    case MaskKey::Up:
    case MaskKey::Down: {
        const int next = row + (key == MaskKey::Up ? -1 : 1);
        if (!shift && next >= 0 && next < visibleLineCount())
            setCaret(positionOf(next, column));
        break;
    }
    default: {
        const bool handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
        notifyTop();
        return handled;
    }
    }
    // Keys that end here count as handled even if nothing moved, and OnChar then drops the
    // character that goes with them.
    setKeyHandled(true);
    return true;
}

void DisGridModel::OnChar(char c)
{
    if (takeKeyHandled())
        return;
    const int row = m_clicked - m_view;
    if (readOnly() || c == '?' || row < 0 || row >= visibleLineCount())
        return;
    const int caretRow = lineOf(caret());
    if (caretRow >= visibleLineCount())
        return;
    // Typing stays within the clicked line's code bytes.
    const int column =
        std::clamp(caret() - lineStart(caretRow), columnWidth(), codeEndColumn(row));
    // The digit goes to the clicked line even if the arrow keys took the caret to another row;
    // only the caret's column is used.
    setCaret(lineStart(row) + column);
    const int typed = placeTypedChar(c);
    // After a refusal the rebuilt view has moved on from the typed digit, so the caret is put back
    // on it.
    if (typed >= 0 && !writeTypedByte(typed))
        setCaret(typed);
}

bool DisGridModel::writeTypedByte(int pos)
{
    const int row = lineOf(pos);
    const objfiles::DisassemblyLine line = m_lines[std::size_t(lineIndexOfRow(row))];
    // Each byte takes three columns, so a digit four columns past columnWidth() belongs to byte 1,
    // whose digits start at column 3.
    const int index = (pos - lineStart(row) - columnWidth()) / 3;
    const int from = lineStart(row) + columnWidth() + 3 * index;
    const std::string digits = display().substr(std::size_t(from), 2);
    const bool known = m_known[std::size_t(lineIndexOfRow(row))];
    if (!known || index < 0 || index >= line.length
        || !std::isxdigit(static_cast<unsigned char>(digits[0]))
        || !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
        refuse();
        // The rebuild restores the loaded bytes on screen, so the refused digit disappears.
        rebuildView();
        return false;
    }
    // The byte is made from both shown digits, so each keystroke is a full write: typing 1 over
    // the 7 of 74 sends 0x14.
    const std::uint8_t byte = std::uint8_t(std::stoul(digits, nullptr, 16));
    const std::uint32_t address = line.address + std::uint32_t(index);
    // Zero counts as refused too, since only a positive result means that the target took the
    // byte.
    if (cache().WriteByte(&byte, address, 1) <= 0) {
        refuse();
        rebuildView();
        return false;
    }
    if (written)
        written(address, &byte, 1);
    // The changed byte can change the instruction: decode the loaded text again.
    const int view = m_view;
    ReadVisible();
    m_view = std::min(view, std::max(int(m_lines.size()) - 1, 0));
    rebuildView();
    return true;
}

} // namespace qm::views
