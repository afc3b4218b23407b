#pragma once

#include "views/model/gen_reg_model.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qm::views {

// What the frame reads of the stack after a halt, and what the write-back takes.
struct StackState
{
    /// From the top of the stack down, one bit per entry: set = a return address (two
    /// bytes, and the next bit set means an interrupt return), clear = a pushed byte.
    std::uint32_t entryMarkers = 0;
    std::uint16_t byteCount = 0;  ///< stack bytes to list
    std::uint16_t count = 0;
    std::uint16_t limit = 0;
    std::uint8_t underflowCheck = 0;  ///< 0 or 1
    std::uint8_t overflowCheck = 0;   ///< 0 or 1
    std::uint8_t stackPointer = 0;
};

// The stack window's rules: the stack pointer, limit, count and check flags, and when asked a
// listing of the stack bytes decoded into return addresses and pushed bytes.
class StackRegModel : public GenRegModel
{
public:
    // Edited-mask bits of the fields.
    static constexpr std::uint32_t kLimitBit = 0x01, kCountBit = 0x02, kUnderflowBit = 0x08,
                                   kOverflowBit = 0x10, kSpBit = 0x20;

    StackRegModel() { DefineFields(); }

    void ShowStack(const StackState &state);
    /// `ram` is the internal RAM from address 0; the listing walks down from `sp` and never
    /// below address 0. A negative `sp` means no stack pointer was read.
    void SetStackTop(std::span<const std::uint8_t> ram, int sp);
    /// The edited values; read editedMask() before, as this clears it.
    StackState TakeEditedValues();
    const StackState &shownState() const { return m_shown; }

    void AppendFields() override;
    void DefineFields() override;
    int FieldAt(int pos) override;
    void CommitField(int id) override;
    void RedrawValues() override;

    RegisterField sp, limit, count, underflow, overflow;

protected:
    std::vector<RegisterField *> fieldList() override;

private:
    void appendListing();
    void appendLine(const char *text);

    StackState m_shown;
    StackState m_edited;
    std::vector<std::uint8_t> m_ram;
    int m_sp = -1;
};

} // namespace qm::views
