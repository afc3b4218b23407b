/*
 * Reads the instruction cache's state into the 142-byte layout that CacheSnapshot decodes, over C2
 * or JTAG as the bus reports. Both routes stop the core, make one selection and then read a single
 * data register again and again, so the loop counter alone tells what each value means. Registers
 * changed on the way are handed to a guard, and later exits pass through its finish.
 */
#include "cache_read.h"

#include "debug/restore_guard.h"

namespace qm::debug {

namespace {

constexpr std::uint8_t kC2PageSfr = 0xA7, kC2ControlSfr = 0xAD, kC2DataSfr = 0xAC;
constexpr std::uint8_t kJtagCacheSelect = 0xC2, kJtagCacheData = 0xC3;
constexpr std::uint8_t kCoreSuspend = 4;
constexpr std::uint32_t kFamily7Suspend = 0x2802;

// The slot counts words, low byte first: slot 67, the last valid-bit word, fills bytes 134 and
// 135.
void storeWord(std::array<std::uint8_t, CacheSnapshot::kBytes> &bytes, int slot,
               std::uint16_t word)
{
    bytes[std::size_t(2 * slot)] = std::uint8_t(word);
    bytes[std::size_t(2 * slot + 1)] = std::uint8_t(word >> 8);
}

AdapterStatus readC2(PeripheralBus &bus, std::array<std::uint8_t, CacheSnapshot::kBytes> &bytes)
{
    AdapterStatus r = bus.haltTarget(1);
    if (r < 0)
        return r;
    RestoreGuard guard;
    std::uint8_t page = 0, control = 0;
    if ((r = bus.readSfrC2(kC2PageSfr, page)) < 0)
        return r;
    // Registered only once the read has succeeded, so the value put back came from the target. The
    // lambda refers to the variable, which must not change before finish.
    guard.onExit([&] { return bus.writeSfrC2(kC2PageSfr, page); });
    if ((r = bus.writeSfrC2(kC2PageSfr, 1)) < 0 || (r = bus.readSfrC2(kC2ControlSfr, control)) < 0)
        return guard.finish(r);
    // This value was read with page 1 selected, so it has to go back while that page still is.
    guard.onExit([&] { return bus.writeSfrC2(kC2ControlSfr, control); });
    if ((r = bus.writeSfrC2(kC2ControlSfr, 0)) < 0)
        return guard.finish(r);
    // 64 tags and 4 valid-bit bytes, 2 skipped, the next slot, 3 skipped, the 4 write slots.
    for (int i = 0; i < 80; ++i) {
        std::uint8_t v = 0;
        // Skipped positions are read as well, since dropping a read would shift everything after
        // it.
        if ((r = bus.readSfrC2(kC2DataSfr, v)) < 0)
            return guard.finish(r);
        // C2 gives one byte per item, so the high byte is stored as 0 and a valid word carries 8
        // slots, the 32-slot layout of CacheSnapshot::valid.
        if (i < 68)
            storeWord(bytes, i, v);
        else if (i == 70)
            bytes[136] = v & 0x1F;
        else if (i >= 74 && i < 78)
            bytes[std::size_t(137 + i - 74)] = v;
    }
    return guard.finish(r);
}

AdapterStatus readJtag(PeripheralBus &bus, const CacheReadPlan &plan,
                       std::array<std::uint8_t, CacheSnapshot::kBytes> &bytes,
                       bool &suspendFailed)
{
    AdapterStatus r = bus.jtagRunControl(kCoreSuspend, 0);
    if (r < 0)
        return r;
    RestoreGuard guard;
    if (plan.runState != 0xFF)
        guard.onExit([&] { return bus.jtagRunControl(plan.runState, 0); });
    if (bus.family() == 7 && (r = bus.jtagWriteDsrPort(kFamily7Suspend)) < 0) {
        suspendFailed = true;
        return guard.finish(r);
    }
    if ((r = bus.writeJtagIndirect(kJtagCacheSelect, 16, 7)) < 0)
        return guard.finish(r);
    // 64 tags and 4 valid-bit words, one skipped, the next slot, one skipped, the write slots.
    for (int i = 0; i < 73; ++i) {
        std::uint32_t word = 0;
        if ((r = bus.readJtagIndirect(kJtagCacheData, 16, word)) < 0)
            return guard.finish(r);
        if (i < 68) {
            storeWord(bytes, i, std::uint16_t(word));
        } else if (i == 69) {
            bytes[136] = std::uint8_t(word & 0x3F);
        } else if (i >= 71) {
            // Two words hold the four write slots: pass 71 fills bytes 137 and 138, pass 72 fills
            // 139 and 140.
            bytes[std::size_t(137 + 2 * (i - 71))] = std::uint8_t(word);
            bytes[std::size_t(138 + 2 * (i - 71))] = std::uint8_t(word >> 8);
        }
    }
    // The limit is read only after the guard has finished without a failure. With no limit
    // register, byte 141 keeps the 0xFF set by ReadCacheData.
    r = guard.finish(r);
    if (r < 0 || plan.limitSfr == 0)
        return r;
    return bus.readSfr(plan.limitSfr, bytes[141], plan.limitPage);
}

} // namespace

AdapterStatus ReadCacheData(PeripheralBus &bus, const CacheReadPlan &plan,
                            std::array<std::uint8_t, CacheSnapshot::kBytes> &bytes,
                            bool &suspendFailed)
{
    suspendFailed = false;
    bytes.fill(0);
    // Without a limit register no slot lies past the limit (else all but slot 0 show blue).
    bytes[141] = 0xFF;
    return bus.isC2() ? readC2(bus, bytes) : readJtag(bus, plan, bytes, suspendFailed);
}

} // namespace qm::debug
