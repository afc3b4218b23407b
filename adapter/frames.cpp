/*
 * Builds the byte sequences sent to the adapter and takes apart some that come back, as pure
 * functions over caller-supplied buffers. The frame builders put a command byte first and differ
 * in whether a count, an address or register bytes follow. Sector records go through
 * sectorChecksum and maskSectorData in a fixed order, and unmaskedSectorData reverses the masking.
 * Pointer arguments carry no length check, so the caller must supply as many bytes as the count or
 * the fixed size says.
 */
#include "frames.h"

#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <cstring>

namespace qm::adapter {

namespace frames {

Frame bare(uint8_t cmd)
{
    return {cmd};
}

Frame withByte(uint8_t cmd, uint8_t v)
{
    return {cmd, v};
}

// Sized up front and copied into: GCC 12 at -O3 takes an insert after a two-byte brace
// initialiser for a write past the end (a false -Warray-bounds).
static Frame headed(uint8_t cmd, uint8_t second, const uint8_t *data, size_t n)
{
    Frame f(2 + n);
    f[0] = cmd;
    f[1] = second;
    std::copy(data, data + n, f.begin() + 2);
    return f;
}

// The count is a single byte, so args may hold 255 values at most. It counts the arguments alone,
// not the two leading bytes.
Frame counted(uint8_t cmd, std::initializer_list<uint8_t> args)
{
    return headed(cmd, uint8_t(args.size()), args.begin(), args.size());
}

Frame c2SfrRead(uint8_t sfr)
{
    return {wire::c2::ReadIndDataRegister, sfr, 1};
}

Frame c2SfrWrite(uint8_t sfr, uint8_t value)
{
    return {wire::c2::WriteIndDataRegister, sfr, 1, value};
}

// For a read, data is null and n is just the number of bytes asked for. With address 0x1234 the
// wide form sends 34 12 before n; the narrow form sends 34 and drops the high byte.
Frame c2Block(uint8_t cmd, uint16_t address, bool wideAddress, uint8_t n, const uint8_t *data)
{
    Frame f{cmd, uint8_t(address & 0xFF)};
    if (wideAddress)
        f.push_back(uint8_t(address >> 8));
    f.push_back(n);
    if (data)
        f.insert(f.end(), data, data + n);
    return f;
}

Frame jtagRamWrite(uint8_t address, uint8_t n, const uint8_t *data)
{
    Frame f(3 + size_t(n));
    f[0] = wire::jtag::WriteRamBlock;
    f[1] = address;
    f[2] = n;
    std::copy(data, data + n, f.begin() + 3);
    return f;
}

// Only the low 24 bits of value are sent; higher bits are dropped.
Frame jtagWriteRegister(uint8_t ir, uint8_t bits, uint32_t value)
{
    return counted(wire::jtag::WriteRegister,
                   {ir, bits, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)});
}

Frame jtagScanData(const uint8_t *data, uint8_t n)
{
    return headed(wire::jtag::ScanData, n, data, n);
}

Frame jtagSetDevice(uint8_t before, uint8_t after, uint16_t irBefore, uint16_t irAfter)
{
    return counted(wire::jtag::SetJtagDevice,
                   {before, after, uint8_t(irBefore), uint8_t(irBefore >> 8), uint8_t(irAfter),
                    uint8_t(irAfter >> 8)});
}

Frame boot(uint8_t cmd, uint8_t b1, uint8_t b2)
{
    return {cmd, b1, b2};
}

} // namespace frames

// The reply holds a short register in its top bits. For 16 bits, the reply 00 34 12 makes raw
// 0x123400, and the shift by 8 gives 0x1234. From 24 bits up nothing is shifted.
uint32_t jtagRegisterValue(const uint8_t reply[3], uint8_t bits)
{
    const uint32_t raw = uint32_t(reply[2]) << 16 | uint32_t(reply[1]) << 8 | reply[0];
    const unsigned shift = bits >= 24 ? 0 : 24 - bits;
    return raw >> shift;
}

std::array<uint8_t, 4> jtagPackScanInput(const uint8_t *input, uint8_t bits)
{
    // Twelve bits round up to 16, so the input BC 0A (0x0ABC) moves up by 4 to 0xABC0 and leaves
    // as C0 AB 00 00. At most four input bytes are read.
    const unsigned rounded = (unsigned(bits) + 7) / 8 * 8;
    const unsigned bytes = rounded / 8;
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes && i < 4; ++i)
        v |= uint64_t(input[i]) << (8 * i + (rounded - bits));
    std::array<uint8_t, 4> out{};
    for (unsigned i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
    return out;
}

// Starts from 0, so no data gives 0. The single byte 01 starts as 0x0100, reaches 0x8000 at the
// seventh shift, becomes 0x9021 by the XOR and ends as 0x12042, returned as 0x2042.
uint16_t sectorChecksum(const uint8_t *data, size_t length)
{
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value ^= uint32_t(data[i]) << 8;
        for (int b = 0; b < 8; ++b) {
            value <<= 1;
            if (value & 0x8000)
                value ^= 0x1021;
        }
    }
    // Bits shifted above bit 15 only move further up and never reach the 0x8000 test, so cutting
    // them off once at the end is enough.
    return uint16_t(value);
}

// Works in place and is its own inverse, as XOR with the same byte twice restores the data.
void maskSectorData(uint8_t *data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        data[i] ^= wire::boot::SectorMask;
}

SectorRecord makeSectorRecord(uint8_t sector, const uint8_t *plainData)
{
    SectorRecord r{};
    r[0] = sector;
    std::memcpy(&r[1], plainData, 512);
    // The sum is taken from plainData, not from the copy in the record, which is masked next. It
    // is stored high byte first, unlike the little-endian frames above.
    const uint16_t sum = sectorChecksum(plainData, 512);
    maskSectorData(&r[1], 512);
    r[513] = uint8_t(sum >> 8);
    r[514] = uint8_t(sum);
    return r;
}

// The stored checksum is not compared here, and the record itself stays masked.
std::array<uint8_t, 512> unmaskedSectorData(const SectorRecord &record)
{
    std::array<uint8_t, 512> d{};
    std::memcpy(d.data(), &record[1], 512);
    maskSectorData(d.data(), d.size());
    return d;
}

std::vector<std::array<uint8_t, 64>> uartOutputReports(const uint8_t *data, size_t count)
{
    std::vector<std::array<uint8_t, 64>> reports;
    size_t off = 0;
    while (off < count) {
        // 100 bytes make two reports, of 63 and 37 bytes. The first byte carries the length, so
        // the zero padding can be told from data. An empty input gives no report.
        const size_t n = std::min<size_t>(count - off, wire::hid::MaxPayload);
        std::array<uint8_t, 64> r{};
        r[0] = uint8_t(wire::hid::UartReportBase + n);
        std::memcpy(&r[1], data + off, n);
        reports.push_back(r);
        off += n;
    }
    return reports;
}

} // namespace qm::adapter
