/*
 * Exercises the in-memory copy of a target's code flash: its page map, its lock rules, the writers
 * that fill it and the copy from an OMF file. load() fills the device record for a family, and the
 * image takes sizes, reserved range and lock addresses from it, so load() comes before any use of
 * the image. Accepted download bytes change the contents, the dirty pages and a checksum, while
 * refused or cancelled work must not. Dialogs are answered from a script, and a recording host
 * notes what the image asks of its surroundings.
 */
#include "debug_test_support.h"

#include "debug/code_image.h"
#include "debug/hex_file.h"
#include "objfiles/sym_file.h"
#include "tests/support/omf_builder.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

namespace qm::debug {
namespace {

using platform::Answer;

class CodeImageTest : public ::testing::Test
{
protected:
    void load(std::uint16_t family, std::uint8_t derivative = 0)
    {
        // ASSERT_EQ leaves only this helper, not the calling test, so after a failed load the test
        // body still goes on.
        ASSERT_EQ(
            device.loadDeviceInfoFor(family, derivative, devices::DebugInterface::C2, nullptr), 0u);
    }
    devices::TargetDeviceRecord &rec() { return device.record(); }

    // Declared before image because members are built in this order and image is constructed from
    // it.
    devices::DeviceSession device{devices::DebugInterface::C2};
    CodeImage image{device};
};

TEST_F(CodeImageTest, PageMapOfFamily0AndFamily50)
{
    load(0);
    std::uint32_t pages = 0, remainder = 0;
    image.GetPageCount(pages, remainder);
    EXPECT_EQ(pages, 64u);
    // 64 pages of 512 bytes end at 0x8000; the 0x80 bytes left over start there, which is why
    // index 64 still has an address.
    EXPECT_EQ(remainder, 0x80u);
    EXPECT_EQ(image.ReservedStartPage(), 63u);
    EXPECT_EQ(image.PageAddress(64), 0x8000u);
    EXPECT_EQ(image.PageIndexOf(0x7DFF), 62u);

    load(50);
    image.GetPageCount(pages, remainder);
    // 124 pages of 512 bytes reach 0xF800, where 64-byte pages begin: 0xF840 is one small page
    // further on, so its index is 125.
    EXPECT_EQ(pages, 140u);
    EXPECT_EQ(remainder, 0u);
    EXPECT_EQ(image.PageIndexOf(0xF7FF), 123u);
    EXPECT_EQ(image.PageIndexOf(0xF800), 124u);
    EXPECT_EQ(image.PageIndexOf(0xF840), 125u);
    EXPECT_EQ(image.PageAddress(124), 0xF800u);
    EXPECT_EQ(image.PageAddress(125), 0xF840u);
    EXPECT_EQ(image.PageSizeOf(123), 512u);
    EXPECT_EQ(image.PageSizeOf(124), 64u);
    // An index equal to the page count means that no page of this map is reserved.
    EXPECT_EQ(image.ReservedStartPage(), 140u);
}

TEST_F(CodeImageTest, PageLockProtectsLowPagesAndTheLockBytePage)
{
    load(20); // one lock sector per page, reserved 0x3E00, read lock 0x3DFF
    const std::uint32_t page = rec().flashPageSize;
    // The number of locked low pages is 0xFF minus the lock value: 0xFC locks 3, so with 512-byte
    // pages 0x0000 to 0x05FF are protected and 0x0600 is free. The page holding the lock bytes is
    // protected along with them, except for the read lock byte itself.
    struct Case
    {
        std::uint32_t address;
        bool locked;
    } cases[] = {{0, true},
                 {3 * page - 1, true},
                 {3 * page, false},
                 {rec().reservedStart - page - 1, false},
                 {rec().reservedStart - page, true},
                 {rec().readLockAddress - 1, true},
                 {rec().readLockAddress, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(image.IsWriteProtected(0xFC, c.address), c.locked);
        EXPECT_FALSE(image.IsWriteProtected(0xFF, c.address));
    }
    // One lock for the whole part: nibbles decide.
    rec().lockSectorSize = rec().codeSize;
    // The high nibble is the write lock and the low nibble the read lock, with F meaning open:
    // 0xEF blocks writing and 0xFE blocks reading.
    EXPECT_TRUE(image.IsWriteProtected(0xEF, 0));
    EXPECT_FALSE(image.IsWriteProtected(0xFE, 0));
    EXPECT_TRUE(image.IsReadProtected(0xFE, 0));
    // Sector locks: bit n of the value for sector n.
    load(0);
    // A clear bit means locked. 0xFD has bit 1 clear, so 0x1000 in sector 1 is locked, while
    // 0x2000 is in sector 2, whose bit is set.
    EXPECT_TRUE(image.SectorLockTest(0xFD, 0x1000));
    EXPECT_FALSE(image.SectorLockTest(0xFD, 0x2000));
}

TEST_F(CodeImageTest, DownloadWriterCheckOrderAndMessages)
{
    load(0);
    rec().codeSize = 0x10000; // a part whose code ends at 64 KB, reserved 0x7E00-0x7FFF
    rec().reservedStart = rec().reservedEnd = 0xFFFF;
    std::string message;
    // The third argument turns the address checks on; the last is the Flash Persist switch, off in
    // this test.
    EXPECT_EQ(image.WriteCodeImageByte(0xFFFF, 1, true, message, false), WriteOutcome::Accepted);
    EXPECT_EQ(image.WriteCodeImageByte(0x10000, 1, true, message, false), WriteOutcome::Refused);
    EXPECT_EQ(message,
              "Warning! An attempt was made to modify address 10000\n"
              "which is not within the code space address range!");
    // Past the image nothing is stored, also with checking off.
    EXPECT_EQ(image.WriteCodeImageByte(0x20000, 1, false, message, false), WriteOutcome::Refused);
    EXPECT_EQ(image.WriteEditedCodeByte(0x20005, 1, false, message, false), WriteOutcome::Refused);

    // Reloading puts the family's own code size and reserved range back in the record, so 0x7E10,
    // in page 63, is restricted.
    load(0);
    EXPECT_EQ(image.WriteCodeImageByte(0x7E10, 1, true, message, false), WriteOutcome::Refused);
    EXPECT_EQ(message, "Warning! An attempt was made to modify address 7E10\nwhich is restricted!");
    EXPECT_FALSE(image.isDirty(63));

    // Bytes accepted earlier are in the sum; starting from zero, the final 0x10 proves that the
    // skipped 0x80 was not added.
    image.resetChecksum();
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::No, "read protect byte");
        boxes.expect(Answer::Yes, "write protect byte");
        EXPECT_EQ(image.WriteCodeImageByte(rec().readLockAddress, 0x80, true, message, false),
                  WriteOutcome::Skipped);
        EXPECT_EQ(image.WriteCodeImageByte(rec().writeLockAddress, 0x10, true, message, false),
                  WriteOutcome::Accepted);
        // Enter answers No: the lock questions default to it.
        EXPECT_EQ(boxes.requests().at(0).defaultButton, Answer::No);
    }
    EXPECT_EQ(image.at(rec().readLockAddress), 0xFF);
    EXPECT_EQ(image.checksum(), 0x10);
    EXPECT_FALSE(image.lockWritten());
}

TEST_F(CodeImageTest, WriteOnceReadLockYesSetsLockWritten)
{
    load(20);
    // Set by hand on the session state; with it, a yes to the read lock question is enough to
    // raise lockWritten.
    device.state().writeOnce = true;
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Yes, "read protect byte");
    std::string message;
    EXPECT_EQ(image.WriteCodeImageByte(rec().readLockAddress, 0, true, message, false),
              WriteOutcome::Accepted);
    EXPECT_TRUE(image.lockWritten());
}

TEST_F(CodeImageTest, EditWriterRefusalsInOrder)
{
    load(20);
    // The edit writer takes the lock value from the image itself: 0xFF minus 0xFE is 1, so page 0,
    // where 0x0010 lies, is protected.
    image.data()[rec().writeLockAddress] = 0xFE; // page 0 locked in the image
    struct Case
    {
        std::uint32_t address;
        const char *message;
    } cases[] = {
        {0x4000, "which is not within the code space address range!"},
        {0x3E00, "which is restricted!"},
        {rec().readLockAddress,
         "Warning! An attempt was made to modify the flash protect byte\n"
         "at address 3DFF which is restricted!\n"},
        {0x0010,
         "Warning! An attempt was made to modify flash\naddress 0010 which has been "
         "write protected!\n"},
    };
    // Addresses are printed with at least four hex digits, hence 0010. The download writer asks
    // about a lock byte; the edit writer refuses the read lock byte outright.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::string message;
        EXPECT_EQ(image.WriteEditedCodeByte(c.address, 0, true, message, false),
                  WriteOutcome::Refused);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// A refused code edit used to keep the bytes before the refusal in the image; it is now
// undone as a whole, no page stays dirty and the windows are told to show the target again.
TEST_F(CodeImageTest, RefusedCodeEditIsUndoneAsAWhole)
{
    load(20);
    test::RecordingImageHost host;
    image.setHost(&host);
    const int &refreshed = host.cancelledEdits;
    const std::uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(image.WriteCodeEdit(3, 0x100, data, false), 1);
    EXPECT_TRUE(image.isDirty(0));
    qm::test::ScriptedMessageBox boxes;
    // One box carries both the byte writer's reason and the notice that the whole edit was
    // dropped.
    boxes.expectOk("which is restricted!\n\n\rCode edit has been cancelled");
    EXPECT_EQ(image.WriteCodeEdit(3, 0x3DFD, data, false), 0); // the third is the lock byte
    EXPECT_EQ(image.at(0x3DFD), 0xFF);
    EXPECT_EQ(image.at(0x100), 1); // an earlier edit is kept in the image
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_EQ(refreshed, 1);
}

// A page Flash Persist could not load used to keep the new byte and stay clean, so it was
// never programmed while the download said "successful": the byte is now not stored and the
// writer says the load failed.
TEST_F(CodeImageTest, FlashPersistLoadsACleanPageOnceAndAFailureStoresNothing)
{
    load(20);
    test::RecordingImageHost host;
    image.setHost(&host);
    const std::vector<std::uint32_t> &loads = host.loads;
    adapter::AdapterStatus &answer = host.answer;
    std::string message;
    EXPECT_EQ(image.WriteCodeImageByte(0x210, 5, true, message, true), WriteOutcome::Accepted);
    EXPECT_EQ(image.WriteCodeImageByte(0x211, 6, true, message, true), WriteOutcome::Accepted);
    // 0x210 and 0x211 both lie in page 1 of 512 bytes: the first write loads the page and makes it
    // dirty, and a dirty page is not loaded again, since a reload could overwrite the byte just
    // stored.
    EXPECT_EQ(loads, (std::vector<std::uint32_t>{1}));

    answer = adapter::status::NoResponse;
    EXPECT_EQ(image.WriteCodeImageByte(0x410, 7, true, message, true),
              WriteOutcome::PageLoadFailed);
    EXPECT_EQ(image.at(0x410), 0xFF);
    EXPECT_FALSE(image.isDirty(2));
    // 5 + 6: the byte meant for page 2 was not stored, so it is not summed either.
    EXPECT_EQ(image.checksum(), 11);
}

TEST_F(CodeImageTest, OmfCodeOfSdccBuildEqualsItsHexImage)
{
    load(5, 0x30);
    objfiles::CSymFile symbols;
    bool hasTypes = false;
    const std::string fixtures = QM_FIXTURES_DIR;
    ASSERT_TRUE(symbols.LoadSymbols(fixtures + "/objfiles/blink.omf", hasTypes));
    EXPECT_EQ(RecognizeDownloadFile(fixtures + "/objfiles/blink.omf", symbols, false),
              DownloadFileType::Omf);
    EXPECT_EQ(RecognizeDownloadFile(fixtures + "/objfiles/blink.ihx", symbols, false),
              DownloadFileType::Hex);
    // The flag decides for a file that is neither OMF nor hex: when true it is taken as a memory
    // file, when false it is unsupported.
    EXPECT_EQ(RecognizeDownloadFile(fixtures + "/objfiles/blink.c", symbols, true),
              DownloadFileType::MemFile);
    EXPECT_EQ(RecognizeDownloadFile(fixtures + "/objfiles/blink.c", symbols, false),
              DownloadFileType::Unsupported);

    test::RecordingProgress progress;
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(image.CopyOmfCodeToImage(symbols, "blink.omf", &progress), CopyOutcome::Done);
    const auto expected = test::readIhx(fixtures + "/objfiles/blink.ihx");
    // Covers all 64 KB, so addresses outside the program must also match the hex reader's result.
    for (std::uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(image.at(a), expected.bytes[a]) << a;
    EXPECT_EQ(image.checksum(), expected.sum);
    EXPECT_EQ(progress.hi, std::int32_t(symbols.GetCodeByteCount()));
    EXPECT_EQ(progress.pos(), progress.hi);
}

TEST_F(CodeImageTest, OmfCopyWithoutCodeOrCancelledLeavesTheImage)
{
    load(5, 0x30);
    objfiles::CSymFile empty;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("OMF file appears to be corrupt!");
    EXPECT_EQ(image.CopyOmfCodeToImage(empty, "x.omf", nullptr), CopyOutcome::Failed);

    objfiles::CSymFile symbols;
    bool hasTypes = false;
    ASSERT_TRUE(
        symbols.LoadSymbols(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.omf", hasTypes));
    const auto before = image.snapshot();
    test::RecordingProgress progress;
    // The cancel arrives while the copy is under way, when bytes may already have landed; the
    // comparison with the snapshot shows that none remain.
    progress.cancelAtPoll = 1;
    test::RecordingImageHost host;
    image.setHost(&host);
    const std::vector<std::string> &lines = host.lines;
    boxes.expectOk("Flash Download Cancelled!");
    EXPECT_EQ(image.CopyOmfCodeToImage(symbols, "blink.omf", &progress), CopyOutcome::Cancelled);
    EXPECT_TRUE(image.snapshot().image == before.image);
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_EQ(lines, (std::vector<std::string>{"Download cancelled.\n"}));
}

// Two code records that gave one address different values used to be copied in order, the
// later silently winning; the object is now refused before any byte lands. An identical
// repeat is taken once and summed once.
TEST_F(CodeImageTest, OmfRecordsThatDisagreeRefuseTheFileAndRepeatsCountOnce)
{
    load(5, 0x30);
    auto loaded = [](const std::string &bytes) {
        auto sym = std::make_unique<objfiles::CSymFile>();
        bool types = false;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // lambda has to return a pointer.
        EXPECT_TRUE(
            sym->loadBytes("x.omf", std::vector<std::uint8_t>(bytes.begin(), bytes.end()), types));
        return sym;
    };
    using qm::test::OmfBuilder;
    // The first record ends with 3 at 0x102 and the second starts there with 4, so the two
    // disagree on one address.
    const auto overlap = loaded(OmfBuilder()
                                    .header("m")
                                    .content(0, 0x100, "\x01\x02\x03")
                                    .content(0, 0x102, "\x04")
                                    .end("m")
                                    .bytes());
    const auto before = image.snapshot();
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("File x.omf, line 2: invalid record at address 0102H (overlap).");
        EXPECT_EQ(image.CopyOmfCodeToImage(*overlap, "x.omf", nullptr), CopyOutcome::Failed);
    }
    EXPECT_TRUE(image.snapshot().image == before.image);
    EXPECT_FALSE(image.HasDirtyPages());

    // Both records give 3 at 0x102, so it is counted once: 1 + 2 + 3 + 5 = 11, not 14.
    const auto repeat = loaded(OmfBuilder()
                                   .header("m")
                                   .content(0, 0x100, "\x01\x02\x03")
                                   .content(0, 0x102, "\x03\x05")
                                   .end("m")
                                   .bytes());
    qm::test::ScriptedMessageBox boxes;
    EXPECT_EQ(image.CopyOmfCodeToImage(*repeat, "x.omf", nullptr), CopyOutcome::Done);
    EXPECT_EQ(image.checksum(), 1 + 2 + 3 + 5);
    EXPECT_EQ(image.at(0x103), 5);
}

} // namespace
} // namespace qm::debug
