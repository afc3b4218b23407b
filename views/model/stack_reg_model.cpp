/*
 * Shows the stack state as five fields and, when asked, decodes the RAM below the stack pointer
 * into return addresses and pushed bytes. ShowStack and SetStackTop supply the data, and
 * AppendFields then lays out the fields and the listing. Typed values are collected by CommitField
 * in a second copy of the state, with one edited bit per field, until TakeEditedValues hands that
 * copy over.
 */
#include "stack_reg_model.h"

#include <cctype>
#include <cstdio>

namespace qm::views {

static constexpr int kSpId = 129;  // the stack pointer's SFR address

void StackRegModel::DefineFields()
{
    // The number after each label is the field's id. The ids must differ, because CommitField
    // finds its field by id alone.
    InitByteField(sp, "HH", "%0.2X", kBlack, "sp     = ", kSpId, true, 256);
    InitWordField(limit, "HHHH", "%0.4X", kBlack, "limit  = ", 0, true, 256);
    InitWordField(count, "HHHH", "%0.4X", kBlack, "count  = ", 1, true, 256);
    InitByteField(underflow, "B", "%d", kBlack, "underflow check = ", 3, true, 256);
    InitByteField(overflow, "B", "%d", kBlack, "overflow check  = ", 4, true, 256);
}

std::vector<RegisterField *> StackRegModel::fieldList()
{
    return {&sp, &limit, &count, &underflow, &overflow};
}

void StackRegModel::AppendFields()
{
    for (RegisterField *field : fieldList())
        AppendByteField(*field, true);
    if (showContents())
        appendListing();
}

void StackRegModel::appendLine(const char *text)
{
    // Lower case, so that no hexadecimal letter reads as a placeholder; shown upper-cased.
    std::string line = text;
    for (char &c : line)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    AppendMaskText(line);
    EndLine();
}

void StackRegModel::appendListing()
{
    EndLine();
    appendLine("Stack Contents:");
    if (m_shown.byteCount == 0) {
        appendLine(" no contents to display");
        return;
    }
    // The stack pointer must index the copied RAM, as the walk below reads from it without further
    // checks.
    if (m_sp < 0 || std::size_t(m_sp) >= m_ram.size()) {
        appendLine(" Stack pointer invalid");
        return;
    }
    int a = m_sp;
    // The frame's count may exceed the bytes below the stack pointer: the walk ends at 0.
    int remaining = std::min(int(m_shown.byteCount), a + 1);
    // Bit 0 belongs to the byte at the stack pointer and higher bits to lower addresses. Positions
    // past bit 31 count as unmarked, so those bytes are listed as pushes.
    const auto marker = [this](int bit) {
        return bit < 32 && ((m_shown.entryMarkers >> bit) & 1u) != 0;
    };
    int m = 0;
    char text[64];
    while (remaining > 0) {
        if (marker(m)) {
            // A return address needs two bytes. Since remaining never exceeds a + 1, this test
            // also keeps a - 1 from going below 0.
            if (remaining < 2)
                break;
            // The high byte lies at the higher address: with a = 9, 0x12 at 9 and 0x34 at 8, the
            // line starts "08:1234". A second marker bit right after the first makes it an
            // interrupt return.
            std::snprintf(text, sizeof text,
                          marker(m + 1) ? "%02X:%02X%02X int return" : "%02X:%02X%02X call return",
                          unsigned(a - 1), unsigned(m_ram[std::size_t(a)]),
                          unsigned(m_ram[std::size_t(a - 1)]));
            a -= 2;
            remaining -= 2;
            // Markers are counted per byte, so both bits of the pair are skipped and the second is
            // not taken for a new entry.
            m += 2;
        } else {
            std::snprintf(text, sizeof text, "%02X:%02X    push, inc sp ", unsigned(a),
                          unsigned(m_ram[std::size_t(a)]));
            a -= 1;
            remaining -= 1;
            m += 1;
        }
        appendLine(text);
    }
}

int StackRegModel::FieldAt(int pos)
{
    // The count is the adapter's own tally: the write-back never writes it.
    const RegisterField *field = fieldAtPosition(pos);
    return field && field != &count ? field->id : -1;
}

void StackRegModel::CommitField(int id)
{
    for (RegisterField *field : fieldList()) {
        if (field->id != id || field == &count)
            continue;
        field->value = parseCells(*field);
        if (field == &sp) {
            m_edited.stackPointer = std::uint8_t(field->value);
            setEdited(kSpBit);
        } else if (field == &limit) {
            m_edited.limit = std::uint16_t(field->value);
            setEdited(kLimitBit);
        } else if (field == &underflow) {
            m_edited.underflowCheck = field->value != 0;
            // With the count skipped above, only the overflow check is left here.
            setEdited(kUnderflowBit);
        } else {
            m_edited.overflowCheck = field->value != 0;
            setEdited(kOverflowBit);
        }
        return;
    }
}

void StackRegModel::RedrawValues()
{
    for (RegisterField *field : fieldList())
        RedrawByteField(*field);
}

// Both copies are replaced, so values typed but not yet taken are overwritten. It also means that
// TakeEditedValues returns the shown value for each field the user left alone.
void StackRegModel::ShowStack(const StackState &state)
{
    m_shown = state;
    m_edited = state;
    SetByteFieldValue(sp, state.stackPointer);
    SetWordFieldValue(limit, state.limit);
    SetWordFieldValue(count, state.count);
    SetByteFieldValue(underflow, state.underflowCheck);
    SetByteFieldValue(overflow, state.overflowCheck);
}

// The bytes are copied, so the caller's buffer may go away before the listing is built.
void StackRegModel::SetStackTop(std::span<const std::uint8_t> ram, int sp)
{
    m_ram.assign(ram.begin(), ram.end());
    m_sp = sp;
}

StackState StackRegModel::TakeEditedValues()
{
    clearEdited();
    return m_edited;
}

} // namespace qm::views
