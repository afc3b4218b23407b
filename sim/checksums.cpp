/*
 * Computes three checksums bit by bit, without lookup tables. Each starts from 0, so an empty
 * buffer gives 0 and leading zero bytes do not change the result.
 */
#include "sim/checksums.h"

namespace qm::sim {

uint16_t sectorChecksum(const uint8_t *data, size_t size)
{
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) {
        v ^= uint32_t(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            v <<= 1;
            if (v & 0x8000)
                v ^= 0x1021;
        }
    }
    // Bits shifted past 15 stay in v but never feed back, so masking once is enough. The single
    // byte 0x01 gives 0x2042 here, 0x1021 in crc16Xmodem.
    return uint16_t(v & 0xFFFF);
}

uint16_t crc16Xmodem(const uint8_t *data, size_t size)
{
    uint16_t v = 0;
    for (size_t i = 0; i < size; ++i) {
        v ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x8000) ? uint16_t((v << 1) ^ 0x1021) : uint16_t(v << 1);
    }
    return v;
}

uint32_t crc32Reflected(const uint8_t *data, size_t size)
{
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) {
        v ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    }
    return v;
}

} // namespace qm::sim
