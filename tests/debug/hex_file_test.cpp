/*
 * Checks the two CRC functions, the hex file parser and the download of a parsed file into the
 * code image. The parser tests feed text straight to CHexFile::Parse and look at the addresses,
 * values or error it returns. The download tests go through files on disk, scripted message boxes
 * and a recording host, and compare snapshots of the image to show that a failed or cancelled
 * download leaves its bytes, dirty pages and checksum as they were.
 */
#include "debug_test_support.h"

#include "debug/code_image.h"
#include "debug/crc.h"
#include "debug/hex_file.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qm::debug {
namespace {

using platform::Answer;
using test::hexRecord;

const std::string kEnd = hexRecord(1, 0, {});

// Every record gets the line end, the last one too, so a text without a final line end has to be
// put together by hand.
std::string lines(std::initializer_list<std::string> records, const char *eol = "\r\n")
{
    std::string out;
    for (const auto &r : records)
        out += r + eol;
    return out;
}

TEST(Crc, KnownValues)
{
    const auto *abc = reinterpret_cast<const std::uint8_t *>("abc");
    const auto *digits = reinterpret_cast<const std::uint8_t *>("123456789");
    EXPECT_EQ(Crc16(abc, 3), 0x9DD6);
    EXPECT_EQ(Crc32(abc, 3), 0xCA6598D0u);
    // The widespread CRC-32 gives CBF43926 for these nine digits, so a stock routine cannot simply
    // replace this one.
    EXPECT_EQ(Crc32(digits, 9), 0x2DFD2D88u);
    // No input gives 0, and the pointer is still a valid one.
    EXPECT_EQ(Crc16(abc, 0), 0);
}

TEST(HexParse, LineEndsAndSkippedRecordTypes)
{
    const std::string body = hexRecord(0, 0x0100, {1, 2, 3});
    struct Case
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"CR LF", lines({body, kEnd})},
        {"LF", lines({body, kEnd}, "\n")},
        {"CR", lines({body, kEnd}, "\r")},
        {"02 of 0, 03, 05 skipped",
         lines({hexRecord(2, 0, {0, 0}), hexRecord(3, 0, {0, 0, 0, 0}), body,
                hexRecord(5, 0, {0, 0, 0, 0}), kEnd})},
        {"lower-case digits and no final line end",
         [&] {
             // The only letters in these two records are in their checksums, F6 and FF, so this
             // case shows that checksum digits may be lower case too.
             std::string s = body + "\n" + kEnd;
             for (char &c : s)
                 c = char(std::tolower(c));
             return s;
         }()},
        {"identical repeat taken once", lines({body, hexRecord(0, 0x0101, {2, 3}), kEnd})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = CHexFile::Parse("t.hex", c.text, 0, -1);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        // The repeat at 0x0101 brings the values 2 and 3 again for addresses already filled, so
        // the count stays 3 and does not become 5.
        ASSERT_EQ(parsed->bytes.size(), 3u);
        EXPECT_EQ(parsed->bytes[0].address, 0x100u);
        EXPECT_EQ(parsed->bytes[2].value, 3);
    }
}

TEST(HexParse, ExtendedAddressBankRemapAndLongRecords)
{
    // "04" gives the upper 16 bits of the following data addresses.
    auto linear = CHexFile::Parse(
        "t.hex", lines({hexRecord(4, 0, {0, 1}), hexRecord(0, 0x0010, {7}), kEnd}), 0, -1);
    ASSERT_TRUE(linear.ok());
    // The data bytes 00 01 make the upper half 1, so offset 0x0010 lands at 0x10000 + 0x10.
    EXPECT_EQ(linear->bytes[0].address, 0x10010u);

    // Family 7, bank type 3: a record crossing 0x7FFF continues at 0x18000.
    auto crossing
        = CHexFile::Parse("t.hex", lines({hexRecord(0, 0x7FFE, {1, 2, 3, 4}), kEnd}), 7, 3);
    ASSERT_TRUE(crossing.ok());
    std::vector<std::uint32_t> addresses;
    for (auto b : crossing->bytes)
        addresses.push_back(b.address);
    // The remap works on each byte's address, not on the record's start: 0x7FFE and 0x7FFF lie
    // below the window and stay, while 0x8000 and 0x8001 move up by 0x10000.
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x7FFE, 0x7FFF, 0x18000, 0x18001}));

    // Bank type 2 places a record at 0x9000 at 0x11000; other families are not remapped.
    auto banked = CHexFile::Parse("t.hex", lines({hexRecord(0, 0x9000, {1}), kEnd}), 7, 2);
    ASSERT_TRUE(banked.ok());
    // Both banked results fit bank type * 0x8000 plus the offset into the window at 0x8000: here 2
    // * 0x8000 + 0x1000, and 3 * 0x8000 + 0 for the crossing record.
    EXPECT_EQ(banked->bytes[0].address, 0x11000u);
    auto plain = CHexFile::Parse("t.hex", lines({hexRecord(0, 0x9000, {1}), kEnd}), 5, 2);
    EXPECT_EQ(plain->bytes[0].address, 0x9000u);

    // The format allows up to 255 data bytes in a record.
    std::vector<std::uint8_t> big(255);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t(i);
    auto longRecord = CHexFile::Parse("t.hex", lines({hexRecord(0, 0x0200, big), kEnd}), 0, -1);
    ASSERT_TRUE(longRecord.ok());
    EXPECT_EQ(longRecord->bytes.size(), 255u);
    // The last of 255 bytes sits 254 after the start: 0x200 + 0xFE.
    EXPECT_EQ(longRecord->bytes.back().address, 0x2FEu);
}

class HexDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.loadDeviceInfoFor(5, 0x30, devices::DebugInterface::Jtag, nullptr), 0u);
        image.setHost(&host);
    }
    std::string write(const std::string &name, const std::string &text)
    {
        return dir.write(name, text).string();
    }
    // Compares all three parts of a snapshot, since bytes put back with a stale checksum or extra
    // dirty pages would still be a change.
    void expectUnchanged(const CodeImage::Snapshot &before)
    {
        const auto after = image.snapshot();
        EXPECT_TRUE(after.image == before.image);
        EXPECT_TRUE(after.dirty == before.dirty);
        EXPECT_EQ(after.checksum, before.checksum);
    }

    qm::test::TempDir dir;
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    CodeImage image{device};
    CHexFile hex;
    test::RecordingImageHost host;
    // Refers into host, so it is declared after it.
    std::vector<std::string> &output = host.lines;
};

TEST_F(HexDownload, SdccImageLandsWithItsChecksumAndDirtyPages)
{
    const std::string path = std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx";
    const auto expected = test::readIhx(path);
    test::RecordingProgress progress;
    qm::test::ScriptedMessageBox boxes;
    ASSERT_TRUE(CHexFile::IsHexFile(path));
    EXPECT_EQ(hex.Download("", path, true, &progress, -1, image), CopyOutcome::Done);
    EXPECT_TRUE(boxes.texts().empty());
    // The whole 64 KB is compared, so a byte written outside the file's records shows up as well.
    for (std::uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(image.at(a), expected.bytes[a]) << a;
    EXPECT_EQ(image.checksum(), expected.sum);
    EXPECT_TRUE(image.isDirty(0));
    EXPECT_TRUE(image.HasDirtyPages());
    // The progress range is the file's size in bytes.
    EXPECT_EQ(progress.hi, std::int32_t(std::filesystem::file_size(path)));
    EXPECT_GT(progress.pos(), 0);
}

TEST_F(HexDownload, RefusedByteCancelAndProgressCancelRestoreTheImage)
{
    // 0xFE00 is family 5's reserved area.
    const std::string path = write("r.hex",
                                   lines({hexRecord(0, 0x0000, {1, 2}), hexRecord(0, 0xFE00, {3}),
                                          hexRecord(0, 0x0200, {4}), kEnd}));
    // Taken before the first download, this is the state that both cancelled runs must return to.
    const auto before = image.snapshot();
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Cancel, "address FE00\nwhich is restricted!\n\rContinue download?");
        EXPECT_EQ(hex.Download("", path, true, nullptr, -1, image), CopyOutcome::Cancelled);
        expectUnchanged(before);
    }
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Ok, "restricted");
        // Ok means go on without the refused byte: 0xFE00 stays 0xFF, the record after it is still
        // taken, and the checksum is 7, without the refused 3.
        EXPECT_EQ(hex.Download("", path, true, nullptr, -1, image), CopyOutcome::Done);
        EXPECT_EQ(image.at(0x200), 4);
        EXPECT_EQ(image.at(0xFE00), 0xFF);
        EXPECT_EQ(image.checksum(), 1 + 2 + 4);
    }
    // The accepted run changed the image, so it is put back before the next comparison with the
    // same snapshot.
    image.restore(before);
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
        test::RecordingProgress progress;
        progress.cancelAtPoll = 2;
        EXPECT_EQ(hex.Download("", path, false, &progress, -1, image), CopyOutcome::Cancelled);
        expectUnchanged(before);
        // The list is not cleared between the runs, so a single line also shows that the two
        // earlier downloads wrote nothing here.
        EXPECT_EQ(output, (std::vector<std::string>{"Download cancelled.\n"}));
    }
}

TEST_F(HexDownload, MissingOrEmptyFilesAreTold)
{
    struct Case
    {
        std::string path;
        const char *message;
    } cases[] = {
        {"", "Invalid filename!\r\nDownload aborted."},
        {dir.file("none.hex").string(), "Could not open file '"},
        {write("empty.hex", ""), "File Pointer Problem!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(c.message);
        EXPECT_EQ(hex.Download("", c.path, true, nullptr, -1, image), CopyOutcome::Failed);
        EXPECT_EQ(boxes.requests().at(0).caption, "Notice!");
    }
}

// Damaged files were programmed as if they were whole (checksum never read, cut records read
// as digits); each must now be refused with its reason before the image changes.
TEST_F(HexDownload, BadCorpusIsRefusedWithItsReasonAndNothingChanges)
{
    const std::string folder = std::string(QM_FIXTURES_DIR) + "/debug/bad";
    std::istringstream reasons(test::readFile(folder + "/reasons.txt"));
    std::string name, reason;
    int files = 0;
    // A byte that is not blank makes a wiped or reloaded image differ from the snapshot.
    image.data()[0x40] = 0x12;
    const auto before = image.snapshot();
    // Each line holds a file name, white space and the reason. The name ends at the first blank,
    // so it cannot contain one, while getline keeps the blanks inside the reason.
    while (reasons >> name && std::getline(reasons >> std::ws, reason)) {
        SCOPED_TRACE(name);
        ++files;
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("(" + reason + ").\r\nDownload aborted.");
        EXPECT_EQ(hex.Download("", folder + "/" + name, true, nullptr, -1, image),
                  CopyOutcome::Failed);
        EXPECT_NE(boxes.texts().at(0).find("File " + folder + "/" + name + ", line "),
                  std::string::npos);
        EXPECT_EQ(boxes.requests().at(0).icon, platform::Icon::Error);
        expectUnchanged(before);
    }
    std::size_t onDisk = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        onDisk += e.path().extension() == ".hex";
    // Fails when a .hex file in the folder has no line in reasons.txt, and also when the list
    // could not be read and the loop never ran.
    EXPECT_EQ(std::size_t(files), onDisk);
}

TEST(HexParse, MessagesNameLineAddressAndReason)
{
    const std::string good = hexRecord(0, 0x1234, {1, 2});
    std::string bad = hexRecord(0, 0x2000, {5});
    // Changes the last checksum digit to one that is sure to differ: 0 becomes 1, anything else
    // becomes 0. Here DA turns into D0.
    bad[bad.size() - 1] = bad.back() == '0' ? '1' : '0';
    auto r = CHexFile::Parse("a.hex", lines({good, bad, kEnd}), 0, -1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              "File a.hex, line 2: invalid record at address 2000H (checksum).\r\n"
              "Download aborted.");
}

// Single-character mutations of a real file either parse or give a reason; none crashes and
// a parsed mutation never reports bytes the file does not hold.
TEST(HexParse, MutationsGiveAMessageOrAParse)
{
    const std::string text = test::readFile(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx");
    ASSERT_FALSE(text.empty());
    const char replacements[] = {'0', 'F', 'G', ':', '\n', ' '};
    int refused = 0;
    // Trying every seventh position keeps the number of parses down and still reaches different
    // columns of the records.
    for (std::size_t pos = 0; pos < text.size(); pos += 7) {
        for (char c : replacements) {
            std::string mutated = text;
            mutated[pos] = c;
            auto r = CHexFile::Parse("m.hex", mutated, 0, -1);
            if (!r.ok()) {
                ++refused;
                EXPECT_NE(r.error().find("invalid record at address"), std::string::npos);
            } else {
                // A byte takes two hex digits, so a text of 100 characters can never hold more
                // than 50 bytes.
                EXPECT_LE(r->bytes.size(), text.size() / 2);
            }
        }
        // At least two characters are cut off, because a file that lost only a final line feed is
        // still whole and parses. At position 0 the text is empty, which must be refused too.
        if (pos + 2 <= text.size()) {
            const auto cut = CHexFile::Parse("m.hex", text.substr(0, pos), 0, -1);
            EXPECT_FALSE(cut.ok());
        }
    }
    // Without this the test would also pass for a parser that accepts every mutation.
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace qm::debug
