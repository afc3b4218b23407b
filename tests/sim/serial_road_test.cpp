/*
 * Drives the simulated adapter over a pseudo-terminal, byte for byte as a host would, and checks
 * the replies. The SerialRoad fixture starts a PtyServer and opens its slave end as a HostLine; a
 * test then calls toFirmware before sending commands, because the bootloader stays silent until it
 * has seen 0x55. Faults and state that the line cannot show are reached through server.with.
 * SerialJtag and SerialFaults build their own server, one with another family number, the other
 * staying in the bootloader.
 */
#include "sim/pty_server.h"
#include "sim_test_support.h"

#include <gtest/gtest.h>

namespace qm::sim {
namespace {

using test::Bytes;
using test::HostLine;

class SerialRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start().ok());
        // The path is asked for only after start has succeeded, which is why line is a pointer and
        // not a plain member. If an assertion here fails, GoogleTest does not run the test body.
        line = std::make_unique<HostLine>(server.slavePath());
        ASSERT_TRUE(line->ok());
    }

    // Autobaud and the firmware check of the connect road.
    void toFirmware()
    {
        ASSERT_EQ(line->exchange({0x55}, 1), Bytes{0x5A});
        ASSERT_EQ(line->exchange({0x00, 0, 0}, 1), Bytes{3});
        ASSERT_EQ(line->exchange({0x01, 3, 0}, 1), Bytes{0});
        ASSERT_EQ(line->exchange({0x06, 0, 0}, 1), Bytes{23});
    }

    // 20 is the family the target presents; command 0x22 answers it as 0x14. line is declared
    // after server, so it is destroyed first and the host end closes while the server still
    // exists.
    PtyServer server{20};
    std::unique_ptr<HostLine> line;
};

TEST_F(SerialRoad, ConnectIdentifiesTheC2PartAndReadsThePc)
{
    toFirmware();
    EXPECT_EQ(line->exchange({0x20}, 1), Bytes{0x0D});
    EXPECT_EQ(line->exchange({0x22}, 3), (Bytes{0x14, 0x00, 0x0D}));
    // The debug logic's version and the derivative of a chip with a part name.
    EXPECT_EQ(line->exchange({0x23}, 3), (Bytes{0x01, 0x50, 0x0D}));
    // Lock byte probe: one code byte at 0 with its status, then the lock byte itself.
    EXPECT_EQ(line->exchange({0x2E, 0x00, 0x00, 1}, 2), (Bytes{0xFF, 0x0D}));
    EXPECT_EQ(line->exchange({0x2E, 0xFF, 0x3D, 1}, 2), (Bytes{0xFF, 0x0D}));
    EXPECT_EQ(line->exchange({0x28, 0x20, 2}, 3), (Bytes{0x00, 0x00, 0x0D}));
    EXPECT_EQ(line->exchange({0x2A, 0x00, 3}, 4), (Bytes{0, 0, 0, 0x0D}));
}

TEST_F(SerialRoad, DisconnectLeavesTheTargetRunning)
{
    toFirmware();
    ASSERT_EQ(line->exchange({0x20}, 1), Bytes{0x0D});
    EXPECT_EQ(line->exchange({0x27}, 2), (Bytes{1, 0x0D}));
    ASSERT_EQ(line->exchange({0x21}, 1), Bytes{0x0D});
    EXPECT_EQ(line->exchange({0x27}, 2), (Bytes{0, 0x0D}));
    EXPECT_FALSE(server.with([](AdapterSim &a) { return a.target().halted(); }));
}

TEST_F(SerialRoad, BootloaderIgnoresFramesBeforeAutobaud)
{
    line->send({0x00, 0, 0});
    EXPECT_TRUE(line->read(1, 150).empty());
    toFirmware();
}

TEST_F(SerialRoad, DownloadsAPageAndVerifiesItsCrc)
{
    toFirmware();
    ASSERT_EQ(line->exchange({0x20}, 1), Bytes{0x0D});
    ASSERT_EQ(line->exchange({0x30, 1}, 1), Bytes{0x0D});
    // Serial writes go in frames of at most 8 data bytes.
    Bytes page(256);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i * 7);
    for (size_t off = 0; off < page.size(); off += 8) {
        uint16_t a = uint16_t(0x200 + off);
        Bytes frame{0x2F, uint8_t(a), uint8_t(a >> 8), 8};
        frame.insert(frame.end(), page.begin() + long(off), page.begin() + long(off + 8));
        ASSERT_EQ(line->exchange(frame, 1), Bytes{0x0D}) << off;
    }
    // Bitwise CRC-16 with polynomial 0x1021, start value 0, high bit first and no final XOR.
    uint16_t crc = 0;
    for (uint8_t b : page) {
        crc ^= uint16_t(b << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    // The 2 is 0x200 / 256, while the erase above names the same address as 1, which is 0x200 /
    // 512. The CRC comes back high byte first, unlike addresses, which are sent low byte first.
    EXPECT_EQ(line->exchange({0x31, 2}, 3), (Bytes{uint8_t(crc >> 8), uint8_t(crc), 0x0D}));
    EXPECT_EQ(line->exchange({0x2E, 0x00, 0x02, 3}, 4), (Bytes{0, 7, 14, 0x0D}));
}

TEST_F(SerialRoad, AFrameLeftIncompleteIsDroppedWhenTheLineGoesQuiet)
{
    toFirmware();
    server.setPartialFrameTimeout(50);
    line->send({0x28, 0x20});
    EXPECT_TRUE(line->read(1, 200, 0).empty());
    // Had the two earlier bytes been kept, 0x22 would have become their missing count, a read of
    // 34 bytes, instead of a command of its own.
    EXPECT_EQ(line->exchange({0x22}, 3), (Bytes{0x14, 0x00, 0x0D}));
    EXPECT_EQ(server.with([](AdapterSim &a) { return a.stats().malformed; }), 1);
}

TEST_F(SerialRoad, DtrRisingEdgeRestartsTheBootloader)
{
    toFirmware();
    server.setDtr(true);
    line->send({0x20});
    EXPECT_TRUE(line->read(1, 150).empty()) << "bootloader answers only after autobaud";
    toFirmware();
}

TEST_F(SerialRoad, UnknownCodeFailsAndDiscardsTheRestOfTheInput)
{
    toFirmware();
    // Each 0x20 is a complete command by itself, so running them would add bytes after the 0x02,
    // which exchange would collect.
    EXPECT_EQ(line->exchange({0x99, 0x20, 0x20}, 1), Bytes{0x02});
    EXPECT_EQ(line->exchange({0x22}, 3), (Bytes{0x14, 0x00, 0x0D}));
}

TEST(SerialJtag, FlashBlockDataComesAsASecondWrite)
{
    PtyServer server{0};
    ASSERT_TRUE(server.start().ok());
    HostLine line(server.slavePath());
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(line.exchange({0x55}, 1), Bytes{0x5A});
    ASSERT_EQ(line.exchange({0x01, 3, 0}, 1), Bytes{0});
    ASSERT_EQ(line.exchange({0x06, 0, 0}, 1), Bytes{23});
    ASSERT_EQ(line.exchange({0x0D, 5, 0x82, 8, 0x10, 0, 0}, 1), Bytes{0x0D});
    ASSERT_EQ(line.exchange({0x0D, 5, 0x84, 16, 0x00, 0x80, 0}, 1), Bytes{0x0D});
    line.send({0x12, 2, 12, 0});
    EXPECT_TRUE(line.read(1, 50, 0).empty()) << "no answer before the data";
    Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(line.exchange(data, 1), Bytes{0x0D});
    // The address moves to 0x800A, ten bytes into the block, so the two bytes read back are
    // data[10] and data[11], 11 and 12.
    ASSERT_EQ(line.exchange({0x0D, 5, 0x84, 16, 0x0A, 0x80, 0}, 1), Bytes{0x0D});
    EXPECT_EQ(line.exchange({0x11, 2, 2, 0}, 3), (Bytes{11, 12, 0x0D}));
    // The last page is 128 bytes; its CRC block reads 0xFF beyond the end of code.
    EXPECT_EQ(line.exchange({0x08, 0x00, 0x80}, 3).size(), 3u);
}

TEST(SerialFaults, LateReplyAndDeadLink)
{
    PtyServer server{20};
    ASSERT_TRUE(server.start().ok());
    HostLine line(server.slavePath());
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(line.exchange({0x55}, 1), Bytes{0x5A});
    server.with([](AdapterSim &a) { a.faults.lateMs = 150; });
    line.send({0x00, 0, 0});
    EXPECT_TRUE(line.read(1, 100, 0).empty()) << "not there within the Go/autobaud wait";
    EXPECT_EQ(line.read(1, 1000), Bytes{3});

    server.with([](AdapterSim &a) {
        // The delay is cleared so that the silence below comes from the dead link alone; a delay
        // of 150 ms could by itself leave the 150 ms reads empty.
        a.faults.lateMs = 0;
        a.faults.dieAfterFrames = 0;
    });
    line.send({0x00, 0, 0});
    EXPECT_TRUE(line.read(1, 150).empty());
    line.send({0x55});
    EXPECT_TRUE(line.read(1, 150).empty()) << "a dead link stays dead";
}

} // namespace
} // namespace qm::sim
