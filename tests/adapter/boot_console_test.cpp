// The bootloader console typed by hand against the simulated serial adapter's bootloader.
#include "sim_link_support.h"

#include "adapter/boot_console.h"
#include "adapter/connect_road.h"
#include "adapter/frames.h"
#include "adapter/wire/adapter_wire.h"
#include "sim/fake_hid.h"
#include "tests/support/plain_road_session.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace qm::adapter;
namespace wire = qm::wire;

namespace {

// Fixture with a console on the simulated serial adapter, whose bootloader answers first. The road
// and the console are built on the base class's link before SetUp runs; SetUp then opens the
// board, selects C2 and gives the session its link.
class BootConsoleOverPty : public test::SerialSim
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the next line opens a board on what it has set up.
        SerialSim::SetUp();
        link.board.Open(false);
        link.state.debugInterface = qm::devices::DebugInterface::C2;
        session.link = &link;
    }
    // Sends one command and returns the text received. `transmit` is a copy because sendCommand
    // empties the string it is given; the check holds for refused commands too, so every call here
    // also tests the clearing.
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
    // Index -1 means that no baud rate is selected: the console shows a box and stays unconnected,
    // so the command after it is refused as well.
    boxes.expectOk("Requires baud rate selection!");
    console.connect(-1);
    EXPECT_FALSE(console.connected());
    boxes.expectOk("Must connect before transmitting commands!\n");
    command(BootConsole::GetVersion, "");

    console.connect(1);
    ASSERT_TRUE(console.connected());
    EXPECT_EQ(link.board.baudRate(), 38400u);
    // Answers appear as two hex digits and a space for each byte, here the single byte 0x5A.
    EXPECT_EQ(console.receiveText(), "5A ");
    EXPECT_EQ(command(BootConsole::GetVersion, ""), "03 ");

    // The bytes run 01, 04, 07 and so on up to 0x2A at index 99 (298 modulo 256). None of the
    // hundred is 0xFF, so an 0xFF read back later can't be file data.
    std::string data(100, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 3 + 1);
    const std::string file = dir.write("sector.bin", data).string();
    // The sector number is hexadecimal: 0x19 times 512 bytes is flash address 0x3200, where the
    // single-byte reads below look.
    EXPECT_EQ(command(BootConsole::SetSector, "19"), "00 ");
    command(BootConsole::EraseSector, "");
    // The count is hexadecimal too. 0200 asks for 512 bytes while the file has 100, so the
    // checksum expected below covers the data followed by 412 bytes of 0xFF.
    command(BootConsole::WriteSector, "0200", file);
    std::array<uint8_t, 512> plain;
    plain.fill(0xFF);
    std::copy(data.begin(), data.end(), plain.begin());
    const uint16_t sum = sectorChecksum(plain.data(), plain.size());
    char expected[5];
    std::snprintf(expected, sizeof expected, "%04X", unsigned(sum));
    EXPECT_EQ(console.checksumText(), expected);
    char crc[7];
    // The same sum in two forms: the console's own text has four digits in one piece, the
    // adapter's answer has the high byte first, so 0x1234 would be "1234" and "12 34 ".
    std::snprintf(crc, sizeof crc, "%02X %02X ", unsigned(sum >> 8), unsigned(sum & 0xFF));
    EXPECT_EQ(command(BootConsole::CrcSector, ""), crc);
    EXPECT_EQ(command(BootConsole::ReadFlashByte, "3200"), "01 ");
    EXPECT_EQ(command(BootConsole::ReadFlashByte, "3201"), "04 ");
    // Offset 0x64 is 100, the first byte after the file's data.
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
    // 0201 is 513, one byte over the limit, and FFFF is the largest four-digit count. The last two
    // rows each leave out one of the two inputs.
    const Case cases[] = {
        {"0201", file, "Size of download exceeds 512 bytes!"},
        {"FFFF", file, "Size of download exceeds 512 bytes!"},
        {"0100", "", "Binfile specification Required!"},
        {"", file, "Size of download Required!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transmit);
        // The adapter's frame count is taken before the command and must be the same afterwards,
        // which shows that the refusal comes before anything is sent.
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

// Exit resets the target through the adapter's firmware: after Go from the firmware's sector
// the program counts as connected; while the bootloader still runs nothing answers the reset,
// so the message comes and the link closes.
TEST_F(BootConsoleOverPty, ExitConnectsAfterGoAndClosesTheLinkInTheBootloader)
{
    console.connect(0);
    ASSERT_TRUE(console.connected());
    // Nothing answers the reset while the bootloader runs, so exit() has to wait for this time-out
    // before it reports the failure.
    link.board.SetReplyTimeout(300);
    boxes.expectOk("Target could not be reset.\r\nConfirm cable and power connections and "
                   "retry.\r\n");
    EXPECT_FALSE(console.exit());
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(link.state.connected, 0);
    EXPECT_FALSE(link.board.IsOpen());

    // The failed exit closed the link, so it must be opened again before the second half.
    link.board.Open(true);
    console.connect(1);
    ASSERT_TRUE(console.connected());
    EXPECT_EQ(command(BootConsole::SetSector, "03"), "00 ");
    // Taken before Go, so that the loop below sees the firmware's byte as an increase. Taken after
    // Go, the byte might already be counted and the loop would run its full 200 rounds of 10 ms.
    const std::size_t sent = server.bytesSent();
    EXPECT_EQ(command(BootConsole::Go, ""), "") << "Go reads no answer";
    // The firmware's version byte comes back unread, as while the user moves to Exit.
    for (int i = 0; i < 200 && server.bytesSent() == sent; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.with([](qm::sim::AdapterSim &a) { return a.mode(); }),
              qm::sim::AdapterMode::Firmware);
    // Exit must send exactly one C2 Connect, so the count from before is compared with the one
    // after.
    const int connects = server.with(
        [](qm::sim::AdapterSim &a) { return a.stats().byCode[wire::c2::Connect]; });
    EXPECT_TRUE(console.exit());
    EXPECT_EQ(link.state.connected, 1);
    EXPECT_TRUE(link.board.IsOpen());
    EXPECT_EQ(server.with(
                  [](qm::sim::AdapterSim &a) { return a.stats().byCode[wire::c2::Connect]; }),
              connects + 1);
    EXPECT_EQ(boxes.pending(), 0u);
}

// Counts the USB debug adapter's reset output reports.
class ResetCountingHid : public qm::sim::FakeHidLibrary
{
public:
    int32_t setFeatureReport(const uint8_t *data, size_t length) override
    {
        // The first byte of a report is its ID. The length is tested first so that an empty report
        // is not read, and every report still goes on to the fake library.
        if (length > 0 && data[0] == wire::hid::ResetOutputId)
            ++resets;
        return FakeHidLibrary::setFeatureReport(data, length);
    }
    std::atomic<int> resets = 0;
};

// With the USB adapter, Connect pulses "DTR" as two adapter resets and stops there: the
// console never speaks the serial autobaud and stays unconnected.
TEST(BootConsoleOverUsb, ConnectResetsTheAdapterTwiceAndStaysUnconnected)
{
    auto hid = std::make_shared<ResetCountingHid>();
    // The library that was installed before is kept and put back at the end. The inner block ends
    // first, so the link and the console are destroyed while the fake library is still in place.
    const auto old = qm::platform::installHidLibrary(hid);
    hid->addAdapter(qm::sim::Personality::UsbDebug, 20, "SIM0001");
    {
        test::RecordingHost host;
        TargetLink link(host);
        link.state.adapterKind = wire::AdapterKindUsb;
        // The same serial number as the adapter added above, which is how the saved adapter is
        // found.
        link.state.rememberedSerial = "SIM0001";
        ASSERT_TRUE(link.SelectSavedUsbAdapter());
        ASSERT_EQ(link.OpenAdapterLink(), 1);
        qm::devices::DeviceSession device{qm::devices::DebugInterface::C2};
        qm::test::PlainRoadSession session(&link);
        ConnectRoad road{link, device, session};
        BootConsole console{link, road};
        qm::test::ScriptedMessageBox boxes;

        console.connect(3);
        EXPECT_EQ(hid->resets, 2);
        EXPECT_FALSE(console.connected());
        EXPECT_EQ(hid->with(0, [](qm::sim::AdapterSim &a) { return a.stats().frames; }), 0)
            << "no autobaud byte goes over USB";
        // Connect left the console unconnected, so a command gets the same refusal as before any
        // connect.
        boxes.expectOk("Must connect before transmitting commands!\n");
        std::string transmit;
        console.sendCommand(BootConsole::GetVersion, transmit, {});
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(host.warnings.empty());
    }
    qm::platform::installHidLibrary(old);
}

} // namespace
