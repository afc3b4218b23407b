#pragma once

#include "debug/peripheral_bus.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::debug {

// A line of the pulse counter window: an 8-bit SFR, or a 24-bit counter latched from its
// high, middle and low SFRs (sfrs[0] low, [1] middle, [2] high).
struct PulseCounterItem
{
    std::array<std::uint8_t, 3> sfrs{};
    bool wide = false;
    std::uint32_t value = 0;
    bool edited = false;
};
inline constexpr std::uint16_t kPulseCounterPage = 2;

/// The window's value stream: one byte per 8-bit item, three (low, middle, high) per counter.
/// Reading a latching register re-arms the latch flag 0xE4 when its bit 0 is clear.
AdapterStatus ReadPulseCounterRegisters(PeripheralBus &bus,
                                        std::span<const PulseCounterItem> items,
                                        std::vector<std::uint8_t> &stream);
/// Edited items, high byte first; the counters that use 0xDC or 0xDF are read-only.
AdapterStatus WritePulseCounterFields(PeripheralBus &bus, std::span<PulseCounterItem> items);

} // namespace qm::debug
