#pragma once

#include "devices/id_sets.h"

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

// How the DSR download keeps a part's factory calibration over its erase.
enum class DsrCalibration : std::uint8_t {
    None,
    InfoPage, // the information page at 0xFC00 is read first and written back
    CalibrationSfrs, // six values read through SFR 0xAD go back to their address pairs
    FlashPage, // JTAG: the two calibration bytes of the DSR calibration page are kept
};

// A JTAG family's calibration page: its place and the addresses that take the saved bytes.
struct DsrCalibrationPage
{
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t first = 0;  ///< address ending 05: gets the second saved byte
    std::uint32_t second = 0; ///< address ending 0B: gets the first saved byte
    std::uint32_t check = 0;
};

// Which families' C2 VDD-monitor set-up runs, and whether it switches SFR 0xA7 to page 0.
enum class VddGroup : std::uint8_t { None, Unpaged, Paged };

inline constexpr std::uint16_t kNoPageSwitch = 256;
inline constexpr std::uint16_t kNoPsctl = 0xFFFF;
inline constexpr std::uint16_t kNoLockValue = 0x100;

// The SFRs of a family's CRC engine and how its completion shows.
struct CrcEngineRegs
{
    enum Done : std::uint8_t { AddressBit4Clears, StartBit6Sets, CountBit7Sets, ControlBit7Sets };
    // What the engine clears once it is done.
    enum Clear : std::uint8_t { ClearNothing, ClearStart, ClearControl };

    std::uint8_t control = 0x84, result = 0x86, count = 0x9D, start = 0x9E;
    std::uint16_t page = 0, countPage = 0;
    std::uint8_t countValue = 2;
    Done done = CountBit7Sets;
    /// These derivatives show completion in bit 6 of the start SFR instead.
    devices::DerivativeSet startBitDone{};
    std::uint8_t init = 0x18, readHigh = 0x11;
    /// The engine is enabled through C2 register 2 (bit 5) and SFR 0xB4 first, and register 2
    /// is cleared again afterwards.
    bool enabledThroughDebugRegister = false;
    /// The start carries bit 7, and the control takes its init value again after the start.
    bool startFlag = false;
    /// The start SFR is read once before the start is written.
    bool readsStartFirst = false;
    Clear clear = ClearStart;
};

/// What the flash engine does differently per family: one row per family code 0-56.
struct FlashFamilyRow
{
    std::uint16_t family = 0;

    // ---- Paged SFR access
    std::uint8_t sfrPageRegister = 0xA7; // the SFR that selects the SFR page

    // ---- Verification
    CrcKind crc = CrcKind::PageCrc16OrOtp;
    std::uint16_t crcBlockSize = 256;
    std::uint8_t pageNumberShift = 0; // the CRC page number byte is shifted left by this
    CrcEngineRegs crcEngine{};
    std::uint32_t readBackCount = 0; // a block of this many bytes is read back, not CRC-checked
    std::uint16_t otpCrcPage = kNoPageSwitch; // the OTP CRC unit's SFR page
    /// The OTP CRC unit is started through SFR 0xDF and C2 register 2, and keeps its extra
    /// result bytes in SFRs 0xA2/0xA3 (0xAB/0xAC otherwise).
    bool otpCrcStartedThroughDebugRegister = false;
    std::uint8_t jtagBankSfr = 0; // upper banks show through the 0x8000 window once selected here
    bool verifyResetsTarget = true; // Verify Device Content resets the target after a match

    // ---- Writing and erasing
    std::uint8_t remainderUnit = 1; // a remainder page is written in whole units of this
    bool erasesPages = true; // false: the C2 page erase has nothing to erase
    std::uint32_t smallPageStart = 0; // from here on the C2 page number counts 16-byte pages
    std::uint32_t secondEraseAddress = 0; // a JTAG user-space erase also starts here (0: no)
    bool jtagFlashInCoreReset = false; // a JTAG erase or DSR write runs in core reset, then resets
    std::uint32_t secondReadLockAddress = 0; // Erase Code Space erases through this lock too
    std::uint32_t topBlock = 0; // the last eight flash bytes, which read right only on their own

    // ---- Lock bytes
    LockSource lockSource = LockSource::Plain;
    std::uint8_t lockSfr = 0;
    std::uint8_t lockPageRegister = 0; // 0: the lock SFR is read without a page switch
    std::uint8_t lockPage = 0;
    bool lockComplemented = true;
    bool lockImageFallback = false; // a lock SFR of 0xFF takes the image's read-lock byte

    // ---- Flash cache
    CacheKind cache = CacheKind::None;
    devices::DerivativeSet noCache{}; // derivatives of a cache family that have no cache
    std::uint8_t cacheControlSfr = 0; // the core cache's on page 15, else on page 0
    std::uint8_t cacheReadControlSfr = 0xE3; // the control SFR around the cache byte read
    std::uint8_t cacheDataSfr = 0xE7;
    std::uint16_t cacheEnablePage = 0; // the page of the write that sets the control's bit 0
    bool cacheByteRewritten = true; // the restore writes the cache byte back through the flash
    std::uint16_t cacheLockedBy = kNoLockValue; // this write lock blocks the restore outright
    /// The core cache's control SFR is reached with the C2 SFR commands, page 15 set in SFR
    /// 0xA7; a failure there does not end the save.
    bool coreCacheControlOverC2 = false;

    // ---- The flash-access bracket: C2 side
    VddGroup vdd = VddGroup::None;
    std::uint8_t vddPortSfr = 0xA0; // the port whose bit 4 is set around the reset-source read
    std::uint16_t vddPortPage = kNoPageSwitch; // the SFR page around that read
    std::uint8_t vddWriteBits = 0x80; // the VDD monitor bits that writing needs
    bool setsFlashWriteBit = false; // writing sets bit 1 of SFR 0xB6 for the bracket
    devices::DerivativeSet flashWriteC9Bit{}; // these set bit 4 of SFR 0xC9 for writing

    // ---- The flash-access bracket: JTAG side
    std::uint16_t psctlPage = kNoPageSwitch; // kNoPsctl: the family has no scratch switch
    std::uint8_t flsclSfr = 0xB6;
    std::uint16_t flsclPage = kNoPageSwitch;
    std::uint8_t oscillatorSfr = 0xB2;
    std::uint16_t oscillatorPage = kNoPageSwitch;
    std::uint8_t oscillatorValue = 0x04;
    std::uint8_t cacheLockSfr = 0; // cleared on page 15 for the bracket (0: none)
    bool clearsClockSelect = false; // CLKSEL (SFR 0x97, page 15) loses its low nibble
    bool suspendWritesDsrPort = false; // a core suspend also sets the DSR port to 0x2802
    bool flashScaleByScan = false; // the flash scale goes into SFR 0xB7 by SFR scan

    // ---- The DSR download
    bool dsrListsParts = true; // false: the tool's device list leaves the family out
    bool dsrOverC2 = false; // the download goes over C2, otherwise over JTAG
    DsrCalibration dsrCalibration = DsrCalibration::None;
    devices::DerivativeSet dsrCalibrationParts{}; // the parts whose calibration is kept
    DsrCalibrationPage dsrCalibrationPage{}; // DsrCalibration::FlashPage
    bool dsrSetsCalibrationDisable = false; // C2 SFR 0x03 bit 6 is set before the erase
    std::uint8_t dsrPageSfr = 0; // takes dsrPageValue before programming (0: none)
    std::uint8_t dsrPageValue = 0;
    bool dsrOpensInfoPage = false; // SFRs 0xEE and 0xEC take 0x20 before programming
    std::uint32_t dsrLoadBase = 0; // JTAG: set in every load address
};

inline constexpr std::uint16_t kFlashFamilyCount = 57;

/// The row of a family; codes past the table get the defaults (plain lock reads, 256-byte
/// page CRCs) with their own family code.
FlashFamilyRow flashFamily(std::uint16_t family);
const std::array<FlashFamilyRow, kFlashFamilyCount> &flashFamilies();

} // namespace qm::debug
