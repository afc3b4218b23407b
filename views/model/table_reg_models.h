#pragma once

#include "views/model/gen_reg_model.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::views {

// A register edit of numbered bytes read through an address/data SFR pair; each byte keeps an
// edited flag until the write-back takes it.
class ByteTableModel : public GenRegModel
{
public:
    int FieldAt(int pos) override;
    void CommitField(int id) override;
    void RedrawValues() override;

protected:
    explicit ByteTableModel(std::size_t count) : m_fields(count), m_edited(count, false) { }
    std::vector<RegisterField *> fieldList() override;
    void setValues(std::span<const std::uint8_t> values, std::size_t first, std::size_t count);
    std::uint8_t takeEdited(std::size_t id);
    bool isEdited(std::size_t id) const { return id < m_edited.size() && m_edited[id]; }
    /// Row n's label: n in two lower-case hexadecimal digits, right-aligned, then ": ".
    static std::string rowLabel(int n);

    std::vector<RegisterField> m_fields;
    std::vector<bool> m_edited;
};

// ADC calibration: 35 bytes each of the master (bank 0) and the slave converter (bank 1).
class Adc0CptModel : public ByteTableModel
{
public:
    static constexpr int kRows = 35;

    Adc0CptModel() : ByteTableModel(2 * kRows) { DefineFields(); }

    void SetValues(std::span<const std::uint8_t> bytes, int bank);
    /// The byte with its edited flag cleared; 0 for an index out of range.
    std::uint8_t TakeEditedValue(int index, int bank);
    bool IsValueModified(int index, int bank) const;
    const RegisterField &field(int index, int bank) const;

    void AppendFields() override;
    void DefineFields() override;
};

// DMA instruction RAM: 64 bytes.
class Dma0InstrModel : public ByteTableModel
{
public:
    static constexpr int kRows = 64;

    Dma0InstrModel() : ByteTableModel(kRows) { DefineFields(); }

    void SetValues(std::span<const std::uint8_t> bytes) { setValues(bytes, 0, kRows); }
    /// The index is taken modulo 256; 0 for one past the table.
    std::uint8_t TakeEditedValue(int index);
    bool IsValueModified(int index) const;
    const RegisterField &field(int index) const { return m_fields[std::size_t(index)]; }

    void AppendFields() override;
    void DefineFields() override;
};

} // namespace qm::views
