#pragma once

#include "debug/peripheral_bus.h"
#include "debug/peripheral_item.h"

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <span>

namespace qm::debug {

// A date and time of the real-time clock's count: seconds since 1970-01-01 00:00:00, no time
// zone. Every year divisible by 4 is a leap year, so it is exact for 1970-2099.
struct Calendar
{
    std::uint16_t year = 1970;
    std::uint8_t month = 1; ///< 1-12
    std::uint8_t day = 1;   ///< 1-31
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool operator==(const Calendar &) const = default;
};
Calendar SecondsToCalendar(std::uint32_t seconds);
/// `date` is year | month << 16 | day << 24, `time` hour | minute << 8 | second << 16.
std::uint32_t CalendarToSeconds(std::uint32_t date, std::uint32_t time);
std::uint32_t CalendarToSeconds(const Calendar &calendar);

// The RTC window's buffer: registers 0-13; 14 the interface control byte; 15-21 and 22-28 the
// calendars of registers 2-5 and 10-13 (year low, year high, month, day, hour, minute,
// second); 29 and 30 the address and data bytes; 31 and 32 registers 14 and 15. Family 42
// shows registers 0-19 alone.
inline constexpr int kRtcBufferSize = 33;
inline constexpr int kRtcBufferSize42 = 22;
inline constexpr int rtcBufferSize(int family)
{
    return family == 42 ? kRtcBufferSize42 : kRtcBufferSize;
}
inline constexpr int kRtcRamSize = 64;
/// How long the interface's busy bit may stay set.
inline constexpr std::chrono::milliseconds kRtcBusyLimit{1000};

/// Reads the window's buffer (at least rtcBufferSize(family) bytes). The interface is put back
/// as it was, also after a failure; the first failure is returned.
AdapterStatus ReadRtcRegisters(PeripheralBus &bus, std::span<std::uint8_t> buffer);
/// Writes the edited items; `image` is the buffer the window shows, whose calendar bytes give
/// the fields that were not edited. Edited flags clear when everything was written.
AdapterStatus WriteRtcFields(PeripheralBus &bus, std::span<PeripheralItem> items,
                             std::span<std::uint8_t> image);

// The 64-byte backup RAM behind RTC registers 14 and 15, as the RTC RAM window edits it: an
// edited byte is marked until it reaches the target, and a read does not overwrite it.
class RtcRamImage
{
public:
    std::span<const std::uint8_t, kRtcRamSize> bytes() const { return m_bytes; }
    bool dirty() const { return m_edited.any(); }
    bool edited(int address) const
    {
        return address >= 0 && address < kRtcRamSize && m_edited.test(size_t(address));
    }
    /// An edit (memory space 41): bytes past the RAM are dropped. Returns 1.
    int WriteRtcRamImage(std::uint32_t count, std::uint32_t address, const std::uint8_t *data);
    /// A read of the target's byte: only an unmarked byte takes it.
    void take(int address, std::uint8_t value);
    void clearMarks() { m_edited.reset(); }

private:
    std::array<std::uint8_t, kRtcRamSize> m_bytes{};
    std::bitset<kRtcRamSize> m_edited;
};

/// Memory space 40: `count` is cut to the RAM's end; bytes from backup address `start` go to
/// buffer[0..count) and the image, edited bytes show their pending value.
AdapterStatus ReadRtcRam(PeripheralBus &bus, RtcRamImage &image, std::uint8_t *buffer,
                         std::uint32_t start, std::uint32_t count);
/// The write-back: the whole RAM when any byte is marked; the marks clear once it is written.
AdapterStatus WriteRtcRam(PeripheralBus &bus, RtcRamImage &image);

} // namespace qm::debug
