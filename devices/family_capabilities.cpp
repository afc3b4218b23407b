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
    // No reserved area and no lock bytes in its memory map: nothing the erase could address.
    {Capability::NoCodeSpaceErase, families("36")},
    // The write-once parts with SFR pages: their OTP status sits on page 1.
    {Capability::PagedOtpStatus, families("24-26, 44, 51")},
    // The banked C2 parts: their full erase covers up to 128 KB of flash.
    {Capability::SlowUserSpaceErase, families("32, 42")},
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
