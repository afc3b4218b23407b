#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::debug {

// The page checks the adapter and the on-chip CRC engines compute: CRC-16/XMODEM (polynomial
// 0x1021, initial 0, MSB first, no final XOR) and a reflected CRC-32 (0xEDB88320) that starts
// at 0 and has no final XOR either, unlike the common zip variant.
std::uint16_t Crc16(const std::uint8_t *data, std::size_t length);
std::uint32_t Crc32(const std::uint8_t *data, std::size_t length);

} // namespace qm::debug
