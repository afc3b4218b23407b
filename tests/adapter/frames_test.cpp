/*
 * Pins the byte layouts that the frame builders produce and the values that the decoders recover,
 * using literal inputs and no adapter. It covers the boot sector record with its checksum, JTAG
 * register and scan packing, UART report splitting and the shapes of single command frames. The
 * tests share no state and can run in any order.
 */
#include "adapter/frames.h"
#include "adapter/wire/adapter_wire.h"

#include <gtest/gtest.h>

using namespace qm::adapter;

TEST(Frames, SectorChecksumTestsTheTopBitAfterTheShift)
{
    struct Case
    {
        uint8_t first;
        uint16_t sum;
    };
    // 0x01 gives 0xF7A1 (CRC-16/XMODEM would give 0x8AA0); 0x80 gives 0.
    const Case cases[] = {{0x00, 0x0000}, {0x01, 0xF7A1}, {0x80, 0x0000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.first));
        uint8_t data[512] = {c.first};
        EXPECT_EQ(sectorChecksum(data, 512), c.sum);
    }
}

TEST(Frames, SectorRecordIsMaskedAndChecksummedOverPlainData)
{
    uint8_t plain[512];
    for (int i = 0; i < 512; ++i)
        plain[i] = uint8_t(i * 7);
    const SectorRecord r = makeSectorRecord(9, plain);
    // Byte 0 is the sector number, bytes 1 to 512 are the masked data, and the checksum follows,
    // high byte first.
    EXPECT_EQ(r[0], 9);
    EXPECT_EQ(r[1], uint8_t(plain[0] ^ qm::wire::boot::SectorMask));
    const uint16_t sum = sectorChecksum(plain, 512);
    EXPECT_EQ(r[513], sum >> 8);
    EXPECT_EQ(r[514], sum & 0xFF);
    const auto back = unmaskedSectorData(r);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), plain));
}

TEST(Frames, JtagRegisterValueAndScanPacking)
{
    const uint8_t reply[3] = {0x04, 0x28, 0x03};
    // The reply is 0x032804, low byte first. An 18-bit register sits at the top of the 24 bits, so
    // it moves down by 6: 0x032804 >> 6 = 0xCA0.
    EXPECT_EQ(jtagRegisterValue(reply, 18), 0xCA0u);
    EXPECT_EQ(jtagRegisterValue(reply, 24), 0x032804u);
    // 19 bits round up to 24: the input moves up by 5 bits.
    const uint8_t in[3] = {0x01, 0x02, 0x04};
    const auto packed = jtagPackScanInput(in, 19);
    const uint32_t v = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t(packed[3]) << 24;
    EXPECT_EQ(v, 0x040201u << 5);
}

TEST(Frames, UartDataSplitsIntoReportsOf63)
{
    std::vector<uint8_t> data(130);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    const auto reports = uartOutputReports(data.data(), data.size());
    // 130 bytes split as 63 + 63 + 4. The first byte of a report is 0x80 plus its data count,
    // hence 0xBF and 0x84.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][0], 0xBF);
    EXPECT_EQ(reports[1][0], 0xBF);
    EXPECT_EQ(reports[2][0], 0x84);
    EXPECT_EQ(reports[1][1], 63);
    EXPECT_EQ(reports[2][4], 129);
    EXPECT_EQ(reports[2][5], 0);
    EXPECT_TRUE(uartOutputReports(data.data(), 0).empty());
}

TEST(Frames, ShapesOfTheCommandSets)
{
    const uint8_t d[2] = {0xAA, 0xBB};
    struct Case
    {
        Frame got;
        Frame want;
    };
    // The flag of c2Block decides whether the high address byte 0x12 follows 0x34. Register values
    // go low byte first.
    const Case cases[] = {
        {frames::c2Block(0x28, 0x1234, false, 5), {0x28, 0x34, 5}},
        {frames::c2Block(0x2D, 0x1234, true, 2, d), {0x2D, 0x34, 0x12, 2, 0xAA, 0xBB}},
        {frames::counted(0x0B, {1, 0}), {0x0B, 2, 1, 0}},
        {frames::counted(0x0A, {}), {0x0A, 0}},
        {frames::jtagWriteRegister(0x80, 18, 0x3ABCDE), {0x0D, 5, 0x80, 18, 0xDE, 0xBC, 0x3A}},
        {frames::jtagRamWrite(0x30, 2, d), {0x07, 0x30, 2, 0xAA, 0xBB}},
        {frames::jtagSetDevice(1, 2, 0x0304, 0x0506), {0x1A, 6, 1, 2, 4, 3, 6, 5}},
        {frames::c2SfrWrite(0xA7, 1), {0x37, 0xA7, 1, 1}},
        {frames::boot(0x05, 0x12, 0x34), {0x05, 0x12, 0x34}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].want);
    }
}
