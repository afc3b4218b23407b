/*
 * Holds the per-family settings of the flash engine as a table built at compile time. makeRow
 * starts from the defaults declared with FlashFamilyRow and overrides only what a family does
 * differently, taking the CRC engine's registers from crcEngineOf; makeRows then stores each row
 * at the index of its family code. Callers read the finished table through flashFamilies, or take
 * a copy of one row through flashFamily, which also answers for codes past the end. Nothing here
 * changes at run time, so a family's behaviour is altered by editing the conditions in makeRow.
 */
#include "debug/flash_family.h"

#include "devices/id_sets.h"

namespace qm::debug {

namespace {

using devices::families;
using devices::ids;

// Sets the registers, pages, count value and completion test in one call; the init and readHigh
// values, the flags and the clear mode keep their struct defaults unless the caller changes them
// afterwards.
constexpr CrcEngineRegs engineRegs(std::uint8_t control, std::uint8_t result, std::uint8_t count,
                                   std::uint8_t start, std::uint16_t page,
                                   std::uint16_t countPage, std::uint8_t countValue,
                                   CrcEngineRegs::Done done)
{
    CrcEngineRegs e;
    e.control = control, e.result = result, e.count = count, e.start = start;
    e.page = page, e.countPage = countPage, e.countValue = countValue, e.done = done;
    return e;
}

// Runs for every family, including those whose CrcKind never uses the engine; such rows simply
// carry the default registers. Families 12, 14 and 46 return from inside the switch, so the
// startFlag line at the end does not apply to them.
constexpr CrcEngineRegs crcEngineOf(std::uint16_t f)
{
    constexpr auto startBit = CrcEngineRegs::StartBit6Sets;
    CrcEngineRegs e;
    switch (f) {
    case 12:
    case 14:
        e = engineRegs(0x84, 0x86, 0xB8, 0xB9, 0, 1, 1, CrcEngineRegs::AddressBit4Clears);
        e.enabledThroughDebugRegister = true;
        e.clear = CrcEngineRegs::ClearNothing;
        return e;
    case 30: e = engineRegs(0x91, 0xD9, 0x97, 0x96, 15, 15, 1, startBit); break;
    case 35: e = engineRegs(0xCE, 0xDE, 0xD3, 0xD2, 0, 0, 1, startBit); break;
    case 37: e = engineRegs(0x84, 0x86, 0x9A, 0x9E, 15, 15, 2, startBit); break;
    // Keeps the default register addresses and differs only in the protocol: completion test, init
    // and read values, the extra read before the start, and what gets cleared.
    case 46:
        e.done = CrcEngineRegs::ControlBit7Sets;
        e.init = 0x48, e.readHigh = 0x01;
        e.readsStartFirst = true;
        e.clear = CrcEngineRegs::ClearControl;
        return e;
    // Family 41 also lands here: it uses the default registers and waits for bit 7 of the count,
    // except on derivatives 0xD0-0xD2, which show completion in the start register.
    default: e.startBitDone = ids("0xD0-0xD2"); break;
    }
    e.startFlag = families("30, 35, 37, 41").contains(f);
    return e;
}

// Each group below touches only the fields that deviate from the defaults, so a family missing
// from a list silently gets the default. Where a group is an if/else chain, the first match wins.
// The function must also accept codes past the table, because flashFamily calls it with them.
constexpr FlashFamilyRow makeRow(std::uint16_t f)
{
    FlashFamilyRow r;
    r.family = f;

    if (families("5-7").contains(f))
        r.sfrPageRegister = 0x84;
    else if (f == 15 || f == 40)
        r.sfrPageRegister = 0xBF;

    // Families not named in this chain keep PageCrc16OrOtp. The block size is chosen separately
    // below and must suit the kind: family 42 pairs the 32-bit CRC with 1024 bytes, family 37
    // reads back 512 at a time, and unnamed families stay at 256.
    if (f == 45)
        r.crc = CrcKind::None;
    else if (f == 37)
        r.crc = CrcKind::ReadBack;
    else if (f == 42)
        r.crc = CrcKind::PageCrc32;
    else if (families("12, 14, 30, 35, 41, 46").contains(f))
        r.crc = CrcKind::CrcEngine;
    else if (families("39, 53, 56").contains(f))
        r.crc = CrcKind::PageCrc16;
    if (families("30, 35, 37, 41, 46").contains(f))
        r.crcBlockSize = 512;
    else if (f == 42)
        r.crcBlockSize = 1024;
    if (f == 41 || f == 46)
        r.pageNumberShift = 1;
    r.crcEngine = crcEngineOf(f);
    if (f == 50)
        r.readBackCount = 64, r.smallPageStart = 0xF800;
    if (families("19, 23-26, 38, 44, 51").contains(f))
        r.otpCrcPage = 1;
    r.otpCrcStartedThroughDebugRegister = families("24-26, 44, 51").contains(f);
    if (f == 7)
        r.jtagBankSfr = 0xB1;
    r.verifyResetsTarget = f != 45;

    r.erasesPages = f != 36;
    // The address for family 7 needs 17 bits, which is why this field is wider than 16 bits.
    if (f == 3 || f == 5)
        r.secondEraseAddress = 0xFDFF;
    else if (f == 6)
        r.secondEraseAddress = 0xFBFF;
    else if (f == 7)
        r.secondEraseAddress = 0x1FBFF;
    r.jtagFlashInCoreReset = f == 7;
    if (f == 0 || f == 2)
        r.secondReadLockAddress = 0x3DFF;
    // Each value is the end of the flash less eight: 0x3FF8 + 8 = 0x4000, 0xFFF8 + 8 = 0x10000,
    // 0x1FF8 + 8 = 0x2000 and 0x07F8 + 8 = 0x0800.
    if (f == 24 || f == 25)
        r.topBlock = 0x3FF8;
    else if (f == 44 || f == 51)
        r.topBlock = 0xFFF8;
    else if (f == 26)
        r.topBlock = 0x1FF8;
    else if (f == 47)
        r.topBlock = 0x07F8;

    if (f == 7)
        r.remainderUnit = 4;
    else if (families("11, 12, 14, 15, 17, 18, 21, 22, 24-26, 28, 30-35, 37, 40-42, 44, 46, 47, "
                      "51")
                 .contains(f))
        r.remainderUnit = 2;

    // Lock bytes.
    if (f < 8 || f > 54 || families("16, 19, 23, 27, 38, 39, 45, 47, 49, 53").contains(f)) {
        r.lockSource = LockSource::Plain;
    } else if (f == 36) {
        r.lockSource = LockSource::Fixed;
    } else if (f == 50) {
        r.lockSource = LockSource::Family50;
        r.lockSfr = 0xB5;
        r.lockPageRegister = 0xA7;
        r.lockPage = 1;
    } else {
        r.lockSource = LockSource::LockSfr;
        // These families leave lockPageRegister at 0, which means the lock SFR is read without a
        // page switch.
        if (families("8-10, 13, 15, 20, 29").contains(f)) {
            r.lockSfr = f == 15 ? 0xB4 : 0xB5;
        } else if (f == 14) {
            r.lockSfr = 0xB5, r.lockPageRegister = 0xA7, r.lockPage = 1;
        } else if (families("24-26, 44, 51").contains(f)) {
            r.lockSfr = 0xA7, r.lockPageRegister = 0xBF, r.lockPage = 1;
            r.lockComplemented = false;
        } else if (families("40, 43, 48, 52, 54").contains(f)) {
            r.lockPageRegister = f == 40 ? 0xBF : 0xA7;
            r.lockSfr = families("48, 52, 54").contains(f) ? 0xB5 : 0xB3;
            r.lockPage = 1;
        } else {
            // A starting point that the lists below override. Of the families reaching this branch
            // only 11 matches none of them, so it alone keeps register 0x97 with page 0.
            r.lockPageRegister = 0x97, r.lockPage = 0, r.lockSfr = 0xB5;
            if (families("12, 17, 22, 31, 35, 37, 41, 42, 46").contains(f))
                r.lockPageRegister = 0xA7, r.lockPage = 1;
            else if (f == 21)
                r.lockPageRegister = 0xA7, r.lockPage = 1, r.lockSfr = 0xAC;
            else if (families("28, 32-34").contains(f))
                r.lockPageRegister = 0xA7, r.lockPage = 1, r.lockSfr = 0xBE;
            else if (f == 18 || f == 30)
                r.lockPageRegister = 0xA7, r.lockPage = 1, r.lockSfr = 0xA4;
            // Applied after the register choice because it cuts across those groups: 18 and 30
            // share their registers, yet only 18 reads uncomplemented and falls back to the image.
            if (families("12, 17, 18, 28, 32-34, 42, 46").contains(f)) {
                r.lockComplemented = false;
                r.lockImageFallback = true;
            }
        }
    }

    if (f == 7 || f == 18) {
        r.cache = CacheKind::CoreCache;
        r.cacheControlSfr = f == 7 ? 0xA1 : 0x84;
        r.coreCacheControlOverC2 = f == 18;
    } else if (families("11, 12, 14, 15, 40").contains(f)) {
        r.cache = CacheKind::CacheByte;
        // Family 15 uses 0xAF, family 40 uses 0xE7, and 11, 12 and 14 use 0xE3.
        r.cacheControlSfr = f == 15 ? 0xAF : (f == 40 ? 0xE7 : 0xE3);
    }
    if (f == 15) {
        r.noCache = ids("0xC1");
        r.cacheReadControlSfr = 0xAF;
        r.cacheDataSfr = 0xAE;
    } else if (f == 40) {
        r.cacheDataSfr = 0xE6;
    }
    if (f == 15 || f == 40) {
        r.cacheEnablePage = 1;
        r.cacheByteRewritten = false;
    }
    // The default, kNoLockValue, is 0x100, which no lock byte can equal, so the block applies to
    // family 11 alone.
    if (f == 11)
        r.cacheLockedBy = 0xF0;

    if (families("22, 28, 31-34, 37, 41, 42, 46, 50, 52, 54").contains(f))
        r.vdd = VddGroup::Paged;
    else if (families("12, 14, 15, 17, 18, 20, 21, 29, 30, 35, 40, 43, 47, 48").contains(f))
        r.vdd = VddGroup::Unpaged;
    // Each family listed here is also in one of the two VDD groups above; the port means nothing
    // for a family whose group is None.
    if (families("20, 28, 29, 32-34, 43, 48, 50, 52, 54").contains(f))
        r.vddPortSfr = 0xB0;
    if (f == 15 || f == 40)
        r.vddPortPage = 1;
    // 0xA0 is bits 7 and 5, where the default 0x80 asks for bit 7 alone.
    if (families("17, 28, 32-34").contains(f))
        r.vddWriteBits = 0xA0;
    r.setsFlashWriteBit = families("28, 32-34").contains(f);
    if (f == 17)
        r.flashWriteC9Bit = ids("0xD0-0xDB");

    // Families in none of these lists keep kNoPageSwitch: they have the scratch switch but need no
    // page change to reach it. kNoPsctl is the separate value for having no switch at all.
    if (f == 36 || families("28, 32-34").contains(f))
        r.psctlPage = kNoPsctl;
    else if (families("5-7, 22, 24-26, 31, 35, 37, 41, 42, 44, 46, 51").contains(f))
        r.psctlPage = 0;
    else if (f == 30)
        r.psctlPage = 15;

    if (families("5-7").contains(f)) {
        r.flsclSfr = 0xB7, r.flsclPage = 0;
        r.oscillatorSfr = 0x8A, r.oscillatorPage = 15, r.oscillatorValue = 0x80;
    }
    if (f == 7 || f == 18)
        r.cacheLockSfr = f == 7 ? 0xA3 : 0xD2;
    r.clearsClockSelect = f == 7;
    r.suspendWritesDsrPort = f == 7;
    r.flashScaleByScan = f == 7;

    // The DSR download. Family 36's parts are in the device database but not in its list.
    r.dsrListsParts = f != 36;
    // Codes left out, such as 0-3, 5-7 and any past the table, download over JTAG.
    r.dsrOverC2 = families("4, 8-35, 37-54, 56").contains(f);
    if (f == 21) {
        r.dsrCalibration = DsrCalibration::InfoPage, r.dsrCalibrationParts = ids("all");
    } else if (f == 15) {
        r.dsrCalibration = DsrCalibration::CalibrationSfrs, r.dsrCalibrationParts = ids("0xC1");
    } else if (f == 5) {
        r.dsrCalibration = DsrCalibration::FlashPage, r.dsrCalibrationParts = ids("all");
        // The values follow the member order start, length, first, second, check. The page runs
        // from 0xFE00 to 0xFFFF, since 0xFE00 + 512 = 0x10000.
        r.dsrCalibrationPage = {0xFE00, 512, 0xFE05, 0xFE0B, 0xFFFE};
    } else if (f == 7) {
        // Every load address has bit 16 set, so only the upper page can be met; the 0xFE00
        // page of 0x6D and 0x6E never is, and those parts are refused.
        r.dsrCalibration = DsrCalibration::FlashPage;
        r.dsrCalibrationParts = ids("0x48-0x4F, 0x6B, 0x6C");
        r.dsrCalibrationPage = {0x1FC00, 1024, 0x1FC05, 0x1FC0B, 0x1FFFE};
        r.dsrLoadBase = 0x10000;
    }
    r.dsrSetsCalibrationDisable = f == 12 || f == 14;
    if (f == 11)
        r.dsrPageSfr = 0x97, r.dsrPageValue = 0xFF;
    else if (families("12, 14, 17, 21, 22, 28, 31-34, 37, 41, 42, 46, 47").contains(f))
        r.dsrPageSfr = 0xA7, r.dsrPageValue = 1;
    r.dsrOpensInfoPage = f == 21;
    return r;
}

constexpr std::array<FlashFamilyRow, kFlashFamilyCount> makeRows()
{
    std::array<FlashFamilyRow, kFlashFamilyCount> rows{};
    // The index is the family code itself, which flashFamily relies on when it looks a row up
    // directly.
    for (std::uint16_t f = 0; f < kFlashFamilyCount; ++f)
        rows[f] = makeRow(f);
    return rows;
}

// Being constexpr, the table exists before any dynamic initialisation, so static initialisers
// elsewhere can read it.
constexpr auto kRows = makeRows();

} // namespace

const std::array<FlashFamilyRow, kFlashFamilyCount> &flashFamilies()
{
    return kRows;
}

// Returns by value because a code past the table has no stored row to refer to. Code 60, for
// example, is built on the spot and matches none of the family lists.
FlashFamilyRow flashFamily(std::uint16_t family)
{
    if (family < kFlashFamilyCount)
        return kRows[family];
    FlashFamilyRow r = makeRow(family);
    return r;
}

} // namespace qm::debug
