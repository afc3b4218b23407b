/*
 * Reaches registers behind an index SFR and a data SFR without leaving the pair changed. Sequences
 * start with saveIndex, which records the pair and registers its restore in a RestoreGuard, and
 * end through guard.finish. onPage does the same for the SFR page around a single access. The
 * block functions serve a window of control SFR plus indirect registers, while
 * ReadIndirectRegisters also clears a flag for the duration of its read.
 */
#include "debug/indirect_sfr.h"

#include "debug/restore_guard.h"
#include "debug/sfr_if.h"

namespace qm::debug {

namespace st = adapter::status;

// All three steps run even when one fails, so a single bad access does not stop the index from
// being put back; FirstFailure keeps the status to report.
static AdapterStatus restoreIndex(PeripheralBus &bus, IndirectPair sfrs,
                                  const SavedIndirectIndex &saved)
{
    FirstFailure first;
    first(bus.writeSfrC2(sfrs.index, saved.index));
    std::uint8_t ignored = 0;
    first(bus.readSfrC2(sfrs.data, ignored));
    first(bus.writeSfrC2(sfrs.index, saved.index));
    return first.status();
}

// The index goes to 0 before the data SFR is read, so saved.data is what the pair shows at index
// 0, not at the index found on entry.
static AdapterStatus saveAfterIndex(PeripheralBus &bus, IndirectPair sfrs,
                                    SavedIndirectIndex &saved)
{
    const AdapterStatus r = bus.writeSfrC2(sfrs.index, 0);
    return r < 0 ? r : bus.readSfrC2(sfrs.data, saved.data);
}

// The save, with its restore in `guard` as soon as there is an index to put back.
static AdapterStatus saveIndex(PeripheralBus &bus, IndirectPair sfrs, SavedIndirectIndex &saved,
                               RestoreGuard &guard)
{
    const AdapterStatus r = bus.readSfrC2(sfrs.index, saved.index);
    if (r < 0)
        return r;
    // Registered before saveAfterIndex moves the index, so a failure there is still undone. The
    // lambda holds saved by reference: the caller must declare it before the guard and keep it
    // alive until the guard has finished.
    guard.onExit([&bus, sfrs, &saved] { return restoreIndex(bus, sfrs, saved); });
    return saveAfterIndex(bus, sfrs, saved);
}

AdapterStatus SaveIndirectIndex(PeripheralBus &bus, IndirectPair sfrs, SavedIndirectIndex &saved)
{
    // No guard is involved here: putting the index back is up to the caller, through
    // RestoreIndirectIndex.
    const AdapterStatus r = bus.readSfrC2(sfrs.index, saved.index);
    return r < 0 ? r : saveAfterIndex(bus, sfrs, saved);
}

AdapterStatus RestoreIndirectIndex(PeripheralBus &bus, IndirectPair sfrs,
                                   const SavedIndirectIndex &saved)
{
    return restoreIndex(bus, sfrs, saved);
}

IndirectBlockSfrs indirectBlockSfrs(int family)
{
    if (family == 28 || family == 34)
        return {{0xD3, 0xD2}, 0xC9, 15};
    return {{0x92, 0x93}, 0x95, 0};
}

// Runs `access` with the SFR page switched to `page` when it is not current, and the page put
// back afterwards whatever the access did.
template<typename Access>
static AdapterStatus onPage(PeripheralBus &bus, std::uint16_t page, Access access)
{
    std::uint16_t current = 0;
    AdapterStatus r = bus.getSfrPage(current);
    if (r < 0)
        return r;
    RestoreGuard guard;
    // A part that reports kUnpaged has no page to switch, and a page already current is left
    // alone. The restore is registered before the switch, so a switch that fails is followed by it
    // too.
    if (current != page && current != kUnpaged) {
        guard.onExit([&bus, current] { return bus.setSfrPage(current); });
        if ((r = bus.setSfrPage(page)) < 0)
            return guard.finish(r);
    }
    return guard.finish(access());
}

AdapterStatus ReadIndirectRegisterBlock(PeripheralBus &bus,
                                        std::span<std::uint8_t, kIndirectBlockSize> out,
                                        const IndirectBlockSfrs &sfrs)
{
    SavedIndirectIndex saved;
    RestoreGuard guard;
    AdapterStatus r = saveIndex(bus, sfrs.pair, saved, guard);
    // Even a failed save goes through the guard, since the index may already have been moved to 0.
    if (r < 0)
        return guard.finish(r);
    out[0] = saved.index;
    out[1] = saved.data;
    r = onPage(bus, sfrs.page, [&] { return bus.readSfrC2(sfrs.control, out[2]); });
    if (r < 0)
        return guard.finish(r);
    // Registers 0 to 14 land in out[3] to out[17], the end of the 18-byte block. Leaving the loop
    // early still reaches the finish below.
    for (int i = 0; i < kIndirectBlockRegisters; ++i) {
        if ((r = bus.writeSfrC2(sfrs.pair.index, std::uint8_t(i))) < 0)
            break;
        if ((r = bus.readSfrC2(sfrs.pair.data, out[size_t(3 + i)])) < 0)
            break;
    }
    return guard.finish(r);
}

// Stops at the first failure with the flags of the remaining items still set, so another call with
// the same items starts again at the one that failed.
AdapterStatus WriteIndirectRegisterItems(PeripheralBus &bus, std::span<IndirectItem> items,
                                         const IndirectBlockSfrs &sfrs,
                                         IndirectBlockShadow &shadow)
{
    AdapterStatus r = st::Ok;
    for (IndirectItem &item : items) {
        if (!item.edited)
            continue;
        switch (item.kind) {
        case 0:
            shadow.index = item.value;
            r = bus.writeSfrC2(sfrs.pair.index, item.value);
            break;
        case 1:
            shadow.data = item.value;
            // This goes to whichever register the index SFR selects at that moment, so an index
            // item earlier in the list decides where the value lands.
            r = bus.writeSfrC2(sfrs.pair.data, item.value);
            break;
        case 2:
            shadow.control = item.value;
            r = onPage(bus, sfrs.page, [&] { return bus.writeSfrC2(sfrs.control, item.value); });
            break;
        default: {
            // Kind 5, for example, is register 2. The value goes into the shadow first because
            // WriteIndirectRegister takes it from there.
            const int n = item.kind - 3;
            if (n >= kIndirectBlockRegisters)
                break; // no such register: nothing to send
            shadow.registers[size_t(n)] = item.value;
            r = WriteIndirectRegister(bus, shadow.registers, std::uint8_t(n), sfrs.pair);
            break;
        }
        }
        if (r < 0)
            return r;
        item.edited = false;
    }
    return r;
}

// Clears the flag if it is set, reads the registers one by one and then patches the flag
// register's entry. With index SFR 0xAB that entry is the last one, which matches index 0x40 when
// the buffer holds 65 registers.
AdapterStatus ReadIndirectRegisters(PeripheralBus &bus, std::span<std::uint8_t> buffer,
                                    IndirectPair sfrs)
{
    if (buffer.empty())
        return st::Ok;
    constexpr std::uint8_t FlagIndexSfr = 0xAB;
    constexpr std::uint8_t FlagRegister = 0x40;
    constexpr std::uint8_t FlagSfr = 0xF8;
    SavedIndirectIndex saved;
    RestoreGuard guard;
    AdapterStatus r = saveIndex(bus, sfrs, saved, guard);
    if (r < 0)
        return guard.finish(r);
    const bool flagRegister = sfrs.index == FlagIndexSfr;
    std::uint8_t flags = 0;
    if (flagRegister) {
        if ((r = bus.writeSfrC2(FlagIndexSfr, FlagRegister)) < 0
            || (r = bus.readSfrC2(sfrs.data, flags)) < 0)
            return guard.finish(r);
        // The lambda captures flags by reference, so any return added below must call guard.finish
        // while flags is still in scope.
        guard.onExit([&bus, sfrs, &flags] {
            FirstFailure first;
            first(bus.writeSfrC2(FlagIndexSfr, FlagRegister));
            first(bus.writeSfrC2(sfrs.data, flags));
            first(bus.writeSfrC2(FlagIndexSfr, 0));
            return first.status();
        });
        // Written only when the bit is set: 0x41 becomes 0x01, and 0x01 causes no write. The other
        // bits keep their values.
        if ((flags & 0x40) && (r = bus.writeSfrC2(sfrs.data, flags & ~0x40)) < 0)
            return guard.finish(r);
        if ((r = bus.writeSfrC2(FlagIndexSfr, 0)) < 0)
            return guard.finish(r);
    } else {
        if ((r = bus.readSfrC2(FlagSfr, flags)) < 0)
            return guard.finish(r);
        // The saved value goes back through the data SFR at index 0 as well as to SFR 0xF8,
        // matching buffer[0], which also receives it.
        guard.onExit([&bus, sfrs, &flags] {
            FirstFailure first;
            first(bus.writeSfrC2(sfrs.index, 0));
            first(bus.writeSfrC2(sfrs.data, flags));
            first(bus.writeSfrC2(FlagSfr, flags));
            return first.status();
        });
        if ((flags & 0x04) && (r = bus.writeSfrC2(FlagSfr, flags & ~0x04)) < 0)
            return guard.finish(r);
        if ((r = bus.writeSfrC2(sfrs.index, 0)) < 0)
            return guard.finish(r);
    }
    for (size_t i = 0; i < buffer.size(); ++i) {
        if ((r = bus.writeSfrC2(sfrs.index, std::uint8_t(i))) < 0
            || (r = bus.readSfrC2(sfrs.data, buffer[i])) < 0)
            return guard.finish(r);
    }
    // The flag register was read with its flag cleared: it shows the value put back.
    if (flagRegister)
        buffer[buffer.size() - 1] = flags;
    else
        buffer[0] = flags;
    return guard.finish(r);
}

AdapterStatus WriteIndirectRegister(PeripheralBus &bus, std::span<const std::uint8_t> values,
                                    std::uint8_t n, IndirectPair sfrs)
{
    // Checked before the bus is touched, so a bad register number leaves the target alone.
    if (n >= values.size())
        return st::InvalidArgument;
    SavedIndirectIndex saved;
    RestoreGuard guard;
    AdapterStatus r = saveIndex(bus, sfrs, saved, guard);
    // The chain stops at the first failure and the value is sent only once the index is in place;
    // the guard then restores the pair.
    if (r >= 0 && (r = bus.writeSfrC2(sfrs.index, n)) >= 0)
        r = bus.writeSfrC2(sfrs.data, values[n]);
    return guard.finish(r);
}

} // namespace qm::debug
