#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::sim {

// The adapter bootloader's sector checksum: the bit test comes after the shift, so this is not
// CRC-16/XMODEM even though it uses the same polynomial.
uint16_t sectorChecksum(const uint8_t *data, size_t size);

// CRC-16/XMODEM (poly 0x1021, init 0, MSB first): the page CRC of both debug command sets.
uint16_t crc16Xmodem(const uint8_t *data, size_t size);

// Reflected CRC-32 (0xEDB88320) with init 0 and no final xor: the large-page CRC.
uint32_t crc32Reflected(const uint8_t *data, size_t size);

} // namespace qm::sim
