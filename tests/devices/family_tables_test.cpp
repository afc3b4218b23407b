/*
 * Checks the device tables that are looked up by family and derivative: memory map, external RAM,
 * debug registers, halt register map and erase locks, plus a few family lists. Most tests call a
 * find function and compare the row with literal numbers, while counts and overlaps are checked by
 * walking whole tables. Derivative ids run from 0 to 255, so a set is examined by asking it for
 * those 256 ids. applyHaltRegisterMap and getBuiltinLockAddresses write into an object of the
 * caller instead of returning a row, so their tests preload or reuse that object to show which
 * fields stay untouched.
 */
#include "devices/family_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qm::devices;

namespace {

// Counts by asking contains() for the 256 possible ids, so it depends on nothing else of the set:
// "none" gives 0 and "all" gives 256.
int derivativeCount(const DerivativeSet &set)
{
    int count = 0;
    for (unsigned id = 0; id < 256; ++id)
        count += set.contains(id) ? 1 : 0;
    return count;
}

} // namespace

TEST(IdSets, ParseListsAsWritten)
{
    // constexpr makes the compiler run the parser, so ids() must stay usable in constant
    // expressions. The text mixes hex digit cases and leaves out one space after a comma on
    // purpose. Both ends of a range belong to it: 0x01-0x03 holds 3 but not 4.
    constexpr DerivativeSet set = ids("0x01-0x03, 0x0A,0xff");
    EXPECT_TRUE(set.contains(0x01) && set.contains(0x03) && set.contains(0x0A));
    EXPECT_TRUE(set.contains(0xFF));
    EXPECT_FALSE(set.contains(0x04) || set.contains(0x00));
    EXPECT_EQ(derivativeCount(ids("none")), 0);
    EXPECT_TRUE(ids("all").isAll());
    // Family lists are written in decimal, unlike the hex derivative lists. 1000 lies far above
    // the listed numbers and must simply answer false.
    constexpr FamilySet fams = families("8-14, 17");
    EXPECT_TRUE(fams.contains(8) && fams.contains(14) && fams.contains(17));
    EXPECT_FALSE(fams.contains(15) || fams.contains(7) || fams.contains(1000));
}

TEST(MemoryMap, RowsAndDerivativesPerFamily)
{
    EXPECT_EQ(memoryMapRows().size(), 107u);
    std::map<unsigned, int> rows;
    std::map<unsigned, int> derivatives;
    for (const MemoryMapRow &row : memoryMapRows()) {
        ++rows[row.family];
        // A family can be split over several rows, so the counts are added up. The sum equals the
        // number of distinct ids because rows of one family do not overlap, which
        // RowsOfAFamilyAreDisjoint checks separately.
        derivatives[row.family] += derivativeCount(row.derivatives);
    }
    // The loop runs past the last known family, so it also catches a row for an id that
    // isKnownFamily rejects, and a known family without rows.
    for (unsigned family = 0; family <= 60; ++family) {
        SCOPED_TRACE(family);
        EXPECT_EQ(rows.count(family) != 0, isKnownFamily(std::uint16_t(family)));
    }
    // Derivative ids listed per family; families not named here list "all" (256).
    const std::map<unsigned, int> listed = {
        {2, 14}, {3, 8}, {4, 6}, {5, 8}, {6, 8}, {7, 12}, {8, 8}, {10, 7}, {12, 12}, {14, 6},
        {15, 15}, {16, 6}, {17, 30}, {18, 10}, {19, 8}, {22, 23}, {23, 6}, {28, 12}, {30, 18},
        {31, 16}, {32, 13}, {33, 8}, {34, 34}, {35, 36}, {37, 36}, {38, 1}, {40, 24}, {41, 22},
        {42, 42}, {43, 14}, {44, 4}, {46, 4}, {48, 40}, {51, 1}};
    // Family 0 is not in the list, so its rows together must cover 256 ids, while the rows of
    // family 38 must cover exactly one.
    for (const auto &[family, count] : derivatives) {
        SCOPED_TRACE(family);
        const auto it = listed.find(family);
        EXPECT_EQ(count, it == listed.end() ? 256 : it->second);
    }
}

// Rows of one family never share a derivative: a shared one would make row order decide.
TEST(MemoryMap, RowsOfAFamilyAreDisjoint)
{
    const auto rows = memoryMapRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Starting at i + 1 compares a pair of rows once and never a row with itself, which would
        // always overlap.
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[i].family != rows[j].family)
                continue;
            for (unsigned id = 0; id < 256; ++id) {
                EXPECT_FALSE(rows[i].derivatives.contains(id) && rows[j].derivatives.contains(id))
                    << "family " << rows[i].family << " id " << id;
            }
        }
    }
}

// Family and derivative are the lookup key; the other fields are the expected columns of the row
// found. The samples fill this struct by position, so a field that is moved or inserted here
// shifts the numbers in the samples below.
struct MapCase
{
    std::uint16_t family;
    std::uint8_t derivative;
    std::uint32_t codeSize, page, lockSector, reservedStart, reservedEnd, readLock, writeLock;
    std::uint32_t scratchSize, scratchStart;
    std::uint8_t width;
    std::int16_t flashScale;
};

// The fixture has no state of its own; it exists to bind MapCase as the parameter type.
class MemoryMapRowTest : public testing::TestWithParam<MapCase>
{};

TEST_P(MemoryMapRowTest, GivesTheRowOfTheDerivative)
{
    const MapCase &c = GetParam();
    const MemoryMapRow *row = findMemoryMapRow(c.family, c.derivative);
    // ASSERT rather than EXPECT, because the lines below dereference the row and must not run when
    // the lookup found nothing.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->codeSize, c.codeSize);
    EXPECT_EQ(row->flashPageSize, c.page);
    EXPECT_EQ(row->lockSectorSize, c.lockSector);
    EXPECT_EQ(row->reservedStart, c.reservedStart);
    EXPECT_EQ(row->reservedEnd, c.reservedEnd);
    EXPECT_EQ(row->readLockAddress, c.readLock);
    EXPECT_EQ(row->writeLockAddress, c.writeLock);
    EXPECT_EQ(row->scratchSize, c.scratchSize);
    EXPECT_EQ(row->scratchStart, c.scratchStart);
    EXPECT_EQ(row->addressWidth, c.width);
    EXPECT_EQ(row->flashScale, c.flashScale);
}

// The samples cover different lock layouts. Family 0 has two neighbouring lock bytes, 0x7DFE and
// 0x7DFF, right below its reserved area at 0x7E00. Family 15 uses one address, 0xFBFF, for both
// locks. Family 25 has its lock at 0x3FF8, just behind a reserved area that ends at 0x3FF7. Family
// 50 keeps the two locks 64 bytes apart, at 0xFBBF and 0xFBFF. The two rows of family 7 show that
// the derivative alone can halve the code size, from 131072 to 65536.
INSTANTIATE_TEST_SUITE_P(
    Samples, MemoryMapRowTest,
    testing::Values(
        MapCase{0, 0x00, 32896, 512, 4096, 0x7E00, 0x7FFF, 0x7DFF, 0x7DFE, 0, 0, 16, 6},
        MapCase{2, 0x25, 32896, 512, 4096, 0x3E00, 0x7FFF, 0x3DFF, 0x3DFE, 0, 0, 16, 6},
        MapCase{3, 0x29, 32768, 512, 8192, 0x8000, 0xFFFF, 0x7FFF, 0x7FFE, 128, 0, 16, 1},
        MapCase{7, 0x48, 131072, 1024, 16384, 0x1FC00, 0x1FFFF, 0x1FBFF, 0x1FBFE, 256, 0, 17,
                49},
        MapCase{7, 0x6E, 65536, 1024, 16384, 0x10000, 0x1FFFF, 0xFFFF, 0xFFFE, 256, 0, 17, 49},
        MapCase{15, 0xC1, 65536, 512, 512, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 0, 0, 16, kUnchanged},
        MapCase{20, 0x99, 16384, 512, 512, 0x3E00, 0x3FFF, 0x3DFF, 0x3DFF, 0, 0, 16, kUnchanged},
        MapCase{21, 0x12, 65536, 1024, 1024, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 1024, 0xFC00, 16,
                kUnchanged},
        MapCase{25, 0xBB, 8192, 512, 512, 0x3E00, 0x3FF7, 0x3FF8, 0x3FF8, 128, 0, 16, kUnchanged},
        MapCase{32, 0xDB, 98304, 512, 16384, 0x18000, 0x1FFFF, 0x17FFF, 0x17FFF, 0, 0, 17, 49},
        MapCase{36, 0x00, 32768, 512, 512, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 16, kUnchanged},
        MapCase{37, 0xEC, 4096, 512, 512, 0x1000, 0x3FFF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
        MapCase{42, 0xFF, 16384, 1024, 16384, 0x4000, 0x7FFF, 0x3FFF, 0x3FFF, 0, 0, 17, 49},
        MapCase{47, 0x00, 2560, 512, 512, 0x800, 0xA00, 0x7F7, 0x7F7, 0, 0, 16, kUnchanged},
        MapCase{50, 0x10, 65536, 512, 512, 0xFC00, 0xFFBF, 0xFBFF, 0xFBBF, 0, 0, 16, kUnchanged},
        MapCase{56, 0xD0, 8192, 512, 8192, 0x1F00, 0x1FFF, 0x1EFF, 0x1EFF, 0, 0, 16, kUnchanged}));

TEST(MemoryMap, UnlistedDerivativesAndUnknownFamiliesHaveNoRow)
{
    // The first five pairs belong to families that list their derivatives one by one and leave
    // these ids out. Families 55 and 57 have no row for any derivative. Callers get nullptr in
    // both situations and cannot tell them apart from the result.
    const std::pair<std::uint16_t, std::uint8_t> none[] = {
        {2, 0x10}, {3, 0x00}, {6, 0x48}, {38, 0xD1}, {51, 0xE5}, {55, 0x00}, {57, 0xD0}};
    for (const auto &[family, derivative] : none) {
        // The cast to int is needed because a std::uint8_t would be streamed as a character, not
        // as a number.
        SCOPED_TRACE(testing::Message() << family << "/" << int(derivative));
        EXPECT_EQ(findMemoryMapRow(family, derivative), nullptr);
    }
}

TEST(RamTable, ExternalRamByFamilyAndDerivative)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        // A missing row and a row with no external RAM are different answers: family 1 has a row
        // with size 0 for derivative 0x13, but no row for 0x11.
        int externalRam;  // -1: no row
    } cases[] = {
        {0, 0x00, 0}, {1, 0x10, 1024}, {1, 0x13, 0}, {1, 0x11, -1}, {2, 0x17, 2048},
        {7, 0x48, 65536}, {15, 0xAE, 65536}, {15, 0xAF, 2048}, {15, 0x00, -1}, {35, 0xE7, 256},
        {35, 0xE8, 0}, {37, 0x00, 256}, {42, 0x01, 8192}, {46, 0xE5, 6144}, {48, 0x36, 256},
        {48, 0x37, 0}, {55, 0x00, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << int(c.derivative));
        const RamRow *row = findRamRow(c.family, c.derivative);
        // The sign is tested before the cast below, since -1 turned into std::uint32_t would
        // become a huge size.
        if (c.externalRam < 0) {
            EXPECT_EQ(row, nullptr);
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->externalRamSize, std::uint32_t(c.externalRam));
        }
    }
    EXPECT_EQ(ramRows().size(), 27u);
}

TEST(DebugRegisters, FamilyRowsAndFamiliesWithout)
{
    EXPECT_EQ(breakpointRegisterRows().size(), 11u);
    EXPECT_EQ(externalMemoryRegisterRows().size(), 6u);
    // Each family is in at most one row of each table.
    for (unsigned family = 0; family < 64; ++family) {
        // Matches are counted over the whole table because a find function returns a single row
        // and would hide a second one for the same family.
        int bpl = 0;
        for (const auto &row : breakpointRegisterRows())
            bpl += row.families.contains(family) ? 1 : 0;
        int xmem = 0;
        for (const auto &row : externalMemoryRegisterRows())
            xmem += row.families.contains(family) ? 1 : 0;
        EXPECT_LE(bpl, 1) << family;
        EXPECT_LE(xmem, 1) << family;
    }
    using Bpl = std::array<std::uint8_t, 4>;
    // The braced lists sit in parentheses because the preprocessor would otherwise split them at
    // their commas into extra macro arguments.
    EXPECT_EQ(findBreakpointRegisterRow(4)->lowRegisters, (Bpl{0xD2, 0xD4, 0xD6, 0xDD}));
    EXPECT_EQ(findBreakpointRegisterRow(20)->lowRegisters, (Bpl{0x85, 0xAB, 0xCE, 0xD2}));
    EXPECT_EQ(findBreakpointRegisterRow(42)->lowRegisters, (Bpl{0x8D, 0xAB, 0xCE, 0xD2}));
    EXPECT_EQ(findBreakpointRegisterRow(56)->lowRegisters, (Bpl{0xC9, 0xCB, 0xF9, 0xFB}));
    using Xmem = ExternalMemoryRegisters;
    EXPECT_EQ(findExternalMemoryRegisterRow(20)->registers, (Xmem{0xAD, 0xC7, 0x84}));
    EXPECT_EQ(findExternalMemoryRegisterRow(35)->registers, (Xmem{0xC6, 0xC7, 0xC5}));
    EXPECT_EQ(findExternalMemoryRegisterRow(43)->registers, (Xmem{0xC3, 0xC4, 0x84}));
    // These families are in neither table, so callers must be ready for nullptr even when the
    // family itself is known, as 0 and 7 are.
    for (std::uint16_t family : {0, 3, 5, 7, 36}) {
        EXPECT_EQ(findBreakpointRegisterRow(family), nullptr) << family;
        EXPECT_EQ(findExternalMemoryRegisterRow(family), nullptr) << family;
    }
}

TEST(HaltRegisterMap, FirstValuesThenFamilyValues)
{
    HaltRegisterMap map;
    applyHaltRegisterMap(7, DebugInterface::Jtag, map);
    EXPECT_EQ(map.codeBank, 0x2A);
    EXPECT_EQ(map.sfrPage, 0x29);
    EXPECT_EQ(map.pagedSfrNames, 0x7C);
    EXPECT_EQ(map.xdataControl, 0x31);
    EXPECT_EQ(map.savedSfr8F, 0x33);
    EXPECT_EQ(map.savedExtra1, 0);
    EXPECT_EQ(map.pc, 0x20);
    EXPECT_EQ(map.watchSlot0, 0x3D);
    EXPECT_EQ(map.watchSlot3, 0x34);

    // The same map is passed on, still holding the values of family 7. The zeros expected for
    // codeBank and pagedSfrNames are therefore written by this call, over 0x2A and 0x7C. The
    // outcome depends on what was applied before, so a caller that wants values of one family
    // alone has to start with a fresh map.
    applyHaltRegisterMap(45, DebugInterface::Jtag, map);
    EXPECT_EQ(map.dptr, 0x3E);
    EXPECT_EQ(map.r0, 0x3B);
    EXPECT_EQ(map.acc, 0x39);
    EXPECT_EQ(map.codeBank, 0);
    EXPECT_EQ(map.pagedSfrNames, 0);
    EXPECT_EQ(map.xdataControl, 0x32);
    // Slots that family 45 does not set keep family 7's values.
    EXPECT_EQ(map.sfrPage, 0x29);
}

TEST(HaltRegisterMap, C2MovesTwoSlotsOnFlashPartsOnly)
{
    HaltRegisterMap map;
    applyHaltRegisterMap(15, DebugInterface::C2, map);
    EXPECT_EQ(map.savedSfr8F, 0x29);
    EXPECT_EQ(map.savedExtra3, 0x2A);

    HaltRegisterMap writeOnce;
    // The slot is preloaded with 0x11 because on a fresh map an untouched slot could not be told
    // from one that was set to 0. Family 45 is a write-once family, and there C2 must leave this
    // slot as it is.
    writeOnce.savedExtra3 = 0x11;
    applyHaltRegisterMap(45, DebugInterface::C2, writeOnce);
    EXPECT_EQ(writeOnce.savedSfr8F, 0);
    EXPECT_EQ(writeOnce.savedExtra3, 0x11);

    // Family 15 again with the other interface: savedSfr8F is 0x29 both times, so of the two slots
    // checked here savedExtra3 shows the difference, 0x2A for C2 and 0 for JTAG.
    HaltRegisterMap jtag;
    applyHaltRegisterMap(15, DebugInterface::Jtag, jtag);
    EXPECT_EQ(jtag.savedSfr8F, 0x29);
    EXPECT_EQ(jtag.savedExtra3, 0);
}

TEST(FamilyLists, WriteOnceAndMassEraseScale)
{
    const std::set<unsigned> writeOnce = {16, 19, 23, 24, 25, 26, 27, 38, 39,
                                          44, 45, 49, 51, 53, 56};
    // Asking for ids up to 63 also proves the negative answers, including ids without table rows
    // such as 55.
    for (unsigned family = 0; family < 64; ++family)
        EXPECT_EQ(isWriteOnceFamily(std::uint16_t(family)), writeOnce.count(family) == 1)
            << family;
    // Family 7 has a scale of its own, and 0 and 6 share 10; the other two families sampled give
    // 6.
    EXPECT_EQ(massEraseScale(0), 10);
    EXPECT_EQ(massEraseScale(6), 10);
    EXPECT_EQ(massEraseScale(7), 49);
    EXPECT_EQ(massEraseScale(1), 6);
    EXPECT_EQ(massEraseScale(42), 6);
}

// The lock addresses here are separate data from the memory map rows. For family 7, derivative
// 0x48, this call gives a read lock of 0xFFFF, while the row sampled above has 0x1FBFF, so one
// source cannot stand in for the other.
TEST(EraseLockTable, RefusesWritesNothingOrFills)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        std::uint32_t status;
        // Kept apart from the status because kStatusOk does not promise that the record was
        // filled: 17/0x8B returns it and leaves the lock fields alone.
        bool writes;
        std::uint32_t readLock, writeLock;
        std::uint8_t width;
    } cases[] = {
        {16, 0x85, kStatusUnknownFamily, false, 0, 0, 0},
        {36, 0xD0, kStatusUnknownFamily, false, 0, 0, 0},
        {55, 0x00, kStatusUnknownFamily, false, 0, 0, 0},
        {60, 0x00, kStatusUnknownFamily, false, 0, 0, 0},
        {17, 0x8B, kStatusOk, false, 0, 0, 0},
        {51, 0xE4, kStatusOk, false, 0, 0, 0},
        {2, 0x24, kStatusOk, true, 0x7DFF, 0x7DFE, 16},  // the whole family, not the row
        {5, 0x36, kStatusOk, true, 0x7FFF, 0x7FFE, 16},
        {7, 0x48, kStatusOk, true, 0xFFFF, 0xFFFE, 17},
        {32, 0xD4, kStatusOk, true, 0x1FBFF, 0x1FBFF, 17},
        {33, 0xD4, kStatusOk, true, 0x3FFF, 0x3FFF, 16},
        {42, 0xD4, kStatusOk, true, 0xFFFF, 0xFFFF, 17},
        {50, 0x00, kStatusOk, true, 0xFBFF, 0xFBBF, 16},
        {42, 0x00, kStatusOk, false, 0, 0, 0},  // not in the memory map
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << int(c.derivative));
        TargetDeviceRecord record{};
        // Four different non-zero values, so that a field left alone can be told from one cleared
        // to 0 and from one that received its neighbour's value.
        record.readLockAddress = 1;
        record.writeLockAddress = 2;
        record.addressWidth = 3;
        record.flashScale = 4;
        EXPECT_EQ(getBuiltinLockAddresses(c.family, c.derivative, record), c.status);
        EXPECT_EQ(record.readLockAddress, c.writes ? c.readLock : 1);
        EXPECT_EQ(record.writeLockAddress, c.writes ? c.writeLock : 2);
        EXPECT_EQ(record.addressWidth, c.writes ? c.width : 3);
        // The scale does not follow the writes flag. Family 7 gets 0x31, which is the 49 that
        // massEraseScale gives for it, and the other cases keep the preloaded 4 even when their
        // lock addresses are written.
        EXPECT_EQ(record.flashScale, c.family == 7 ? 0x31 : 4);
    }
}

TEST(FamilyLists, IndirectSfrRegisters)
{
    // 28 and 34 share one register set, but 29, which lies between them, has another. The choice
    // therefore cannot be reduced to a plain range of families.
    EXPECT_EQ(indirectSfrRegisters(28), (IndirectSfrRegisters{0xD3, 0xD2, 0xC9, 15}));
    EXPECT_EQ(indirectSfrRegisters(34), (IndirectSfrRegisters{0xD3, 0xD2, 0xC9, 15}));
    EXPECT_EQ(indirectSfrRegisters(29), (IndirectSfrRegisters{0x92, 0x93, 0x95, 0}));
}
