/*
 * Computes both page checks bit by bit, eight shifts a byte, without tables; a length of zero
 * gives 0.
 */
#include "debug/crc.h"

namespace qm::debug {

std::uint16_t Crc16(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // One byte 0x01 enters as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
        // 0x1021.
        crc ^= std::uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return crc;
}

std::uint32_t Crc32(const std::uint8_t *data, std::size_t length)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

} // namespace qm::debug
