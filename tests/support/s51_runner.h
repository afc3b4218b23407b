#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm::test {

// The registers and internal RAM of s51 (the reference 8051 simulator from sdcc-ucsim).
struct S51State
{
    uint16_t pc = 0;
    uint8_t acc = 0, psw = 0, sp = 0;
    uint16_t dptr = 0;
    std::array<uint8_t, 256> iram{};
    std::map<uint8_t, uint8_t> sfrs; ///< 0x80-0xFF as s51 dumps them
    std::vector<uint8_t> xram;       ///< the first `xramBytes` asked for
};

/// Loads the Intel HEX file into s51 with zeroed internal and external RAM, runs `commands`
/// (break, run, step, go ...), then dumps. False when s51 could not run or printed no state;
/// `transcript` holds its output. `dir` is a folder for the command file.
bool runS51(const std::string &hexPath, const std::vector<std::string> &commands,
            const std::string &dir, S51State &state, std::string &transcript,
            uint32_t xramBytes = 0);

} // namespace qm::test
