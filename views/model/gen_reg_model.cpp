/*
 * Lays labelled register values out as one mask text, keeps drawn cells and stored values in step,
 * and turns edits back into values. Relayout has the subclass append its fields, which builds a
 * mask and a value text side by side and gives each field its textEnd; drawing, parsing and
 * position lookup work from that position. New values come in through SetByteFieldValue, edits
 * through OnKeyDown and OnChar, which compare the display before and after and commit the fields
 * that differ. DefineFields has to run before Relayout, and field values are not drawn until then.
 */
#include "gen_reg_model.h"

#include "objfiles/common_file_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qm::views {

// Shifting a 32-bit value by 32 is undefined, so full width is a case of its own. Width 8 gives
// 0x100 - 1 = 0xFF.
static std::uint32_t widthMask(int width)
{
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Formats come from the built-in field tables only, never from the user.
static std::string formatValue(const std::string &format, std::uint32_t value)
{
    // A longer result is cut at 255 characters. The format has to take exactly one unsigned
    // argument.
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), unsigned(value));
    return text;
}

GenRegModel::GenRegModel()
{
    setKeepCase(true);
}

void GenRegModel::InitByteField(RegisterField &field, const std::string &maskPart,
                                const std::string &format, Colour colour,
                                const std::string &label, int id, bool enabled, int page)
{
    field.value = 0;
    // Until a layout sets it, 0 minus the cell count is negative, which makes RedrawByteField and
    // commitChangedFields skip the field.
    field.textEnd = 0;
    field.colour = field.normalColour = colour;
    field.reserved = 0;
    field.maskPart = maskPart;
    field.format = format;
    field.label = label;
    field.id = id;
    field.enabled = enabled;
    field.page = page;
    field.width = 8;
}

void GenRegModel::InitWordField(RegisterField &field, const std::string &maskPart,
                                const std::string &format, Colour colour,
                                const std::string &label, int id, bool enabled, int page)
{
    InitByteField(field, maskPart, format, colour, label, id, enabled, page);
    // Set last, because InitByteField has just put 8 here.
    field.width = 16;
}

void GenRegModel::OnInitialUpdate()
{
    m_editedMask = 0;
    m_showContents = false;
    DefineFields();
}

void GenRegModel::Relayout()
{
    m_maskSource.clear();
    m_maskEscapes = 0;
    m_valueText.clear();
    AppendFields();
    // Has to come before InsertString, which places each character by the compiled mask.
    SetText(m_maskSource);
    m_laidOut = true;
    const bool keep = keepCase();
    // With keep-case off, the Show inside InsertString upper-cases the whole display: the label
    // "r0 = " appears as "R0 = ".
    setKeepCase(false);
    InsertString(m_valueText, 0, false, true);
    setKeepCase(keep);
    // SetText made the whole text black, so the fields are drawn again in their own colours.
    // Without m_laidOut set by now, RedrawByteField would return at once.
    RedrawAll();
}

void GenRegModel::AppendByteField(RegisterField &field, bool rowEnd)
{
    if (!field.enabled)
        return;
    AppendMaskText(field.label);
    // For the first register "r0 = " takes 5 positions and "HH" 2, so textEnd is 7. The row end
    // takes position 7, and the next textEnd is 8 + 7 = 15.
    field.textEnd = AppendValue(field.maskPart, field.format, field.value);
    if (rowEnd)
        EndLine();
}

void GenRegModel::AppendTypedField(RegisterField &field, bool rowEnd)
{
    if (field.width > 0) {
        AppendByteField(field, rowEnd);
        return;
    }
    if (!field.enabled)
        return;
    AppendMaskText(field.label);
    // There are no cells to point at: -1 keeps redraw, commit and position lookup away from this
    // field.
    field.textEnd = -1;
    if (rowEnd)
        EndLine();
}

void GenRegModel::SetTypedFieldValue(RegisterField &field, std::uint32_t value)
{
    if (field.width > 0)
        SetByteFieldValue(field, value);
}

void GenRegModel::RedrawTypedField(RegisterField &field)
{
    if (field.width > 0)
        RedrawByteField(field);
}

int GenRegModel::AppendValue(const std::string &maskPart, const std::string &format,
                             std::uint32_t value)
{
    AppendMaskText(maskPart);
    // The text has to be as long as maskPart has cells. InsertString drops a character its cell
    // refuses, so a short value would pull the following ones out of place.
    m_valueText += formatValue(format, value);
    // The running count: counting the whole mask again for each value made a layout quadratic.
    return int(m_maskSource.size()) - m_maskEscapes;
}

void GenRegModel::AppendMaskText(const std::string &text)
{
    m_maskSource += text;
    m_maskEscapes += int(std::count(text.begin(), text.end(), '\\'));
}

void GenRegModel::EndLine()
{
    // One row-end cell and one line feed go in together, so that the feed lands in that cell and
    // splits the display into lines.
    m_maskSource += 'R';
    m_valueText += '\n';
}

int GenRegModel::CountEscapes(int n) const
{
    int count = 0;
    for (int i = 0; i < n && i < int(m_maskSource.size()); ++i) {
        if (m_maskSource[std::size_t(i)] == '\\')
            ++count;
    }
    return count;
}

// A field at 0 that gets 5 turns red; a second 5 takes it back to its normal colour. The value is
// cut to the width first, so 0x105 counts as 5 in 8 bits. A disabled field drops the update, its
// stored value included.
void GenRegModel::SetByteFieldValue(RegisterField &field, std::uint32_t value)
{
    if (!field.enabled)
        return;
    value &= widthMask(field.width);
    if (value != field.value) {
        field.value = value;
        field.colour = kRed;
    } else if (field.colour == kRed) {
        field.colour = field.normalColour;
    }
    RedrawByteField(field);
}

void GenRegModel::RedrawByteField(RegisterField &field)
{
    if (!field.enabled || !laidOut())
        return;
    const int cells = int(field.maskPart.size());
    const std::string text = m_readOnly ? std::string(std::size_t(cells), '?')
                                        : formatValue(field.format, field.value);
    const int from = field.textEnd - cells;
    if (from < 0 || field.textEnd > length())
        return;
    const std::string old = display().substr(std::size_t(from), std::size_t(cells));
    for (int i = 0; i < cells && i < int(text.size()); ++i)
        setDisplayChar(from + i, text[std::size_t(i)]);
    // The colour of a '?' cell says nothing about the value: it is left for the next update.
    if (!old.empty() && old[0] != '?' && !text.empty() && text[0] != '?')
        setColour(from, field.textEnd, field.colour);
}

void GenRegModel::RedrawAll()
{
    const int s = selectionStart();
    const int e = selectionEnd();
    RedrawValues();
    setSelection(s, e);
}

// Only the flag changes. The cells come or go with the next Relayout, so the caller needs to run
// one. Returns null when neither lookup knows the label.
RegisterField *GenRegModel::SetFieldShown(const std::string &label, bool enabled)
{
    RegisterField *field = FindByteFieldByLabel(label);
    if (!field)
        field = FindWordFieldByLabel(label);
    if (field)
        field->enabled = enabled;
    return field;
}

void GenRegModel::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    RedrawAll();
}

int GenRegModel::FindFieldEnd(int pos) const
{
    int p = std::max(pos, 0);
    while (p < int(display().size()) && IsHexDigit(display()[std::size_t(p)]))
        ++p;
    return p;
}

// Walks back from textEnd as far as digits go, so the label has to end in something other than a
// hexadecimal digit, such as the space in "r0 = ". From "3F" it gets 3, then 3 * 16 + 15 = 63.
std::uint32_t GenRegModel::ParseFieldValue(int textEnd, int width) const
{
    int from = std::min(textEnd, int(display().size()));
    while (from > 0 && IsHexDigit(display()[std::size_t(from - 1)]))
        --from;
    std::uint64_t value = 0;
    for (int i = from; i < textEnd && i < int(display().size()); ++i) {
        const char c = char(std::toupper(static_cast<unsigned char>(display()[std::size_t(i)])));
        value = (value << 4) | std::uint64_t(c <= '9' ? c - '0' : c - 'A' + 10);
        value &= 0xFFFFFFFFull;
    }
    return std::uint32_t(value) & widthMask(width);
}

std::uint32_t GenRegModel::ParseDecimalValue(int textEnd, int width) const
{
    int from = std::min(textEnd, int(display().size()));
    while (from > 0 && IsDecimalDigit(display()[std::size_t(from - 1)]))
        --from;
    std::uint64_t value = 0;
    // Sticks at the largest 32-bit value instead of wrapping: 4294967296 is read as 4294967295.
    for (int i = from; i < textEnd && i < int(display().size()); ++i)
        value = std::min<std::uint64_t>(
            value * 10 + std::uint64_t(display()[std::size_t(i)] - '0'), 0xFFFFFFFFull);
    return std::uint32_t(value) & widthMask(width);
}

bool GenRegModel::IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool GenRegModel::IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool GenRegModel::IsMarkedIndex(int page) const
{
    return page == 256
           || std::find(m_sfrPages.begin(), m_sfrPages.end(), page) != m_sfrPages.end();
}

// Steps through a ring that includes "no page": with pages 0 and 15 listed, 256 gives 0, 0 gives
// 15 and 15 gives 256. An unlisted page also leads to 256.
int GenRegModel::NextSfrPage(int page) const
{
    if (m_sfrPages.empty())
        return 256;
    if (page == 256)
        return m_sfrPages.front();
    const auto it = std::find(m_sfrPages.begin(), m_sfrPages.end(), page);
    if (it == m_sfrPages.end() || it + 1 == m_sfrPages.end())
        return 256;
    return *(it + 1);
}

// Duplicates are left out because NextSfrPage looks for the first match and would never get past a
// second copy.
void GenRegModel::addSfrPage(int page)
{
    if (page >= 0 && page < 256 && !IsMarkedIndex(page))
        m_sfrPages.push_back(page);
}

// In "R0 = 3F", line feed, "R1 = 00", Tab at 5 skips the digits to 7 and stops at cell 13;
// Shift+Tab at 13 finds cell 6. After the last field Tab puts the caret at the end, whereas
// Shift+Tab in the first one wraps to the last cell.
int GenRegModel::TabMove(int pos, int direction)
{
    const int len = length();
    if (pos < 0 || pos > len || len == 0)
        return pos;
    const std::string &text = display();
    int p = pos;
    if (direction > 0) {
        // Past the digits of this field, then on to the next field's first cell.
        while (p < len && IsHexDigit(text[std::size_t(p)]))
            ++p;
        int q = -1;
        for (int i = p; i < len; ++i) {
            if (isCellPos(i)) {
                q = i;
                break;
            }
        }
        setCaret(q < 0 ? len : q);
    } else {
        while (p > 0 && IsHexDigit(text[std::size_t(p - 1)]))
            --p;
        int q = -1;
        for (int i = p - 1; i >= 0; --i) {
            if (isCellPos(i)) {
                q = i;
                break;
            }
        }
        if (q < 0) {
            for (int i = len - 1; i >= 0; --i) {
                if (isCellPos(i)) {
                    q = i;
                    break;
                }
            }
        }
        setCaret(q < 0 ? pos : q);
    }
    return caret();
}

// Rows may differ in length here, so the move goes by line and column instead of a fixed row
// length.
int GenRegModel::PlaceholderBelow(int pos) const
{
    const int line = lineOf(pos);
    const int next = std::min(line + 1, lineCount() - 1);
    const int p = positionOf(next, pos - lineStart(line));
    for (int i = p; i < length(); ++i) {
        if (IsPlaceholderAt(i))
            return i;
    }
    return pos;
}

int GenRegModel::PlaceholderAbove(int pos) const
{
    const int line = lineOf(pos);
    if (line == 0)
        return pos;
    const int p = positionOf(line - 1, pos - lineStart(line));
    for (int i = p; i >= 0; --i) {
        if (IsPlaceholderAt(i))
            return i;
    }
    return pos;
}

bool GenRegModel::OnKeyDown(MaskKey key, bool shift, int visibleLines)
{
    if (key == MaskKey::Tab) {
        TabMove(selectionStart(), shift ? -1 : +1);
        // Marked as handled so that OnChar drops a Tab character that follows.
        setKeyHandled(true);
        return true;
    }
    if (m_readOnly && (key == MaskKey::Backspace || key == MaskKey::Delete)) {
        setKeyHandled(true);
        return true;
    }
    const std::string before = display();
    const bool handled = MaskBuffer::OnKeyDown(key, shift, visibleLines);
    commitChangedFields(before);
    return handled;
}

void GenRegModel::OnChar(char c)
{
    if (takeKeyHandled())
        return;
    // A hexadecimal cell would accept '?', but here that sign stands for a read-only value and
    // cannot be parsed.
    if (m_readOnly || c == '?' || FieldAt(selectionStart()) < 0)
        return;
    const std::string before = display();
    MaskBuffer::OnChar(c);
    commitChangedFields(before);
}

void GenRegModel::commitChangedFields(const std::string &before)
{
    if (before == display())
        return;
    for (RegisterField *field : fieldList()) {
        const int cells = int(field->maskPart.size());
        const int from = field->textEnd - cells;
        if (!field->enabled || from < 0 || field->textEnd > int(before.size()))
            continue;
        if (before.compare(std::size_t(from), std::size_t(cells), display(), std::size_t(from),
                           std::size_t(cells))
            == 0)
            continue;
        // Typing A over the 3 of "3F" makes the cells differ and commits 0xAF. Where FieldAt finds
        // no editable field, the stored value is drawn over the edit.
        if (FieldAt(from) < 0)
            RedrawByteField(*field);
        else
            CommitField(field->id);
    }
}

// Digits are skipped up to the field's end, so with cells 5 and 6 the positions 5, 6 and also 7,
// just behind them, belong to the field.
RegisterField *GenRegModel::fieldAtPosition(int pos)
{
    const int end = FindFieldEnd(pos);
    for (RegisterField *field : fieldList()) {
        if (field->enabled && field->textEnd == end
            && pos >= field->textEnd - int(field->maskPart.size()))
            return field;
    }
    return nullptr;
}

// A single "B" cell holds 0 or 1, which reads the same in either base.
std::uint32_t GenRegModel::parseCells(const RegisterField &field) const
{
    if (!field.maskPart.empty() && field.maskPart[0] == '#')
        return ParseDecimalValue(field.textEnd, field.width);
    return ParseFieldValue(field.textEnd, field.width);
}

void RnRegModel::DefineFields()
{
    // The id equals the array index, which CommitField relies on. The format fills both cells: 10
    // becomes "0A".
    for (int n = 0; n < 8; ++n)
        InitByteField(m_fields[std::size_t(n)], "HH", "%0.2X", kBlack,
                      "r" + std::to_string(n) + " = ", n, true, 256);
}

void RnRegModel::AppendFields()
{
    for (RegisterField &field : m_fields)
        AppendByteField(field, true);
}

std::vector<RegisterField *> RnRegModel::fieldList()
{
    std::vector<RegisterField *> list;
    for (RegisterField &field : m_fields)
        list.push_back(&field);
    return list;
}

int RnRegModel::FieldAt(int pos)
{
    const RegisterField *field = fieldAtPosition(pos);
    return field ? field->id : -1;
}

void RnRegModel::CommitField(int id)
{
    if (id < 0 || id >= 8)
        return;
    RegisterField &field = m_fields[std::size_t(id)];
    // The stored value follows the edit, so a later SetRegisters with the same number does not
    // turn the field red.
    field.value = parseCells(field);
    m_edited[std::size_t(id)] = std::uint8_t(field.value);
    setEdited(1u << id);
}

RegisterField *RnRegModel::FindByteFieldByLabel(const std::string &label)
{
    for (RegisterField &field : m_fields) {
        if (objfiles::equalsIgnoreCase(field.label, label))
            return &field;
    }
    return nullptr;
}

void RnRegModel::RedrawValues()
{
    for (RegisterField &field : m_fields)
        RedrawByteField(field);
}

void RnRegModel::SetRegisters(const std::uint8_t values[8])
{
    for (int n = 0; n < 8; ++n)
        SetByteFieldValue(m_fields[std::size_t(n)], values[n]);
}

// m_edited keeps its contents: an entry whose bit was not set holds an older edit or 0, so the
// mask decides which ones count.
std::array<std::uint8_t, 8> RnRegModel::TakeEditedValues()
{
    clearEdited();
    return m_edited;
}

} // namespace qm::views
