#pragma once

#include "debug/peripheral_bus.h"

#include <array>
#include <cstdint>
#include <span>

namespace qm::debug {

// Peripheral registers behind an index SFR and a data SFR (with a control SFR beside them),
// reached through the C2 SFR commands. Every sequence saves the index pair first and puts it,
// and whatever else it changed, back on every exit; the first failure is returned.

struct IndirectPair
{
    std::uint8_t index = 0;
    std::uint8_t data = 0;
};

// The index pair as a sequence found it.
struct SavedIndirectIndex
{
    std::uint8_t index = 0;
    std::uint8_t data = 0;
};

/// Index := read, index SFR := 0, data := read. Stops at the first failure.
AdapterStatus SaveIndirectIndex(PeripheralBus &bus, IndirectPair sfrs, SavedIndirectIndex &saved);
/// Index SFR := saved index, the data SFR read once, index SFR := saved index again. Every step
/// runs; the first failure is returned.
AdapterStatus RestoreIndirectIndex(PeripheralBus &bus, IndirectPair sfrs,
                                   const SavedIndirectIndex &saved);

// The indirect register block window: index, data and control SFR on their page.
struct IndirectBlockSfrs
{
    IndirectPair pair;
    std::uint8_t control = 0;
    std::uint16_t page = 0;
};
/// 0x92/0x93/0x95 on page 0; families 28 and 34 keep them at 0xD3/0xD2/0xC9 on page 15.
IndirectBlockSfrs indirectBlockSfrs(int family);

inline constexpr int kIndirectBlockRegisters = 15;
inline constexpr int kIndirectBlockSize = 3 + kIndirectBlockRegisters;

// What the block window shows: bytes 0-2 the saved index, the saved data and the control SFR,
// then registers 0-14. The read stops at the first failure and returns it.
AdapterStatus ReadIndirectRegisterBlock(PeripheralBus &bus,
                                        std::span<std::uint8_t, kIndirectBlockSize> out,
                                        const IndirectBlockSfrs &sfrs);

// An edited line of the block window: kind 0 the index SFR, 1 the data SFR, 2 the control
// SFR, 3 and up indirect register kind - 3.
struct IndirectItem
{
    std::uint8_t kind = 0;
    std::uint8_t value = 0;
    bool edited = false;
};
// The block window's host copy of what it wrote.
struct IndirectBlockShadow
{
    std::uint8_t index = 0;
    std::uint8_t data = 0;
    std::uint8_t control = 0;
    std::array<std::uint8_t, kIndirectBlockRegisters> registers{};
};
/// Writes the edited items in order, clearing each one's flag once written; the first failure
/// ends it (that item keeps its flag).
AdapterStatus WriteIndirectRegisterItems(PeripheralBus &bus, std::span<IndirectItem> items,
                                         const IndirectBlockSfrs &sfrs,
                                         IndirectBlockShadow &shadow);

/// `count` registers into buffer[0..count). Index SFR 0xAB keeps a flag in bit 6 of its
/// register behind index 0x40, other pairs one in bit 2 of SFR 0xF8: it is cleared for the read
/// and put back afterwards, also after a failure.
AdapterStatus ReadIndirectRegisters(PeripheralBus &bus, std::span<std::uint8_t> buffer,
                                    IndirectPair sfrs);
/// Register n := values[n].
AdapterStatus WriteIndirectRegister(PeripheralBus &bus, std::span<const std::uint8_t> values,
                                    std::uint8_t n, IndirectPair sfrs);

} // namespace qm::debug
