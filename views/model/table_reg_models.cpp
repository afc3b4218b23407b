/*
 * Keeps tables of numbered byte fields in which a field's id is also its index in the vector. The
 * shared base loads values, maps positions to ids, and sets an edited flag on commit that stays
 * until the byte is taken. The two derived tables add their layout and translate their own
 * indexes, for the calibration table a row and a bank, into that single index.
 */
#include "table_reg_models.h"

#include <cstdio>

namespace qm::views {

std::string ByteTableModel::rowLabel(int n)
{
    char text[16];
    // The number is padded with a blank, not a zero: 10 gives " a: " and 34 gives "22: ", so the
    // columns line up.
    std::snprintf(text, sizeof text, "%2x: ", unsigned(n));
    return text;
}

std::vector<RegisterField *> ByteTableModel::fieldList()
{
    return pointersTo(m_fields);
}

int ByteTableModel::FieldAt(int pos)
{
    const RegisterField *field = fieldAtPosition(pos);
    return field ? field->id : -1;
}

void ByteTableModel::CommitField(int id)
{
    if (id < 0 || std::size_t(id) >= m_fields.size())
        return;
    RegisterField &field = m_fields[std::size_t(id)];
    field.value = parseCells(field);
    // The flag is set on each commit, even when the typed value equals the old one.
    m_edited[std::size_t(id)] = true;
}

void ByteTableModel::RedrawValues()
{
    for (RegisterField &field : m_fields)
        RedrawByteField(field);
}

void ByteTableModel::setValues(std::span<const std::uint8_t> values, std::size_t first,
                               std::size_t count)
{
    // The shortest of count, the given bytes and the table ends the copy; fields beyond it keep
    // their values.
    for (std::size_t i = 0; i < count && i < values.size() && first + i < m_fields.size(); ++i)
        SetByteFieldValue(m_fields[first + i], values[i]);
}

std::uint8_t ByteTableModel::takeEdited(std::size_t id)
{
    if (id >= m_fields.size())
        return 0;
    m_edited[id] = false;
    return std::uint8_t(m_fields[id].value);
}

// --- ADC calibration ---

void Adc0CptModel::DefineFields()
{
    // Master bytes take ids 0 to 34 and slave bytes 35 to 69. CommitField relies on each id
    // matching the field's index.
    for (int i = 0; i < kRows; ++i) {
        InitByteField(m_fields[std::size_t(i)], "HH", "%0.2X", kBlack, rowLabel(i), i, true, 256);
        // The blank label is there because the row number already stands before the master byte.
        InitByteField(m_fields[std::size_t(kRows + i)], "HH", "%0.2X", kBlack, "      ",
                      kRows + i, true, 256);
    }
}

void Adc0CptModel::AppendFields()
{
    AppendMaskText("    master  slave");
    EndLine();
    for (int i = 0; i < kRows; ++i) {
        AppendByteField(m_fields[std::size_t(i)], false);
        AppendByteField(m_fields[std::size_t(kRows + i)], true);
    }
}

void Adc0CptModel::SetValues(std::span<const std::uint8_t> bytes, int bank)
{
    setValues(bytes, bank == 0 ? 0 : kRows, kRows);
}

static bool adcInRange(int index, int bank)
{
    // Bank has no upper limit here: the callers treat each bank other than 0 as the slave.
    return index >= 0 && index < Adc0CptModel::kRows && bank >= 0;
}

std::uint8_t Adc0CptModel::TakeEditedValue(int index, int bank)
{
    if (!adcInRange(index, bank))
        return 0;
    // Index 3 of bank 1 becomes 35 + 3 = 38.
    return takeEdited(std::size_t(bank == 0 ? index : kRows + index));
}

bool Adc0CptModel::IsValueModified(int index, int bank) const
{
    return adcInRange(index, bank) && isEdited(std::size_t(bank == 0 ? index : kRows + index));
}

const RegisterField &Adc0CptModel::field(int index, int bank) const
{
    return m_fields[std::size_t(bank == 0 ? index : kRows + index)];
}

// --- DMA instruction RAM ---

void Dma0InstrModel::DefineFields()
{
    for (int i = 0; i < kRows; ++i)
        InitByteField(m_fields[std::size_t(i)], "HH", "%0.2X", kBlack, rowLabel(i), i, true, 256);
}

void Dma0InstrModel::AppendFields()
{
    for (RegisterField &field : m_fields)
        AppendByteField(field, true);
}

std::uint8_t Dma0InstrModel::TakeEditedValue(int index)
{
    // Index 261 wraps to 5, while -1 becomes 255, which lies past the 64 bytes and so yields 0.
    return takeEdited(std::size_t(index & 0xFF));
}

bool Dma0InstrModel::IsValueModified(int index) const
{
    return isEdited(std::size_t(index & 0xFF));
}

} // namespace qm::views
