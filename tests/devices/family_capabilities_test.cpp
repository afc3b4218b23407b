/*
 * Cross-checks the family tables against each other over a range of family codes, so that an edit
 * to one table that contradicts another fails here. The capability sets are compared with the
 * memory map, the halt register map and the erase rules, and the breakpoint layouts with the
 * registers that hold breakpoint addresses. Many checks have the form "not A, or B", which reads
 * as "A requires B".
 */
#include "devices/family_capabilities.h"
#include "devices/family_tables.h"

#include <gtest/gtest.h>

using namespace qm::devices;

namespace {

// The range runs past the known families, so unknown codes are tested as well.
constexpr unsigned kFamilyCodes = 64;

// The comparison is strict: a family whose largest row equals codeSize gives false.
bool anyRowAbove(std::uint16_t family, std::uint32_t codeSize)
{
    for (const MemoryMapRow &row : memoryMapRows()) {
        if (row.family == family && row.codeSize > codeSize)
            return true;
    }
    return false;
}

HaltRegisterMap haltMapOf(std::uint16_t family)
{
    HaltRegisterMap map;
    map.sfrPage = 0xEE; // only families with SFR pages write this slot
    applyHaltRegisterMap(family, DebugInterface::C2, map);
    return map;
}

} // namespace

// A set that names an unknown family, or a family in two layout or paging rows, is a typo in
// a table.
TEST(FamilyCapabilities, SetsNameKnownFamiliesAndLayoutRowsAreDisjoint)
{
    for (const CapabilityRow &row : capabilityRows()) {
        for (unsigned family = 0; family < kFamilyCodes; ++family) {
            EXPECT_TRUE(!row.families.contains(family) || isKnownFamily(std::uint16_t(family)))
                << "capability " << int(row.capability) << " names family " << family;
        }
    }
    for (unsigned family = 0; family < kFamilyCodes; ++family) {
        SCOPED_TRACE(family);
        int rows = 0;
        for (const BreakpointLayoutRow &row : breakpointLayoutRows()) {
            if (row.families.contains(family))
                ++rows;
        }
        // No row at all is allowed; two would make the result depend on the order of the table.
        EXPECT_LE(rows, 1);
        EXPECT_TRUE(rows == 0 || isKnownFamily(std::uint16_t(family)));
        int pagings = 0;
        for (const SfrPagingRow &row : sfrPagingRows()) {
            if (row.families.contains(family))
                ++pagings;
        }
        EXPECT_LE(pagings, 1);
    }
}

// Each capability agrees with what the family's memory map, halt map and erase rules say.
TEST(FamilyCapabilities, AgreeWithTheFamiliesOwnTables)
{
    for (unsigned code = 0; code < kFamilyCodes; ++code) {
        const auto family = std::uint16_t(code);
        SCOPED_TRACE(code);
        const HaltRegisterMap map = haltMapOf(family);

        const bool banked = hasBankedCode(family);
        // 0x10000 is what a 16-bit address can reach, so a family must be banked exactly when one
        // of its rows has more code than that.
        EXPECT_EQ(banked, anyRowAbove(family, 0x10000));
        EXPECT_TRUE(!banked || codeBankSfr(family) != 0 || map.codeBank != 0)
            << "a banked family needs a bank register or its saved copy";
        EXPECT_TRUE(codeBankSfr(family) == 0 || banked);
        EXPECT_TRUE(!hasBreakpointBankBits(family)
                    || (banked && breakpointLayout(family).control != 0))
            << "bank bits need banked code and a breakpoint control register";
        EXPECT_TRUE(!hasSlowUserSpaceErase(family) || banked);
        // The halt map was preset to 0xEE, so a page slot that still holds it shows that the
        // family has no SFR pages.
        EXPECT_TRUE(!hasPagedOtpStatus(family)
                    || (isWriteOnceFamily(family) && map.sfrPage != 0xEE))
            << "paged OTP status needs a write-once family with SFR pages";

        TargetDeviceRecord record;
        // Just the status matters here; the record is a place for the output and is not looked at.
        const bool eraseRefused = getBuiltinLockAddresses(family, 0, record) != kStatusOk;
        EXPECT_TRUE(!refusesCodeSpaceErase(family) || eraseRefused);
        // This is the reverse direction: a known family without built-in lock addresses must have
        // a reason, being either write-once or listed as refusing the erase.
        EXPECT_TRUE(!eraseRefused || !isKnownFamily(family) || isWriteOnceFamily(family)
                    || refusesCodeSpaceErase(family));
    }
}

TEST(BreakpointLayouts, ControlAndSlotRegistersAreApartFromTheAddressRegisters)
{
    for (unsigned code = 0; code < kFamilyCodes; ++code) {
        const auto family = std::uint16_t(code);
        SCOPED_TRACE(code);
        const BreakpointLayout layout = breakpointLayout(family);
        EXPECT_TRUE(!layout.pagedThroughA7 || layout.page != kUnpagedSfr);
        const BreakpointRegisterRow *row = findBreakpointRegisterRow(family);
        // The slot-select pair replaces the per-slot registers.
        EXPECT_FALSE(layout.slotSelect != 0 && row != nullptr);
        // The slot-select register also needs a control register and must not overlap the shared
        // address pair, sharedLow and the register after it.
        EXPECT_TRUE(layout.slotSelect == 0
                    || (layout.control != 0 && layout.slotSelect != layout.sharedLow
                        && layout.slotSelect != layout.sharedLow + 1));
        // With no per-slot registers or no control register there is nothing that could overlap.
        if (!row || layout.control == 0)
            continue;
        // Each breakpoint address takes two neighbouring registers, so the control register is
        // compared with low and with low + 1.
        for (std::uint8_t low : row->lowRegisters) {
            EXPECT_NE(layout.control, low);
            EXPECT_NE(layout.control, low + 1);
        }
    }
}
