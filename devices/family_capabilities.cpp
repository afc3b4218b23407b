#include "devices/family_capabilities.h"

#include <algorithm>

namespace qm::devices {

namespace {

// clang-format off
constexpr CapabilityRow kCapabilities[] = {
    // Parts with 96 or 128 KB of code, more than a 16-bit PC reaches.
    {Capability::BankedCode, families("7, 32, 42")},
    // The banked parts debugged over C2: their breakpoint comparators see the bank too.
    {Capability::BreakpointBankBits, families("32, 42")},
    // The one family whose debug logic has a standard and an online mode.
    {Capability::DebugModeSwitch, families("14")},
    // The family whose debug logic of version 8 reaches external memory through data RAM.
    {Capability::EmifBorrowsDataBytes, families("15")},
    // The part that runs from external RAM loaded from a memory file, not from flash.
    {Capability::MemoryFiles, families("45")},
    // The part whose P0 stays readable while its flash is read-locked.
    {Capability::PortZeroReadsWhenLocked, families("30")},
    // The C2 part without the halt copies of SFR 0xE7 and PSCTL.
    {Capability::NoCoreCopies, families("36")},
    // No reserved area and no lock bytes in its memory map: nothing the erase could address.
    {Capability::NoCodeSpaceErase, families("36")},
    // The write-once parts with SFR pages: their OTP status sits on page 1.
    {Capability::PagedOtpStatus, families("24-26, 44, 51")},
    // The banked C2 parts: their full erase covers up to 128 KB of flash.
    {Capability::SlowUserSpaceErase, families("32, 42")},
    // The part whose halt snapshot needs SFR 0xC5 of page 15 set to 2.
    {Capability::SnapshotSetsSfrC5, families("30")},
    // The USB part whose endpoint 1 has no single-FIFO mode.
    {Capability::SplitEndpointOne, families("13")},
    // The early JTAG parts whose debug logic has data watchpoints.
    {Capability::Watchpoints, families("0-3, 6, 7")},
    // One-time-programmable code space.
    {Capability::WriteOnce, families("16, 19, 23-27, 38, 39, 44, 45, 49, 51, 53, 56")},
};

struct CodeBankSfrRow
{
    FamilySet families;
    std::uint8_t sfr;
};

constexpr CodeBankSfrRow kCodeBankSfrs[] = {
    {families("32"), 0xF5},
    {families("42"), 0x84},
};

// Families in no row (0-4, 55, 56) have unpaged SFRs.
constexpr SfrPagingRow kSfrPagings[] = {
    {families("5-7"),                    {0x84, false, true, kUnpagedSfr}},
    {families("8-10"),                   {0, false, true, kUnpagedSfr}},
    {families("11"),                     {0x97, true, true, 15}},
    {families("13, 20, 29, 36, 49"),     {0, true, true, kUnpagedSfr}},
    {families("15, 24-26, 40, 44, 51"),  {0xBF, true, true, 1}},
    {families("16, 27"),                 {0xCF, true, true, 0}},
    {families("19, 23, 38"),             {0xCF, true, true, 1}},
    // Family 45 reports a page but must never have it written.
    {families("45"),                     {0xA7, true, false, 1}},
    {families("53"),                     {0xBE, true, true, 0}},
    {families("12, 14, 17, 18, 21, 22, 28, 30-35, 37, 39, 41-43, 46-48, 50, 52, 54"),
     {0xA7, true, true, 1}},
};

struct XdataPathRow
{
    FamilySet families;
    XdataPath path;
};

// Families in no row have the paged data-RAM window.
constexpr XdataPathRow kXdataPaths[] = {
    {families("8-14, 17, 19-21, 23-26, 29, 35, 37, 38, 41, 43, 44, 46, 48, 50-52, 54"),
     XdataPath::OnChip},
    {families("15, 18, 22, 28, 30-34, 36, 40, 42"), XdataPath::Emif},
    {families("45"), XdataPath::ProgramSpace},
};

// Families in no row keep unpaged registers without a control register: the JTAG families,
// which set breakpoints through indirect registers, and 13, 20, 29 and 55.
constexpr BreakpointLayoutRow kBreakpointLayouts[] = {
    {families("11"),                             {15, 0, false, 0, 0}},
    {families("12, 14, 17-19, 23-26, 38"),       {1, 0, false, 0, 0}},
    {families("16, 27"),                         {0, 0, false, 0, 0}},
    {families("15, 21, 40, 44, 51"),             {1, 0xE5, false, 0, 0}},
    {families("22, 31, 37, 41, 42, 46-48, 50, 52, 54"), {1, 0xF4, false, 0, 0}},
    {families("49"),                             {kUnpagedSfr, 0xF4, false, 0, 0}},
    {families("28, 32-34"),                      {1, 0xD6, false, 0, 0}},
    {families("39"),                             {0, 0xD6, false, 0, 0}},
    {families("30, 35"),                         {1, 0xCB, true, 0, 0}},
    {families("36"),                             {kUnpagedSfr, 0xF1, false, 0xF3, 0xF4}},
    {families("43"),                             {1, 0xCD, false, 0, 0}},
    {families("45"),                             {0, 0xF9, false, 0, 0}},
    {families("53, 56"),                         {0, 0xFD, false, 0, 0}},
};
// clang-format on

} // namespace

std::span<const CapabilityRow> capabilityRows()
{
    return kCapabilities;
}

bool hasCapability(std::uint16_t family, Capability capability)
{
    return std::any_of(std::begin(kCapabilities), std::end(kCapabilities),
                       [&](const CapabilityRow &row) {
                           return row.capability == capability && row.families.contains(family);
                       });
}

bool hasBankedCode(std::uint16_t family)
{
    return hasCapability(family, Capability::BankedCode);
}

std::uint8_t codeBankSfr(std::uint16_t family)
{
    for (const CodeBankSfrRow &row : kCodeBankSfrs) {
        if (row.families.contains(family))
            return row.sfr;
    }
    return 0;
}

bool hasBreakpointBankBits(std::uint16_t family)
{
    return hasCapability(family, Capability::BreakpointBankBits);
}

bool hasSlowUserSpaceErase(std::uint16_t family)
{
    return hasCapability(family, Capability::SlowUserSpaceErase);
}

bool isWriteOnceFamily(std::uint16_t family)
{
    return hasCapability(family, Capability::WriteOnce);
}

bool hasPagedOtpStatus(std::uint16_t family)
{
    return hasCapability(family, Capability::PagedOtpStatus);
}

bool hasWatchpoints(std::uint16_t family)
{
    return hasCapability(family, Capability::Watchpoints);
}

bool takesMemoryFiles(std::uint16_t family)
{
    return hasCapability(family, Capability::MemoryFiles);
}

bool refusesCodeSpaceErase(std::uint16_t family)
{
    return hasCapability(family, Capability::NoCodeSpaceErase);
}

bool hasDebugModeSwitch(std::uint16_t family)
{
    return hasCapability(family, Capability::DebugModeSwitch);
}

bool emifBorrowsDataBytes(std::uint16_t family)
{
    return hasCapability(family, Capability::EmifBorrowsDataBytes);
}

bool lacksCoreCopies(std::uint16_t family)
{
    return hasCapability(family, Capability::NoCoreCopies);
}

std::span<const SfrPagingRow> sfrPagingRows()
{
    return kSfrPagings;
}

SfrPaging sfrPaging(std::uint16_t family)
{
    for (const SfrPagingRow &row : kSfrPagings) {
        if (row.families.contains(family))
            return row.paging;
    }
    return {};
}

bool readsPortZeroWhenLocked(std::uint16_t family)
{
    return hasCapability(family, Capability::PortZeroReadsWhenLocked);
}

bool setsSfrC5ForSnapshot(std::uint16_t family)
{
    return hasCapability(family, Capability::SnapshotSetsSfrC5);
}

bool hasSplitEndpointOne(std::uint16_t family)
{
    return hasCapability(family, Capability::SplitEndpointOne);
}

XdataPath xdataPath(std::uint16_t family)
{
    for (const XdataPathRow &row : kXdataPaths) {
        if (row.families.contains(family))
            return row.path;
    }
    return XdataPath::PagedRam;
}

std::span<const BreakpointLayoutRow> breakpointLayoutRows()
{
    return kBreakpointLayouts;
}

BreakpointLayout breakpointLayout(std::uint16_t family)
{
    for (const BreakpointLayoutRow &row : kBreakpointLayouts) {
        if (row.families.contains(family))
            return row.layout;
    }
    return {};
}

} // namespace qm::devices
