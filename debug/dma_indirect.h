#pragma once

#include "debug/peripheral_bus.h"
#include "debug/peripheral_item.h"

#include <array>
#include <cstdint>
#include <span>

namespace qm::debug {

// The DMA channel registers on page 2: 0xD1 selects the channel, whose eight registers sit at
// the SFRs of kDmaLayout (byte 8n + k of the window is channel n's register kDmaLayout[k]).
inline constexpr int kDmaChannels = 7;
inline constexpr int kDmaBufferSize = 8 * kDmaChannels;
inline constexpr std::array<std::uint8_t, 8> kDmaLayout = {0xC9, 0xD6, 0xCA, 0xCB,
                                                           0xCC, 0xCD, 0xCE, 0xCF};

AdapterStatus ReadDmaIndirectRegisters(PeripheralBus &bus,
                                       std::span<std::uint8_t, kDmaBufferSize> out);
/// Each byte of an edited item goes to the channel and register its buffer position names, so
/// a 16-bit item's high byte reaches the SFR of the next layout byte.
AdapterStatus WriteDmaFields(PeripheralBus &bus, std::span<PeripheralItem> items);

} // namespace qm::debug
