#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::devices {

// Adapter status codes this library returns; 0 is success.
inline constexpr std::uint32_t kStatusOk = 0;
inline constexpr std::uint32_t kStatusUnsupportedTarget = 0x8100000E;
inline constexpr std::uint32_t kStatusUnknownFamily = 0x8100002E;
inline constexpr std::uint32_t kStatusNotConnected = 0x8100801B;

// The debug interface the user selected ("Debug I/F"): 0 JTAG, 1 C2.
enum class DebugInterface : std::uint8_t { Jtag = 0, C2 = 1 };
// The interface a stored selector names (settings, projects, the command line): 0 JTAG, any
// other value C2.
constexpr DebugInterface debugInterfaceOf(int stored)
{
    return stored == 0 ? DebugInterface::Jtag : DebugInterface::C2;
}

inline constexpr std::size_t kPartNameSize = 64;

/// The description of the connected (or selected) chip. All addresses are code-space
/// addresses, sizes are in bytes. Zero-filled by value-initialisation.
struct TargetDeviceRecord
{
    std::uint8_t addressWidth = 0;  // 16, or 17 on the code-banked families
    std::uint8_t derivativeId = 0;
    std::uint8_t dsrVersion = 0;
    std::uint8_t flashScale = 0;
    std::uint8_t revision = 0;
    std::uint32_t codeSize = 0;  // families 0-2 include the 128-byte scratch area after the flash
    std::uint32_t lockSectorSize = 0;
    std::uint32_t flashPageSize = 0;
    std::int32_t internalRamSize = 0;
    std::uint32_t readLockAddress = 0;
    std::uint32_t reservedEnd = 0;
    std::uint32_t reservedStart = 0;  // start == end == 0xFFFF: no reserved area
    std::uint32_t scratchSize = 0;
    std::uint32_t scratchStart = 0;
    std::uint32_t writeLockAddress = 0;
    std::uint16_t familyCode = 0;
    std::uint32_t externalRamSize = 0;
    std::int32_t maxHardwareBreakpoints = 0;
    std::array<char, kPartNameSize> partName{};  // zero-terminated, at most 63 characters

    bool operator==(const TargetDeviceRecord &) const = default;
};

std::string_view partNameOf(const TargetDeviceRecord &record);
// Cuts the text to the 63 characters the field holds.
void setPartName(TargetDeviceRecord &record, std::string_view text);

/// Per core register that the chip's debug logic saves while halted, the address of the saved
/// copy in the debug logic's private data RAM (0x20-0x3F); plus control addresses and one flag.
struct HaltRegisterMap
{
    std::uint8_t xdataControl = 0;
    std::uint8_t debugControl = 0;  // one bit holds "Suspend CAN0 on Halt"
    std::uint8_t pc = 0;            // two bytes
    std::uint8_t dptr = 0;          // DPL, then DPH
    std::uint8_t r0 = 0;
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    std::uint8_t acc = 0;
    std::uint8_t psw = 0;
    std::uint8_t sfrPage = 0;
    std::uint8_t savedExtra1 = 0;
    std::uint8_t codeBank = 0;
    std::uint8_t watchEnable0 = 0;
    std::uint8_t watchEnable1 = 0;
    // First of the three consecutive bytes of hardware watchpoints 0 to 3.
    std::uint8_t watchSlot0 = 0;
    std::uint8_t watchSlot1 = 0;
    std::uint8_t watchSlot2 = 0;
    std::uint8_t watchSlot3 = 0;
    // A flag, not an address: nonzero lists watchpoint SFR names from the paged list.
    std::uint8_t pagedSfrNames = 0;
    std::uint8_t savedSfrA9 = 0;
    std::uint8_t savedExtra2 = 0;
    std::uint8_t savedSfr8F = 0;
    std::uint8_t savedExtra3 = 0;
    std::uint8_t savedExtra4 = 0;
    std::uint8_t savedExtra5 = 0;
    std::uint8_t savedExtra6 = 0;

    bool operator==(const HaltRegisterMap &) const = default;
};

// SFR addresses of the debug-interface registers through which external RAM is reached.
struct ExternalMemoryRegisters
{
    std::uint8_t addressLow = 0;   // XADRL
    std::uint8_t addressHigh = 0;  // XADRH
    std::uint8_t data = 0;         // XDATA

    bool operator==(const ExternalMemoryRegisters &) const = default;
};

inline constexpr std::size_t kScratchImageSize = 1024;

/// Device-dependent state beside the record that every device load sets: the main frame owns
/// one, the debug engine reads it, and the breakpoint registers go to the breakpoint interface.
struct DeviceState
{
    HaltRegisterMap haltMap;
    bool writeOnce = false;
    std::uint8_t massEraseScale = 0;
    std::array<std::uint8_t, kScratchImageSize> scratchImage{};
    /// Scratch bytes edited and not yet written to the target.
    std::bitset<kScratchImageSize> scratchEdited;
    ExternalMemoryRegisters externalMemory;
    std::array<std::uint8_t, 4> breakpointLowRegisters{};  // BPL0 to BPL3
    std::string partName = "none";

    bool operator==(const DeviceState &) const = default;
};

} // namespace qm::devices
