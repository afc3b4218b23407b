/*
 * Reads and writes a target's real-time clock and its 64-byte backup RAM through three SFRs: an
 * address, a data and a control byte. A transfer puts a register number in the address SFR, then
 * reads or writes the data SFR. Since this disturbs an interface the user's program may be using,
 * each sequence first saves its state with saveBracket, and RAM accesses go through enterRam,
 * which also saves registers 14 and 15. The saved values lie in locals that the RestoreGuard's
 * lambdas refer to, and guard.finish() puts them back newest first, on failure paths too. The
 * calendar conversions turn the clock's seconds count into date fields and back.
 */
#include "debug/rtc.h"

#include "debug/restore_guard.h"

#include <algorithm>
#include <optional>

namespace qm::debug {

namespace st = adapter::status;

namespace {

constexpr std::uint8_t AddressSfr = 0xAC; // bit 7 access request (busy), bit 6 write back
constexpr std::uint8_t DataSfr = 0xAD;
constexpr std::uint8_t ControlSfr = 0xAE;
constexpr std::uint16_t RtcPage = 0;
constexpr std::uint8_t RamAddressRegister = 14;
constexpr std::uint8_t RamDataRegister = 15;

bool leap(unsigned year)
{
    // Both conversions use this one rule, so they stay inverse to each other whatever the year.
    return year % 4 == 0;
}

unsigned daysInMonth(unsigned year, unsigned month)
{
    static constexpr std::uint8_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The modulo keeps the index inside the table for any month: 13 reads January's entry, and 0
    // wraps to a large unsigned value that still lands on a valid one.
    return month == 2 && leap(year) ? 29 : days[(month - 1) % 12];
}

// The interface as a sequence found it, and its restore in the guard.
struct Bracket
{
    std::uint8_t control = 0;
    std::uint8_t address = 0;
    std::uint8_t data = 0;
    // Set once the data byte has been read; until then the restore must not write `data`, which is
    // still only its initial 0.
    bool haveData = false;
};

AdapterStatus rd(PeripheralBus &bus, std::uint8_t sfr, std::uint8_t &value)
{
    return bus.readSfr(sfr, value, RtcPage);
}

AdapterStatus wr(PeripheralBus &bus, std::uint8_t sfr, std::uint8_t value)
{
    return bus.writeSfr(sfr, value, RtcPage);
}

// Reads the address SFR until its busy bit is clear (at least once), up to the limit.
AdapterStatus waitIdle(PeripheralBus &bus)
{
    // The deadline is tested after a read, so a busy bit that clears late is still seen before
    // NoResponse is returned. A failed read ends the wait at once with its own status.
    const auto end = std::chrono::steady_clock::now() + kRtcBusyLimit;
    for (;;) {
        std::uint8_t v = 0;
        const AdapterStatus r = rd(bus, AddressSfr, v);
        if (r < 0 || !(v & 0x80))
            return r;
        if (std::chrono::steady_clock::now() >= end)
            return st::NoResponse;
    }
}

// Each restore is registered right after its value is read, so a failure halfway puts back just
// what was saved. The control byte is saved first and therefore restored last, after the address
// and data, which need the control value 2 set here. `b` is captured by reference and must outlive
// the guard.
AdapterStatus saveBracket(PeripheralBus &bus, Bracket &b, RestoreGuard &guard)
{
    AdapterStatus r = rd(bus, ControlSfr, b.control);
    if (r < 0)
        return r;
    guard.onExit([&bus, &b] { return wr(bus, ControlSfr, b.control); });
    if ((r = wr(bus, ControlSfr, 2)) < 0 || (r = waitIdle(bus)) < 0
        || (r = rd(bus, AddressSfr, b.address)) < 0)
        return r;
    // A sequence may stop with an access still in progress, hence the wait before anything is
    // written. The data byte goes back with bit 6 set in the address, and the address is written
    // once more at the end so that its own bit 6 returns as found. All steps run even if one
    // fails.
    guard.onExit([&bus, &b] {
        FirstFailure first;
        first(waitIdle(bus));
        if (b.haveData) {
            first(wr(bus, AddressSfr, std::uint8_t(b.address | 0x40)));
            first(wr(bus, DataSfr, b.data));
        }
        first(wr(bus, AddressSfr, b.address));
        return first.status();
    });
    if ((r = wr(bus, AddressSfr, b.address & 0xBF)) < 0 || (r = rd(bus, DataSfr, b.data)) < 0)
        return r;
    b.haveData = true;
    return r;
}

// Bit 7 stays clear here, so no access is requested and no wait is needed; ReadRtcRegisters sets
// it for its main loop and then has to call waitIdle.
AdapterStatus readRegister(PeripheralBus &bus, std::uint8_t reg, std::uint8_t &value)
{
    const AdapterStatus r = wr(bus, AddressSfr, reg);
    return r < 0 ? r : rd(bus, DataSfr, value);
}

AdapterStatus writeRegister(PeripheralBus &bus, std::uint8_t reg, std::uint8_t value)
{
    const AdapterStatus r = wr(bus, AddressSfr, reg);
    return r < 0 ? r : wr(bus, DataSfr, value);
}

// `out` needs room for seven bytes, the year low byte first; calendarSeconds reads the same layout
// back.
void putCalendar(std::span<std::uint8_t> out, std::uint32_t seconds)
{
    const Calendar c = SecondsToCalendar(seconds);
    const std::uint8_t bytes[] = {std::uint8_t(c.year), std::uint8_t(c.year >> 8), c.month,
                                  c.day, c.hour, c.minute, c.second};
    std::copy(std::begin(bytes), std::end(bytes), out.begin());
}

std::uint32_t calendarSeconds(std::span<const std::uint8_t> in)
{
    Calendar c;
    c.year = std::uint16_t(in[0] | in[1] << 8);
    c.month = in[2];
    c.day = in[3];
    c.hour = in[4];
    c.minute = in[5];
    c.second = in[6];
    return CalendarToSeconds(c);
}

std::uint32_t le32(std::span<const std::uint8_t> b)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
           | std::uint32_t(b[3]) << 24;
}

// Registers 14 and 15 (the backup RAM's address and data) as a RAM access found them.
struct RamRegisters
{
    std::uint8_t address = 0;
    std::uint8_t data = 0;
};

// The address goes back into register 14, but register 15 is only read: with it selected, a write
// stores into the RAM, so writing the saved data could put an old byte over one that WriteRtcRam
// has just stored.
AdapterStatus saveRamRegisters(PeripheralBus &bus, RamRegisters &saved, RestoreGuard &guard)
{
    AdapterStatus r = readRegister(bus, RamAddressRegister, saved.address);
    if (r < 0)
        return r;
    guard.onExit([&bus, &saved] {
        FirstFailure first;
        first(writeRegister(bus, RamAddressRegister, saved.address));
        std::uint8_t ignored = 0;
        first(readRegister(bus, RamDataRegister, ignored));
        return first.status();
    });
    return readRegister(bus, RamDataRegister, saved.data);
}

// The bracket and registers 14 and 15 saved, and the backup RAM's address set to `start`.
// `saved` must outlive the guard's restores.
struct RamAccess
{
    Bracket bracket;
    RamRegisters registers;
};

// The RAM registers are saved after the bracket, so their restore runs before it, while the
// interface is still set up for register access.
AdapterStatus enterRam(PeripheralBus &bus, RamAccess &saved, std::uint8_t start,
                       RestoreGuard &guard)
{
    AdapterStatus r = saveBracket(bus, saved.bracket, guard);
    if (r >= 0 && (r = saveRamRegisters(bus, saved.registers, guard)) >= 0)
        r = writeRegister(bus, RamAddressRegister, start);
    return r;
}

} // namespace

// Whole years are taken off the day count, then whole months. For 951782400 the count is 11016
// days; 1970 to 1999 take 10957 and January 31, which leaves 28. That is less than February 2000's
// 29 days, so the result is 2000-02-29 00:00:00.
Calendar SecondsToCalendar(std::uint32_t seconds)
{
    Calendar c;
    std::uint32_t days = seconds / 86400;
    std::uint32_t rest = seconds % 86400;
    c.hour = std::uint8_t(rest / 3600);
    c.minute = std::uint8_t(rest / 60 % 60);
    c.second = std::uint8_t(rest % 60);
    unsigned year = 1970;
    while (days >= (leap(year) ? 366u : 365u)) {
        days -= leap(year) ? 366 : 365;
        ++year;
    }
    unsigned month = 1;
    while (days >= daysInMonth(year, month)) {
        days -= daysInMonth(year, month);
        ++month;
    }
    c.year = std::uint16_t(year);
    c.month = std::uint8_t(month);
    c.day = std::uint8_t(days + 1);
    return c;
}

std::uint32_t CalendarToSeconds(const Calendar &c)
{
    // Fields out of range (a typed 0 or 13) count on from the nearest valid value.
    const unsigned month = std::clamp<unsigned>(c.month, 1, 12);
    std::uint32_t days = 0;
    for (unsigned y = 1970; y < c.year; ++y)
        days += leap(y) ? 366 : 365;
    for (unsigned m = 1; m < month; ++m)
        days += daysInMonth(c.year, m);
    // Only the month is clamped at the top. A day past the month's end runs on into the next one,
    // so 31 April gives 1 May; day 0 counts as day 1, and a year before 1970 counts as 1970.
    days += c.day > 0 ? c.day - 1u : 0u;
    return days * 86400u + c.hour * 3600u + c.minute * 60u + c.second;
}

// The casts cut each field out of its word: date 0x1D0207D0 is year 0x07D0 (2000), month 2, day
// 0x1D (29), and time 0x3B17 is 23:59:00.
std::uint32_t CalendarToSeconds(std::uint32_t date, std::uint32_t time)
{
    Calendar c;
    c.year = std::uint16_t(date);
    c.month = std::uint8_t(date >> 16);
    c.day = std::uint8_t(date >> 24);
    c.hour = std::uint8_t(time);
    c.minute = std::uint8_t(time >> 8);
    c.second = std::uint8_t(time >> 16);
    return CalendarToSeconds(c);
}

AdapterStatus ReadRtcRegisters(PeripheralBus &bus, std::span<std::uint8_t> buffer)
{
    const int family = bus.family();
    const int size = rtcBufferSize(family);
    if (int(buffer.size()) < size)
        return st::InvalidArgument;
    Bracket b;
    RestoreGuard guard;
    AdapterStatus r = saveBracket(bus, b, guard);
    if (r < 0)
        return guard.finish(r);
    std::uint8_t reg14 = 0, reg15 = 0;
    if ((r = readRegister(bus, RamAddressRegister, reg14)) < 0
        || (r = readRegister(bus, RamDataRegister, reg15)) < 0)
        return guard.finish(r);
    const int registers = family == 42 ? 20 : 14;
    for (int reg = 0; reg < registers; ++reg) {
        // Bit 7 requests the register's current value, and the data SFR may be read only once
        // waitIdle has seen that bit clear again.
        if ((r = wr(bus, AddressSfr, std::uint8_t(reg | 0x80))) < 0 || (r = waitIdle(bus)) < 0
            || (r = rd(bus, DataSfr, buffer[size_t(reg)])) < 0)
            return guard.finish(r);
    }
    // The control, address and data bytes come from the bracket, not from a fresh read, because
    // the sequence itself has changed them by now. Both calendars are worked out from the register
    // bytes just read, at offsets 2 and 10.
    if (family != 42) {
        buffer[14] = b.control;
        putCalendar(buffer.subspan(15, 7), le32(buffer.subspan(2, 4)));
        putCalendar(buffer.subspan(22, 7), le32(buffer.subspan(10, 4)));
        buffer[29] = b.address;
        buffer[30] = b.data;
        buffer[31] = reg14;
        buffer[32] = reg15;
    }
    return guard.finish(r);
}

AdapterStatus WriteRtcFields(PeripheralBus &bus, std::span<PeripheralItem> items,
                             std::span<std::uint8_t> image)
{
    const int family = bus.family();
    if (!anyEdited(items))
        return st::Ok;
    if (int(image.size()) < rtcBufferSize(family))
        return st::InvalidArgument;
    Bracket b;
    RestoreGuard guard;
    AdapterStatus r = saveBracket(bus, b, guard);
    if (r < 0)
        return guard.finish(r);
    FirstFailure first;
    if (family == 42) {
        for (const PeripheralItem &item : items) {
            if (!item.edited || item.number < 0 || item.number >= 20)
                continue;
            // An item of kind 2 covers four registers, low byte first; other kinds cover one.
            const int count = item.kind == 2 ? 4 : 1;
            for (int i = 0; i < count && !first.failed(); ++i)
                first(writeRegister(bus, std::uint8_t(item.number + i),
                                    std::uint8_t(item.value >> (8 * i))));
        }
    } else {
        // Calendar edits are only noted in this loop and written after it, so several edited
        // fields of one calendar become a single seconds count. They also win over direct edits of
        // registers 2-5 or 10-13 in the same call.
        bool calendar[2] = {false, false};
        for (const PeripheralItem &item : items) {
            if (!item.edited || first.failed())
                continue;
            storeItem(item, image);
            if (item.number >= 0 && item.number <= 13) {
                // The upper address bits stay as the bracket found them; only the low four select
                // the register.
                first(writeRegister(bus, std::uint8_t(item.number | (b.address & 0xF0)),
                                    std::uint8_t(item.value)));
            } else if (item.number == 14) {
                b.control = std::uint8_t(item.value); // the restore leaves it in place
            } else if (item.number >= 15 && item.number <= 21) {
                calendar[0] = true;
            } else if (item.number >= 22 && item.number <= 28) {
                calendar[1] = true;
            }
        }
        const int firstRegister[2] = {2, 10};
        for (int n = 0; n < 2; ++n) {
            if (!calendar[n] || first.failed())
                continue;
            // The calendars start at image offsets 15 and 22. A count of 951782400 is 0x38BB0C00
            // and goes out as 00, 0C, BB, 38.
            const std::uint32_t seconds = calendarSeconds(image.subspan(size_t(15 + 7 * n), 7));
            for (int i = 0; i < 4 && !first.failed(); ++i)
                first(writeRegister(bus, std::uint8_t(firstRegister[n] + i),
                                    std::uint8_t(seconds >> (8 * i))));
        }
    }
    // After a failed write all items stay marked, so the next call sends every edit again,
    // including those that had already arrived.
    if (!first.failed()) {
        for (PeripheralItem &item : items)
            item.edited = false;
    }
    return guard.finish(first.status());
}

int RtcRamImage::WriteRtcRamImage(std::uint32_t count, std::uint32_t address,
                                  const std::uint8_t *data)
{
    for (std::uint32_t i = 0; i < count && address + i < std::uint32_t(kRtcRamSize); ++i) {
        m_bytes[address + i] = data[i];
        m_edited.set(address + i);
    }
    return 1;
}

void RtcRamImage::take(int address, std::uint8_t value)
{
    if (address >= 0 && address < kRtcRamSize && !m_edited.test(size_t(address)))
        m_bytes[size_t(address)] = value;
}

AdapterStatus ReadRtcRam(PeripheralBus &bus, RtcRamImage &image, std::uint8_t *buffer,
                         std::uint32_t start, std::uint32_t count)
{
    if (start >= std::uint32_t(kRtcRamSize))
        return st::InvalidArgument;
    // Start 60 with a count of 10 reads 4 bytes; the rest of `buffer` is left untouched.
    count = std::min<std::uint32_t>(count, kRtcRamSize - start);
    RamAccess saved;
    RestoreGuard guard;
    // Register 15 with the access request and bit 6 set streams the RAM from its address.
    AdapterStatus r = enterRam(bus, saved, std::uint8_t(start), guard);
    if (r < 0 || (r = wr(bus, AddressSfr, 0xCF)) < 0 || (r = waitIdle(bus)) < 0)
        return guard.finish(r);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t v = 0;
        if ((r = rd(bus, DataSfr, v)) < 0)
            return guard.finish(r);
        // The byte passes through the image so that a pending edit wins: take() ignores the
        // target's value for a marked address, and the buffer then gets the edited one.
        image.take(int(start + i), v);
        buffer[i] = image.bytes()[start + i];
    }
    return guard.finish(r);
}

AdapterStatus WriteRtcRam(PeripheralBus &bus, RtcRamImage &image)
{
    if (!image.dirty())
        return st::Ok;
    RamAccess saved;
    RestoreGuard guard;
    AdapterStatus r = enterRam(bus, saved, 0, guard);
    if (r < 0 || (r = wr(bus, AddressSfr, RamDataRegister)) < 0)
        return guard.finish(r);
    // Register 15 stays selected and the RAM address moves on with each write, so all 64 bytes
    // must go out in order. Unmarked bytes are sent as the image holds them, so it must have been
    // filled by a full read first; bytes never read would go out as 0.
    for (int i = 0; i < kRtcRamSize; ++i) {
        if ((r = wr(bus, DataSfr, image.bytes()[size_t(i)])) < 0)
            return guard.finish(r);
    }
    r = guard.finish(r);
    // The marks clear only if the restores succeeded as well; otherwise the next call writes the
    // whole RAM again.
    if (r >= 0)
        image.clearMarks();
    return r;
}

} // namespace qm::debug
