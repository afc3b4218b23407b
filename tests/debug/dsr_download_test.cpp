/*
 * Drives DsrDownload from the user's selections to the bytes that end up in flash, and checks the
 * part lists it offers. The download runs against three kinds of target: a C2 register fake with a
 * flash map, a small JTAG flash fake on an in-process link, and the simulated adapter behind a
 * pty. Each download test scripts the message boxes in the order they must appear, runs, and then
 * requires that none is left pending. After that it compares flash contents, recorded frames or
 * the remembered selections. Calibration, write-once and failure cases change the target's state
 * before the run.
 */
#include "debug/dsr_download.h"
#include "debug_test_support.h"
#include "fake_sfr_adapter.h"

#include "tests/adapter/sim_link_support.h"

#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/hex_file.h"
#include "debug/run_state.h"
#include "devices/family_capabilities.h"
#include "devices/part_names.h"
#include "platform/format.h"
#include "sim/adapter.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>

namespace qm::debug::test {
namespace {

// One data record with its checksum.
std::string hexRecord(std::uint16_t address, const Bytes &data)
{
    std::string line = platform::format(":%02X%04X00", unsigned(data.size()), address);
    // The checksum covers the length, both address bytes and the data; the record type is 00 and
    // adds nothing. For address 0 and data 1, 2, 3 the sum is 3 + 6 = 9, so the record ends in F7.
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF);
    for (std::uint8_t b : data) {
        line += platform::format("%02X", b);
        sum += b;
    }
    // The outer mask matters when the sum is a multiple of 256: 0x100 - 0 would otherwise print as
    // three digits.
    return line + platform::format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

// Closes a single record with the end-of-file record. Callers that need several records, or a file
// without its end, use hexRecord directly. The length field has two digits, so data must stay
// within 255 bytes.
std::string hexImage(std::uint16_t address, const Bytes &data)
{
    return hexRecord(address, data) + ":00000001FF\r\n";
}

class NoProgress : public DsrProgress
{
public:
    void setRange(int) override { }
    void setValue(int) override { }
};

TEST(DsrDeviceList, ItemsRoundTripAndFamily36StaysEmpty)
{
    EXPECT_TRUE(dsrDeviceItems(36).empty());
    EXPECT_TRUE(dsrDeviceItems(55).empty());
    EXPECT_TRUE(dsrDeviceItems(-1).empty());
    // The part table does have rows for family 36, so its empty list above is a decision of the
    // DSR list and not a lack of parts.
    EXPECT_FALSE(devices::partNumberRowsOf(36).empty());
    EXPECT_EQ(devices::familyTexts().size(), 57u);
    std::size_t total = 0;
    for (int family = 0; family < 57; ++family) {
        SCOPED_TRACE(family);
        const std::vector<std::string> items = dsrDeviceItems(family);
        total += items.size();
        const auto rows = devices::partNumberRowsOf(std::uint16_t(family));
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Items are matched to the table by index, so a list must keep the table's order and
            // start at its first row.
            EXPECT_EQ(items[i], platform::format("%s (0x%X)", rows[i].text,
                                                 unsigned(rows[i].derivative)));
            // The lookup has to find the part from lower-cased text too, so a match must not
            // depend on the case of the name or of the hex digits.
            QString lower = QString::fromStdString(items[i]).toLower();
            EXPECT_EQ(dsrDerivativeFor(family, lower.toStdString()), rows[i].derivative);
            // Every listed part is one the device database loads.
            devices::DeviceSession device{devices::DebugInterface::C2};
            EXPECT_EQ(device.loadDeviceInfoFor(std::uint16_t(family), rows[i].derivative,
                                               IsC2DsrFamily(family)
                                                   ? devices::DebugInterface::C2
                                                   : devices::DebugInterface::Jtag,
                                               nullptr),
                      0u);
        }
    }
    // The loop passes trivially for a family with no items; the fixed total catches a list that
    // has lost parts.
    EXPECT_EQ(total, 643u);
    EXPECT_EQ(dsrDerivativeFor(5, "no such part (0x1)"), std::nullopt);
}

TEST(DsrDeviceList, FamilySetsAndCalibrationPages)
{
    struct Row
    {
        int family;
        int derivative;
        bool c2;
        bool calibration;
    } rows[] = {
        {0, 0, false, false},   {4, 0, true, false},     {5, 0, false, true},
        {7, 0x48, false, true}, {7, 0x6C, false, true},  {7, 0x6D, false, false},
        {7, 0x6E, false, false}, {7, 0x50, false, false}, {8, 0, true, false},
        {15, 0xC1, true, true}, {15, 0xC0, true, false}, {21, 0, true, true},
        {36, 0, false, false},  {37, 0, true, false},    {55, 0, false, false},
        {56, 0, true, false},
    };
    // Within one family the derivative can decide: family 7 supports calibration for 0x48 and 0x6C
    // but not for 0x50, 0x6D or 0x6E, and family 15 for 0xC1 but not 0xC0.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.family);
        EXPECT_EQ(IsC2DsrFamily(r.family), r.c2);
        EXPECT_EQ(IsDsrCalibrationSupported(r.family, r.derivative), r.calibration);
    }
    EXPECT_EQ(dsrCalibrationPage(5, 0)->second, 0xFE0Bu);
    EXPECT_EQ(dsrCalibrationPage(7, 0x4F)->start, 0x1FC00u);
}

// A C2 part behind the SFR fake with a program flash that takes block writes and reads.
class DsrC2Test : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        c2DataRead = [this](std::uint8_t address) { return address == 0 ? 15 : 0; };
        // Reads the member at call time, so a test can change eraseStatus after SetUp and the next
        // erase sees the new value.
        c2AddressRead = [this] { return eraseStatus; };
        // Puts flashAnswer in front of the register fake: it handles the two flash block commands
        // itself and hands other frames on to answer().
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &f) { return flashAnswer(f); }));
        selections.family = 15;
        selections.derivative = devices::partNumberRowsOf(15)[0].derivative;
        selections.file = dir.write("dsr.hex", hexImage(0x1000, image130())).string();
    }

    // The step of 7 is odd, so the values do not repeat within 256 bytes. A chunk that is shifted,
    // swapped or written twice therefore shows up as a wrong byte.
    static Bytes image130()
    {
        Bytes data(130);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t(i * 7 + 1);
        return data;
    }

    Bytes flashAnswer(const Bytes &f)
    {
        namespace c2 = qm::wire::c2;
        if (f[0] == c2::WriteProgramBlock) {
            frames.push_back(f);
            // The frame is recorded before the refusal, so writeSizes() counts a failed attempt as
            // well. An empty reply stands for a write the part does not acknowledge.
            if (writeFails)
                return {};
            // The address travels low byte first, followed by the count and the data: 0x1000
            // arrives as 0x00, 0x10. The corrupt mask changes what is stored, not what is
            // acknowledged, so only a read-back can notice it.
            const std::uint16_t a = std::uint16_t(f[1] | f[2] << 8);
            for (std::uint8_t i = 0; i < f[3]; ++i)
                flash[a + i] = std::uint8_t(f[4 + i] ^ corrupt);
            return {0x0D};
        }
        if (f[0] == c2::ReadProgramBlock) {
            frames.push_back(f);
            const std::uint16_t a = std::uint16_t(f[1] | f[2] << 8);
            Bytes out;
            // Addresses never written read as 0xFF. The count() test keeps a read from inserting
            // entries, which would upset the test that compares the whole map.
            for (std::uint8_t i = 0; i < f[3]; ++i)
                out.push_back(flash.count(a + i) ? flash[a + i] : 0xFF);
            out.push_back(0x0D);
            return out;
        }
        return answer(f);
    }

    // No write reached past the tool's first chunk.
    bool onlyFirstChunkWritten() const
    {
        // The first chunk covers 0x1000 to 0x103B, so a write starting at 0x103C or above belongs
        // to a later chunk.
        for (const Bytes &f : frames)
            if (f[0] == qm::wire::c2::WriteProgramBlock && (f[1] | f[2] << 8) >= 0x1000 + 60)
                return false;
        // Without this a run that sent no write at all would also count as having stopped after
        // the first chunk.
        return !writeSizes().empty();
    }

    std::vector<std::size_t> writeSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const Bytes &f : frames)
            if (f[0] == qm::wire::c2::WriteProgramBlock)
                sizes.push_back(f[3]);
        return sizes;
    }

    // Image, engine and run state are new for each call, while the flash map, the recorded frames,
    // the device session and the remembered selections carry over. A test that runs twice must
    // reset what it wants to judge afresh.
    void run()
    {
        CodeImage image{device};
        QuietFlashHost flashHost;
        FlashEngine engine{proto, state, device, image, flashHost};
        RunStateCell runState;
        DsrDownload download{proto, device, engine, runState};
        NoProgress progress;
        download.Download(selections, remembered, progress);
    }

    qm::test::TempDir dir;
    DsrSelections selections;
    DsrSelections remembered;
    std::map<std::uint32_t, std::uint8_t> flash;
    std::uint8_t eraseStatus = 0x40;
    std::uint8_t corrupt = 0;
    bool writeFails = false;
};

TEST_F(DsrC2Test, RecordGoesInChunksOf60AndReadsBack)
{
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Yes, "verify the DSR download");
    boxes.expectOk("Flash Download Completed.");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    // The tool's chunks of 60, 60 and 10, each in the serial adapter's frame size.
    std::vector<std::size_t> expected;
    // The split into frames starts again with each chunk, so a chunk's last frame may be short.
    // With a frame size of 8, for example, 60 bytes would go as seven frames of 8 and one of 4,
    // and the final 10 as 8 and 2.
    for (std::size_t chunk : {60u, 60u, 10u})
        for (std::size_t at = 0; at < chunk; at += wire::C2WriteChunkSerial)
            expected.push_back(std::min<std::size_t>(wire::C2WriteChunkSerial, chunk - at));
    EXPECT_EQ(writeSizes(), expected);
    const Bytes data = image130();
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(flash[0x1000 + i], data[i]) << i;
    EXPECT_EQ(remembered.file, selections.file);
    EXPECT_EQ(remembered.derivative, selections.derivative);
}

TEST_F(DsrC2Test, EraseNotConfirmedOrFailedWritesNothing)
{
    {
        eraseStatus = 0x00; // the erase's status does not confirm it
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("C2 MassErase Error!");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(writeSizes().empty());
    }
    {
        // The good status is put back so that the failing data register write is the one cause of
        // the error in this half.
        eraseStatus = 0x40;
        fail = [](const Bytes &f) { return f[0] == qm::wire::c2::WriteDataRegister; };
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("C2 MassErase Error!");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(writeSizes().empty());
    }
}

TEST_F(DsrC2Test, FailedChunkOrCancelledVerifyEndsCancelled)
{
    {
        writeFails = true;
        qm::test::ScriptedMessageBox boxes;
        // The verify question comes before the first write, so it has to be scripted even where
        // programming then fails at once.
        boxes.expect(platform::Answer::No, "verify the DSR download");
        boxes.expectOk("Program Flash Command Failure!");
        boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(onlyFirstChunkWritten());
    }
    // onlyFirstChunkWritten() looks at every recorded frame, so those of the first half must go
    // before the second run.
    frames.clear();
    writeFails = false;
    // Flips the lowest bit of each stored byte. The image's first byte 0x01 is stored as 0x00, so
    // the mismatch is reported at the very first address, 0x1000.
    corrupt = 0x01;
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Yes, "verify the DSR download");
    boxes.expect(platform::Answer::Cancel, "Flash verify failed at address 1000");
    boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    // The Cancel arrives before the second chunk is sent, which shows that verification follows
    // each chunk and does not wait for the end of the image.
    EXPECT_TRUE(onlyFirstChunkWritten());
}

// Sound: the saved calibration values replace the image's bytes at their addresses; faulty:
// the file's bytes overwrite the factory calibration.
TEST_F(DsrC2Test, CalibrationValuesReplaceTheirImageBytes)
{
    // The calibration read tells its values, then the download runs without its read-back.
    auto runWithoutReadBack = [this](const std::string &readText) {
        // The order is part of the check: the calibration values are reported before the verify
        // question, and so before anything is programmed.
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(readText);
        boxes.expect(platform::Answer::No, "verify the DSR download");
        boxes.expectOk("Flash Download Completed.");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
    };
    {
        SCOPED_TRACE("family 15, derivative 0xC1");
        useFamily(15, true);
        const Bytes saved = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        // The six saved values sit in the part's directly addressed memory from 0x08 to 0x0D,
        // where the download is expected to read them.
        std::copy(saved.begin(), saved.end(), direct.begin() + 0x08);
        selections.derivative = 0xC1;
        selections.calibration = true;
        selections.file = dir.write("cal15.hex", hexRecord(0xFC00, Bytes(64, 0xE7))
                                                     + hexRecord(0xFED0, Bytes(16, 0xE7))
                                                     + ":00000001FF\r\n")
                              .string();
        runWithoutReadBack("Successfully read calibration values:\n11\n22\n33\n44\n55\n66");
        // Each saved value has two homes in flash. The first, 0x11, must appear at both 0xFC3A and
        // 0xFED0, and the last, 0x66, at 0xFC11 and 0xFEDF.
        const std::pair<std::uint32_t, std::uint32_t> pairs[] = {
            {0xFC3A, 0xFED0}, {0xFC02, 0xFED3}, {0xFC05, 0xFED6},
            {0xFC08, 0xFED9}, {0xFC0B, 0xFEDC}, {0xFC11, 0xFEDF}};
        std::map<std::uint32_t, std::uint8_t> expected;
        for (std::uint32_t a = 0xFC00; a < 0xFC40; ++a)
            expected[a] = 0xE7;
        for (std::uint32_t a = 0xFED0; a < 0xFEE0; ++a)
            expected[a] = 0xE7;
        for (std::size_t i = 0; i < 6; ++i)
            expected[pairs[i].first] = expected[pairs[i].second] = saved[i];
        // Comparing the whole map also proves that nothing was written outside the two records,
        // and that the bytes between the calibration addresses kept the file's 0xE7.
        EXPECT_EQ(flash, expected);
    }
    {
        SCOPED_TRACE("family 21");
        useFamily(21, true);
        // The family 15 half left bytes at some of the same addresses; they must go before the
        // information page is laid out.
        flash.clear();
        // The information page as the part holds it.
        for (std::uint32_t i = 0; i < 52; ++i)
            flash[0xFC00 + i] = std::uint8_t(0xC0 + i);
        selections.family = 21;
        selections.derivative = devices::partNumberRowsOf(21)[0].derivative;
        selections.calibration = true;
        selections.file
            = dir.write("cal21.hex", hexImage(0xFBF0, Bytes(80, 0x3C))).string();
        runWithoutReadBack("Successfully read Dorran information page values.");
        // The image covers 0xFBF0 to 0xFC3F and so overlaps the 52-byte page on both sides. Inside
        // the page the part's own values must survive, for instance 0xD0 at 0xFC10; the 16 bytes
        // before it and the 12 after it take the file's 0x3C.
        for (std::uint32_t a = 0xFBF0; a < 0xFC40; ++a) {
            const bool page = a >= 0xFC00 && a < 0xFC34;
            ASSERT_EQ(flash[a], page ? std::uint8_t(0xC0 + (a - 0xFC00)) : 0x3C) << a;
        }
    }
}

TEST_F(DsrC2Test, RefusalsSendNothing)
{
    // Copied here because the loop below overwrites selections.file; the rows likewise take their
    // derivative before the loop changes it.
    const std::string good = selections.file;
    // Length 4 and data 1 to 4 sum to 0x0E, which calls for checksum F2. The record carries F3, so
    // it is well formed but one off.
    const std::string bad
        = dir.write("bad.hex", ":0400000001020304F3\r\n:00000001FF\r\n").string();
    // A correct data record with no end-of-file record after it, so the file looks cut short.
    const std::string cut = dir.write("cut.hex", hexRecord(0, {1, 2, 3})).string();
    struct Row
    {
        int family;
        int derivative;
        bool calibration;
        std::string file;
        std::string message;
    } rows[] = {
        {-1, 0x10, false, good, "Device Family must be selected!"},
        {15, -1, false, good, "Device must be selected!"},
        {57, 0xEE, false, good, "Un-Identified Family/Device Selection:39,EE!"},
        {15, selections.derivative, true, good, "Calibration not implemented for this device!"},
        {15, selections.derivative, false, "", "Filename must be selected!"},
        {15, selections.derivative, false, dir.file("none.hex").string(), "File not found!"},
        {15, selections.derivative, false, dir.write("x.txt", "").string(),
         "File is not correct hex format!"},
        {15, selections.derivative, false, bad, "invalid record"},
        {15, selections.derivative, false, cut, "Download aborted."},
    };
    // The family and device are printed in hex, which is why family 57 appears as 39 in its
    // message. Rows about the family, device or calibration name a good file, so the file cannot
    // be what is refused.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        frames.clear();
        selections.family = r.family;
        selections.derivative = r.derivative;
        selections.calibration = r.calibration;
        selections.file = r.file;
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(r.message);
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        // A refusal has to come before any traffic; a single frame here would mean the part was
        // touched for a selection that cannot be downloaded.
        EXPECT_TRUE(frames.empty());
    }
}

// A JTAG part over the in-process link: the flash behind the Flash Control, Address and Data
// registers, and done for everything else (scans shift out zeros, the core halts at once).
struct JtagFlashFake
{
    Bytes answer(const Bytes &f)
    {
        frames.push_back(f);
        namespace j = qm::wire::jtag;
        switch (f[0]) {
        case j::WriteRegister: {
            // The value is 24 bits wide, low byte first, so address 0x10000 arrives as 0x00, 0x00,
            // 0x01. The third byte is what lets a load reach the upper bank.
            const std::uint32_t v = f[4] | f[5] << 8 | f[6] << 16;
            if (f[2] == j::IrFlashAddress)
                address = v;
            if (f[2] == j::IrFlashControl)
                control = std::uint8_t(v);
            return {kDone};
        }
        // The address moves on only with an accepted byte, so one address load is enough for a run
        // of consecutive writes. A byte sent while the control register holds another value is
        // acknowledged but not stored.
        case j::WriteFlashByte:
            // Only a write-enabled controller takes the byte.
            if (control == 0x10)
                programmed[address++] = f[2];
            return {kDone};
        case j::ReadFlashByte:
            // Reading leaves the address where it is, and a byte that was never programmed reads
            // as 0xFF.
            return {programmed.count(address) ? programmed[address] : std::uint8_t(0xFF), kDone};
        case j::ReadRegister:
            return {0, 0, 0, kDone};
        case j::ReadSfrBlock:
            return zeros(f[3]);
        case j::GetDsrOutReady:
            return {0x01, kDone};
        case j::DrScanSetup:
            return {0x08, kDone};
        case j::IrScanSetup:
        case j::GetDsrVersion:
            return {0x00, kDone};
        case j::ScanData:
            return zeros(f[1]);
        default:
            return {kDone};
        }
    }
    // Builds a block reply: n data bytes followed by the done code, so it is one byte longer than
    // the count asked for.
    static Bytes zeros(std::size_t n)
    {
        Bytes out(n, 0);
        out.push_back(kDone);
        return out;
    }
    static constexpr std::uint8_t kDone = 0x0D;

    std::vector<Bytes> frames;
    std::map<std::uint32_t, std::uint8_t> programmed;
    std::uint32_t address = 0;
    std::uint8_t control = 0;
};

// Family 7 sets bit 16 in every load address: a record at 0 lands in the upper bank.
TEST(DsrJtag, Family7RecordAtZeroIsWrittenAtTheUpperBank)
{
    JtagFlashFake fake;
    WarningHost host;
    adapter::LinkState state;
    // No connect sequence runs here, so the link state is filled in by hand. Its interface and
    // family code have to agree with the family selected below.
    state.connected = 1;
    state.debugInterface = devices::DebugInterface::Jtag;
    state.familyCode = 7;
    adapter::HidChannel channel;
    adapter::CBoardIF board{host, state, channel};
    board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
        [&fake](const Bytes &f) { return fake.answer(f); }));
    adapter::CBoardProtocol proto{board, state, host};
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    CodeImage image{device};
    QuietFlashHost flashHost;
    FlashEngine engine{proto, state, device, image, flashHost};
    RunStateCell runState;
    DsrDownload download{proto, device, engine, runState};

    qm::test::TempDir dir;
    DsrSelections s;
    s.family = 7;
    s.derivative = devices::partNumberRowsOf(7)[0].derivative;
    s.file = dir.write("bank.hex", hexImage(0, {0x12, 0x34, 0x56})).string();
    DsrSelections remembered;
    NoProgress progress;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Flash Download Completed.");
    download.Download(s, remembered, progress);
    EXPECT_EQ(boxes.pending(), 0u);
    // 0, 1 and 2 become 0x10000 to 0x10002. Equality of the whole map also shows that the lower
    // bank received nothing.
    const std::map<std::uint32_t, std::uint8_t> expected = {
        {0x10000, 0x12}, {0x10001, 0x34}, {0x10002, 0x56}};
    EXPECT_EQ(fake.programmed, expected);
    EXPECT_EQ(remembered.file, s.file);
}

// The JTAG path over the real serial layer on a pty, the simulated adapter behind it.
class DsrOverPty : public adapter::test::SerialSim, public ::testing::WithParamInterface<int>
{
protected:
    DsrOverPty()
        : SerialSim(std::uint8_t(GetParam()))
    { }

    void SetUp() override
    {
        SerialSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(toFirmware());
        const auto family = std::uint16_t(GetParam());
        link.state.debugInterface = IsC2DsrFamily(family) ? devices::DebugInterface::C2
                                                          : devices::DebugInterface::Jtag;
        link.state.familyCode = family;
        selections.family = family;
        // The derivative is taken from the simulated part, so the selection names the part that is
        // really on the other end of the link.
        selections.derivative
            = server.with([](sim::AdapterSim &a) { return int(a.identity.derivative); });
        selections.file = kStepper;
    }

    // Looks into the simulated target directly and not through the protocol, so a fault in the
    // download's own read path cannot hide a wrong byte.
    std::uint8_t codeByte(std::uint32_t address)
    {
        return server.with([address](sim::AdapterSim &a) { return a.target().codeByte(address); });
    }
    sim::AdapterSim::Stats stats()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats(); });
    }

    void run()
    {
        CodeImage image{device};
        QuietFlashHost flashHost;
        FlashEngine engine{proto, link.state, device, image, flashHost};
        RunStateCell runState;
        DsrDownload download{proto, device, engine, runState};
        NoProgress progress;
        download.Download(selections, remembered, progress);
    }

    static inline const std::string kStepper = std::string(QM_FIXTURES_DIR)
                                               + "/debug/stepper.ihx";
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    DsrSelections selections;
    DsrSelections remembered;
};

// A suite of its own without new members: parameters are bound to the suite's name, so a separate
// class lets these tests run for a different set of families than the other pty tests.
class DsrJtagOverPty : public DsrOverPty
{ };

TEST_P(DsrJtagOverPty, LeavesTheImageInFlash)
{
    server.with([](sim::AdapterSim &a) { a.target().setCodeByte(0, 0x00); });
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Flash Download Completed.");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    std::ifstream in(kStepper, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Parsing the same file gives the expected address and value pairs, so the test follows the
    // fixture if its contents change.
    const Result<HexImage> hex = CHexFile::Parse(kStepper, text, 0, -1);
    ASSERT_TRUE(hex.ok());
    // The erase ran first: a byte programmed to 0 before takes the image's value.
    for (const HexImage::Byte &b : hex->bytes)
        ASSERT_EQ(codeByte(b.address), b.value) << b.address;
    EXPECT_EQ(remembered.file, selections.file);
}

INSTANTIATE_TEST_SUITE_P(Families, DsrJtagOverPty, ::testing::Values(0, 5),
                         [](const auto &info) { return "family" + std::to_string(info.param); });

class DsrFamily5OverPty : public DsrOverPty
{ };

// Sound: the two factory bytes are read before the erase and written back; faulty: the erase
// leaves 0xFF in their place.
TEST_P(DsrFamily5OverPty, CalibrationKeepsTheFactoryBytesOfTheTopPage)
{
    server.with([](sim::AdapterSim &a) {
        a.target().setCodeByte(0xFE05, 0x5A);
        a.target().setCodeByte(0xFE0B, 0xA5);
    });
    // The whole page, up to and past the address that starts its verification.
    std::string text;
    // Builds 32 records of 16 bytes, 512 bytes up to 0xFFFF. The pattern gives 0x0F at 0xFE05 and
    // 0x21 at 0xFE0B, unlike the factory values 0x5A and 0xA5, so it is clear which source won.
    for (std::uint32_t a = 0xFE00; a < 0x10000; a += 16) {
        Bytes data(16);
        for (std::uint32_t i = 0; i < 16; ++i)
            data[i] = std::uint8_t((a + i) * 3);
        text += hexRecord(std::uint16_t(a), data);
    }
    qm::test::TempDir dir;
    selections.file = dir.write("page.hex", text + ":00000001FF\r\n").string();
    selections.calibration = true;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Flash Download Completed.");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    for (std::uint32_t a = 0xFE00; a < 0x10000; ++a) {
        const std::uint8_t want = a == 0xFE05 ? 0x5A : a == 0xFE0B ? 0xA5 : std::uint8_t(a * 3);
        ASSERT_EQ(codeByte(a), want) << a;
    }
}

// Sound: a calibration that cannot be read stops before the erase; faulty: the flash is
// erased and the factory values lost.
TEST_P(DsrFamily5OverPty, FailedCalibrationReadErasesNothing)
{
    // A programmed 0x00 serves as the marker: an erase would turn it into 0xFF.
    server.with([](sim::AdapterSim &a) { a.target().setCodeByte(0x0100, 0x00); });
    faults([](sim::Faults &f) { f.dropCode = 0x0E; }); // the flash read gets no answer
    // The dropped answer is noticed only when the wait for it runs out, so a reply timeout is set
    // for this test.
    link.board.SetReplyTimeout(200);
    selections.calibration = true;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Failed Reading Flash");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(codeByte(0x0100), 0x00);
    EXPECT_EQ(stats().byCode[0x0F], 0);
    // The selections are remembered even though the download stopped early.
    EXPECT_EQ(remembered.calibration, true);
}

INSTANTIATE_TEST_SUITE_P(Family5, DsrFamily5OverPty, ::testing::Values(5),
                         [](const auto &) { return std::string("family5"); });

// A write-once family presented on the C2 row of the simulator.
class DsrWriteOnceOverPty : public DsrOverPty
{
protected:
    // The base class first sets up the simulator's own C2 family; the presented family then
    // replaces it in the simulator, the link state and the selections alike. C2Connect comes after
    // that, so it already works with the new identity.
    void SetUp() override
    {
        DsrOverPty::SetUp();
        server.with([](sim::AdapterSim &a) { a.identity.familyCode = kWriteOnceFamily; });
        // What the connect road leaves behind for the presented family.
        link.state.familyCode = kWriteOnceFamily;
        link.state.writeOnce = devices::isWriteOnceFamily(kWriteOnceFamily);
        link.state.debugInterface = devices::DebugInterface::C2;
        ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        selections.family = kWriteOnceFamily;
        // Taken from the part table, because the simulator's derivative still belongs to the
        // family it was created with.
        selections.derivative = devices::partNumberRowsOf(kWriteOnceFamily)[0].derivative;
        selections.file = dir.write("otp.hex", hexImage(0x0200, Bytes(20, 0x5A))).string();
    }

    // The frame's position in the simulator's recent frames, from `from` on (npos: none).
    static std::size_t find(const std::deque<Bytes> &recent, const Bytes &frame,
                            std::size_t from = 0)
    {
        // Starting from npos finds nothing and returns npos again. Searches can therefore be
        // chained, each from the last result, and a frame missing anywhere in the chain shows up
        // in the final position.
        for (std::size_t i = from; i < recent.size(); ++i)
            if (recent[i] == frame)
                return i;
        return std::string::npos;
    }

    static constexpr std::uint16_t kWriteOnceFamily = 16;
    qm::test::TempDir dir;
};

TEST_P(DsrWriteOnceOverPty, ProgramsWithoutEraseThenReadsBackInItsOwnPass)
{
    ASSERT_TRUE(devices::isWriteOnceFamily(kWriteOnceFamily));
    // Setting up and connecting may already have used the counted commands, so the test compares
    // the counts before and after the run instead of expecting zero.
    const auto before = stats();
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Yes, "verify the DSR download");
    boxes.expectOk("Flash Download Completed.");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    const auto after = stats();
    // No erase: the full erase works through the C2 address register, the user erase has its
    // own command.
    EXPECT_EQ(after.byCode[0x38], before.byCode[0x38]);
    EXPECT_EQ(after.byCode[0x3C], before.byCode[0x3C]);
    const std::deque<Bytes> &recent = after.recent;
    const std::size_t start = find(recent, {0x37, 0x02, 1, 0x04});
    const std::size_t mode1 = find(recent, {0x37, 0xDF, 1, 0x40}, start);
    const std::size_t mode2 = find(recent, {0x37, 0xDF, 1, 0x58}, mode1);
    // Command, address 0x0200 low byte first, a count of 8 and eight data bytes: the first part of
    // the 20-byte record.
    const std::size_t firstWrite = find(recent, {0x33, 0x00, 0x02, 8, 0x5A, 0x5A, 0x5A, 0x5A,
                                                 0x5A, 0x5A, 0x5A, 0x5A});
    ASSERT_NE(mode2, std::string::npos);
    EXPECT_LT(mode2, firstWrite);
    // The read-back pass follows 0xDF = 0x40, 0x00 after the last write.
    std::size_t lastWrite = 0;
    // Finds the last write first, because the same 0xDF = 0x40 frame is also sent before
    // programming and would otherwise be matched there.
    for (std::size_t i = 0; i < recent.size(); ++i)
        if (recent[i][0] == 0x33)
            lastWrite = i;
    const std::size_t end1 = find(recent, {0x37, 0xDF, 1, 0x40}, lastWrite);
    const std::size_t end2 = find(recent, {0x37, 0xDF, 1, 0x00}, end1);
    ASSERT_NE(end2, std::string::npos);
    ASSERT_LT(end2 + 1, recent.size());
    EXPECT_EQ(recent[end2 + 1][0], 0x2E);
    for (std::uint32_t a = 0x0200; a < 0x0214; ++a)
        ASSERT_EQ(codeByte(a), 0x5A) << a;
}

// Sound: a chunk the flash refused ends "cancelled"; faulty: "Flash Download Completed.".
TEST_P(DsrWriteOnceOverPty, FailingFlashWritesEndCancelledAndTheSelectionsStay)
{
    faults([](sim::Faults &f) { f.flashWriteFails = true; });
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::No, "verify the DSR download");
    boxes.expectOk("Program Flash Command Failure!");
    boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    // A cancelled download still leaves the selections remembered, so the user need not enter them
    // again.
    EXPECT_EQ(remembered.family, selections.family);
    EXPECT_EQ(remembered.derivative, selections.derivative);
    EXPECT_EQ(remembered.file, selections.file);
}

// The parameter 20 picks the simulator's row; SetUp then presents family 16 on it.
INSTANTIATE_TEST_SUITE_P(Family20Row, DsrWriteOnceOverPty, ::testing::Values(20),
                         [](const auto &) { return std::string("family20"); });

} // namespace
} // namespace qm::debug::test
