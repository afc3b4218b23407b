/*
 * Works out limits for the debugger's memory tools from device data: the last address to fill, the
 * fill dialog's text id, and the two parts of a trace read. The functions are independent and keep
 * no state.
 */
#include "memory_tools.h"

#include <algorithm>

namespace qm::debug {

std::optional<uint32_t> fillRangeTop(FillSpace space, const devices::TargetDeviceRecord &d)
{
    switch (space) {
    case FillSpace::Ram:
        if (d.internalRamSize <= 0)
            return std::nullopt;
        return uint32_t(d.internalRamSize - 1);
    case FillSpace::External:
        if (d.externalRamSize == 0)
            return std::nullopt;
        return d.externalRamSize - 1;
    case FillSpace::Code: {
        // Code is filled up to the page below the write-lock byte (64 bytes below on family 50).
        const uint32_t below = d.familyCode == 50 ? 64 : d.flashPageSize;
        // Equality counts as no range too, and the test keeps the unsigned subtraction from
        // wrapping.
        if (d.writeLockAddress <= below)
            return std::nullopt;
        return d.writeLockAddress - below;
    }
    }
    return std::nullopt;
}

int fillKindText(FillSpace space)
{
    switch (space) {
    case FillSpace::Ram:
        return 61875;
    case FillSpace::Code:
        return 61871;
    case FillSpace::External:
        return 61956;
    }
    return 0;
}

TraceReadCounts traceReadCounts(uint8_t start, uint8_t end, bool banked)
{
    constexpr int Buffer = 192;
    int first = std::max(0, int(end) - int(start) + 1);
    int second = start;
    if (banked) {
        first = first * 3 / 2;
        second = second * 3 / 2;
    }
    // The first part has priority and the second gets the room left. Banked, start 100 and end 199
    // make both 150, which become 150 and 42.
    first = std::min(first, Buffer);
    second = std::min(second, Buffer - first);
    return {first, second};
}

} // namespace qm::debug
