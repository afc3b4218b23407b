/*
 * Exercises the file dialog functions without a user: a scripted dialog queues answers, and the
 * free functions take them in order and leave a record of each request. A call with no script
 * installed counts as cancelled, whereas a call the script does not expect is a test failure as
 * well as a cancel. The conversion of pipe-separated filters is checked on its own.
 */
#include "platform/file_dialog_service.h"
#include "tests/support/scripted_file_dialog.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using namespace qm::platform;

TEST(FileDialog, ScriptAnswersAndSaveAddsTheDefaultExtension)
{
    EXPECT_FALSE(getOpenFileName("Open", "/tmp", "All (*)")); // nothing installed: cancelled

    qm::test::ScriptedFileDialog dialogs;
    dialogs.choose(FileDialogKind::Save, "/w/blinky")
        .choose(FileDialogKind::Save, "/w/blinky.old")
        .cancel(FileDialogKind::Open)
        .choose(FileDialogKind::OpenMany, std::vector<std::string>{"/w/a.c", "/w/b.c"})
        .choose(FileDialogKind::Folder, "/w");
    // The chosen name has no extension, so "wsp" is added; "/w/blinky.old" in the next call has
    // one and keeps it.
    EXPECT_EQ(getSaveFileName("Save As", "/w/x.wsp", "Workspaces (*.wsp)", "wsp"),
              "/w/blinky.wsp");
    EXPECT_EQ(getSaveFileName("Save As", "/w/x.wsp", "Workspaces (*.wsp)", "wsp"),
              "/w/blinky.old");
    EXPECT_FALSE(getOpenFileName("Open", "/w", ""));
    EXPECT_EQ(getOpenFileNames("Add Files", "/w", "").size(), 2u);
    EXPECT_EQ(getExistingFolder("Folder", "/"), "/w");
    // Five, because the first call came before the script was installed.
    ASSERT_EQ(dialogs.requests().size(), 5u);
    EXPECT_EQ(dialogs.requests()[0].folder, "/w");
    EXPECT_EQ(dialogs.requests()[0].fileName, "/w/x.wsp");
}

TEST(FileDialog, UnexpectedOrWrongKindFailsAndCancels)
{
    // Starts with a value, so the check for empty proves that the call cancelled.
    std::optional<std::string> got = "x";
    // The script lives inside the statement, so anything its destructor reports is counted too,
    // and the macro accepts exactly one failure.
    EXPECT_NONFATAL_FAILURE(
        {
            qm::test::ScriptedFileDialog dialogs;
            got = getOpenFileName("Open Workspace", "/", "");
        },
        "unexpected open file dialog");
    EXPECT_FALSE(got);
    EXPECT_NONFATAL_FAILURE(
        {
            qm::test::ScriptedFileDialog dialogs;
            dialogs.choose(FileDialogKind::Open, "/a.c");
            got = getSaveFileName("Save", "/a.c", "");
        },
        "the script expected open");
    EXPECT_FALSE(got);
}

TEST(FileDialog, PipeFiltersBecomeQtFilters)
{
    // The pattern after the pipe replaces the one in the description, and *.* becomes *.
    EXPECT_EQ(filterFromPipes("Workspace Files (*.wsp)|*.wsp|All Files (*.*)|*.*||"),
              "Workspace Files (*.wsp);;All Files (*)");
    EXPECT_EQ(filterFromPipes("Sources|*.c;*.h;*.asm|"), "Sources (*.c *.h *.asm)");
    EXPECT_EQ(filterFromPipes(""), "");
}

} // namespace
