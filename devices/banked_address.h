#pragma once

#include "devices/family_capabilities.h"
#include "devices/target_device_record.h"
#include "devices/target_reads.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::devices {

// The banked families (hasBankedCode) have more code than a 16-bit PC reaches: a common area at
// 0x0000-0x7FFF and 32 KB banks shown at 0x8000-0xFFFF. Code addresses are kept linear, 17 bits:
// the bank in bits 15-16 and the offset in bits 0-14. Users read and type them as
// "b<bank>:<address>".

inline constexpr std::uint32_t kBankSize = 0x8000;
inline constexpr unsigned kMaxBanks = 4;

// The parts whose code addresses are shown and typed with their bank.
bool isBankedDevice(std::uint16_t family, std::uint8_t derivative);
// How many banks the device's code fills (at least 1, at most kMaxBanks).
unsigned bankCount(const TargetDeviceRecord &device);

unsigned codeBank(std::uint16_t family, std::uint32_t linearAddress);
std::uint32_t makeBankedAddress(std::uint16_t family, std::uint32_t address, unsigned bank);

/// The linear address of a halted program counter. On the banked families a PC at or above
/// 0x8000 needs the bank register: the live SFR where the family has one (codeBankSfr), else
/// the saved copy in the halt map's `codeBank` slot (direct space). A failed read (or no `reads`)
/// returns its status and leaves `linear` at the 16-bit PC.
std::uint32_t toLinearCodeAddress(const TargetDeviceRecord &device, const HaltRegisterMap &map,
                                  TargetReads *reads, std::uint16_t pc, std::uint32_t &linear);

// Radix 10 or 16 (lower case); a width other than -1 zero-pads to that many digits. A code
// address on a banked device becomes "b%d:%d" or "b%.1x:%.4x".
std::string formatAddress(const TargetDeviceRecord &device, std::uint32_t value, bool isCode,
                          int radix, int width = -1);

struct ParsedAddress
{
    std::uint32_t value = 0;
    bool ok = true;
    std::string message;  // why `ok` is false, for the user
};

/// Reads a typed address in radix 10 or 16 (anything else means 16). Text up to a ':' is
/// dropped; on a banked device a code address "B<bank>:<address>" combines both. An empty
/// address is 0. A text that is not wholly a number, or a bank the device does not have, gives
/// ok false with a message.
ParsedAddress parseAddress(const TargetDeviceRecord &device, std::string_view text, int radix,
                           bool isCode);

} // namespace qm::devices
