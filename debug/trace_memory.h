#pragma once

#include "debug/peripheral_bus.h"

#include <array>
#include <cstdint>

namespace qm::debug {

// The trace memory on SFR page 0xFF: configuration 0xC4, end index 0xC5, pointer 0xC6 and
// the data port 0xC7, which moves the pointer on with each read.
namespace trace {
inline constexpr std::uint16_t kPage = 0xFF;
inline constexpr std::uint8_t kConfigSfr = 0xC4, kEndSfr = 0xC5, kPointerSfr = 0xC6,
                              kDataSfr = 0xC7;
inline constexpr std::size_t kBufferBytes = 192; ///< 64 records of 3 bytes
} // namespace trace

struct TraceMemory
{
    std::array<std::uint8_t, trace::kBufferBytes> bytes{};
    std::uint8_t configuration = 0;
};

// The records from the pointer to the end index, then from 0 to the pointer, oldest first;
// banked records are 3 bytes for every 2 of a plain one. Counts that pass the buffer are held
// to it and a negative one reads nothing, whatever the target reports.
AdapterStatus ReadTraceMemory(PeripheralBus &bus, bool banked, TraceMemory &out);

// The configuration byte as the chip holds it.
AdapterStatus ReadTraceConfiguration(PeripheralBus &bus, std::uint8_t &configuration);
AdapterStatus WriteTraceConfiguration(PeripheralBus &bus, std::uint8_t configuration);

} // namespace qm::debug
