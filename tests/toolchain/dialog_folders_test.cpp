/*
 * Exercises a store of remembered dialog folders on one shared object, first by direct calls, then
 * from a last project's path and from a project record. Each expectation builds on the folders the
 * earlier steps left, so the order of steps matters.
 */
#include "toolchain/dialog_folders.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;

TEST(DialogFolders, RememberAndInitialise)
{
    DialogFolders f;
    EXPECT_EQ(f.GetRememberedFolder(0), "");
    f.RememberDialogFolder(0, {"/a/b/one.c"});
    EXPECT_EQ(f.GetRememberedFolder(0), "/a/b");
    // Bare names carry no folder, so the one passed beside them is kept.
    f.RememberDialogFolder(0, {"one.c", "two.c"}, "/picked");
    EXPECT_EQ(f.GetRememberedFolder(0), "/picked");
    f.SetRememberedFolder("/x", 7); // no such kind: ignored
    EXPECT_EQ(f.GetRememberedFolder(7), "");

    qm::test::TempDir dir;
    const auto wsp = dir.write("p.wsp", "").string();
    // gone.wsp was never written, so folder 2 stays empty.
    f.InitDialogFoldersFromLastProject(dir.file("gone.wsp").string());
    EXPECT_EQ(f.GetRememberedFolder(2), "");
    f.InitDialogFoldersFromLastProject(wsp);
    EXPECT_EQ(f.GetRememberedFolder(2), dir.path().string());

    ProjectBuildConfig r;
    r.workspacePath = "/proj/p.wsp";
    r.linkerPath = "/tools/bin/sdcc";
    f.SetFolderSyncEnabled(false);
    f.InitDialogFoldersFromProject(&r);
    // The last-project step replaced /picked here; with sync off the record leaves it alone.
    EXPECT_EQ(f.GetRememberedFolder(0), dir.path().string());
    f.SetFolderSyncEnabled(true);
    f.InitDialogFoldersFromProject(&r);
    EXPECT_EQ(f.GetRememberedFolder(0), "/proj");
    EXPECT_EQ(f.GetRememberedFolder(1), "/tools/bin");
    f.InitDialogFoldersFromProject(nullptr);
    EXPECT_EQ(f.GetRememberedFolder(2), "/proj");
}
