#pragma once

#include "devices/id_sets.h"

#include <cstdint>
#include <span>

namespace qm::devices {

// The family questions asked outside devices/ (the adapter protocol, the banked addresses, the
// frame's command state), each answered from one set of family codes in
// family_capabilities.cpp, so that no caller compares family numbers of its own.

enum class Capability {
    BankedCode,
    BreakpointBankBits,
    DebugModeSwitch,
    EmifBorrowsDataBytes,
    MemoryFiles,
    NoCoreCopies,
    NoCodeSpaceErase,
    PagedOtpStatus,
    PortZeroReadsWhenLocked,
    SlowUserSpaceErase,
    SnapshotSetsSfrC5,
    SplitEndpointOne,
    Watchpoints,
    WriteOnce,
};

struct CapabilityRow
{
    Capability capability;
    FamilySet families;
};

std::span<const CapabilityRow> capabilityRows();
bool hasCapability(std::uint16_t family, Capability capability);

/// More code than a 16-bit PC reaches: a common area at 0x0000-0x7FFF and 32 KB banks shown
/// at 0x8000-0xFFFF.
bool hasBankedCode(std::uint16_t family);
/// The SFR that selects the code bank on a banked family whose bank register is live over C2;
/// 0 for every other family (family 7 keeps its bank in the halt map's saved copy).
std::uint8_t codeBankSfr(std::uint16_t family);
/// Enabled breakpoints in banks 2 and 3 also set bit 4 + slot of the breakpoint control
/// register.
bool hasBreakpointBankBits(std::uint16_t family);
/// Erasing the whole user space answers only after up to 15 s (2.5 s elsewhere).
bool hasSlowUserSpaceErase(std::uint16_t family);
/// One-time-programmable code space.
bool isWriteOnceFamily(std::uint16_t family);
/// The OTP status is SFR 0xB3 on SFR page 1 (page register 0xBF), not SFR 0xB7.
bool hasPagedOtpStatus(std::uint16_t family);
bool hasWatchpoints(std::uint16_t family);
/// Code comes from memory files (".mem") and symbols are loaded by their own command.
bool takesMemoryFiles(std::uint16_t family);
/// The Erase Code Space command cannot erase this family (write-once parts aside).
bool refusesCodeSpaceErase(std::uint16_t family);
/// The standard and online debug modes.
bool hasDebugModeSwitch(std::uint16_t family);
/// With debug logic version 8, an external-memory access uses data bytes 6 and 7.
bool emifBorrowsDataBytes(std::uint16_t family);
/// Over C2 the debug logic keeps no copy of SFR 0xE7 and PSCTL for the halt snapshot.
bool lacksCoreCopies(std::uint16_t family);
/// The halt snapshot reads with SFR 0xC5 of page 15 set to 2, and puts it back after.
bool setsSfrC5ForSnapshot(std::uint16_t family);
/// The halt snapshot reads P0 (SFR 0xA0) live also from a read-locked part.
bool readsPortZeroWhenLocked(std::uint16_t family);
/// USB endpoint 1 always runs split.
bool hasSplitEndpointOne(std::uint16_t family);

// Where a family's external data memory (xdata) is read and written.
enum class XdataPath {
    OnChip,       ///< the on-chip XRAM
    Emif,         ///< through the external memory interface
    ProgramSpace, ///< the part's code RAM, through the program-space commands
    PagedRam,     ///< a paged data-RAM window
};
XdataPath xdataPath(std::uint16_t family);

inline constexpr std::uint16_t kUnpagedSfr = 256;

// How a family pages its SFRs.
struct SfrPaging
{
    std::uint8_t pageRegister = 0; ///< the SFR that selects the page; 0: unpaged
    bool pagedOverC2 = true; ///< false: the C2 SFR commands see no page register
    bool c2PageWritable = true; ///< false: over C2 the page is read but never written
    std::uint16_t defaultPage = kUnpagedSfr; ///< the page SFR views start on
};

struct SfrPagingRow
{
    FamilySet families;
    SfrPaging paging;
};

std::span<const SfrPagingRow> sfrPagingRows();
/// The row of the family; unpaged for families in none.
SfrPaging sfrPaging(std::uint16_t family);

// Where a C2 family keeps its hardware breakpoint registers.
struct BreakpointLayout
{
    std::uint16_t page = kUnpagedSfr; ///< SFR page of the breakpoint registers
    std::uint8_t control = 0;         ///< breakpoint control register, 0 for none
    /// The protocol itself pages the registers through SFR 0xA7, not the SFR interface.
    bool pagedThroughA7 = false;
    /// One register pair serves every slot: the slot number is written here first (0: none).
    std::uint8_t slotSelect = 0;
    std::uint8_t sharedLow = 0;       ///< the low register of that pair

    /// Without a control register, bit 7 of the high address register enables the slot.
    bool highBitEnables() const { return control == 0; }
};

struct BreakpointLayoutRow
{
    FamilySet families;
    BreakpointLayout layout;
};

std::span<const BreakpointLayoutRow> breakpointLayoutRows();
/// The row of the family, or an unpaged layout without control register for families in none.
BreakpointLayout breakpointLayout(std::uint16_t family);

} // namespace qm::devices
