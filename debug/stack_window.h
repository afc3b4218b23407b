#pragma once

#include "adapter/status_codes.h"
#include "debug/stack_state.h"

#include <array>
#include <cstdint>

namespace qm::debug {

// The stack bytes the stack window lists: from `start`, `length` bytes, ending at SP.
struct StackRange
{
    std::uint8_t start = 0;
    std::uint16_t length = 0;
};

// The stack monitor's count c read as a depth (c bytes below SP) and as the stack's first
// address both end at SP, so one read from the lower start serves both; without a count below
// SP the window reads everything from address 7 up.
StackRange stackReadRange(std::uint16_t count, std::uint8_t sp);

// What the stack window shows after a halt.
struct StackWindowRead
{
    StackState state;
    std::uint8_t sp = 0;
    std::array<std::uint8_t, 256> ram{}; ///< internal RAM; the listed range is read
    bool stackError = false; ///< a stack check is armed and the monitor reported an error
};

// The stack window's edited fields as the stack monitor's limit register (11 bits: limit in
// bits 0-8, overflow check bit 9, underflow check bit 10) takes them.
std::uint32_t stackLimitRegister(std::uint32_t current, const StackState &edited,
                                 std::uint32_t editedMask);

} // namespace qm::debug
