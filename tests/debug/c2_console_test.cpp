/*
 * Drives the C2 console through its list entries, SFR access and HEX download, and compares the
 * frames sent, the received text, the message boxes and the connected flag. Three set-ups serve
 * this: a rig over an in-process link with a canned answer, a fake adapter with SFRs behind it,
 * and a simulated adapter reached over a pty. In each set-up entry 0 has to succeed first, because
 * the console refuses other commands and downloads until it is connected. Frames recorded while
 * connecting are cleared, so that later comparisons hold only what the tested command sent.
 */
#include "fake_sfr_adapter.h"

#include "tests/adapter/adapter_test_support.h"
#include "tests/adapter/sim_link_support.h"
#include "tests/support/scripted_message_box.h"

#include "adapter/console_text.h"
#include "debug/c2_console.h"
#include "debug/c2_full_erase.h"
#include "debug/hex_file.h"
#include "platform/format.h"
#include "sim/adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace qm::debug {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Answer;
// The console keeps this status byte in its received text, so expected texts are built from the
// data bytes followed by it.
constexpr std::uint8_t kDone = 0x0D;

// A C2 adapter over the in-process link that records every frame and answers `reply` (data
// bytes) and a status byte; `silent` answers nothing.
struct C2Rig
{
    // The link's callback captures this, so a rig must stay where it was built. It is installed in
    // the constructor body, when the reply, status and silent flag it reads are already
    // initialised.
    C2Rig()
    {
        state.connected = 1;
        state.debugInterface = devices::DebugInterface::C2;
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>([this](const Bytes &f) {
            // Recorded before the silent check, so a frame that gets no answer still counts as
            // sent.
            frames.push_back(f);
            if (silent)
                return Bytes{};
            // Works on a copy: the scripted reply stays unchanged and answers each later frame
            // too.
            Bytes out = reply;
            out.push_back(status);
            return out;
        }));
    }

    // The console's own Connect, then a clean recording.
    void connect()
    {
        // Needs the default status, since any failure leaves the flag false. An ASSERT here only
        // leaves this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        console.sendCommand(0, {});
        ASSERT_TRUE(console.connected());
        frames.clear();
    }

    // The declaration order matters: board takes host, state and channel, proto takes board, and
    // console takes both, so each must be constructed after what it refers to.
    adapter::test::RecordingHost host;
    adapter::LinkState state;
    adapter::HidChannel channel;
    adapter::CBoardIF board{host, state, channel};
    adapter::CBoardProtocol proto{board, state, host};
    C2Console console{board, proto};
    std::vector<Bytes> frames;
    Bytes reply;
    std::uint8_t status = kDone;
    bool silent = false;
};

// Takes the fields as text, the way they are typed. The address is read as hex and the count as
// decimal: "1234" and "2" become the frame bytes 0x34, 0x12, 2, and a count of "12" is sent as 12,
// not 0x12.
C2Parameters block(std::string address, std::string count, std::string transmit = {})
{
    C2Parameters p;
    p.address = std::move(address);
    p.count = std::move(count);
    p.transmit = std::move(transmit);
    return p;
}

C2Parameters typed(std::string transmit)
{
    C2Parameters p;
    p.transmit = std::move(transmit);
    return p;
}

C2Parameters page(std::string text)
{
    C2Parameters p;
    p.page = std::move(text);
    return p;
}

// A register of -1 means that none is selected, which the console has to refuse. Reads leave the
// transmit text empty.
C2Parameters dataRegister(int reg, std::string transmit = {})
{
    C2Parameters p;
    p.dataRegister = reg;
    p.transmit = std::move(transmit);
    return p;
}

// With sfrChosen set, the typed address takes the place of the register number: "B4" gives the
// frame 0x36, 0xB4, 1.
C2Parameters sfrRegister(std::string sfr)
{
    C2Parameters p;
    p.sfrChosen = true;
    p.sfrAddress = std::move(sfr);
    return p;
}

TEST(C2Console, TableHoldsTheListsEntriesInOrder)
{
    // The list is not sorted by code, and commands are chosen by position, not by code: position 3
    // is 0x32 and position 13 is 0x23. Moving an entry would therefore change what every index
    // used in these tests sends.
    const std::uint8_t codes[] = {0x20, 0x21, 0x22, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
                                  0x39, 0x3A, 0x3B, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,
                                  0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x3C, 0x3D,
                                  0x3E, 0x3F, 0xFD, 0x00, 0x42, 0x43, 0xFE, 0xFC};
    // Fatal on purpose: the loop runs to the table's size and would read past codes if the table
    // had grown.
    ASSERT_EQ(std::size(codes), kC2Entries.size());
    for (std::size_t i = 0; i < kC2Entries.size(); ++i)
        EXPECT_EQ(kC2Entries[i].code, codes[i]) << i;
    EXPECT_STREQ(kC2Entries[33].name, "Return Tracking Info");

    // The parameter fields follow the entry.
    struct Row
    {
        int index;
        bool block, page, indirect;
    } rows[] = {{3, true, false, false},  {19, true, false, false}, {30, true, false, false},
                {26, false, true, false}, {27, false, true, false}, {7, false, false, true},
                {8, false, false, true},  {0, false, false, false}, {-1, false, false, false}};
    for (const Row &r : rows) {
        // Index -1, nothing selected, must give no fields instead of being used to look up the
        // table.
        const C2Console::Fields f = C2Console::fieldsFor(r.index);
        EXPECT_EQ(f.block, r.block) << r.index;
        EXPECT_EQ(f.page, r.page) << r.index;
        EXPECT_EQ(f.indirect, r.indirect) << r.index;
    }
}

// One entry sent on a fresh rig. An empty message means that no box is expected, and a case with
// an empty frame must be refused with its message before anything goes out.
struct SendCase
{
    const char *name;
    int index;
    C2Parameters parameters;
    Bytes reply; // data bytes before the status byte
    Bytes frame; // empty: nothing may be sent
    std::string message;
};

TEST(C2Console, EntriesSendTheirFramesWithinTheConsolesLimits)
{
    // The limits differ by entry, so they are tested on both sides: the direct read at index 18
    // takes 11 bytes and refuses 12, while the EMIF read at index 30 takes 12 and refuses 13.
    const Bytes eleven(11, 0xA5);
    const Bytes twelve(12, 0x5A);
    const SendCase cases[] = {
        {"device id", 2, {}, {0x14, 0x02}, {0x22}, {}},
        {"poll", 17, {}, {0x01}, {0x27}, {}},
        {"direct read of 11", 18, block("10", "11"), eleven, {0x28, 0x10, 11}, {}},
        {"direct read of 12", 18, block("10", "12"), {}, {}, kTooManyBytesText},
        {"direct address past a byte", 18, block("100", "1"), {}, {}, "Address Required!"},
        {"external read, low byte first", 22, block("1234", "2"), {1, 2},
         {0x2C, 0x34, 0x12, 2}, {}},
        {"EMIF read of 12", 30, block("8000", "12"), twelve, {0x3E, 0x00, 0x80, 12}, {}},
        {"EMIF read of 13", 30, block("8000", "13"), {}, {}, kTooManyBytesText},
        {"flash read without address", 3, block("", "4"), {}, {}, "Flash Address Required!"},
        {"read without count", 24, block("0", ""), {}, {}, "Number of bytes Required!"},
        {"read of none", 24, block("0", "0"), {}, {}, "Number of bytes Required!"},
        {"direct write", 19, block("30", "2", "AA BB"), {}, {0x29, 0x30, 2, 0xAA, 0xBB}, {}},
        {"write without data", 19, block("30", "2"), {}, {}, "Data Required in Transmit Buffer!"},
        {"write with fewer bytes than its count", 25, block("0", "3", "01 02"), {}, {},
         "Data Required in Transmit Buffer!"},
        {"write of 12", 23, block("0", "12", "000102030405060708090A0B"), {}, {},
         kTooManyBytesText},
        {"page 254", 26, page("254"), {}, {0x30, 254}, {}},
        {"page 255", 26, page("255"), {}, {}, "Maximum Page Number Exceeded!"},
        {"no page", 27, page(""), {}, {}, "Page Required!"},
        {"page CRC", 27, page("3"), {0x12, 0x34}, {0x31, 3}, {}},
        {"data register read", 7, dataRegister(0), {0x14}, {0x36, 0x00, 1}, {}},
        {"SFR read", 7, sfrRegister("B4"), {0x0D}, {0x36, 0xB4, 1}, {}},
        {"no register", 7, dataRegister(-1), {}, {}, "Requires a Data Register Selection!"},
        {"no SFR", 7, sfrRegister(""), {}, {}, "Flash Address Required!"},
        {"register write", 8, dataRegister(2, "5A"), {}, {0x37, 0x02, 1, 0x5A}, {}},
        {"register write without data", 8, dataRegister(2), {}, {},
         "Data Byte Required in Transmit Buffer!"},
        {"address register", 9, typed("7f"), {}, {0x38, 0x7F}, {}},
        {"data register without data", 11, typed(""), {}, {},
         "Data Byte Required in Transmit Buffer!"},
        {"voltage 1", 32, typed("1"), {}, {0xFD, 1}, {}},
        {"voltage 0", 32, typed("0"), {}, {0xFD, 0}, {}},
        {"voltage 2", 32, typed("2"), {}, {}, "Invalid voltage value!"},
        {"no voltage", 32, typed(""), {}, {}, "Invalid voltage value!"},
        {"power 8", 36, typed("8"), {}, {0xFE, 8}, {}},
        {"power 1", 36, typed("1"), {}, {}, "Invalid power value!"},
        {"page erase", 6, {}, {}, {}, "Command obsoleted in firmware!"},
        {"LED", 37, {}, {}, {0xFC}, {}},
        {"past the list", 38, {}, {}, {}, "Command selection not implemented!"},
        {"nothing chosen", -1, {}, {}, {}, "Command selection not implemented!"},
    };
    // Each case gets its own rig, so neither the connection nor the received text of one case can
    // hide a failure in the next.
    for (const SendCase &c : cases) {
        SCOPED_TRACE(c.name);
        C2Rig rig;
        ASSERT_NO_FATAL_FAILURE(rig.connect());
        rig.reply = c.reply;
        qm::test::ScriptedMessageBox boxes;
        if (!c.message.empty())
            boxes.expectOk(c.message);
        rig.console.sendCommand(c.index, c.parameters);
        EXPECT_EQ(boxes.pending(), 0u);
        if (c.frame.empty()) {
            EXPECT_TRUE(rig.frames.empty());
            continue;
        }
        EXPECT_EQ(rig.frames, std::vector<Bytes>{c.frame});
        // The status byte is shown after the data: the device id reply 0x14, 0x02 is expected as
        // those two bytes followed by 0x0D.
        Bytes shown = c.reply;
        shown.push_back(kDone);
        EXPECT_EQ(rig.console.receiveText(), adapter::receiveText(shown));
    }
}

TEST(C2Console, OwnConnectedFlagFollowsTheAnswers)
{
    C2Rig rig;
    {
        // Nothing but Connect, Attach and Detach goes before a connection.
        qm::test::ScriptedMessageBox boxes;
        // One box for the command and one for the SFR read, as both check the connection for
        // themselves.
        boxes.expectOk(kNotConnectedText).expectOk(kNotConnectedText);
        rig.console.sendCommand(2, {});
        EXPECT_FALSE(rig.console.readSfr("F0"));
        EXPECT_TRUE(rig.frames.empty());
    }
    // Each step starts from the flag the previous one left. A failed Connect leaves it false, and
    // a failed index 1 leaves it true. Indexes 34 and 35 are each sent while the flag is false and
    // set it by themselves, without entry 0.
    struct Step
    {
        int index;
        std::uint8_t status;
        bool connected;
    } steps[] = {{0, 0x02, false}, {34, kDone, true}, {1, 0x02, true},
                 {1, kDone, false}, {35, kDone, true}, {1, kDone, false}, {0, kDone, true}};
    for (const Step &s : steps) {
        rig.status = s.status;
        rig.console.sendCommand(s.index, {});
        EXPECT_EQ(rig.console.connected(), s.connected) << s.index;
    }
}

TEST(C2Console, TransferErrorsAreTold)
{
    C2Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.connect());
    // Silenced only after connecting, because Connect itself needs an answer.
    rig.silent = true;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Error receiving characters!\n");
    rig.console.sendCommand(2, {});
    boxes.expectOk("Verify if deviceID command is required.");
    // The same silence gets a different message for a direct read than for the device id. Neither
    // failure clears the connected flag or leaves old text in the receive buffer.
    rig.console.sendCommand(18, block("0", "4"));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(rig.console.receiveText(), "");
    EXPECT_TRUE(rig.console.connected());
}

// Mass Erase and the tracking read over the recording adapter with SFRs behind it.
class C2ConsoleOnFake : public test::FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        // Register 0 returns the same number, 15, that was passed to useFamily; other registers
        // read 0. Both callbacks are set before Connect and read the members when called, so a
        // test can change the values later.
        c2DataRead = [this](std::uint8_t address) { return address == 0 ? deviceId : 0; };
        c2AddressRead = [this] { return eraseStatus; };
        console.sendCommand(0, {});
        ASSERT_TRUE(console.connected());
        frames.clear();
    }
    std::uint8_t deviceId = 15;
    std::uint8_t eraseStatus = 0x40;
    C2Console console{board, proto};
};

TEST_F(C2ConsoleOnFake, MassEraseRunsTheFullEraseAndShowsItsByte)
{
    // Separates two ways to fail. With status 0x00 the erase runs to its end, so its byte is shown
    // along with the error; with silent data reads it stops before there is a byte, so the text
    // stays empty.
    struct Case
    {
        std::uint8_t status;
        bool silentData; // the erase's first read gets no answer
        std::string message;
        std::string shown;
    } cases[] = {
        {0x40, false, "", "40 "},
        // An erase whose final byte does not confirm it is told as a failure.
        {0x00, false, "Error returned from C2FullSpaceErase function!", "00 "},
        {0x40, true, "Error returned from C2FullSpaceErase function!", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        eraseStatus = c.status;
        // Without this, the key written by an earlier case would still be found and the check
        // below would pass or fail for the wrong run.
        c2Registers.clear();
        // Only data register reads go unanswered; other frames still get their reply.
        fail = [&c](const Bytes &f) { return c.silentData && f[0] == wire::c2::ReadDataRegister; };
        qm::test::ScriptedMessageBox boxes;
        if (!c.message.empty())
            boxes.expectOk(c.message);
        console.sendCommand(5, {});
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(console.receiveText(), c.shown);
        // The erase key reached the flash interface only when the part was identified.
        const bool keyed = std::find(c2Registers.begin(), c2Registers.end(),
                                     std::pair<char, std::uint8_t>{'D', kC2FlashKey[0]})
                           != c2Registers.end();
        EXPECT_EQ(keyed, !c.silentData);
    }
    // The last callback refers to an element of the local array cases, so it must be gone before
    // the fixture outlives this test body.
    fail = nullptr;
}

TEST_F(C2ConsoleOnFake, TrackingInfoShowsTheFlagAndSixteenDirectBytes)
{
    for (std::uint8_t i = 0; i < 16; ++i)
        direct[0x10 + i] = std::uint8_t(0xA0 + i);
    // The SFR reads back what the debug logic made of the request.
    c2Write = [this](std::uint8_t sfr, std::uint8_t value) {
        // Only the write to 0xB4 is handled here. The console writes 0x0D, the cell then holds
        // 0x0D | 0x80 = 0x8D, and that is the flag expected first in the text.
        if (sfr != 0xB4)
            return false;
        cell(0, 0xB4) = std::uint8_t(value | 0x80);
        return true;
    };
    console.sendCommand(33, {});
    // The sixteen bytes are fetched as two reads of 8, from 0x10 and 0x18, since one direct read
    // takes at most 11. The 0x0D in the first frame is the value written, not a status.
    const std::vector<Bytes> expected = {{0x37, 0xB4, 1, 0x0D}, {0x36, 0xB4, 1},
                                         {0x28, 0x10, 8}, {0x28, 0x18, 8}};
    EXPECT_EQ(frames, expected);
    // Unlike the entries that send a single frame, this one shows no status byte: the text is the
    // flag and the sixteen values only.
    Bytes shown{0x8D};
    for (std::uint8_t i = 0; i < 16; ++i)
        shown.push_back(std::uint8_t(0xA0 + i));
    EXPECT_EQ(console.receiveText(), adapter::receiveText(shown));
}

struct Progress : ConsoleProgress
{
    void setProgressRange(std::size_t maximum) override { range = maximum; }
    void setProgress(std::size_t position) override { positions.push_back(position); }
    std::size_t range = 0;
    std::vector<std::size_t> positions;
};

const std::string kFixtures = QM_FIXTURES_DIR;
// Built from kFixtures, so it must stay below it: objects in one source file are initialised in
// the order of their definition.
const std::string kStepper = kFixtures + "/debug/stepper.ihx";

TEST(C2Download, RefusesBadFilesBeforeAnythingIsSent)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / "c2_console_refusals";
    std::filesystem::create_directories(folder);
    const std::string noDot = (folder / "stepper").string();
    const std::string wrongExtension = (folder / "stepper.txt").string();
    const std::string notHex = (folder / "text.hex").string();
    // Both copies have valid contents, so only the file name can be the reason for the refusal.
    // Overwriting lets the test run again after one that ended before the folder was removed.
    for (const std::string &copy : {noDot, wrongExtension})
        std::filesystem::copy_file(kStepper, copy,
                                   std::filesystem::copy_options::overwrite_existing);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the console opens the file.
    std::ofstream(notHex) << "hello\n";
    // A record past 64 KB would wrap in the two address bytes of the flash commands.
    const std::string high = (folder / "high.hex").string();
    // The first record sets the upper address half to 0001, so the data byte 0x55 at offset 0000
    // lands at 0x10000, the first address that no longer fits in 16 bits.
    std::ofstream(high) << ":020000040001F9\n:0100000055AA\n:00000001FF\n";

    std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Download file selection must be made!"},
        {(folder / "missing.hex").string(), "File not found!"},
        {notHex, "File is not correct hex format!"},
        {noDot, "Invalid filename!\r\nDownload aborted."},
        {wrongExtension, "Invalid hex file extension"},
        {high, "Address 10000H is beyond"},
    };
    for (const auto &entry : std::filesystem::directory_iterator(kFixtures + "/debug/bad")) {
        if (entry.path().extension() != ".hex")
            continue;
        // A file whose first two bytes show no record is no HEX file at all.
        cases.emplace_back(entry.path().string(), CHexFile::IsHexFile(entry.path().string())
                                                      ? "Download aborted."
                                                      : "File is not correct hex format!");
    }
    // Six cases are listed above, so at least seven must come from the fixture folder. An empty or
    // misplaced folder fails here instead of passing unnoticed.
    ASSERT_GT(cases.size(), 12u);
    for (const auto &[path, message] : cases) {
        SCOPED_TRACE(path);
        C2Rig rig;
        // Connected first, so that the refusal comes from the file and not from the missing
        // connection.
        ASSERT_NO_FATAL_FAILURE(rig.connect());
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(message);
        Progress progress;
        EXPECT_FALSE(rig.console.download(path, progress));
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(rig.frames.empty());
    }
    std::filesystem::remove_all(folder);

    C2Rig unconnected;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk(kNotConnectedText);
    Progress progress;
    // The reverse of the cases above: the file is good, and only the connection is missing.
    EXPECT_FALSE(unconnected.console.download(kStepper, progress));
    EXPECT_TRUE(unconnected.frames.empty());
}

// Binary mode keeps line endings as they are, so the size equals the file's byte count, which the
// progress range is compared with. A file that cannot be opened gives an empty string.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps each address to its byte, in ascending order; if an address occurs twice, the later value
// wins. A parse failure is reported with EXPECT, as ASSERT cannot be used in a function that
// returns a value, and the empty map then stops the callers at their own ASSERT.
std::map<std::uint32_t, std::uint8_t> imageOf(const std::string &path)
{
    const Result<HexImage> hex = CHexFile::Parse(path, readText(path), 0, -1);
    EXPECT_TRUE(hex.ok());
    std::map<std::uint32_t, std::uint8_t> image;
    if (hex.ok())
        for (const HexImage::Byte &b : hex->bytes)
            image[b.address] = b.value;
    return image;
}

// Family 20 over the real serial layer on a pty, the simulated adapter behind it.
class C2ConsoleOverPty : public adapter::test::SerialSim
{
protected:
    void SetUp() override
    {
        SerialSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(toFirmware());
        link.state.debugInterface = devices::DebugInterface::C2;
    }
    // Reads the simulated target's memory directly, so the check does not depend on the console's
    // own reads.
    std::uint8_t codeByte(std::uint32_t address)
    {
        return server.with([address](sim::AdapterSim &a) { return a.target().codeByte(address); });
    }

    C2Console console{link.board, link.protocol};
};

TEST_F(C2ConsoleOverPty, ConnectsIdentifiesAndReadsBackAnSfr)
{
    qm::test::ScriptedMessageBox boxes;
    console.sendCommand(0, {});
    EXPECT_EQ(console.receiveText(), "0D ");
    ASSERT_TRUE(console.connected());
    console.sendCommand(2, {});
    EXPECT_EQ(console.receiveText().substr(0, 3), "14 ");
    // Each byte takes two digits and a space, so nine characters are three bytes: two of data,
    // starting with 0x14 for family 20, and the status.
    EXPECT_EQ(console.receiveText().size(), 9u);
    EXPECT_TRUE(console.writeSfr("F0", "5a"));
    // Lower case and surrounding spaces are accepted in the address. The simulator is then asked
    // as well, so a value merely remembered by the console would not pass.
    EXPECT_EQ(console.readSfr(" f0 "), std::optional<std::uint8_t>(0x5A));
    EXPECT_EQ(server.with([](sim::AdapterSim &a) { return a.target().readSfr(0xF0); }), 0x5A);
}

TEST_F(C2ConsoleOverPty, DownloadFillsBlankFlashWithTheImage)
{
    const auto image = imageOf(kStepper);
    ASSERT_FALSE(image.empty());
    qm::test::ScriptedMessageBox boxes;
    console.sendCommand(0, {});
    boxes.expectOk("Flash Download Completed.");
    Progress progress;
    EXPECT_TRUE(console.download(kStepper, progress));
    EXPECT_EQ(boxes.pending(), 0u);
    for (const auto &[address, value] : image)
        ASSERT_EQ(codeByte(address), value) << address;
    // Progress is measured in characters of the HEX file, not in bytes programmed, and the bar is
    // put back to 0 at the end.
    EXPECT_EQ(progress.range, readText(kStepper).size());
    EXPECT_EQ(progress.positions.back(), 0u);
}

TEST_F(C2ConsoleOverPty, ProgrammedByteAsksTheVerifyQuestion)
{
    const auto image = imageOf(kStepper);
    // Needs a byte other than 0, because the next step sets it to 0 in the target, and an image
    // byte of 0 would verify without a question.
    const auto target = std::find_if(image.begin(), image.end(),
                                     [](const auto &b) { return b.second != 0; });
    ASSERT_NE(target, image.end());
    // Programming flash can only clear bits, so a byte already at 0 cannot take the image's value
    // and reads back as 00.
    server.with([&](sim::AdapterSim &a) { a.target().setCodeByte(target->first, 0); });
    const struct
    {
        Answer answer;
        const char *end;
        bool result;
    } cases[] = {{Answer::Ok, "Flash Download Completed.", true},
                 {Answer::Cancel, "Flash Download Cancelled!", false}};
    // Both runs share one target. The byte is still 0 in the second run, as no erase comes
    // between, so the question returns. Ok carries on to the end and yields true; Cancel stops the
    // download and yields false.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        qm::test::ScriptedMessageBox boxes;
        console.sendCommand(0, {});
        boxes.expect(c.answer, platform::format("Flash verify failed at address %04X, read:00,",
                                                target->first));
        boxes.expectOk(c.end);
        Progress progress;
        EXPECT_EQ(console.download(kStepper, progress), c.result);
        EXPECT_EQ(boxes.pending(), 0u);
    }
}

} // namespace
} // namespace qm::debug
