/*
 * Moves the DMA channel registers between the target and the window's flat byte buffer. Both
 * directions save the channel select first, change it as the transfer goes, and return through a
 * RestoreGuard that puts the old channel back.
 */
#include "debug/dma_indirect.h"

#include "debug/restore_guard.h"

namespace qm::debug {

namespace st = adapter::status;

static constexpr std::uint8_t ChannelSfr = 0xD1;
static constexpr std::uint16_t DmaPage = 2;

// Saves the channel select; the guard puts it back.
static AdapterStatus saveChannel(PeripheralBus &bus, std::uint8_t &saved, RestoreGuard &guard)
{
    const AdapterStatus r = bus.readSfr(ChannelSfr, saved, DmaPage);
    // Registered only after a good read; otherwise the guard would write back a value that never
    // came from the target.
    if (r >= 0)
        guard.onExit([&bus, &saved] { return bus.writeSfr(ChannelSfr, saved, DmaPage); });
    return r;
}

AdapterStatus ReadDmaIndirectRegisters(PeripheralBus &bus,
                                       std::span<std::uint8_t, kDmaBufferSize> out)
{
    // Declared before the guard, which refers to it: locals are destroyed in reverse order, so the
    // value outlives the guard.
    std::uint8_t saved = 0;
    RestoreGuard guard;
    AdapterStatus r = saveChannel(bus, saved, guard);
    for (int n = 0; n < kDmaChannels && r >= 0; ++n) {
        if ((r = bus.writeSfr(ChannelSfr, std::uint8_t(n), DmaPage)) < 0)
            break;
        // Register k = 3 of channel 2 lands in out[19].
        for (size_t k = 0; k < kDmaLayout.size() && r >= 0; ++k)
            r = bus.readSfr(kDmaLayout[k], out[size_t(8 * n) + k], DmaPage);
    }
    return guard.finish(r);
}

AdapterStatus WriteDmaFields(PeripheralBus &bus, std::span<PeripheralItem> items)
{
    if (!anyEdited(items))
        return st::Ok;
    std::uint8_t saved = 0;
    RestoreGuard guard;
    AdapterStatus r = saveChannel(bus, saved, guard);
    if (r < 0)
        return guard.finish(r);
    // Matches no channel, so the first byte written always selects its own.
    int selected = -1;
    for (PeripheralItem &item : items) {
        if (!item.edited)
            continue;
        for (int i = 0; i < itemBytes(item.kind) && r >= 0; ++i) {
            const int at = item.number + i;
            if (at < 0 || at >= kDmaBufferSize)
                break;
            // Position 13 is channel 1, register 5 (0xCD); a two-byte item there puts its high
            // byte in 0xCE.
            const int channel = at >> 3;
            if (channel != selected) {
                if ((r = bus.writeSfr(ChannelSfr, std::uint8_t(channel), DmaPage)) < 0)
                    break;
                selected = channel;
            }
            r = bus.writeSfr(kDmaLayout[size_t(at & 7)], std::uint8_t(item.value >> (8 * i)),
                             DmaPage);
        }
        if (r < 0)
            return guard.finish(r);
        // A failed write returns before this, so that item stays marked as edited.
        item.edited = false;
    }
    return guard.finish(r);
}

} // namespace qm::debug
