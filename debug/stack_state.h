#pragma once

#include <cstdint>

namespace qm::debug {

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
