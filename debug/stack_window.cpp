/*
 * Works out which stack bytes the window reads and how the edited monitor fields merge into the
 * limit register; neither function touches the target.
 */
#include "stack_window.h"

#include <algorithm>

namespace qm::debug {

StackRange stackReadRange(std::uint16_t count, std::uint8_t sp)
{
    if (count == 0 || count >= sp)
        return {7, 249};
    // With SP 32, a count of 20 gives min(13, 20) = 13 and 20 bytes; a count of 5 gives 5 and 28
    // bytes.
    const int start = std::min<int>(sp - count + 1, count);
    return {std::uint8_t(start), std::uint16_t(sp - start + 1)};
}

std::uint32_t stackLimitRegister(std::uint32_t current, const StackState &edited,
                                 std::uint32_t editedMask)
{
    std::uint32_t r = current & 0x7FF;
    if (editedMask & stackedit::Limit)
        r = (r & ~0x1FFu) | (edited.limit & 0x1FFu);
    if (editedMask & stackedit::Underflow)
        r = edited.underflowCheck ? (r | 0x400u) : (r & ~0x400u);
    if (editedMask & stackedit::Overflow)
        r = edited.overflowCheck ? (r | 0x200u) : (r & ~0x200u);
    return r;
}

} // namespace qm::debug
