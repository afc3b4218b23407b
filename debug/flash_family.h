#pragma once

#include <array>
#include <cstdint>

namespace qm::debug {

// How a programmed block is checked against the image.
enum class CrcKind : std::uint8_t {
    None, // nothing to check (family 45)
    PageCrc16, // the adapter's C2 page CRC, also on write-once parts
    PageCrc16OrOtp, // the adapter's page CRC; the on-chip OTP CRC on write-once parts
    PageCrc32, // the adapter's 32-bit page CRC over 1 KB blocks
    CrcEngine, // the target's CRC engine through SFRs
    ReadBack, // read the block back and compare
};

// Where a lock byte's value comes from when the flash reads back as locked.
enum class LockSource : std::uint8_t {
    Plain, // the flash byte itself
    Fixed, // 0xFF without target access
    LockSfr, // probe, then the lock SFR (on a page when pageRegister is set)
    Family50, // probe at 0 or 0xFB80 by lock byte; the read lock from SFR 0xB5 on page 1
};

enum class CacheKind : std::uint8_t {
    None,
    CoreCache, // 4 cache bytes read with the core suspended (families 7, 18)
    CacheByte, // one cache byte through a control and data register pair
};

// Which families' C2 VDD-monitor set-up runs, and whether it switches SFR 0xA7 to page 0.
enum class VddGroup : std::uint8_t { None, Unpaged, Paged };

inline constexpr std::uint16_t kNoPageSwitch = 256;
inline constexpr std::uint16_t kNoPsctl = 0xFFFF;

/// What the flash engine does differently per family: one row per family code 0-56.
struct FlashFamilyRow
{
    std::uint16_t family = 0;
    CrcKind crc = CrcKind::PageCrc16OrOtp;
    std::uint16_t crcBlockSize = 256;
    std::uint8_t pageNumberShift = 0; // the CRC page number byte is shifted left by this
    std::uint8_t remainderUnit = 1; // a remainder page is written in whole units of this
    LockSource lockSource = LockSource::Plain;
    std::uint8_t lockSfr = 0;
    std::uint8_t lockPageRegister = 0; // 0: the lock SFR is read without a page switch
    std::uint8_t lockPage = 0;
    bool lockComplemented = true;
    bool lockImageFallback = false; // a lock SFR of 0xFF takes the image's read-lock byte
    CacheKind cache = CacheKind::None;
    VddGroup vdd = VddGroup::None;
    std::uint8_t vddPortSfr = 0xA0; // the port whose bit 4 is set around the reset-source read
    std::uint16_t psctlPage = kNoPageSwitch; // kNoPsctl: the family has no scratch switch
    std::uint8_t flsclSfr = 0xB6;
    std::uint16_t flsclPage = kNoPageSwitch;
    std::uint8_t oscillatorSfr = 0xB2;
    std::uint16_t oscillatorPage = kNoPageSwitch;
    std::uint8_t oscillatorValue = 0x04;
};

inline constexpr std::uint16_t kFlashFamilyCount = 57;

/// The row of a family; codes past the table get the defaults (plain lock reads, 256-byte
/// page CRCs) with their own family code.
FlashFamilyRow flashFamily(std::uint16_t family);
const std::array<FlashFamilyRow, kFlashFamilyCount> &flashFamilies();

} // namespace qm::debug
