/*
 * Tests the downloader that writes a text file of 4-character hexadecimal records to external RAM,
 * one byte per record from address 0 up. parseRecord is checked alone, then Download runs against
 * the simulator, and the last test goes through the road's DownloadMemFile, which adds output
 * lines, flags and calls to the host. Scripted message boxes check the text of a question and
 * supply its answer. Simulator faults and preset cells stay in force until changed, so the blocks
 * within a test depend on their order.
 */
#include "debug_test_support.h"
#include "download_road_fixture.h"

#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "debug/pellum_mem_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::debug {
namespace {

using platform::Answer;

TEST(MemFileRecord, ReadsAsHexScanDoes)
{
    // Leading blanks, a minus sign and a 0x prefix are accepted, the scan ends at the first
    // character that does not fit, and the low byte is kept. So 1234 gives 0x34, -1 gives 0xFF and
    // 7g gives 0x07. A record without a digit gives nullopt, while a bare 0x counts as zero.
    const struct
    {
        const char *record;
        std::optional<std::uint8_t> byte;
    } cases[] = {
        {"ff\r\n", 0xFF}, {"1234", 0x34}, {"  7\n", 0x07}, {"0A\r\n", 0x0A}, {"0x1F", 0x1F},
        {"-1\r\n", 0xFF}, {"7g\r\n", 0x07}, {"\r\n\r\n", std::nullopt}, {"zz\r\n", std::nullopt},
        {"0x\r\n", 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(CPellumMemFile::parseRecord(c.record), c.byte);
    }
}

TEST(MemFileTarget, OnlyTheMemoryFileFamily)
{
    const CPellumMemFile file;
    EXPECT_TRUE(file.IsTargetSupported(45));
    EXPECT_FALSE(file.IsTargetSupported(20));
    EXPECT_FALSE(file.IsTargetSupported(0));
}

// The memory-file family presented on the simulator's family-20 row: its external RAM goes
// by the program-block path, so the bytes land in the simulator's flash.
class MemFileOverPty : public test::DownloadRoadOverPty
{
protected:
    MemFileOverPty()
        : DownloadRoadOverPty(45)
    { }

    // Looks into the simulator itself and not through the debug link, which makes the check
    // independent of the downloader's own read-back.
    std::uint8_t simByte(std::uint32_t address)
    {
        return server.with([&](sim::AdapterSim &a) { return a.target().codeByte(address); });
    }
    int frames()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    }
    // Writes the bytes to a file in the test's folder and downloads it. 65536 is the size of
    // external RAM that the number of records is held against.
    MemFileResult download(const std::string &bytes, test::RecordingProgress *progress = nullptr)
    {
        return memFile.Download(dir.write("m.mem", bytes).string(), progress, road->memory(),
                                65536);
    }

    qm::test::TempDir dir;
};

TEST_F(MemFileOverPty, WritesEachRecordFromAddressZeroAndReadsItBack)
{
    test::RecordingProgress progress;
    // The last two characters of a 10-byte file make no record.
    EXPECT_EQ(download("a5\r\n3c\r\nff", &progress), MemFileResult::Done);
    EXPECT_EQ(simByte(0), 0xA5);
    EXPECT_EQ(simByte(1), 0x3C);
    EXPECT_EQ(simByte(2), 0xFF);
    // The host's own image of external RAM must take the byte too, not just the chip.
    EXPECT_EQ(road->memory().xdataImage()[1], 0x3C);
    // Progress counts records: the range ends at the record count, 2, while the last position
    // reported is the index of the last record, 1.
    EXPECT_EQ(progress.hi, 2);
    EXPECT_EQ(progress.position_, 1);
    ASSERT_EQ(progress.statusTexts.size(), 1u);
    EXPECT_EQ(progress.statusTexts[0].rfind("Preparing to download ", 0), 0u);
}

// Sound: a file that would write wrong or nothing is refused before the first frame; the
// faulty downloader wrote shifted bytes, clamped records or reported an empty file a success.
TEST_F(MemFileOverPty, DamagedFilesAreRefusedBeforeAnythingIsWritten)
{
    // The file with LF ends is 12 bytes long, a multiple of 4, so its length alone does not give
    // it away. Cut into records it would be "ff\n1", "2\n34" and "\n56\n", which scan as wrong
    // bytes.
    const struct
    {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"LF line ends", "ff\n12\n34\n56\n", "is not in 4-character records!\r\nDownload aborted."},
        {"empty", "", "File Pointer Problem!"},
        {"shorter than a record", "ff\n", "is not in 4-character records!"},
        {"no digits", "11\r\n  zz", "record 1 at offset 4: no hexadecimal byte!"},
        {"more records than external RAM", std::string(4 * 65537, '0'),
         "holds 65537 records, more than the 65536 bytes of external RAM!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An unchanged frame count shows that the whole file is checked before the first write. In
        // the row without digits record 0 is good and the damage is in record 1, counted from 0,
        // yet nothing may be sent.
        const int before = frames();
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(c.message);
        EXPECT_EQ(download(c.bytes), MemFileResult::Failed);
        EXPECT_EQ(boxes.requests().at(0).caption, "Notice!");
        EXPECT_EQ(frames(), before);
    }
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Invalid filename!\r\nDownload aborted.");
    EXPECT_EQ(memFile.Download({}, nullptr, road->memory(), 65536), MemFileResult::Failed);
}

// Sound: a stop at a question is a failed download and a read-back that fails is asked about;
// the faulty downloader answered success for both and counted a failed read as verified.
TEST_F(MemFileOverPty, WriteAndVerifyFailuresAskWhetherToGoOn)
{
    // Programming flash can clear bits but not set them, so a cell preset to 0x00 still reads 00
    // after 5A is written. That produces a verify error at address 1 alone.
    server.with([](sim::AdapterSim &a) { a.target().setCodeByte(1, 0x00); });
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Ok,
                     "Verify at address 0001H failed. Value written:5A, Value read:00.\r\n"
                     "Continue download?");
        EXPECT_EQ(download("11\r\n5a\r\n22\r\n"), MemFileResult::Done);
        // After OK the download goes on with the next record and ends as Done in spite of the
        // mismatch.
        EXPECT_EQ(simByte(2), 0x22);
    }
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Cancel, "Verify at address 0001H failed.");
        // Cancel at a question gives Failed; Cancelled is the result of a stop through the
        // progress, as tested below.
        EXPECT_EQ(download("11\r\n5a\r\n22\r\n"), MemFileResult::Failed);
    }
    faults([](sim::Faults &f) { f.flashWriteFails = true; });
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Cancel, "Failed to write 33 at address 0000H.\r\nContinue download?");
        EXPECT_EQ(download("33\r\n44\r\n"), MemFileResult::Failed);
        EXPECT_EQ(boxes.requests().at(0).buttons, platform::Buttons::OkCancel);
    }
    faults([](sim::Faults &f) {
        // The write fault has to go first, or the download would stop at the write and not reach
        // the read-back.
        f.flashWriteFails = false;
        f.dropCode = 0x2E;
    });
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Cancel, "Failed to read back address 0000H.\r\nContinue download?");
        EXPECT_EQ(download("ff\r\n"), MemFileResult::Failed);
    }
}

TEST_F(MemFileOverPty, CancelStopsWithBothMessagesAndTheRoadFails)
{
    test::RecordingProgress progress;
    // The first poll lets record 0 through and the second stops the download before record 1, so
    // address 0 holds 01 and the next two cells are still erased.
    progress.cancelAtPoll = 2;
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
        EXPECT_EQ(download("01\r\n02\r\n03\r\n", &progress), MemFileResult::Cancelled);
    }
    EXPECT_EQ(simByte(0), 0x01);
    EXPECT_EQ(simByte(1), 0xFF);
    EXPECT_EQ(simByte(2), 0xFF);
}

// The road around the downloader: Build-pane lines, flags, the external RAM window and, after
// a success, the PC at the reset line; after a failure the connection ends.
TEST_F(MemFileOverPty, RoadReportsTheOutcome)
{
    const std::string good = dir.write("good.mem", "12\r\n34\r\n").string();
    road->image().flags() = {false, false, true};
    {
        qm::test::ScriptedMessageBox boxes;
        road->DownloadMemFile(good);
    }
    EXPECT_NE(lines.find("Download successful.\n"), std::string::npos) << lines;
    EXPECT_TRUE(road->flags().downloaded);
    EXPECT_TRUE(road->flags().symbolsLoaded);
    EXPECT_FALSE(road->flags().hexLoaded);
    // The order is part of the check: the reset comes first, and the PC is read last, after the
    // window, breakpoints, caches and old PC mark have been dealt with.
    const std::vector<std::string> expected{"reset",       "refreshWindow:61956",
                                            "removeBreakpoints", "resetCaches",
                                            "clearPcMark", "showLine:",
                                            "readPc"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(simByte(1), 0x34);

    calls.clear();
    lines.clear();
    // The download itself works this time and the display update after it fails. The setting
    // stays, but the downloads below end before they reach that step.
    target.readPc = adapter::status::NoResponse;
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Failed update of display after mem file download!\r\n");
        road->DownloadMemFile(good);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "readPc");

    calls.clear();
    lines.clear();
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("is not in 4-character records!");
        road->DownloadMemFile(dir.write("lf.mem", "12\n34\n").string());
    }
    EXPECT_NE(lines.find("Download failed!\n"), std::string::npos) << lines;
    EXPECT_FALSE(road->flags().downloaded);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "targetFailure:62069");

    lines.clear();
    // A stop at the first poll, before any record is written.
    program.cancelAtPoll = 1;
    // The failed download above ended the connection, so it has to be marked as connected again
    // for this one to start.
    link.state.connected = 1;
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Flash Download Cancelled!");
        road->DownloadMemFile(good);
    }
    EXPECT_NE(lines.find("Download cancelled.\nDownload failed!\n"), std::string::npos) << lines;
}

} // namespace
} // namespace qm::debug
