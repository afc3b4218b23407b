#pragma once

#include "debug/peripheral_bus.h"
#include "debug/peripheral_item.h"

#include <array>
#include <cstdint>
#include <span>

namespace qm::debug {

// The 32-byte E2PROM of family 30 on SFR page 15: 0xB6 address, 0xD1 data, 0xC5 control,
// 0xC6 key, all through the C2 SFR commands.
inline constexpr int kE2promSize = 32;
inline constexpr std::uint16_t kE2promPage = 15;
/// The unlock sequence written to the key register before a write. Unconfirmed: taken as the
/// target's usual flash key pair until its E2PROM description says otherwise.
inline constexpr std::array<std::uint8_t, 2> kE2promKey = {0xA5, 0xF1};

AdapterStatus ReadE2promMemory(PeripheralBus &bus, std::span<std::uint8_t, kE2promSize> out);
/// Only when an item is edited: the key, then all 32 bytes of `image` with the edits stored
/// into it; the flags clear once the bytes are written.
AdapterStatus WriteE2promMemory(PeripheralBus &bus, std::span<PeripheralItem> items,
                                std::span<std::uint8_t, kE2promSize> image);

} // namespace qm::debug
