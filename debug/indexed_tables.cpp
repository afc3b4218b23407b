/*
 * Reads and writes tables that sit behind an address SFR and a data SFR. Both functions save the
 * address SFR, register its restore with a RestoreGuard and then leave through guard.finish.
 */
#include "indexed_tables.h"

#include "debug/restore_guard.h"

namespace qm::debug {

AdapterStatus ReadIndexedBlocks(PeripheralBus &bus, const IndexedSfrPair &sfrs,
                                std::span<const IndexedBlock> blocks)
{
    std::uint8_t saved = 0;
    AdapterStatus r = bus.readSfr(sfrs.address, saved, sfrs.page);
    // No restore is registered yet, because without a saved value there is nothing to put back.
    if (r < 0)
        return r;
    RestoreGuard guard;
    guard.onExit([&] { return bus.writeSfr(sfrs.address, saved, sfrs.page); });
    for (const IndexedBlock &block : blocks) {
        // The address is written once per block; the reads that follow depend on the hardware
        // moving it on after each data access.
        if ((r = bus.writeSfr(sfrs.address, block.start, sfrs.page)) < 0)
            return guard.finish(r);
        for (std::uint8_t &byte : block.bytes) {
            if ((r = bus.readSfr(sfrs.data, byte, sfrs.page)) < 0)
                return guard.finish(r);
        }
    }
    return guard.finish(r);
}

AdapterStatus WriteIndexedBytes(PeripheralBus &bus, const IndexedSfrPair &sfrs,
                                std::span<const std::pair<std::uint8_t, std::uint8_t>> writes)
{
    std::uint8_t saved = 0;
    AdapterStatus r = bus.readSfr(sfrs.address, saved, sfrs.page);
    if (r < 0)
        return r;
    RestoreGuard guard;
    guard.onExit([&] { return bus.writeSfr(sfrs.address, saved, sfrs.page); });
    for (const auto &[address, value] : writes) {
        // Here the address is set before each value, so the entries may be in any order. The first
        // failure ends the loop and earlier writes stay in the target.
        if ((r = bus.writeSfr(sfrs.address, address, sfrs.page)) < 0
            || (r = bus.writeSfr(sfrs.data, value, sfrs.page)) < 0)
            return guard.finish(r);
    }
    return guard.finish(r);
}

} // namespace qm::debug
