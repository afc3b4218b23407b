#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::adapter {

// Bytes <-> frames of the adapter's three command sets, with no I/O. Multi-byte addresses and
// lengths are little-endian unless a frame says otherwise.
using Frame = std::vector<uint8_t>;

namespace frames {

// [cmd]
Frame bare(uint8_t cmd);
// [cmd, v]: C2 register-style commands.
Frame withByte(uint8_t cmd, uint8_t v);
// [cmd, n, args...]: the JTAG counted form.
Frame counted(uint8_t cmd, std::initializer_list<uint8_t> args);
// C2 SFR access by the indirect data register.
Frame c2SfrRead(uint8_t sfr);
Frame c2SfrWrite(uint8_t sfr, uint8_t value);
// C2 block: [cmd, address low, (address high), n] followed by the data of a write.
Frame c2Block(uint8_t cmd, uint16_t address, bool wideAddress, uint8_t n,
              const uint8_t *data = nullptr);
// JTAG RAM write: [0x07, address, n, data] (not counted).
Frame jtagRamWrite(uint8_t address, uint8_t n, const uint8_t *data);
// JTAG register write: [0x0D, 5, IR, bits, value bytes 0-2].
Frame jtagWriteRegister(uint8_t ir, uint8_t bits, uint32_t value);
// JTAG scan data: [0x16, n, data].
Frame jtagScanData(const uint8_t *data, uint8_t n);
// JTAG chain position: [0x1A, 6, before, after, IR bits before (LE), IR bits after (LE)].
Frame jtagSetDevice(uint8_t before, uint8_t after, uint16_t irBefore, uint16_t irAfter);
// Bootloader: [cmd, b1, b2].
Frame boot(uint8_t cmd, uint8_t b1, uint8_t b2);

} // namespace frames

// The 24-bit JTAG register reply b0, b1, b2 (little-endian) aligned down to its bit width.
uint32_t jtagRegisterValue(const uint8_t reply[3], uint8_t bits);

// DR scan input packing: the bits are aligned to the top of the length rounded up to whole
// bytes, so the input is shifted left by (rounded - bits).
std::array<uint8_t, 4> jtagPackScanInput(const uint8_t *input, uint8_t bits);

// ---- Firmware sector records ------------------------------------------------------------------

// 515 bytes: sector number, 512 data bytes (masked), checksum high, checksum low (over the
// unmasked data).
using SectorRecord = std::array<uint8_t, 515>;

// The adapter's sector checksum: CRC-like with polynomial 0x1021, but the top bit is tested
// after the shift (on the bit that was bit 14), which is not CRC-16/XMODEM.
uint16_t sectorChecksum(const uint8_t *data, size_t length);
void maskSectorData(uint8_t *data, size_t length);

// A record for sector with the given unmasked data, masked and checksummed.
SectorRecord makeSectorRecord(uint8_t sector, const uint8_t *plainData);
// The unmasked data of a record.
std::array<uint8_t, 512> unmaskedSectorData(const SectorRecord &record);

// ---- HID reports ------------------------------------------------------------------------------

// The UART output reports of data: [0x80 + n, n bytes, zeros], n at most 63 each.
std::vector<std::array<uint8_t, 64>> uartOutputReports(const uint8_t *data, size_t count);

} // namespace qm::adapter
