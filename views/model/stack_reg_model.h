#pragma once

#include "debug/stack_state.h"
#include "views/model/gen_reg_model.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qm::views {

using debug::StackState;

// The stack window's rules: the stack pointer, limit, count and check flags, and when asked a
// listing of the stack bytes decoded into return addresses and pushed bytes.
class StackRegModel : public GenRegModel
{
public:
    // Edited-mask bits of the fields.
    static constexpr std::uint32_t kLimitBit = debug::stackedit::Limit,
                                   kCountBit = debug::stackedit::Count,
                                   kUnderflowBit = debug::stackedit::Underflow,
                                   kOverflowBit = debug::stackedit::Overflow,
                                   kSpBit = debug::stackedit::StackPointer;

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
