#pragma once

#include <cstdint>

namespace qm::debug {

// The stack window's edited-field bits, as the window marks them and the write-back reads them.
namespace stackedit {
inline constexpr uint32_t Limit = 0x01, Count = 0x02, Underflow = 0x08, Overflow = 0x10,
                          StackPointer = 0x20;
} // namespace stackedit

// The debug logic's stack monitor as the JTAG status registers give it; all zero on C2, which
// has no monitor. Filled after Go and each halt, shown by the stack window.
struct StackState
{
    uint32_t entryMarkers = 0; ///< two 16-bit registers, the second in the high half
    uint16_t byteCount = 0;    ///< 9 significant bits
    uint16_t count = 0;        ///< 9 significant bits
    uint16_t limit = 0;        ///< 9 significant bits
    bool underflowCheck = false;
    bool overflowCheck = false;
    uint8_t stackPointer = 0; ///< filled by the refresh, not by the register read

    // Either check armed means the monitor can stop the target, so Go must poll.
    bool anyCheckArmed() const { return underflowCheck || overflowCheck; }
};

} // namespace qm::debug
