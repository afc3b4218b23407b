/*
 * Reads and writes the ADC0 calibration registers through an index SFR and a data SFR, and puts
 * both and the control SFR back afterwards. Access to the target begins with save, which records
 * the three SFRs and hands the writes that restore them to a RestoreGuard, and it ends through
 * guard.finish, also on an error. In between, readRegister, writeRegister and mergeRegister take
 * one register at a time, all moving the one shared index.
 */
#include "debug/adc0_calibration.h"

#include "debug/restore_guard.h"
#include "debug/sfr_if.h"

#include <array>

namespace qm::debug {

namespace st = adapter::status;

namespace {

constexpr std::uint8_t ControlSfr = 0xBC;
constexpr std::uint8_t DataSfr = 0xBD;
constexpr std::uint8_t IndexSfr = 0xBE;
constexpr std::uint16_t Page = kUnpaged;

// The lambdas that save hands to the guard refer to this object, so it must be declared before the
// guard and outlive it.
struct Saved
{
    std::uint8_t control = 0, index = 0, data = 0;
    bool haveData = false;
};

AdapterStatus save(PeripheralBus &bus, Saved &s, RestoreGuard &guard)
{
    AdapterStatus r = bus.readSfr(ControlSfr, s.control, Page);
    if (r < 0)
        return r;
    // Registered before bit 0 is set, so control is put back even when the write below reports a
    // failure.
    guard.onExit([&bus, &s] { return bus.writeSfr(ControlSfr, s.control, Page); });
    if ((r = bus.writeSfr(ControlSfr, s.control | 1, Page)) < 0
        || (r = bus.readSfr(IndexSfr, s.index, Page)) < 0)
        return r;
    // The index goes back before the data byte, or the data would land in the last register.
    guard.onExit([&bus, &s] {
        FirstFailure first;
        first(bus.writeSfr(IndexSfr, s.index, Page));
        if (s.haveData)
            first(bus.writeSfr(DataSfr, s.data, Page));
        return first.status();
    });
    // Read at the index found on entry, before a register access moves it; when the read fails,
    // haveData stays false and the data byte is not written back.
    if ((r = bus.readSfr(DataSfr, s.data, Page)) >= 0)
        s.haveData = true;
    return r;
}

AdapterStatus readRegister(PeripheralBus &bus, std::uint8_t reg, std::uint8_t &value)
{
    const AdapterStatus r = bus.writeSfr(IndexSfr, reg, Page);
    return r < 0 ? r : bus.readSfr(DataSfr, value, Page);
}

AdapterStatus writeRegister(PeripheralBus &bus, std::uint8_t reg, std::uint8_t value)
{
    const AdapterStatus r = bus.writeSfr(IndexSfr, reg, Page);
    return r < 0 ? r : bus.writeSfr(DataSfr, value, Page);
}

// Register := (old AND keep) OR bits, old read just before.
AdapterStatus mergeRegister(PeripheralBus &bus, std::uint8_t reg, std::uint8_t keep,
                            std::uint8_t bits)
{
    std::uint8_t old = 0;
    AdapterStatus r = readRegister(bus, reg, old);
    if (r < 0)
        return r;
    // readRegister has left the index at reg, so the data write needs no index write of its own.
    return bus.writeSfr(DataSfr, std::uint8_t((old & keep) | bits), Page);
}

// Splits v, say 0xABC. Item 0 puts 0xBC in register 1 and 0xA in the high nibble of register 3;
// item 4 puts 0xC in the high nibble of register 7 and 0xAB in register 4. mergeRegister keeps the
// other nibble, which in registers 3 and 7 is part of another item.
AdapterStatus write12(PeripheralBus &bus, int item, std::uint32_t v)
{
    const std::uint8_t c = std::uint8_t(v), d = std::uint8_t((v >> 8) & 0x0F);
    AdapterStatus r = st::Ok;
    switch (item) {
    case 0:
        if ((r = writeRegister(bus, 1, c)) >= 0)
            r = mergeRegister(bus, 3, 0x0F, std::uint8_t(d << 4));
        return r;
    case 2:
        if ((r = writeRegister(bus, 2, c)) >= 0)
            r = mergeRegister(bus, 3, 0xF0, d);
        return r;
    case 4:
        if ((r = mergeRegister(bus, 7, 0x0F, std::uint8_t((v & 0x0F) << 4))) >= 0)
            r = writeRegister(bus, 4, std::uint8_t(v >> 4));
        return r;
    case 6:
        if ((r = writeRegister(bus, 5, c)) >= 0)
            r = mergeRegister(bus, 8, 0xF0, d);
        return r;
    case 8:
        if ((r = mergeRegister(bus, 7, 0xF0, std::uint8_t(v & 0x0F))) >= 0)
            r = writeRegister(bus, 6, std::uint8_t(v >> 4));
        return r;
    default:
        return st::Ok; // not a 12-bit item: nothing to send
    }
}

} // namespace

bool hasAdc0CalibrationLayout(int family)
{
    for (int f : {12, 14, 22, 31, 37, 41, 42, 46}) {
        if (f == family)
            return true;
    }
    return false;
}

AdapterStatus ReadAdc0CalibrationRegisters(PeripheralBus &bus,
                                           std::span<std::uint8_t, kAdc0CalibrationSize> out)
{
    Saved s;
    RestoreGuard guard;
    AdapterStatus r = save(bus, s, guard);
    if (r < 0)
        return guard.finish(r);
    // One entry more than there are registers, so that the register number is the index; raw[0]
    // stays unused.
    std::array<std::uint8_t, 21> raw{};
    for (std::uint8_t reg = 1; reg <= 20; ++reg) {
        if ((r = readRegister(bus, reg, raw[reg])) < 0)
            return guard.finish(r);
    }
    // out is touched only after all 20 reads have succeeded.
    std::fill(out.begin(), out.end(), 0);
    if (hasAdc0CalibrationLayout(bus.family())) {
        // The casts drop what is shifted past 8 bits: raw[7] = 0xC5 and raw[4] = 0xAB give 0x0C |
        // 0xB0 = 0xBC, then 0x0A.
        const std::uint8_t packed[10] = {
            raw[1],
            std::uint8_t(raw[3] >> 4),
            raw[2],
            std::uint8_t(raw[3] & 0x0F),
            std::uint8_t((raw[7] >> 4) | (raw[4] << 4)),
            std::uint8_t(raw[4] >> 4),
            raw[5],
            std::uint8_t(raw[8] & 0x0F),
            std::uint8_t((raw[7] & 0x0F) | (raw[6] << 4)),
            std::uint8_t(raw[6] >> 4),
        };
        std::copy(std::begin(packed), std::end(packed), out.begin());
        std::copy(raw.begin() + 9, raw.end(), out.begin() + 10);
    }
    return guard.finish(r);
}

AdapterStatus WriteAdc0CalibrationFields(PeripheralBus &bus, std::span<PeripheralItem> items)
{
    if (!hasAdc0CalibrationLayout(bus.family()) || !anyEdited(items))
        return st::Ok;
    Saved s;
    RestoreGuard guard;
    AdapterStatus r = save(bus, s, guard);
    if (r < 0)
        return guard.finish(r);
    for (PeripheralItem &item : items) {
        if (!item.edited)
            continue;
        if (item.kind == 1)
            r = write12(bus, item.number, item.value);
        else if (item.number >= 10 && item.number < kAdc0CalibrationSize)
            r = writeRegister(bus, std::uint8_t(item.number - 1), std::uint8_t(item.value));
        if (r < 0)
            return guard.finish(r);
        // Cleared item by item, so after a failure the failed item and those behind it are still
        // marked as edited.
        item.edited = false;
    }
    return guard.finish(r);
}

} // namespace qm::debug
