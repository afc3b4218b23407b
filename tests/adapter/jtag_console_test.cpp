// The JTAG console's scans over a recording adapter.
#include "scan_adapter.h"
#include "sim_link_support.h"

#include "adapter/frames.h"
#include "adapter/jtag_console.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

using namespace qm::adapter;
using Radix = JtagConsole::Radix;
using test::Bytes;

namespace {

// The console runs on a link whose far end keeps the frames in `writes` and answers data scans
// with `captured`; `silent` stops the answers. link and road come from the base class, which is
// built before the members, so they exist when the console is given them.
class JtagConsoleTest : public ::testing::Test, public test::ScanAdapterLink
{
protected:
    qm::test::ScriptedMessageBox boxes;
    JtagConsole console{link, road};
};

TEST_F(JtagConsoleTest, DeviceIdFieldsComeFromTheCapturedValue)
{
    // The capture arrives low byte first. Bits 1 to 11 give the manufacturer (0x123 >> 1 = 0x091),
    // bits 12 to 27 the part number 0xABCD and the top four bits the version 5.
    captured = {0x23, 0xD1, 0xBC, 0x5A}; // 0x5ABCD123
    const auto id = console.readDeviceId(JtagConsole::stateClockByte(2, 1));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->raw, 0x5ABCD123u);
    EXPECT_EQ(id->manufacturer, 0x091);
    EXPECT_EQ(id->partNumber, 0xABCD);
    EXPECT_EQ(id->version, 5);
    EXPECT_TRUE(console.deviceIdRead());
    ASSERT_EQ(writes.size(), 4u);
    // A 16-bit instruction scan is set up and sent as 0x04 with the state clock byte 0x21; then a
    // 32-bit data scan shifts in four zero bytes to bring the ID out.
    EXPECT_EQ(writes[0], (Bytes{0x14, 2, 16, 0}));
    EXPECT_EQ(writes[1], (Bytes{0x16, 2, 0x04, 0x21}));
    EXPECT_EQ(writes[2], (Bytes{0x15, 2, 32, 0}));
    EXPECT_EQ(writes[3], (Bytes{0x16, 4, 0, 0, 0, 0}));
}

// Sound: a bit count outside 1-32 or a value wider than the count is refused before any
// frame; the count once ran into a 32-bit shift unchecked.
TEST_F(JtagConsoleTest, BadScanAndXsfrInputSendsNothing)
{
    struct Case
    {
        const char *bits;
        const char *data;
        Radix radix;
        const char *message;
    };
    // 4294967328 is 2^32 + 32, which would pass as 32 if it were cut to 32 bits before the range
    // check. Hex 100 is 256 and needs nine bits; binary 1000 is 8 and needs four.
    const Case scans[] = {
        {"", "1", Radix::Hex, "Scanbits required!\n"},
        {"0", "1", Radix::Hex, "Scanbits must be 1 to 32!"},
        {"33", "1", Radix::Hex, "Scanbits must be 1 to 32!"},
        {"4294967328", "1", Radix::Hex, "Scanbits must be 1 to 32!"},
        {"x8", "1", Radix::Hex, "Scanbits must be 1 to 32!"},
        {"8", " ", Radix::Hex, "DRSCAN data required!\n"},
        {"8", "100", Radix::Hex, "DRSCAN data must be a number that fits in 8 bits!"},
        {"3", "1000", Radix::Binary, "DRSCAN data must be a number that fits in 3 bits!"},
        {"8", "12G", Radix::Hex, "DRSCAN data must be a number that fits in 8 bits!"},
        {"8", "2", Radix::Binary, "DRSCAN data must be a number that fits in 8 bits!"},
    };
    for (const Case &c : scans) {
        SCOPED_TRACE(std::string(c.bits) + "/" + c.data);
        boxes.expectOk(c.message);
        EXPECT_FALSE(console.drScan(c.bits, c.data, c.radix));
        EXPECT_EQ(boxes.pending(), 0u);
    }
    // Even a valid address is refused until a device ID has been read on this console.
    boxes.expectOk("Please perform 'Read Device ID' for correct XSFR operation!\n");
    EXPECT_FALSE(console.readXsfr("80", Radix::Hex));
    EXPECT_TRUE(writes.empty());

    // The ID read unlocks XSFR access but sends frames of its own, so the record is cleared; the
    // last check then sees only what the refused calls sent.
    ASSERT_TRUE(console.readDeviceId(0));
    writes.clear();
    boxes.expectOk("SFR address required!\n");
    EXPECT_FALSE(console.readXsfr("", Radix::Hex));
    boxes.expectOk("SFR address must be a number from 0 to 255!");
    EXPECT_FALSE(console.readXsfr("256", Radix::Decimal));
    boxes.expectOk("SFR value required!\n");
    EXPECT_FALSE(console.writeXsfr("80", Radix::Hex, "", Radix::Hex));
    // Nine binary digits, 100000000, make 256, one past the limit.
    boxes.expectOk("SFR value must be a number from 0 to 255!");
    EXPECT_FALSE(console.writeXsfr("80", Radix::Hex, "100000000", Radix::Binary));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(writes.empty());
}

TEST_F(JtagConsoleTest, DrScanPacksTheValueAndMasksTheCapture)
{
    struct Case
    {
        const char *bits;
        const char *data;
        Radix radix;
        Bytes setup;
        Bytes input;
        Bytes capture;
        uint32_t shown;
    };
    // The bit count is rounded up to whole bytes and the value moved to the top of them: 101 in 3
    // bits becomes 0xA0, and 4095 in 12 bits becomes 0xFFF0, sent as F0 FF. The capture is not
    // moved, only cut to the bit count, so 0x1234 shows as 0x234.
    const Case cases[] = {
        {"32", "FFFFFFFF", Radix::Hex, {0x15, 2, 32, 0}, {0xFF, 0xFF, 0xFF, 0xFF},
         {1, 2, 3, 4}, 0x04030201},
        {"3", "101", Radix::Binary, {0x15, 2, 8, 0}, {0xA0}, {0xFF}, 0x7},
        {"12", "4095", Radix::Decimal, {0x15, 2, 16, 0}, {0xF0, 0xFF}, {0x34, 0x12}, 0x234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        writes.clear();
        captured = c.capture;
        const auto shown = console.drScan(c.bits, c.data, c.radix);
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, c.shown);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0], c.setup);
        Bytes scan = {0x16, uint8_t(c.input.size())};
        scan.insert(scan.end(), c.input.begin(), c.input.end());
        EXPECT_EQ(writes[1], scan);
    }
}

TEST_F(JtagConsoleTest, StartupMacroRunsItsFixedSequence)
{
    // As a number this is 0x00015A, and 0x15A >> 1 = 0xAD. The same capture answers all four
    // reads.
    captured = {0x5A, 0x01, 0x00}; // an XSFR read of 0xAD
    const auto reads = console.runStartupMacro();
    ASSERT_TRUE(reads);
    EXPECT_EQ(*reads, (std::vector<uint8_t>{0xAD, 0xAD, 0xAD, 0xAD}));
    // Four reads and two writes make the six 0x01 scans. The 0x04 scans at both ends use the same
    // instruction as the device ID read.
    std::vector<std::pair<uint8_t, uint8_t>> ir;
    for (uint8_t i : {0x04, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x04})
        ir.emplace_back(i, 0x30);
    EXPECT_EQ(irScans(), ir);

    // The 19-bit inputs in order: two reads, the writes of DE and AD, two reads.
    std::vector<Bytes> inputs;
    // A 19-bit scan is set up as 24 bits, so the frame after such a setup holds its data. Starting
    // at 1 keeps writes[i - 1] in range.
    for (size_t i = 1; i < writes.size(); ++i) {
        if (writes[i - 1] == Bytes{0x15, 2, 24, 0})
            inputs.push_back(writes[i]);
    }
    // A read takes two rows, a request and an all-zero scan that brings the answer back. A write
    // takes three, with the value in the middle byte and the third byte going 0, 1, 0. That makes
    // 2 * 2 + 2 * 3 + 2 * 2 = 14 rows.
    const uint8_t rows[][3] = {{0xFF, 0, 2}, {0, 0, 0},       {0xFF, 0, 2},    {0, 0, 0},
                               {0xFF, 0xDE, 0}, {0xFF, 0xDE, 1}, {0xFF, 0xDE, 0}, {0xFF, 0xAD, 0},
                               {0xFF, 0xAD, 1}, {0xFF, 0xAD, 0}, {0xFF, 0, 2},    {0, 0, 0},
                               {0xFF, 0, 2},    {0, 0, 0}};
    ASSERT_EQ(inputs.size(), std::size(rows));
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto packed = jtagPackScanInput(rows[i], 19);
        EXPECT_EQ(inputs[i], (Bytes{0x16, 3, packed[0], packed[1], packed[2]}));
    }
}

TEST_F(JtagConsoleTest, SilentAdapterEndsEachActionWithItsMessage)
{
    silent = true;
    boxes.expectOk("IRSCAN setup command failed");
    EXPECT_FALSE(console.runStartupMacro());
    boxes.expectOk("IRSCAN setup command failed");
    EXPECT_FALSE(console.readDeviceId(0));
    // A failed ID read must not count as done, or XSFR access would be unlocked without an ID.
    EXPECT_FALSE(console.deviceIdRead());
    boxes.expectOk("DRSCAN data command failed");
    EXPECT_FALSE(console.drScan("8", "1", Radix::Hex));
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST(ConsoleNumbers, ParseAndFormatInEachRadix)
{
    // Outer blanks and either letter case are accepted, while a 0x prefix, a sign or a value past
    // the limit gives nothing.
    EXPECT_EQ(parseConsoleNumber(" fF ", Radix::Hex, 0xFF), 0xFFu);
    EXPECT_EQ(parseConsoleNumber("255", Radix::Decimal, 0xFF), 255u);
    EXPECT_EQ(parseConsoleNumber("11111111", Radix::Binary, 0xFF), 0xFFu);
    EXPECT_FALSE(parseConsoleNumber("0x10", Radix::Hex, 0xFF));
    EXPECT_FALSE(parseConsoleNumber("-1", Radix::Decimal, 0xFF));
    EXPECT_FALSE(parseConsoleNumber("99999999999999999999999", Radix::Decimal, 0xFFFFFFFF));
    EXPECT_EQ(formatConsoleNumber(0xAD, Radix::Hex), "AD");
    EXPECT_EQ(formatConsoleNumber(0xAD, Radix::Decimal), "173");
    EXPECT_EQ(formatConsoleNumber(5, Radix::Binary), "101");
}

} // namespace

namespace {

// The same console over a serial link to a simulated adapter, which acts on the scans instead of
// just recording them. Members are built in the order they are declared: road needs device and
// session, and console needs road, so that order must stay.
class JtagConsoleOverPty : public test::SerialSim
{
protected:
    JtagConsoleOverPty() : SerialSim(5) { }
    void SetUp() override
    {
        SerialSim::SetUp();
        link.state.debugInterface = qm::devices::DebugInterface::Jtag;
        session.link = &link;
    }
    int connects()
    {
        // The count grows with each connect, the test's own included, so only the difference
        // between two calls means something.
        return server.with([](qm::sim::AdapterSim &a) { return a.stats().byCode[0x04]; });
    }

    qm::test::ScriptedMessageBox boxes;
    qm::devices::DeviceSession device{qm::devices::DebugInterface::Jtag};
    qm::test::PlainRoadSession session;
    ConnectRoad road{link, device, session};
    JtagConsole console{link, road};
};

TEST_F(JtagConsoleOverPty, XsfrWrittenAndReadBackThroughThePortScan)
{
    ASSERT_EQ(road.ConnectAndIdentify(), status::Ok);
    ASSERT_TRUE(console.readDeviceId(0));
    // Hex F0 and decimal 240 are the same address, and binary 10100101 is 0xA5. The second value,
    // 60, shows that a read follows the latest write.
    ASSERT_TRUE(console.writeXsfr("F0", Radix::Hex, "10100101", Radix::Binary));
    EXPECT_EQ(console.readXsfr("240", Radix::Decimal), 0xA5);
    ASSERT_TRUE(console.writeXsfr("F0", Radix::Hex, "60", Radix::Decimal));
    EXPECT_EQ(console.readXsfr("f0", Radix::Hex), 60);

    const int before = connects();
    console.resetJtag();
    EXPECT_EQ(link.state.connected, 1);
    EXPECT_EQ(connects(), before + 1);
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
