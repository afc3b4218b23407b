#pragma once

#include "devices/target_device_record.h"

#include <cstdint>
#include <optional>

namespace qm::debug {

enum class FillSpace { Ram, Code, External };

/// The highest address Memory Fill offers for a space of the device; none when the device has
/// no such memory (a size of 0 must not wrap to the top of the address range).
std::optional<uint32_t> fillRangeTop(FillSpace space, const devices::TargetDeviceRecord &device);

/// The string id of the fill dialog's kind for the space.
int fillKindText(FillSpace space);

// How many bytes a trace refresh reads before and after the wrap of the trace pointer, from the
// start pointer p and the end pointer e; bounded so that both parts fit the 192-byte buffer.
struct TraceReadCounts
{
    int first = 0;
    int second = 0;
};
TraceReadCounts traceReadCounts(uint8_t start, uint8_t end, bool banked);

} // namespace qm::debug
