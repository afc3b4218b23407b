/*
 * Transfers the 32 E2PROM bytes through an index and data register pair on SFR page 15. Reading
 * and writing share one shape: enter saves the page and the control byte, savePair saves the index
 * pair, and the bytes then stream through the data register. The undo action for a saved register
 * goes to one RestoreGuard before that register is changed. Both paths end in guard.finish, which
 * is handed the transfer's status.
 */
#include "debug/e2prom.h"

#include "debug/indirect_sfr.h"
#include "debug/restore_guard.h"

namespace qm::debug {

namespace st = adapter::status;

namespace {

constexpr std::uint8_t AddressSfr = 0xB6;
constexpr std::uint8_t DataSfr = 0xD1;
constexpr std::uint8_t ControlSfr = 0xC5;
constexpr std::uint8_t KeySfr = 0xC6;
constexpr IndirectPair Pair{AddressSfr, DataSfr};

// Page 15 and the control byte, both put back by the guard.
AdapterStatus enter(PeripheralBus &bus, std::uint16_t &page, std::uint8_t &control,
                    RestoreGuard &guard)
{
    AdapterStatus r = bus.getSfrPageC2(page);
    if (r < 0)
        return r;
    // Registered once the old page is known but before the switch, so a switch that fails halfway
    // is undone too.
    guard.onExit([&bus, &page] { return bus.setSfrPageC2(page); });
    if ((r = bus.setSfrPageC2(kE2promPage)) < 0 || (r = bus.readSfrC2(ControlSfr, control)) < 0)
        return r;
    guard.onExit([&bus, &control] { return bus.writeSfrC2(ControlSfr, control); });
    return r;
}

// The index pair saved with the control at `idle`; the guard writes `idle` and restores the
// pair as soon as there is an index to put back.
AdapterStatus savePair(PeripheralBus &bus, std::uint8_t idle, SavedIndirectIndex &saved,
                       RestoreGuard &guard)
{
    AdapterStatus r = bus.readSfrC2(AddressSfr, saved.index);
    if (r < 0)
        return r;
    // The lambda holds saved by reference because saved.data is filled in only after this
    // registration. Both undo steps run even when the first one fails.
    guard.onExit([&bus, idle, &saved] {
        FirstFailure first;
        first(bus.writeSfrC2(ControlSfr, idle));
        first(RestoreIndirectIndex(bus, Pair, saved));
        return first.status();
    });
    if ((r = bus.writeSfrC2(AddressSfr, 0)) < 0)
        return r;
    return bus.readSfrC2(DataSfr, saved.data);
}

} // namespace

AdapterStatus ReadE2promMemory(PeripheralBus &bus, std::span<std::uint8_t, kE2promSize> out)
{
    // The guard is declared after the variables its lambdas refer to, so it is destroyed before
    // them.
    std::uint16_t page = 0;
    std::uint8_t control = 0;
    SavedIndirectIndex saved;
    RestoreGuard guard;
    AdapterStatus r = enter(bus, page, control, guard);
    if (r >= 0 && (r = bus.writeSfrC2(ControlSfr, 4)) >= 0
        && (r = savePair(bus, 4, saved, guard)) >= 0 && (r = bus.writeSfrC2(ControlSfr, 7)) >= 0
        && (r = bus.writeSfrC2(AddressSfr, 0)) >= 0) {
        // The index is set to 0 once and not written again, so the loop relies on it moving on
        // with each data access. A failure stops the loop and leaves the rest of out as it was.
        for (int i = 0; i < kE2promSize && r >= 0; ++i)
            r = bus.readSfrC2(DataSfr, out[size_t(i)]);
    }
    return guard.finish(r);
}

AdapterStatus WriteE2promMemory(PeripheralBus &bus, std::span<PeripheralItem> items,
                                std::span<std::uint8_t, kE2promSize> image)
{
    if (!anyEdited(items))
        return st::Ok;
    std::uint16_t page = 0;
    std::uint8_t control = 0, check = 0;
    SavedIndirectIndex saved;
    RestoreGuard guard;
    AdapterStatus r = enter(bus, page, control, guard);
    if (r >= 0 && (r = bus.writeSfrC2(ControlSfr, 1)) >= 0
        && (r = bus.readSfrC2(ControlSfr, check)) >= 0
        && (r = bus.writeSfrC2(KeySfr, kE2promKey[0])) >= 0
        && (r = bus.writeSfrC2(KeySfr, kE2promKey[1])) >= 0
        && (r = bus.writeSfrC2(ControlSfr, 2)) >= 0 && (r = savePair(bus, 2, saved, guard)) >= 0
        && (r = bus.writeSfrC2(ControlSfr, 1)) >= 0 && (r = bus.writeSfrC2(AddressSfr, 0)) >= 0) {
        // The edits enter the image only after the unlock and index steps succeeded.
        for (const PeripheralItem &item : items) {
            if (item.edited)
                storeItem(item, image);
        }
        // All 32 bytes are sent, edited or not, so the image must already hold the values the
        // unedited ones should keep.
        for (int i = 0; i < kE2promSize && r >= 0; ++i)
            r = bus.writeSfrC2(DataSfr, image[size_t(i)]);
    }
    r = guard.finish(r);
    // The flags are judged on the status after the restore, so a failure there also keeps the
    // edits pending for another try.
    if (r >= 0) {
        for (PeripheralItem &item : items)
            item.edited = false;
    }
    return r;
}

} // namespace qm::debug
