/*
 * Checks the handling of files that tools leave behind: showing their text in the panes, keeping
 * numbered backups and deleting old outputs. The reader brings line ends into one form, and
 * RecordingHost holds each pane as a string that can be compared. Backups count upwards from 1,
 * the newest, in a separate series for each file name. The cases work on real files in a temporary
 * folder, because moves, permissions and deletions are part of what is checked.
 */
#include "toolchain/output_files.h"

#include "recording_host.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace qm::toolchain;
using qm::test::readFile;
using qm::test::RecordingHost;
using qm::test::TempDir;
namespace fs = std::filesystem;

TEST(OutputLines, EveryLineWholeWithOneLineEnd)
{
    TempDir dir;
    const std::string longLine(5000, 'L');
    const struct
    {
        const char *name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"empty", "", ""},
        {"plain", "a\nb\n", "a\nb\n"},
        {"crlf", "a\r\nb\r\n", "a\nb\n"},
        {"no final end", "a\nlast", "a\nlast\n"},
        {"lone cr kept", "a\rb\n", "a\rb\n"},
        {"empty lines", "\n\n", "\n\n"},
        // Sound: a long line is shown whole and reading goes on; faulty: cut at 2047 and stop.
        {"5000 characters", longLine + "\nnext\n", longLine + "\nnext\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write("out.txt", c.bytes).string();
        EXPECT_EQ(readOutputLines(path), c.shown);
    }
    // A missing file gives nullopt, which keeps it apart from an empty file, whose result is an
    // empty string.
    EXPECT_EQ(readOutputLines(dir.file("missing").string()), std::nullopt);
}

TEST(OutputLines, PanesAndToolStepReport)
{
    TempDir dir;
    const std::string out = dir.write("tmp.out", "main.c:3: error\r\n").string();
    RecordingHost host;
    // The old text tells the next two calls apart: Copy appends to what the pane holds, Show
    // replaces it.
    host.build = "old\n";
    EXPECT_TRUE(CopyOutputToBuildWindow(host, out));
    EXPECT_EQ(host.build, "old\nmain.c:3: error\n");
    EXPECT_TRUE(ShowOutputFileInBuildWindow(host, out));
    EXPECT_EQ(host.build, "main.c:3: error\n");

    host.build.clear();
    ReportToolStep(host, out, true, false, kTextCompileCancelled, kTextCompileFailed, false);
    EXPECT_EQ(host.build, "main.c:3: error\n");

    // A failed run keeps its own lines, so the error line can be double-clicked.
    host.build.clear();
    ReportToolStep(host, out, false, false, kTextCompileCancelled, kTextCompileFailed, true);
    EXPECT_EQ(host.build, "main.c:3: error\n" + buildText(kTextCompileFailed));

    // Both panes are filled first so that a cancelled step can be seen to clear them. The build
    // pane ends with the cancel text alone, without the tool's own lines, and the list pane ends
    // empty.
    host.build = "before\n";
    host.list = "listing";
    ReportToolStep(host, out, true, true, kTextCompileCancelled, kTextCompileFailed, true);
    EXPECT_EQ(host.build, buildText(kTextCompileCancelled));
    EXPECT_EQ(host.list, "");

    LoadToolOutputFile(host, out);
    EXPECT_EQ(host.tool, "main.c:3: error\n");
    EXPECT_EQ(host.toolLine, 0);
    // A failed load replaces the earlier text with a message, so the pane does not go on showing
    // the lines of the previous run.
    LoadToolOutputFile(host, dir.file("missing").string());
    EXPECT_EQ(host.tool, buildText(kTextToolOutputUnreadable));
}

TEST(NumberedBackup, EachFileHasItsOwnSeries)
{
    TempDir dir;
    const auto c = dir.write("main.c", "c1").string();
    const auto h = dir.write("main.h", "h1").string();
    ASSERT_TRUE(MakeNumberedBackup(c, 3, BackupMode::Copy));
    ASSERT_TRUE(MakeNumberedBackup(h, 3, BackupMode::Copy));
    EXPECT_EQ(readFile(c), "c1"); // a source's backup is a copy
    EXPECT_EQ(readFile(backupName(c, 1)), "c1");
    EXPECT_EQ(readFile(backupName(h, 1)), "h1");

    // With a limit of 3, each copy shifts the series up by one. After c4 the backups 1 to 3 hold
    // c4, c3 and c2, and c1 has dropped off the end.
    for (const char *text : {"c2", "c3", "c4"}) {
        dir.write("main.c", text);
        ASSERT_TRUE(MakeNumberedBackup(c, 3, BackupMode::Copy));
    }
    EXPECT_EQ(readFile(backupName(c, 1)), "c4");
    EXPECT_EQ(readFile(backupName(c, 2)), "c3");
    EXPECT_EQ(readFile(backupName(c, 3)), "c2");
    EXPECT_FALSE(fs::exists(backupName(c, 4)));
    EXPECT_EQ(readFile(backupName(h, 1)), "h1");

    // An output moves; the link writes the new one.
    const auto omf = dir.write("main.omf", "o1").string();
    // A limit of 0 still leaves one backup, so the move does not lose the old output.
    ASSERT_TRUE(MakeNumberedBackup(omf, 0, BackupMode::Move));
    EXPECT_FALSE(fs::exists(omf));
    EXPECT_EQ(readFile(backupName(omf, 1)), "o1");
    // A source that does not exist counts as success, since there is nothing to back up.
    EXPECT_TRUE(MakeNumberedBackup(dir.file("absent.c").string(), 3, BackupMode::Move));
}

TEST(NumberedBackup, OnlyExistingBackupsRotateEvenWithAHugeCount)
{
    TempDir dir;
    const auto c = dir.write("m.c", "new").string();
    dir.write("m.c.#1", "one");
    dir.write("m.c.#3", "three"); // a gap at 2: #3 is not thrown away
    dir.write("m.c.#01", "not a backup number");
    // The limit is close to the top of 32 bits, so the work has to follow the backups that exist
    // and not the limit. #1 moves to #2 and #3 to #4, which carries the gap from 2 to 3.
    ASSERT_TRUE(MakeNumberedBackup(c, 4000000000u, BackupMode::Copy));
    EXPECT_EQ(readFile(backupName(c, 1)), "new");
    EXPECT_EQ(readFile(backupName(c, 2)), "one");
    EXPECT_EQ(readFile(backupName(c, 4)), "three");
    EXPECT_FALSE(fs::exists(backupName(c, 3)));
    EXPECT_EQ(readFile(dir.file("m.c.#01")), "not a backup number");
}

TEST(NumberedBackup, ReadOnlyBackupIsReplacedAndDeletesReport)
{
    TempDir dir;
    const auto c = dir.write("r.c", "new").string();
    // This backup is made read-only next. With a limit of 1 it has to give way to the moved file
    // all the same.
    const auto one = dir.write("r.c.#1", "old").string();
    ::chmod(one.c_str(), 0444);
    EXPECT_TRUE(MakeNumberedBackup(c, 1, BackupMode::Move));
    EXPECT_EQ(readFile(one), "new");

    EXPECT_TRUE(DeleteOldOutput(one));
    EXPECT_FALSE(fs::exists(one));
    EXPECT_TRUE(DeleteOldOutput(one)); // absent: nothing to do

    // A file in a folder that may not be written cannot be removed: a message, and false.
    if (::geteuid() != 0) {
        // Deleting a file needs write permission on its folder, so mode 0555 on the folder makes
        // the removal fail. Root is not bound by such modes, which is why the block is skipped for
        // it. The mode goes back to 0755 afterwards so that the folder can be emptied again.
        const auto locked = dir.file("locked");
        fs::create_directory(locked);
        const auto f = dir.write("locked/x.obj", "x").string();
        ::chmod(locked.c_str(), 0555);
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Error has occured removing old file: ");
        EXPECT_FALSE(DeleteOldOutput(f));
        ::chmod(locked.c_str(), 0755);
    }
}
