/*
 * Exercises RawConsole on two rigs: an in-process link that records frames and makes up its
 * answers, and the simulated adapter behind a serial layer. The command tests compare the frames
 * sent with the text shown. The download tests compare programmed flash, progress steps and boxes,
 * and check that clock, flash scale and run state come back as found. Expected boxes are scripted
 * before the call, and pending() at zero afterwards shows that they came.
 */
#include "debug_test_support.h"

#include "tests/adapter/adapter_test_support.h"
#include "tests/adapter/sim_link_support.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "adapter/frames.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/hex_file.h"
#include "debug/raw_console.h"
#include "debug/run_state.h"
#include "debug/sfr_if.h"
#include "sim/adapter.h"
#include "sim/target_model.h"
#include "tests/support/fixed_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace qm::debug {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Status byte that ends a good answer; data bytes stand before it.
constexpr std::uint8_t kDone = 0x0D;

// A JTAG adapter over the in-process link that records every write and keeps a small target:
// SFRs, the flash behind the Flash Address/Data registers and the last Flash Scale written.
struct RawRig
{
    // The link's callback holds `this`, so the rig must stay where it was built. All members exist
    // before this body runs, so the callback may use `writes` and `sfr` although they are declared
    // after `board`.
    RawRig()
    {
        state.connected = 1;
        state.debugInterface = devices::DebugInterface::Jtag;
        state.addressWidth = 16;
        device.record().addressWidth = 16;
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &frame) { return answer(frame); }));
    }

    // Every frame is recorded first, so block write headers show up in `writes` too. After that a
    // fixed `reply` wins over the small target model.
    Bytes answer(const Bytes &frame)
    {
        writes.push_back(frame);
        // The block writes' headers wait for their data.
        if ((frame[0] == 0x07 && frame.size() == 2) || (frame[0] == 0x12 && frame.size() == 4))
            return {};
        if (!reply.empty())
            return reply;
        switch (frame.empty() ? 0 : frame[0]) {
        case 0x02: // SFR block read
            // Indexing the map adds a zero entry for an address not yet seeded. The download tests
            // compare the whole map with a copy taken before, so such a read would show up as a
            // difference.
            return {frame.size() > 2 ? sfr[frame[2]] : std::uint8_t(0), kDone};
        case 0x03:
            if (frame.size() > 3)
                sfr[frame[2]] = frame[3];
            return {kDone};
        case 0x0B: // run control
            // The requested state is the third byte: {0x0B, 0x02, 0x04, 0x00} asks for state 4.
            // Only the state in failState fails, so a test can break the way in or the way back
            // separately.
            return {failRunState && frame[2] == failState ? std::uint8_t(0x02) : kDone};
        case 0x0C:
            return {0, 0, 0, kDone};
        case 0x0D: { // indirect register write
            // The value is little endian in bytes 4 to 6: 0x34, 0x12, 0x00 gives 0x1234. The frame
            // must therefore hold at least seven bytes.
            const std::uint32_t v = frame[4] | (frame[5] << 8) | (frame[6] << 16);
            if (frame[2] == 0x84)
                address = v;
            if (frame[2] == 0x85)
                flashScale = std::uint8_t(v);
            return {kDone};
        }
        case 0x0F:
            // The address does not advance after a write. The sender has to write register 0x84
            // again for each new byte, or the bytes would land on one cell.
            flash[address] = frame[2];
            return {kDone};
        case 0x0E:
            // An address never written reads as 0xFF. Asking count() first keeps the read from
            // adding an entry, so `flash` holds programmed bytes alone and can be compared with an
            // image.
            return {flash.count(address) ? flash[address] : std::uint8_t(0xFF), kDone};
        default:
            return {kDone};
        }
    }

    std::size_t count(std::uint8_t code) const
    {
        return std::size_t(std::count_if(writes.begin(), writes.end(),
                                         [code](const Bytes &w) { return w[0] == code; }));
    }

    // Declaration order matters from here to `console`: members are built in this order, and the
    // later ones are given the earlier ones in their initializers.
    adapter::test::RecordingHost linkHost;
    adapter::LinkState state;
    adapter::HidChannel channel;
    adapter::CBoardIF board{linkHost, state, channel};
    adapter::CBoardProtocol proto{board, state, linkHost};
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    CodeImage image{device};
    test::QuietFlashHost host;
    FlashEngine engine{proto, state, device, image, host};
    qm::test::FixedLock lock;
    CSFRIF sfrIf{proto, state, device, linkHost, lock};
    RawConsole console{board, proto, sfrIf, device, engine};

    std::vector<Bytes> writes;
    Bytes reply; ///< when set, the answer to every write
    std::map<std::uint8_t, std::uint8_t> sfr;
    std::map<std::uint32_t, std::uint8_t> flash;
    std::uint32_t address = 0;
    std::uint8_t flashScale = 0;
    bool failRunState = false;
    std::uint8_t failState = 0;
};

// Fills up with zeros: {0xAA, 0xBB} at length 12 gains ten zero bytes. A head longer than `length`
// would be cut.
Bytes padded(Bytes head, std::size_t length)
{
    head.resize(length, 0);
    return head;
}

// One row of the table below. A row with a message expects no frames, and -1 in `reg` or
// `dutState` means that nothing is selected in that list.
struct SendCase
{
    int index;
    std::string transmit;
    Bytes reply;               // data bytes before the status byte
    std::vector<Bytes> frames; // written, in order
    std::string receive;
    std::string message; // a box instead of a frame
    int reg = -1;
    int dutState = -1;
};

TEST(RawConsole, EntriesSendTheirFramesAndShowTheirAnswers)
{
    const Bytes twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string twelveText = "01 02 03 04 05 06 07 08 09 0A 0B 0C ";
    // Entries 18 and 19 turn their two bytes around: "01 02" is sent as 0x02, 0x01. Entries 6 and
    // 16 send two frames, a header with the count and then the data, which entry 16 pads to twelve
    // bytes. Entries 7 and 25 send nothing and show no box either.
    const SendCase cases[] = {
        {0, "3C", {}, {{0x01, 0x01, 0x3C}}, "", {}},
        {1, "", twelve, {{0x02, 0x01, 0x0C}}, twelveText, {}},
        {2, "7f", {}, {{0x03, 0x01, 0x7F}}, "", {}},
        {3, "", twelve, {{0x02, 0x01, 0x0C}}, twelveText, {}}, // the internal twin's code
        {4, "7F", {}, {{0x03, 0x01, 0x7F}}, "", {}},
        {5, "", twelve, {{0x06, 0x01, 0x0C}}, twelveText, {}},
        {6, "0102030405060708090A0B0C", {}, {{0x07, 0x0C}, twelve}, "", {}},
        {7, "", {}, {}, "", {}},
        {8, "", {}, {{0x09, 0x00}}, "", {}},
        {9, "", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {{0x0A, 0x00}}, "12 34 56 78 9A BC ", {}},
        {10, "", {}, {{0x0B, 0x02, 0x04, 0x00}}, "", {}, -1, 4},
        {13, "", {0x5A}, {{0x0E, 0x00}}, "5A ", {}},
        {14, "99", {}, {{0x0F, 0x01, 0x99}}, "", {}},
        {15, "", twelve, {{0x11, 0x02, 0x0C, 0x00}}, twelveText, {}},
        {16, "AA BB", {}, {{0x12, 0x02, 0x0C, 0x00}, padded({0xAA, 0xBB}, 12)}, "", {}},
        {17, "", {0x01}, {{0x13, 0x00}}, "01 ", {}},
        {18, "01 02", {0x55}, {{0x14, 0x02, 0x02, 0x01}}, "55 ", {}},
        {19, "00 20", {0x08}, {{0x15, 0x02, 0x20, 0x00}}, "08 ", {}},
        {21, "05", {0x01}, {{0x18, 0x01, 0x05}}, "01 ", {}},
        {22, "05", {0xAB, 0xCD}, {{0x19, 0x01, 0x05}}, "AB CD ", {}},
        {23, "03", {0x12, 0x34}, {{0x08, 0x00, 0x03}}, "12 34 ", {}},
        {24, "", {0x07}, {{0x10, 0x00}}, "07 ", {}},
        {25, "", {}, {}, "", {}},
        // Missing input: a box, nothing sent.
        {0, "", {}, {}, "", "Address byte Required!"},
        {6, "", {}, {}, "", "Transmit byte Required!"},
        {16, "", {}, {}, "", "Transmit bytes Required!"},
        {23, "", {}, {}, "", "Transmit byte (PAGE) Required!"},
        {10, "", {}, {}, "", "Valid State Selection Required!"},
        {11, "", {}, {}, "", "Valid JTAG Address Selection Required!"},
        {12, "AA", {}, {}, "", "Valid JTAG Address Selection Required!"},
        {12, "", {}, {}, "", "Transmit bits Required!", 2},
    };
    for (const SendCase &c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.index) + " '" + c.transmit + "'");
        RawRig rig;
        rig.reply = c.reply;
        // Even a row without data bytes gets a status byte, so `reply` is never empty and the
        // rig's small target stays out of this test.
        rig.reply.push_back(kDone);
        qm::test::ScriptedMessageBox boxes;
        if (!c.message.empty())
            boxes.expectOk(c.message);
        // sendCommand takes the text by reference and empties it once the entry has gone through,
        // so it needs a copy of the constant row.
        std::string transmit = c.transmit;
        rig.console.sendCommand(c.index, transmit, c.reg, c.dutState);
        EXPECT_EQ(rig.writes, c.frames);
        EXPECT_EQ(rig.console.receiveText(), c.receive);
        // Refused input counts as no error here: the rows that raise a box also expect a return
        // code of 0.
        EXPECT_EQ(rig.console.returnCode(), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        if (c.message.empty()) {
            EXPECT_TRUE(transmit.empty());
        }
    }
}

// Entry 19 sets the scan length in bits and entry 20 then scans with it, so both calls have to go
// to the same console.
TEST(RawConsole, ScanDataFollowsTheScanLengthAndRefusesWhatDoesNotFit)
{
    struct Case
    {
        std::string setup; // DRScan Setup's bytes: length high, low
        // Two header bytes plus the data bytes. In the refused rows both numbers are 0 and the
        // loop does not compare them.
        std::size_t frameLength;
        std::size_t shown;
        bool refused;
    };
    // Bits are rounded up to whole bytes: 0x0009 is 9 bits and takes 2 bytes, 0x0011 is 17 bits
    // and takes 3. The limit is 62 bytes: 0x01F0 is 496 bits and just fits, while 0x01F1 is 497
    // bits, would need 63 bytes and is refused.
    const Case cases[] = {
        {"00 00", 2, 0, false}, {"00 09", 4, 2, false},  {"00 10", 4, 2, false},
        {"00 11", 5, 3, false}, {"01 F0", 64, 62, false}, {"01 F1", 0, 0, true},
        {"FF FF", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        RawRig rig;
        std::string text = c.setup;
        rig.reply = {0x40, kDone};
        rig.console.sendCommand(19, text, -1, -1);
        // Drops the setup's own frame, so that what is counted below belongs to the scan alone.
        rig.writes.clear();
        rig.reply = Bytes(c.shown, 0xA5);
        rig.reply.push_back(kDone);
        qm::test::ScriptedMessageBox boxes;
        if (c.refused)
            boxes.expectOk(kScanTooLongText);
        text = "11 22";
        rig.console.sendCommand(20, text, -1, -1);
        EXPECT_EQ(boxes.pending(), 0u);
        if (c.refused) {
            EXPECT_TRUE(rig.writes.empty());
            continue;
        }
        ASSERT_EQ(rig.writes.size(), 1u);
        const Bytes &frame = rig.writes.front();
        ASSERT_EQ(frame.size(), c.frameLength);
        EXPECT_EQ(frame[0], 0x16);
        EXPECT_EQ(frame[1], c.shown);
        // Each byte shows as two hex digits and a space, so 62 bytes make 186 characters.
        EXPECT_EQ(rig.console.receiveText().size(), 3 * c.shown);
        // Shorter scans have no room for both typed bytes, so the data is compared from two bytes
        // up.
        if (c.shown >= 2) {
            EXPECT_EQ(Bytes(frame.begin() + 2, frame.begin() + 4), (Bytes{0x11, 0x22}));
        }
    }
}

TEST(RawConsole, JtagRegistersTakeTheirWidths)
{
    RawRig rig;
    qm::test::ScriptedMessageBox boxes;
    // State MUX is 4 bits wide: the top four bits of b0 go.
    std::string text = "A5 FF FF";
    rig.console.sendCommand(12, text, 16, -1);
    ASSERT_EQ(rig.writes.size(), 1u);
    // The three typed bytes form a 24-bit number with the first byte on top, and the register
    // takes its highest bits: 0xA5FFFF shifted right by 20 leaves 0x0A.
    EXPECT_EQ(rig.writes[0], adapter::frames::jtagWriteRegister(0x07, 4, 0x0A));

    // Flash Address takes the device's code address width; the empty entry keeps it.
    rig.device.record().addressWidth = 17;
    rig.writes.clear();
    text = "12 34 56";
    rig.console.sendCommand(12, text, 4, -1);
    rig.console.sendCommand(11, text, 18, -1);
    EXPECT_EQ(rig.console.registerCode(), 0x84);
    EXPECT_EQ(rig.console.registerWidth(), 17);
    ASSERT_EQ(rig.writes.size(), 2u);
    // 17 of 24 bits are kept, so 0x123456 shifted right by 7 gives 0x2468.
    EXPECT_EQ(rig.writes[0], adapter::frames::jtagWriteRegister(0x84, 17, 0x123456 >> 7));
    // Selection 18 is the empty entry: the read goes to code 0x84 with width 17, both left over
    // from the write before it.
    EXPECT_EQ(rig.writes[1], (Bytes{0x0C, 0x02, 0x84, 17}));
    EXPECT_EQ(rig.console.receiveText(), "00 00 00 ");

    // The C2 interface reads no value: three zero bytes, and nothing goes over the link.
    rig.state.debugInterface = devices::DebugInterface::C2;
    rig.writes.clear();
    rig.console.sendCommand(11, text, 2, -1);
    EXPECT_TRUE(rig.writes.empty());
    EXPECT_EQ(rig.console.receiveText(), "00 00 00 ");
}

TEST(RawConsole, FailedLinkShowsItsStatusAndNoBytes)
{
    RawRig rig;
    rig.reply = {0x01, 0x02}; // too short for twelve bytes and a status
    std::string text;
    rig.console.sendCommand(1, text, -1, -1);
    // The status must report the failure while the text stays empty: the two bytes that did arrive
    // are not shown as data.
    EXPECT_NE(rig.console.returnCode(), 0);
    EXPECT_EQ(rig.console.receiveText(), "");
    // Unknown indexes send nothing.
    rig.writes.clear();
    // 26 lies just past the highest index in the table above, and -7 is below -1.
    rig.console.sendCommand(26, text, -1, -1);
    rig.console.sendCommand(-7, text, -1, -1);
    EXPECT_TRUE(rig.writes.empty());
}

TEST(RawConsole, SelectionSetsTheLists)
{
    using L = RawConsole::Lists;
    // With both lists on at the start, a row expecting {false, false} proves that they were
    // switched off, while the rows expecting `on` show that nothing was.
    const L on{true, true};
    const std::pair<int, L> cases[] = {{10, {false, true}}, {11, {true, false}},
                                       {12, {true, false}}, {0, {false, false}},
                                       {22, {false, false}}, {23, on},
                                       {24, on},            {25, on},
                                       {-1, on}};
    for (const auto &[index, want] : cases) {
        const L got = RawConsole::listsFor(index, on);
        EXPECT_EQ(got.registerOn, want.registerOn) << index;
        EXPECT_EQ(got.stateOn, want.stateOn) << index;
    }
}

// Keeps every position in order, so that a test can check single steps of the bar, but only the
// last range set.
struct Progress : ConsoleProgress
{
    void setProgressRange(std::size_t maximum) override { range = maximum; }
    void setProgress(std::size_t position) override { positions.push_back(position); }
    std::size_t range = 0;
    std::vector<std::size_t> positions;
};

// Binary mode keeps CR LF as two characters, which the size comparison with the progress range
// relies on. A file that cannot be opened gives an empty string.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kStepper = std::string(QM_FIXTURES_DIR) + "/debug/stepper.ihx";

// Expects bare LF line ends: "a\n" becomes "a\r\n", but text that already has CR LF would end up
// with a second CR.
std::string withCrLf(const std::string &text)
{
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

TEST(RawDownload, ProgramsEveryByteAndPutsTheTargetBack)
{
    // The fixture has LF line ends: a CR LF copy must program the same.
    const std::string text = readText(kStepper);
    const std::string crLf = withCrLf(text);
    // The upper-case extension is deliberate test input: it has to be accepted just like the
    // fixture's .ihx.
    const std::filesystem::path crLfPath
        = std::filesystem::temp_directory_path() / "raw_console_crlf.HEX";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // download() opens it.
    std::ofstream(crLfPath, std::ios::binary) << crLf;

    const Result<HexImage> hex = CHexFile::Parse(kStepper, text, 0, -1);
    ASSERT_TRUE(hex.ok());
    // Keyed by address, like the rig's flash: should two records hit one address, the later value
    // stays in both maps.
    std::map<std::uint32_t, std::uint8_t> image;
    for (const HexImage::Byte &b : hex->bytes)
        image[b.address] = b.value;

    for (const std::string &path : {kStepper, crLfPath.string()}) {
        SCOPED_TRACE(path);
        RawRig rig;
        // 0xB6 holds the flash scale and 0xB2 the oscillator setting. The scale written last must
        // equal the 0x8F seeded here.
        rig.sfr = {{0xB6, 0x8F}, {0xB2, 0x14}};
        const auto sfrBefore = rig.sfr;
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Flash Download Completed.");
        Progress progress;
        EXPECT_EQ(rig.console.download(path, 0x10, progress), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(rig.flash, image);
        // Six adapter commands per byte: five register writes and one flash read.
        EXPECT_EQ(rig.count(0x0F), image.size());
        EXPECT_EQ(rig.count(0x0E), image.size());
        // A record moves the bar by its characters without line end: 43 for sixteen bytes.
        ASSERT_GE(progress.positions.size(), hex->records.size() + 1);
        // The 11 are the colon, count, address, type and checksum of an Intel HEX record; each
        // data byte adds two digits. Sixteen bytes give 11 + 32 = 43.
        for (std::size_t r = 0; r < hex->records.size(); ++r)
            EXPECT_EQ(progress.positions[r + 1] - progress.positions[r],
                      11 + 2 * hex->records[r].dataBytes)
                << r;
        EXPECT_EQ(progress.positions.back(), 0u);
        // The range is the file's full size, so the CR LF copy has a larger range although its
        // steps are the same.
        EXPECT_EQ(progress.range, readText(path).size());
        // Flash scale, run state and clock as found.
        EXPECT_EQ(rig.flashScale, 0x8F);
        EXPECT_EQ(rig.writes.back().size() > 0, true);
        // Searches from the end: the last run control sent must ask for 0x10, the state handed to
        // download().
        const auto last0B = std::find_if(rig.writes.rbegin(), rig.writes.rend(),
                                         [](const Bytes &w) { return w[0] == 0x0B; });
        ASSERT_NE(last0B, rig.writes.rend());
        EXPECT_EQ((*last0B)[2], 0x10);
        EXPECT_EQ(rig.sfr, sfrBefore);
    }
    std::filesystem::remove(crLfPath);
}

// A failed run control, on the way in or on the way back, still puts back what was changed.
TEST(RawDownload, RestoresOnEveryExit)
{
    struct Case
    {
        std::uint8_t failState;
        std::vector<std::string> boxes;
        bool scaleRestored;
        bool programmed;
    };
    // Failing on state 4 stops the download before any byte is programmed. Failing on 0x10 comes
    // after a completed download, so both boxes appear and the call still returns an error.
    const Case cases[] = {
        {4, {"Failed Setting Board State."}, false, false},
        {0x10, {"Flash Download Completed.", "Failed Setting Original Target state."}, true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.failState));
        RawRig rig;
        rig.sfr = {{0xB6, 0x8F}, {0xB2, 0x14}};
        // Differs from the 0x8F in the SFR, so a scale that was never written can be told from one
        // that was put back.
        rig.flashScale = 0x33;
        const auto sfrBefore = rig.sfr;
        rig.failRunState = true;
        rig.failState = c.failState;
        qm::test::ScriptedMessageBox boxes;
        for (const std::string &b : c.boxes)
            boxes.expectOk(b);
        Progress progress;
        EXPECT_NE(rig.console.download(kStepper, 0x10, progress), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(rig.sfr, sfrBefore);
        EXPECT_EQ(rig.flashScale, c.scaleRestored ? 0x8F : 0x33);
        EXPECT_EQ(rig.count(0x0F) > 0, c.programmed);
    }
}

TEST(RawDownload, RefusesBadFilesBeforeAnythingIsSent)
{
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Invalid filename!"},
        {kStepper + ".txt", "Invalid hex file extension"},
        {"/nonexistent/x.hex", "Could not open file"},
    };
    const std::filesystem::path bad = std::string(QM_FIXTURES_DIR) + "/debug/bad";
    for (const auto &entry : std::filesystem::directory_iterator(bad))
        if (entry.path().extension() == ".hex")
            cases.emplace_back(entry.path().string(), "Download aborted.");
    // Three cases are fixed, so this demands at least four bad files from the folder. Without it,
    // an empty folder would pass unnoticed.
    ASSERT_GT(cases.size(), 6u);
    for (const auto &[path, message] : cases) {
        SCOPED_TRACE(path);
        RawRig rig;
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(message);
        Progress progress;
        EXPECT_NE(rig.console.download(path, 0x10, progress), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        // A faulty record anywhere in the file must stop the download before the first frame, so
        // the target is never left half programmed.
        EXPECT_TRUE(rig.writes.empty());
    }
}

constexpr std::uint8_t kHalted = toByte(RunState::Halted);

// Families 0 and 5 over the real serial layer on a pty, the simulated adapter behind it.
class RawOverPty : public adapter::test::SerialSim, public ::testing::WithParamInterface<int>
{
protected:
    RawOverPty()
        : SerialSim(std::uint8_t(GetParam()))
    { }

    void SetUp() override
    {
        SerialSim::SetUp();
        // A fatal failure inside a helper returns from that helper only; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(toFirmware());
        const auto family = std::uint16_t(GetParam());
        // The derivative is taken from the simulator itself, so the loaded device record fits the
        // part that it plays.
        const std::uint8_t derivative
            = server.with([](sim::AdapterSim &a) { return a.identity.derivative; });
        link.state.debugInterface = devices::DebugInterface::Jtag;
        ASSERT_EQ(device.loadDeviceInfoFor(family, derivative, devices::DebugInterface::Jtag,
                                           nullptr),
                  0u);
        link.state.familyCode = family;
        // Needs the record loaded above, which supplies the address width.
        link.state.addressWidth = device.record().addressWidth;
    }

    sim::AdapterSim::Stats stats()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats(); });
    }

    // The oscillator and flash scale SFRs as the flash engine reaches them on this family.
    struct Cell : sim::SfrHook
    {
        explicit Cell(std::uint8_t v)
            : value(v)
        { }
        std::uint8_t readSfr(std::uint8_t, std::uint8_t) override { return value; }
        void writeSfr(std::uint8_t, std::uint8_t, std::uint8_t v) override { value = v; }
        std::uint8_t value;
    };
    void attach(Cell &oscillator, Cell &flashScale)
    {
        // Family 5 has its oscillator register at 0x8A on page 15 and the flash scale at 0xB7 on
        // page 0. Family 0 uses 0xB2 and 0xB6 on every page.
        const bool paged = GetParam() == 5;
        server.with([&](sim::AdapterSim &a) {
            a.target().attachSfrHook(paged ? 0x8A : 0xB2, paged ? 15 : sim::TargetModel::kEveryPage,
                                     oscillator);
            a.target().attachSfrHook(paged ? 0xB7 : 0xB6, paged ? 0 : sim::TargetModel::kEveryPage,
                                     flashScale);
        });
    }

    // The base class is built first, so its link, protocol and host can be used in these
    // initializers; `device` leads because the members below take it.
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    CodeImage image{device};
    test::QuietFlashHost flashHost;
    FlashEngine engine{proto, link.state, device, image, flashHost};
    qm::test::FixedLock lock;
    CSFRIF sfrIf{proto, link.state, device, host, lock};
    RawConsole console{link.board, proto, sfrIf, device, engine};
};

TEST_P(RawOverPty, ProgramsTheImageByteByByteFromCrLfAndLfFiles)
{
    const std::string text = readText(kStepper);
    const qm::test::TempDir dir;
    // The fixture has LF line ends; its CR LF copy must program the same.
    const std::string crLf = withCrLf(text);
    ASSERT_NE(crLf, text);
    const std::string crLfPath = dir.write("stepper_crlf.hex", crLf).string();
    const Result<HexImage> hex = CHexFile::Parse(kStepper, text, 0, -1);
    ASSERT_TRUE(hex.ok());

    for (const std::string &path : {kStepper, crLfPath}) {
        SCOPED_TRACE(path);
        // Wipes the bytes before each pass; otherwise the second file could pass on what the first
        // one programmed.
        server.with([&](sim::AdapterSim &a) {
            for (const HexImage::Byte &b : hex->bytes)
                a.target().setCodeByte(b.address, 0xFF);
        });
        Cell oscillator{0x12}, flashScale{0x8F};
        attach(oscillator, flashScale);
        // The counters already include traffic from SetUp and the earlier pass, so only
        // differences are compared.
        const auto before = stats();
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Flash Download Completed.");
        Progress progress;
        EXPECT_EQ(console.download(path, kHalted, progress), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        const auto after = stats();
        server.with([&](sim::AdapterSim &a) {
            for (const HexImage::Byte &b : hex->bytes)
                ASSERT_EQ(a.target().codeByte(b.address), b.value) << b.address;
        });
        // Six adapter commands per byte, and a few around the walk.
        const std::size_t n = hex->bytes.size();
        EXPECT_EQ(std::size_t(after.byCode[0x0F] - before.byCode[0x0F]), n);
        EXPECT_EQ(std::size_t(after.byCode[0x0E] - before.byCode[0x0E]), n);
        const std::size_t frames = std::size_t(after.frames - before.frames);
        EXPECT_GE(frames, 6 * n);
        // Leaves room for at most 23 frames besides the programming. One more command per byte
        // would break the bound as soon as the image has 24 bytes.
        EXPECT_LT(frames, 6 * n + 24);
        // The bar moves by a record's characters as a CR LF file has them (43 for sixteen
        // bytes), whatever the file's own line ends.
        ASSERT_GE(progress.positions.size(), hex->records.size() + 1);
        for (std::size_t r = 0; r < hex->records.size(); ++r)
            EXPECT_EQ(progress.positions[r + 1] - progress.positions[r],
                      11 + 2 * hex->records[r].dataBytes)
                << r;
        server.with([&](sim::AdapterSim &) {
            EXPECT_EQ(oscillator.value, 0x12);
            EXPECT_EQ(flashScale.value, 0x8F);
        });
    }
}

// Sound: a run control that fails on the way in puts the flash clock back; faulty: the
// oscillator stays on the value the download set.
TEST_P(RawOverPty, FailedRunControlLeavesTheClockAndFlashScaleAsFound)
{
    Cell oscillator{0x12}, flashScale{0x8F};
    attach(oscillator, flashScale);
    // Every run control now answers 0x02, whatever state it asks for. Both the way in and the way
    // back fail, which is why two boxes are expected here.
    faults([](sim::Faults &f) {
        f.status = 0x02;
        f.statusCode = 0x0B;
    });
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Failed Setting Board State.");
    boxes.expectOk("Failed Setting Original Target state.");
    Progress progress;
    EXPECT_NE(console.download(kStepper, kHalted, progress), 0);
    EXPECT_EQ(boxes.pending(), 0u);
    // The cells are the simulator thread's: read them under its lock.
    server.with([&](sim::AdapterSim &) {
        EXPECT_EQ(oscillator.value, 0x12);
        EXPECT_EQ(flashScale.value, 0x8F);
    });
    // Counted from zero, without a difference: the fixture is new for each test, and no flash
    // write may have happened in it.
    EXPECT_EQ(stats().byCode[0x0F], 0);
}

// The generator names the runs family0 and family5, so a failure shows its family at once.
INSTANTIATE_TEST_SUITE_P(Families, RawOverPty, ::testing::Values(0, 5),
                         [](const auto &info) { return "family" + std::to_string(info.param); });

} // namespace
} // namespace qm::debug
