#pragma once

#include "debug/peripheral_bus.h"

#include <cstdint>
#include <span>
#include <utility>

namespace qm::debug {

// A table behind an address SFR and a data SFR on one page (the DMA0 instruction RAM, the ADC
// calibration bytes).
struct IndexedSfrPair
{
    std::uint8_t address = 0;
    std::uint8_t data = 0;
    std::uint16_t page = 256;
};

// Each block: the address SFR := its start, then its bytes from the data SFR, one per read.
struct IndexedBlock
{
    std::uint8_t start;
    std::span<std::uint8_t> bytes;
};
// The address SFR is saved first and put back on every exit; the first failure is returned.
AdapterStatus ReadIndexedBlocks(PeripheralBus &bus, const IndexedSfrPair &sfrs,
                                std::span<const IndexedBlock> blocks);

// Each write: the address SFR := its address, the data SFR := its value; restored as above.
AdapterStatus WriteIndexedBytes(PeripheralBus &bus, const IndexedSfrPair &sfrs,
                                std::span<const std::pair<std::uint8_t, std::uint8_t>> writes);

} // namespace qm::debug
