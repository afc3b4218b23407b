/*
 * Reads the trace buffer out of the target through a pointer register and a data port, and passes
 * the configuration byte both ways. The read runs in two parts that share one position in the host
 * buffer, so the second part continues where the first ended.
 */
#include "trace_memory.h"

#include <algorithm>

namespace qm::debug {

using namespace trace;

static AdapterStatus readData(PeripheralBus &bus, TraceMemory &out, std::size_t &at, int count)
{
    // Never past the buffer, however large the target's indices.
    const int room = int(kBufferBytes - std::min(at, kBufferBytes));
    count = std::clamp(count, 0, room);
    for (int i = 0; i < count; ++i) {
        const AdapterStatus r = bus.readSfr(kDataSfr, out.bytes[at], kPage);
        if (r < 0)
            return r;
        ++at;
    }
    return adapter::status::Ok;
}

AdapterStatus ReadTraceMemory(PeripheralBus &bus, bool banked, TraceMemory &out)
{
    // Bytes the target does not deliver keep these values: 0xFF, or 1 in the third byte of a
    // banked record.
    out.bytes.fill(0xFF);
    if (banked) {
        for (std::size_t i = 2; i < out.bytes.size(); i += 3)
            out.bytes[i] = 1;
    }
    std::uint8_t p = 0, e = 0;
    AdapterStatus r = bus.readSfr(kPointerSfr, p, kPage);
    if (r < 0 || (r = bus.writeSfr(kPointerSfr, p, kPage)) < 0
        || (r = bus.readSfr(kEndSfr, e, kPage)) < 0)
        return r;
    // With p = 16 and e = 127 this gives 112 bytes, then 16 from index 0; banked, 168 and 24,
    // which together fill the 192.
    const int newer = int(e) - int(p) + 1;
    const int first = banked ? newer * 3 / 2 : newer;
    const int second = banked ? int(p) * 3 / 2 : int(p);
    std::size_t at = 0;
    // Reading the data port has moved the pointer, so it must be set to 0 before the second part.
    if ((r = readData(bus, out, at, first)) < 0 || (r = bus.writeSfr(kPointerSfr, 0, kPage)) < 0
        || (r = readData(bus, out, at, second)) < 0)
        return r;
    return ReadTraceConfiguration(bus, out.configuration);
}

AdapterStatus ReadTraceConfiguration(PeripheralBus &bus, std::uint8_t &configuration)
{
    return bus.readSfr(kConfigSfr, configuration, kPage);
}

AdapterStatus WriteTraceConfiguration(PeripheralBus &bus, std::uint8_t configuration)
{
    return bus.writeSfr(kConfigSfr, configuration, kPage);
}

} // namespace qm::debug
