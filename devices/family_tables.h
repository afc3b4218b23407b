#pragma once

#include "devices/family_capabilities.h"
#include "devices/id_sets.h"
#include "devices/target_device_record.h"

#include <cstdint>
#include <span>

namespace qm::devices {

// Built-in tables keyed by (family code, derivative id). Rows exist for families 0 to 54 and 56;
// 55 and every code above 56 are unknown everywhere. A derivative id that none of a family's
// rows lists is not an error: a load then leaves that table's fields as they were.

inline constexpr std::int16_t kUnchanged = -1;
inline constexpr std::int32_t kInternalRamSize = 256;

struct MemoryMapRow
{
    std::uint16_t family;
    DerivativeSet derivatives;
    std::uint32_t codeSize;
    std::uint32_t flashPageSize;
    std::uint32_t lockSectorSize;
    std::uint32_t reservedStart;
    std::uint32_t reservedEnd;
    std::uint32_t readLockAddress;
    std::uint32_t writeLockAddress;
    std::uint32_t scratchSize;
    std::uint32_t scratchStart;
    std::uint8_t addressWidth;
    std::int16_t flashScale;  // kUnchanged where the row gives none
};

// External RAM by family and derivative; internal RAM is kInternalRamSize in every row.
struct RamRow
{
    FamilySet families;
    DerivativeSet derivatives;
    std::uint32_t externalRamSize;
};

struct BreakpointRegisterRow
{
    FamilySet families;
    std::array<std::uint8_t, 4> lowRegisters;  // BPL0 to BPL3
};

struct ExternalMemoryRegisterRow
{
    FamilySet families;
    ExternalMemoryRegisters registers;
};

std::span<const MemoryMapRow> memoryMapRows();
std::span<const RamRow> ramRows();
std::span<const BreakpointRegisterRow> breakpointRegisterRows();
std::span<const ExternalMemoryRegisterRow> externalMemoryRegisterRows();

// The first row of the family whose set holds the derivative, or null.
const MemoryMapRow *findMemoryMapRow(std::uint16_t family, std::uint8_t derivative);
const RamRow *findRamRow(std::uint16_t family, std::uint8_t derivative);
const BreakpointRegisterRow *findBreakpointRegisterRow(std::uint16_t family);
const ExternalMemoryRegisterRow *findExternalMemoryRegisterRow(std::uint16_t family);

// The SFR triple through which the indirect register block is read, and its SFR page.
struct IndirectSfrRegisters
{
    std::uint8_t index;
    std::uint8_t data;
    std::uint8_t control;
    std::uint8_t page;

    bool operator==(const IndirectSfrRegisters &) const = default;
};
IndirectSfrRegisters indirectSfrRegisters(std::uint16_t family);

bool isKnownFamily(std::uint16_t family);
std::uint8_t massEraseScale(std::uint16_t family);

// Sets the halt register map for a family: every slot's first value, then the family's own,
// then the two C2 slots. Slots the family does not set keep what the previous load wrote.
void applyHaltRegisterMap(std::uint16_t family, DebugInterface debugInterface,
                          HaltRegisterMap &map);

/// The lock-byte addresses and address width that the erase-all command uses, written into the
/// record (and flash scale 0x31 on family 7). Returns kStatusUnknownFamily for families whose
/// parts it must not erase this way, with nothing written; some families write nothing and
/// succeed, as does a derivative that the memory map does not list.
std::uint32_t getBuiltinLockAddresses(std::uint16_t family, std::uint8_t derivative,
                                      TargetDeviceRecord &record);

} // namespace qm::devices
