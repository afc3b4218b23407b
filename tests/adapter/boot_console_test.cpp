// The bootloader console typed by hand against the simulated serial adapter's bootloader.
#include "sim_link_support.h"

#include "adapter/boot_console.h"
#include "adapter/connect_road.h"
#include "adapter/frames.h"
#include "tests/support/plain_road_session.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm::adapter;

namespace {

class BootConsoleOverPty : public test::SerialSim
{
protected:
    void SetUp() override
    {
        SerialSim::SetUp();
        link.board.Open(false);
        session.link = &link;
    }
    std::string command(int index, std::string transmit, const std::string &file = {})
    {
        console.sendCommand(index, transmit, file);
        EXPECT_EQ(transmit, "");
        return console.receiveText();
    }

    qm::test::ScriptedMessageBox boxes;
    qm::test::TempDir dir;
    qm::devices::DeviceSession device{qm::devices::DebugInterface::C2};
    qm::test::PlainRoadSession session;
    ConnectRoad road{link, device, session};
    BootConsole console{link, road};
};

TEST_F(BootConsoleOverPty, ConnectVersionAndASectorWrittenAndReadBack)
{
    boxes.expectOk("Requires baud rate selection!");
    console.connect(-1);
    EXPECT_FALSE(console.connected());
    boxes.expectOk("Must connect before transmitting commands!\n");
    command(BootConsole::GetVersion, "");

    console.connect(1);
    ASSERT_TRUE(console.connected());
    EXPECT_EQ(link.board.baudRate(), 38400u);
    EXPECT_EQ(console.receiveText(), "5A ");
    EXPECT_EQ(command(BootConsole::GetVersion, ""), "03 ");

    std::string data(100, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 3 + 1);
    const std::string file = dir.write("sector.bin", data).string();
    EXPECT_EQ(command(BootConsole::SetSector, "19"), "00 ");
    command(BootConsole::EraseSector, "");
    command(BootConsole::WriteSector, "0200", file);
    std::array<uint8_t, 512> plain;
    plain.fill(0xFF);
    std::copy(data.begin(), data.end(), plain.begin());
    const uint16_t sum = sectorChecksum(plain.data(), plain.size());
    char expected[5];
    std::snprintf(expected, sizeof expected, "%04X", unsigned(sum));
    EXPECT_EQ(console.checksumText(), expected);
    char crc[7];
    std::snprintf(crc, sizeof crc, "%02X %02X ", unsigned(sum >> 8), unsigned(sum & 0xFF));
    EXPECT_EQ(command(BootConsole::CrcSector, ""), crc);
    EXPECT_EQ(command(BootConsole::ReadFlashByte, "3200"), "01 ");
    EXPECT_EQ(command(BootConsole::ReadFlashByte, "3201"), "04 ");
    EXPECT_EQ(command(BootConsole::ReadFlashByte, "3264"), "FF ");
    EXPECT_EQ(boxes.pending(), 0u);
}

// Sound: a count above one sector, a missing file or count, and a file that cannot be opened
// each stop before the data goes; no byte of a refused count is sent.
TEST_F(BootConsoleOverPty, RefusedWriteSectorsSendNoData)
{
    console.connect(3);
    ASSERT_TRUE(console.connected());
    const std::string file = dir.write("one.bin", "x").string();
    struct Case
    {
        std::string transmit;
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"0201", file, "Size of download exceeds 512 bytes!"},
        {"FFFF", file, "Size of download exceeds 512 bytes!"},
        {"0100", "", "Binfile specification Required!"},
        {"", file, "Size of download Required!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transmit);
        const int before = server.with([](qm::sim::AdapterSim &a) { return a.stats().frames; });
        boxes.expectOk(c.message);
        command(BootConsole::WriteSector, c.transmit, c.file);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(server.with([](qm::sim::AdapterSim &a) { return a.stats().frames; }), before);
    }
    boxes.expectOk("Could not open file '/no/such.bin'!\r\nWrite Sector Command aborted.");
    command(BootConsole::WriteSector, "0010", "/no/such.bin");
    EXPECT_EQ(boxes.pending(), 0u);
    boxes.expectOk("Sector transmit byte Required!");
    command(BootConsole::SetSector, "");
    boxes.expectOk("16 bit Flash Address Required!");
    command(BootConsole::ReadFlashByte, "");
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
