#pragma once

#include "debug/peripheral_bus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm::debug {

// The CAN controller behind its address and data SFRs on page 1: CAN0ADR selects a 16-bit
// register by index, CAN0DATH/CAN0DATL hold its bytes, and an access to CAN0DATL inside an
// interface set moves the index on. Writing an object number to the command request moves
// that object between the message RAM and interface set 1, in the direction the command mask
// gives.
namespace can0 {
inline constexpr std::uint8_t kAdrSfr = 0xDA, kDatHSfr = 0xD9, kDatLSfr = 0xD8;
inline constexpr std::uint16_t kPage = 1;
inline constexpr std::uint8_t kCommandRequest = 8, kCommandMask = 9, kIf1 = 10, kIf2 = 34,
                              kValidLow = 88, kValidHigh = 89;
inline constexpr std::uint8_t kReadMask = 0x73, kWriteMask = 0xF3;
inline constexpr int kObjects = 32, kSetWords = 9;
/// The register-file words the CAN0 window shows.
inline constexpr std::array<std::uint8_t, 18> kRegisterFileIndices
    = {0, 1, 2, 3, 4, 6, 8, 9, 32, 33, 64, 65, 72, 73, 80, 81, 88, 89};
inline constexpr std::size_t kRegisterFileWords = 90;
} // namespace can0

using CanWords = std::array<std::uint16_t, can0::kSetWords>;
/// Message objects 1-32, then interface sets 1 and 2.
using CanMessageRows = std::array<CanWords, can0::kObjects + 2>;

// The CAN0 window's register-file words, by index. CAN0ADR (on `adrPage`) is saved first and
// put back on every exit; the first failure is returned.
AdapterStatus ReadCanRegisterFile(PeripheralBus &bus, std::uint16_t adrPage,
                                  std::span<std::uint16_t, can0::kRegisterFileWords> words);

// Every message object whose valid bit is set (the others are zeros, not read), through
// interface set 1. CAN0ADR, the command request and mask, and interface set 1 are as they were
// on every exit.
AdapterStatus ReadCanMessageObjects(PeripheralBus &bus, CanMessageRows &rows);

// What the CAN0 window's write-back sends through CAN0ADR: edited register-file words, and
// CAN0ADR's own edit, which goes last (else the saved CAN0ADR goes back).
struct CanRegisterWrites
{
    std::vector<std::pair<std::uint8_t, std::uint16_t>> words; ///< index, value
    std::optional<std::uint8_t> address;
};
AdapterStatus WriteCanRegisters(PeripheralBus &bus, std::uint16_t adrPage,
                                const CanRegisterWrites &writes);

// The message window's write-back: each edited object (1-32) goes through interface set 1,
// then set 1 gets `if1` back (the window's row) and set 2 its row when edited.
struct CanMessageWrites
{
    std::vector<std::pair<int, CanWords>> objects;
    CanWords if1{};
    std::optional<CanWords> if2;
};
AdapterStatus WriteCanMessageObjects(PeripheralBus &bus, const CanMessageWrites &writes);

} // namespace qm::debug
