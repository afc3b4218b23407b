#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm::sim {

enum class DebugInterface { Jtag, C2 };

// One simulated chip family. Adding a family is adding a row to kFamilies.
struct FamilyRow
{
    uint8_t code = 0;
    uint8_t derivative = 0; // reported unless a test chooses another one of the row
    const char *name = "";
    DebugInterface iface = DebugInterface::Jtag;
    uint32_t codeSize = 0;      // bytes of code flash, erased 0xFF
    uint32_t pageSize = 512;    // erase page
    uint32_t reservedStart = 0; // never programmed by a download; reads 0xFF
    uint32_t reservedEnd = 0;   // one past the end
    uint32_t lockWrite = 0;     // write-lock byte address
    uint32_t lockRead = 0;      // read-lock byte address
    // Parts of two halves: the lock address of the lower one. Erasing its page on a locked part
    // erases the lower half, as erasing the lock page erases the whole user space.
    uint32_t lowerHalfLock = 0;
    uint8_t addressWidth = 16;  // bits of the JTAG flash and breakpoint address registers
    uint8_t debugFlagSfr = 0;   // JTAG debug flag register (0 on C2)
    uint16_t xramSize = 0;      // on-chip xdata behind XADRL/XADRH/XDATA, 0 = none
    uint8_t xadrl = 0xAD, xadrh = 0xC7, xdataPort = 0x84;
    uint16_t scratchSize = 0;   // scratch-pad flash reached with Flash Control bit 0x80
    std::array<uint8_t, 4> breakpointLowSfrs{}; // C2: low SFR of each slot (high = low + 1)
    // C2 families with a breakpoint control register: bit n enables slot n and the high SFR is
    // all address. Without one (0), bit 7 of the high SFR enables the slot.
    uint8_t breakpointControl = 0;
    uint8_t breakpointControlPage = 0;
    // SFRs the debug logic saves into its private RAM on a halt: {sfr, private address}.
    std::array<std::array<uint8_t, 2>, 4> savedSfrs{};
    // Watchpoint enable and control bytes in the private RAM.
    uint8_t watchEnable = 0x2A;
    uint8_t watchControl = 0x2C;
    // C2: the SFR that answers the read-lock byte, complemented on most parts.
    uint8_t lockSfr = 0xB5;
    bool lockSfrComplemented = true;
    // SFR paging: the page register (0 = unpaged) and the SFRs every page shares.
    uint8_t sfrPageRegister = 0;
    std::array<uint8_t, 32> allPageSfrs{};
};

std::span<const FamilyRow> families();

// nullptr when the family is not simulated.
const FamilyRow *findFamily(uint8_t code);

// SFR addresses the target model gives a meaning of its own.
namespace sfr {
inline constexpr uint8_t kSp = 0x81, kDpl = 0x82, kDph = 0x83, kPsctl = 0x8F;
inline constexpr uint8_t kLock = 0xB5, kPsw = 0xD0, kAcc = 0xE0;
inline constexpr uint8_t kB = 0xF0, kP0 = 0x80, kP1 = 0x90, kP2 = 0xA0, kP3 = 0xB0;
inline constexpr uint8_t kScon = 0x98, kSbuf = 0x99;
} // namespace sfr

} // namespace qm::sim
