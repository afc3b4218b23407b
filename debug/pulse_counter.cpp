/*
 * Moves the lines of the pulse counter window to and from the target, with each access made on SFR
 * page 2 through the given bus. Reading flattens the items into one byte stream in item order;
 * writing sends only the edited items. Both stop at the first bus failure and return its status.
 */
#include "debug/pulse_counter.h"

namespace qm::debug {

namespace st = adapter::status;

static constexpr std::uint8_t LatchFlagSfr = 0xE4;

static bool latches(std::uint8_t sfr)
{
    for (std::uint8_t s : {0xC1, 0xDA, 0xDD, 0xF4, 0xFB, 0xFC}) {
        if (s == sfr)
            return true;
    }
    return false;
}

static AdapterStatus rearmLatch(PeripheralBus &bus)
{
    std::uint8_t flag = 0;
    AdapterStatus r = bus.readSfr(LatchFlagSfr, flag, kPulseCounterPage);
    // The value just read goes back unchanged, and only while bit 0 is clear; with the bit set
    // nothing is written.
    if (r >= 0 && !(flag & 1))
        r = bus.writeSfr(LatchFlagSfr, flag, kPulseCounterPage);
    return r;
}

// The counters that include 0xDC or 0xDF count on their own and take no writes.
static bool isReadOnlyCounter(const PulseCounterItem &item)
{
    for (std::uint8_t sfr : item.sfrs) {
        if (sfr == 0xDC || sfr == 0xDF)
            return true;
    }
    return false;
}

AdapterStatus ReadPulseCounterRegisters(PeripheralBus &bus,
                                        std::span<const PulseCounterItem> items,
                                        std::vector<std::uint8_t> &stream)
{
    stream.clear();
    AdapterStatus r = st::Ok;
    for (const PulseCounterItem &item : items) {
        const int count = item.wide ? 3 : 1;
        std::array<std::uint8_t, 3> bytes{};
        // Counting down takes the high SFR first. The latch test below looks at that same
        // first-read SFR: index 2 of a counter, index 0 of a single byte.
        for (int i = count - 1; i >= 0; --i) {
            if ((r = bus.readSfr(item.sfrs[size_t(i)], bytes[size_t(i)], kPulseCounterPage)) < 0)
                return r;
        }
        if (latches(item.sfrs[size_t(count - 1)]) && (r = rearmLatch(bus)) < 0)
            return r;
        stream.insert(stream.end(), bytes.begin(), bytes.begin() + count);
    }
    return r;
}

AdapterStatus WritePulseCounterFields(PeripheralBus &bus, std::span<PulseCounterItem> items)
{
    AdapterStatus r = st::Ok;
    for (PulseCounterItem &item : items) {
        if (!item.edited)
            continue;
        // The edit is dropped without a write and without an error.
        if (item.wide && isReadOnlyCounter(item)) {
            item.edited = false;
            continue;
        }
        const int count = item.wide ? 3 : 1;
        // A counter value of 0x123456 goes out as 12, 34, 56.
        for (int i = count - 1; i >= 0 && r >= 0; --i)
            r = bus.writeSfr(item.sfrs[size_t(i)], std::uint8_t(item.value >> (8 * i)),
                             kPulseCounterPage);
        // The failing item keeps its edited mark while those before it have lost theirs, so a
        // second call starts again at this item.
        if (r < 0)
            return r;
        item.edited = false;
    }
    return r;
}

} // namespace qm::debug
