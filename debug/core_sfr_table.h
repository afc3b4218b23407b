#pragma once

#include <array>
#include <cstdint>

namespace qm::debug {

// Switches of the halt snapshot and the register write-back, one bit each.
enum CoreSwitch : std::uint32_t {
    SwA = 1u << 0,  // e0 read before the block read, shown, written back
    SwB = 1u << 1,  // e2 the same
    SwC = 1u << 2,  // e1 from its copy
    SwD = 1u << 3,  // e3 from its copy
    SwE = 1u << 4,  // e4 from its copy
    SwF = 1u << 5,  // e5 from its copy
    SwG = 1u << 6,  // e6 read before, shown, written back
    SwH = 1u << 7,  // e7 from its copy
    SwI = 1u << 8,  // e8 from its copy
    SwJ = 1u << 9,  // e11, the page register, from its copy
    SwK = 1u << 10, // e9, PSCTL, from its copy
    SwL = 1u << 11, // e10 from its copy
    SwM = 1u << 12, // e12 read and rewritten before the block read, written back after
    SwN = 1u << 13, // the USB registers saved and shown at 0x96/0x97
    SwO = 1u << 14, // e51 from its copy
    SwP = 1u << 15, // bit 7 of the 0xA9 byte hidden
    SwQ = 1u << 16, // 0xA0 shown from a C2 read of e48
    SwR = 1u << 17, // 0xB0 shown from a C2 read of e49
    SwS = 1u << 18, // 0xE5 shown from a C2 read of e50
    SwW1 = 1u << 19, // a field at 0xA0 is written to e48 with the C2 SFR command
    SwW2 = 1u << 20, // a field at 0xB0 to e49
    SwW3 = 1u << 21, // a field at 0xE5 to e50
};

// Which SFR values of a halted target come from the debug logic's copies instead of the live
// registers, for one family, derivative and requested page. Built on the stack for one snapshot
// or one write-back.
struct CoreSfrTable
{
    // e0-e12: SFR addresses; e9 is PSCTL and e11 the page register as the debug logic saves it.
    std::array<std::uint8_t, 13> e{0xBA, 0xF8, 0xDA, 0xD2, 0xA9, 0xF7, 0xDD,
                                   0xB7, 0xB6, 0x8F, 0xB1, 0x84, 0xC6};
    std::uint8_t e48 = 0xA0;
    std::uint8_t e49 = 0xB0;
    std::uint8_t e50 = 0x81;
    std::uint8_t e51 = 0xE4;
    std::uint32_t copyBlockLength = 32;
    std::uint32_t switches = 0;

    constexpr bool on(CoreSwitch s) const { return (switches & s) != 0; }
    constexpr void set(std::uint32_t s) { switches |= s; }
    constexpr void clear(std::uint32_t s) { switches &= ~s; }

    // Families 3-54; any other family leaves the table as built.
    void SelectForRead(std::uint16_t family, std::uint8_t derivative, std::uint16_t page);
    // Only the three write redirections W1-W3 and their entries.
    void SelectForWrite(std::uint16_t family, std::uint8_t derivative, std::uint16_t page);

    // Where the write-back sends a field at `sfr`: the C2-written entry when a W switch
    // redirects it, else 0 (no redirection).
    std::uint8_t redirectedWrite(std::uint8_t sfr) const;
};

} // namespace qm::debug
