/*
 * Tests how a range of target memory is saved as a text file with one byte per CR LF line.
 * checkUpload turns the typed settings into a plan or a message, and writeUpload carries out a
 * plan: it pulls bytes from an UploadSource in pieces and leaves a finished file or an error text.
 * Most write tests use a source that computes its bytes, while the last one puts a debug session
 * and the adapter simulator behind the same interface. Source, path and file are reused within a
 * test, so the read log, the failure setting and the last good file carry over from one upload to
 * the next.
 */
#include "debug_test_support.h"
#include "download_road_fixture.h"

#include "tests/support/full_disk_write.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "debug/memory_upload.h"
#include "devices/banked_address.h"
#include "devices/device_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::debug {
namespace {

// Runs the real loader for a C2 identity, so the memory sizes that the checks compare against come
// from the loader and not from constants here. EXPECT_EQ notes a failed load and still returns the
// record; an ASSERT would not compile in a function that returns a value.
devices::TargetDeviceRecord deviceOf(std::uint16_t family, std::uint8_t derivative)
{
    devices::TargetDeviceRecord record{};
    devices::DeviceState state;
    devices::DeviceIdentity identity;
    identity.familyCode = family;
    identity.derivativeId = derivative;
    EXPECT_EQ(devices::loadDeviceInfo(identity, devices::DebugInterface::C2, nullptr, record,
                                      state),
              0u);
    return record;
}

// Serves address & 0xFF at every address, records each read and fails the read at `failAt`.
class PatternSource : public UploadSource
{
public:
    adapter::AdapterStatus readMemory(std::uint8_t *buffer, std::uint32_t address,
                                      std::uint32_t length, std::uint8_t space) override
    {
        // Logged before the failure check, so a failed read is in the list as well.
        reads.push_back({address, length, space});
        // The log's size is the 1-based number of this read since the log was last cleared. With
        // failAt = 2 the first read succeeds and the second returns NoResponse with the buffer
        // untouched; the default -1 matches no count.
        if (int(reads.size()) == failAt)
            return adapter::status::NoResponse;
        // The cast keeps the low byte, so address 0x100 serves 0x00 again and a range of 256 bytes
        // holds each value once.
        for (std::uint32_t i = 0; i < length; ++i)
            buffer[i] = std::uint8_t(address + i);
        return adapter::status::Ok;
    }
    struct Read
    {
        std::uint32_t address, length;
        std::uint8_t space;
        // Compares all three fields, which lets a whole read log be checked against an expected
        // vector in one EXPECT_EQ.
        bool operator==(const Read &) const = default;
    };
    std::vector<Read> reads;
    int failAt = -1;
};

TEST(UploadText, LinesAndAddressRadix)
{
    EXPECT_EQ(uploadLine(0x0A, false), "0a\r\n");
    // Decimal lines are padded to two digits but not cut to two: 5 gives 05 and 255 takes three. A
    // decimal file can therefore have lines of different lengths, unlike a hexadecimal one.
    EXPECT_EQ(uploadLine(0x0A, true), "10\r\n");
    EXPECT_EQ(uploadLine(5, true), "05\r\n");
    EXPECT_EQ(uploadLine(255, true), "255\r\n");
    const devices::TargetDeviceRecord d20 = deviceOf(20, 0);
    EXPECT_EQ(convertAddressText(d20, "FF", false, 16, 10), "255");
    EXPECT_EQ(convertAddressText(d20, "255", false, 10, 16), "FF");
    // Empty or unreadable text comes back unchanged, so a change of radix does not wipe out what
    // was typed.
    EXPECT_EQ(convertAddressText(d20, "", false, 16, 10), "");
    EXPECT_EQ(convertAddressText(d20, "xyz", false, 16, 10), "xyz");
}

TEST(UploadCheck, RefusesWhatWouldReadWrongAndDefaultsEmptyAddresses)
{
    const devices::TargetDeviceRecord d20 = deviceOf(20, 0);
    const devices::TargetDeviceRecord d42 = deviceOf(42, 0xD0);
    const std::uint32_t ramTop = std::uint32_t(d20.internalRamSize - 1);
    const struct
    {
        const char *name;
        // A reference, so the device records must be declared before the table and outlive it.
        const devices::TargetDeviceRecord &device;
        int memory;
        const char *start;
        const char *end;
        bool decimal;
        const char *message; // empty: a plan
        UploadPlan plan;
    } cases[] = {
        {"RAM 0-FF", d20, UploadRam, "0x00", "0xFF", false, "", {space::InternalRam, 0, 0xFF}},
        {"decimal", d20, UploadRam, "16", "16", true, "", {space::InternalRam, 16, 16}},
        {"empty start and end", d20, UploadExternal, "", " ", false, "",
         {space::Xdata, 0, d20.externalRamSize - 1}},
        {"no memory", d20, -1, "0", "1", false, "Memory not specified!", {}},
        {"start above end", d20, UploadRam, "10", "F", false, "Invalid Address Range!", {}},
        // Sound: an end past the memory is refused; it read addresses the part lacks.
        {"past the RAM", d20, UploadRam, "0", "100", false, "Invalid Address Range!", {}},
        {"past xdata", d20, UploadExternal, "0", "10000", false, "Invalid Address Range!", {}},
        {"past the code", d20, UploadCode, "0", "FFFFFFFF", false, "Invalid Address Range!", {}},
        {"not a number", d20, UploadRam, "0", "zz", false, "is not a hexadecimal address", {}},
        {"banked code", d42, UploadCode, "b1:8000", "b1:80FF", false, "",
         {space::Code, devices::makeBankedAddress(42, 0x8000, 1),
          devices::makeBankedAddress(42, 0x80FF, 1)}},
    };
    // The rows that end at FF and at 100 make sense only for a part with 256 bytes of internal
    // RAM. This check fails first if the loader's value changes.
    EXPECT_EQ(ramTop, 0xFFu);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UploadSettings s;
        s.memory = c.memory;
        s.start = c.start;
        s.end = c.end;
        s.addressesDecimal = c.decimal;
        s.file = "/tmp/out.txt";
        const UploadCheck check = checkUpload(s, c.device);
        // An empty message marks a row that must yield a plan. The other messages are searched for
        // as a part of the text, so a row may give just a piece of it.
        if (*c.message) {
            EXPECT_FALSE(check.plan);
            EXPECT_NE(check.message.find(c.message), std::string::npos) << check.message;
        } else {
            // Must be an ASSERT, because the lines below dereference the plan.
            ASSERT_TRUE(check.plan) << check.message;
            EXPECT_EQ(check.plan->space, c.plan.space);
            EXPECT_EQ(check.plan->start, c.plan.start);
            EXPECT_EQ(check.plan->end, c.plan.end);
        }
    }
    UploadSettings noFile;
    EXPECT_EQ(checkUpload(noFile, d20).message, "Output File not specified!");
}

TEST(UploadWrite, ReadsInPiecesOf255AndWritesCrLfLines)
{
    qm::test::TempDir dir;
    PatternSource source;
    test::RecordingProgress progress;
    const std::string path = dir.file("ram.txt").string();
    EXPECT_EQ(writeUpload({space::InternalRam, 0, 0xFF}, path, false, source, &progress),
              std::nullopt);
    // The end address is inclusive: 0 to 0xFF is 256 bytes, which makes one full piece of 255 and
    // a second read of 1 byte at address 255. A range of just 255 bytes would not show the step to
    // the next piece.
    const std::vector<PatternSource::Read> reads{{0, 255, space::InternalRam},
                                                 {255, 1, space::InternalRam}};
    EXPECT_EQ(source.reads, reads);
    const std::string text = qm::test::readFile(path);
    // A hexadecimal line takes 4 characters, two digits and CR LF, so 256 bytes make 1024.
    EXPECT_EQ(text.size(), 256u * 4);
    EXPECT_EQ(text.substr(0, 8), "00\r\n01\r\n");
    EXPECT_EQ(text.substr(text.size() - 4), "ff\r\n");
    EXPECT_EQ(progress.hi, 256);
    EXPECT_EQ(progress.position_, 256);

    // Start equal to end is a valid range of one byte. The pattern at 0x10 is 0x10, written as 16
    // in decimal, and the null progress shows that a caller may go without one.
    source.reads.clear();
    EXPECT_EQ(writeUpload({space::Code, 0x10, 0x10}, path, true, source, nullptr),
              std::nullopt);
    EXPECT_EQ(qm::test::readFile(path), "16\r\n");
}

// Sound: a failed read or write stops with its message, leaves no new file and keeps an old
// one whole; a file that cannot be made is told. The faulty upload truncated the old file
// first, so a full disk deleted it and a kill left a shorter memory image.
TEST(UploadWrite, FailuresLeaveNoFileAndAMessage)
{
    qm::test::TempDir dir;
    PatternSource source;
    // Addresses 0 to 599 are read in pieces that start at 0, 255 and 510. The second one fails, so
    // the message names its start, 255 or 00FFH.
    source.failAt = 2;
    const std::string path = dir.file("part.txt").string();
    const std::optional<std::string> failed
        = writeUpload({space::Xdata, 0, 599}, path, false, source, nullptr);
    ASSERT_TRUE(failed);
    // rfind with position 0 is a test for a prefix; the text after the first line is left open.
    EXPECT_EQ(failed->rfind("Memory read failed at address 00FFH.\r\n", 0), 0u) << *failed;
    EXPECT_FALSE(std::filesystem::exists(path));

    // Two reads are logged by now, so failAt = 2 cannot match again and the failure below has to
    // come from the file.
    const std::string missing = dir.file("no/such/folder/out.txt").string();
    EXPECT_EQ(writeUpload({space::Xdata, 0, 1}, missing, false, source, nullptr),
              "Could not create file '" + missing + "'!");
    // The device exists on Linux and the check is skipped elsewhere. The upload must refuse it and
    // must not remove or replace it.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(writeUpload({space::Xdata, 0, 0xFFF}, "/dev/full", false, source, nullptr),
                  "Could not create file '/dev/full'!");
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }

    const std::string kept = dir.write("kept.txt", "00\r\n01\r\n").string();
    // Passed as the last argument to make the write fail. failAt goes back to -1 so that the reads
    // succeed and the write is the one thing that goes wrong.
    qm::test::FullDiskWrite full;
    source.failAt = -1;
    EXPECT_EQ(writeUpload({space::Xdata, 0, 0xFFF}, kept, false, source, nullptr, &full),
              "Error writing file '" + kept + "'!");
    // Clearing the log restarts the count, so failAt = 2 hits the second read of this upload.
    source.reads.clear();
    source.failAt = 2;
    EXPECT_TRUE(writeUpload({space::Xdata, 0, 0xFFF}, kept, false, source, nullptr));
    EXPECT_EQ(qm::test::readFile(kept), "00\r\n01\r\n");
    // Listing the whole folder finds leftovers under names the test does not know, also from the
    // failed upload to part.txt above.
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"kept.txt"}) << "no temporary file beside it";
}

// The upload through the session's memory spaces equals the simulator's memories, and a link
// that dies mid-upload leaves a message and no file. Family 15 pages its SFRs and reaches
// xdata through its address and data SFRs.
class UploadOverPty : public test::DownloadRoadOverPty,
                      public ::testing::WithParamInterface<std::uint8_t>
{
protected:
    UploadOverPty() : DownloadRoadOverPty(GetParam(), GetParam()) {}
};

TEST_P(UploadOverPty, UploadEqualsTheTargetsMemories)
{
    // Hands the upload's reads on to the session's memory spaces. It holds a reference, so the
    // fixture's session must outlive it.
    class SessionSource : public UploadSource
    {
    public:
        explicit SessionSource(DebugSession &s) : m_session(s) {}
        adapter::AdapterStatus readMemory(std::uint8_t *buffer, std::uint32_t address,
                                          std::uint32_t length, std::uint8_t space) override
        {
            return m_session.ReadTargetMemory(buffer, address, length, space);
        }

    private:
        DebugSession &m_session;
    } source(session);
    server.with([](sim::AdapterSim &a) {
        // Each memory gets its own formula and start address, so a read from the wrong space
        // cannot match: at i = 1 the RAM holds 0xA1, xdata 0x03 and code 0xFE.
        for (int i = 0; i < 0x40; ++i) {
            a.target().writeIndirectDebug(std::uint8_t(0x40 + i), std::uint8_t(0xA0 ^ i));
            a.target().xdata()[0x100 + i] = std::uint8_t(i * 3);
            a.target().setCodeByte(0x200 + i, std::uint8_t(0xFF - i));
        }
    });
    qm::test::TempDir dir;
    const std::string path = dir.file("up.txt").string();
    // Takes a plain function pointer, which works because the lambdas in the table capture
    // nothing. The text is built with uploadLine, whose format is tested on its own above.
    auto expected = [](std::uint8_t (*byte)(int)) {
        std::string text;
        for (int i = 0; i < 0x40; ++i)
            text += uploadLine(byte(i), false);
        return text;
    };
    const struct
    {
        std::uint8_t space;
        std::uint32_t start;
        std::uint8_t (*byte)(int);
    } cases[] = {
        {space::InternalRam, 0x40, [](int i) { return std::uint8_t(0xA0 ^ i); }},
        {space::Xdata, 0x100, [](int i) { return std::uint8_t(i * 3); }},
        {space::Code, 0x200, [](int i) { return std::uint8_t(0xFF - i); }},
    };
    // The rows share one file, so each upload has to replace the result of the one before.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.space));
        EXPECT_EQ(writeUpload({c.space, c.start, c.start + 0x3F}, path, false, source, nullptr),
                  std::nullopt);
        EXPECT_EQ(qm::test::readFile(path), expected(c.byte));
    }
    // Set after the good uploads, because the link does not survive it.
    faults([](sim::Faults &f) { f.dieAfterFrames = 1; });
    qm::test::ScriptedMessageBox boxes;
    // The on-chip XRAM path tells its own failure first; family 15's external-memory
    // interface leaves that to the upload.
    if (GetParam() == 20)
        boxes.expectOk("Failed reading Onboard XRAM.");
    const std::optional<std::string> died
        = writeUpload({space::Xdata, 0, 0x3FF}, path, false, source, nullptr);
    ASSERT_TRUE(died);
    EXPECT_EQ(died->rfind("Memory read failed at address", 0), 0u) << *died;
    // cases[2] is the code row, the last upload that succeeded. The failed one must leave its text
    // in place.
    EXPECT_EQ(qm::test::readFile(path), expected(cases[2].byte)) << "the last upload stays";
}

INSTANTIATE_TEST_SUITE_P(Families, UploadOverPty, ::testing::Values(20, 15));

} // namespace
} // namespace qm::debug
