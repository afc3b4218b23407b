#include "debug/flash_family.h"

#include "devices/id_sets.h"

namespace qm::debug {

namespace {

using devices::families;

constexpr FlashFamilyRow makeRow(std::uint16_t f)
{
    FlashFamilyRow r;
    r.family = f;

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
            r.lockPageRegister = 0x97, r.lockPage = 0, r.lockSfr = 0xB5;
            if (families("12, 17, 22, 31, 35, 37, 41, 42, 46").contains(f))
                r.lockPageRegister = 0xA7, r.lockPage = 1;
            else if (f == 21)
                r.lockPageRegister = 0xA7, r.lockPage = 1, r.lockSfr = 0xAC;
            else if (families("28, 32-34").contains(f))
                r.lockPageRegister = 0xA7, r.lockPage = 1, r.lockSfr = 0xBE;
            else if (f == 18 || f == 30)
                r.lockPageRegister = 0xA7, r.lockPage = 1, r.lockSfr = 0xA4;
            if (families("12, 17, 18, 28, 32-34, 42, 46").contains(f)) {
                r.lockComplemented = false;
                r.lockImageFallback = true;
            }
        }
    }

    if (f == 7 || f == 18)
        r.cache = CacheKind::CoreCache;
    else if (families("11, 12, 14, 15, 40").contains(f))
        r.cache = CacheKind::CacheByte;

    if (families("22, 28, 31-34, 37, 41, 42, 46, 50, 52, 54").contains(f))
        r.vdd = VddGroup::Paged;
    else if (families("12, 14, 15, 17, 18, 20, 21, 29, 30, 35, 40, 43, 47, 48").contains(f))
        r.vdd = VddGroup::Unpaged;
    if (families("20, 28, 29, 32-34, 43, 48, 50, 52, 54").contains(f))
        r.vddPortSfr = 0xB0;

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
    return r;
}

constexpr std::array<FlashFamilyRow, kFlashFamilyCount> makeRows()
{
    std::array<FlashFamilyRow, kFlashFamilyCount> rows{};
    for (std::uint16_t f = 0; f < kFlashFamilyCount; ++f)
        rows[f] = makeRow(f);
    return rows;
}

constexpr auto kRows = makeRows();

} // namespace

const std::array<FlashFamilyRow, kFlashFamilyCount> &flashFamilies()
{
    return kRows;
}

FlashFamilyRow flashFamily(std::uint16_t family)
{
    if (family < kFlashFamilyCount)
        return kRows[family];
    FlashFamilyRow r = makeRow(family);
    return r;
}

} // namespace qm::debug
