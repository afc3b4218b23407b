#include "debug/flash_family.h"

#include "devices/id_sets.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::debug {
namespace {

// Each family list of the flash road against the rows: a family is in the list exactly when
// its row says so. The lists are written out again here on purpose, as the road gives them.
TEST(FlashFamilyTable, RowsFollowTheFamilyLists)
{
    using devices::families;
    struct Check
    {
        const char *what;
        devices::FamilySet list;
        std::function<bool(const FlashFamilyRow &)> has;
    } checks[] = {
        {"512-byte CRC blocks", families("30, 35, 37, 41, 46"),
         [](auto &r) { return r.crcBlockSize == 512; }},
        {"1 KB CRC blocks", families("42"), [](auto &r) { return r.crcBlockSize == 1024; }},
        {"shifted page number", families("41, 46"), [](auto &r) { return r.pageNumberShift == 1; }},
        {"CRC engine", families("12, 14, 30, 35, 41, 46"),
         [](auto &r) { return r.crc == CrcKind::CrcEngine; }},
        {"even remainder",
         families("11, 12, 14, 15, 17, 18, 21, 22, 24-26, 28, 30-35, 37, "
                  "40-42, 44, 46, 47, 51"),
         [](auto &r) { return r.remainderUnit == 2; }},
        {"plain lock read", families("0-7, 16, 19, 23, 27, 38, 39, 45, 47, 49, 53, 55, 56"),
         [](auto &r) { return r.lockSource == LockSource::Plain; }},
        {"lock SFR as read", families("12, 17, 18, 28, 32-34, 42, 46"),
         [](auto &r) {
             return r.lockSource == LockSource::LockSfr && !r.lockComplemented
                 && r.lockImageFallback;
         }},
        {"cache save", families("7, 11, 12, 14, 15, 18, 40"),
         [](auto &r) { return r.cache != CacheKind::None; }},
        {"VDD monitor set-up",
         families("12, 14, 15, 17, 18, 20-22, 28-35, 37, 40-43, 46-48, 50, "
                  "52, 54"),
         [](auto &r) { return r.vdd != VddGroup::None; }},
        {"VDD set-up on page 0", families("22, 28, 31-34, 37, 41, 42, 46, 50, 52, 54"),
         [](auto &r) { return r.vdd == VddGroup::Paged; }},
        {"PSCTL on page 0", families("5-7, 22, 24-26, 31, 35, 37, 41, 42, 44, 46, 51"),
         [](auto &r) { return r.psctlPage == 0; }},
        {"FLSCL 0xB7 on page 0", families("5-7"),
         [](auto &r) {
             return r.flsclSfr == 0xB7 && r.flsclPage == 0 && r.oscillatorSfr == 0x8A
                 && r.oscillatorPage == 15 && r.oscillatorValue == 0x80;
         }},
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.what);
        for (const auto &row : flashFamilies())
            EXPECT_EQ(c.has(row), c.list.contains(row.family)) << "family " << row.family;
    }
}

TEST(FlashFamilyTable, SingleFamilyFacts)
{
    EXPECT_EQ(flashFamily(15).lockSfr, 0xB4);
    EXPECT_EQ(flashFamily(20).lockSfr, 0xB5);
    EXPECT_EQ(flashFamily(20).lockPageRegister, 0);
    EXPECT_EQ(flashFamily(36).lockSource, LockSource::Fixed);
    EXPECT_EQ(flashFamily(7).remainderUnit, 4);
    EXPECT_EQ(flashFamily(0).flsclSfr, 0xB6);
    EXPECT_EQ(flashFamily(0).flsclPage, kNoPageSwitch);
    EXPECT_EQ(flashFamily(42).crc, CrcKind::PageCrc32);
    EXPECT_EQ(flashFamily(37).crc, CrcKind::ReadBack);
    EXPECT_EQ(flashFamily(20).crc, CrcKind::PageCrc16OrOtp);
    EXPECT_EQ(flashFamily(40).lockPageRegister, 0xBF);
    EXPECT_EQ(flashFamily(21).lockSfr, 0xAC);
    EXPECT_EQ(flashFamily(60).family, 60);
    EXPECT_EQ(flashFamily(60).lockSource, LockSource::Plain);
}

} // namespace
} // namespace qm::debug
