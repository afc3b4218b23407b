/*
 * Pins down the path rules for project files that carry Windows paths but are used on a
 * case-sensitive disk. The text-only helpers are driven by tables of input and expected output,
 * while the attribute and lookup tests work on real files in a temporary folder. Paths in Windows
 * form compare without regard to case, native ones exactly. Results that are built anew use
 * forward slashes, whereas paths returned untouched keep their spelling.
 */
#include "platform/path_list.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace qm::platform;

TEST(ExpandPath, ReplacesPlaceholderAndCollapsesWholeParentSteps)
{
    struct Case
    {
        // The first row expands to C:\Keil\C51\BIN\..\inc, then loses \BIN\.. as one step. The
        // second needs two rounds: x\a\b\..\..\y becomes x\a\..\y, then x\y.
        const char *text;
        const char *expected;
    } cases[] = {
        {"%PATH%\\..\\inc", "C:\\Keil\\C51\\inc"},
        {"x\\a\\b\\..\\..\\y", "x\\y"},
        {"C:\\..\\x", "C:\\..\\x"},            // no folder before the step: stays
        {"a\\..\\b", "a\\..\\b"},              // relative first folder: no separator before it
        {"/opt/sdcc/bin/../share", "/opt/sdcc/share"},
        {"x\\a\\..", "x"},
        // Sound: "..x" is a folder name and stays; faulty: "\..x" ate "\a" and left "x\x\y".
        {"x\\a\\..x\\y", "x\\a\\..x\\y"},
        {"x\\a\\..x\\..\\y", "x\\a\\y"},
        {"x\\a\\...\\y", "x\\a\\...\\y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpandPath(c.text, "%PATH%", "C:\\Keil\\C51\\BIN"), c.expected);
    }
    // The replacement contains the placeholder itself. Inserted text must not be searched again,
    // or the expansion would never end.
    EXPECT_EQ(ExpandPath("%PATH%;%PATH%", "%PATH%", "%PATH%x"), "%PATH%x;%PATH%x");
}

TEST(PathParts, SplitWindowsAndNativePathsAndWriteNative)
{
    struct Case
    {
        const char *path;
        const char *folder;   // GetPathFolder
        const char *fileName; // GetPathFileName
        const char *base;
        const char *ext;
        // The folder without its closing separator, except that the root stays "/": C:\x.exe gives
        // "C:", but /main.c gives "/".
        const char *directoryPart;
    } cases[] = {
        {"C:\\a\\b.c", "C:/a/", "b.c", "b", ".c", "C:/a"},
        {"C:\\x.exe", "C:/", "x.exe", "x", ".exe", "C:"},
        {"main.c", "", "main.c", "main", ".c", ""},
        {"/home/u/src/app.tar.gz", "/home/u/src/", "app.tar.gz", "app.tar", ".gz",
         "/home/u/src"},
        {"/main.c", "/", "main.c", "main", ".c", "/"},
        {"src\\sub/", "src/sub/", "", "", "", "src/sub"},
        {"noext", "", "noext", "noext", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetPathFolder(c.path), c.folder);
        EXPECT_EQ(GetPathFileName(c.path), c.fileName);
        EXPECT_EQ(GetPathBaseName(c.path), c.base);
        EXPECT_EQ(GetPathExtension(c.path), c.ext);
        EXPECT_EQ(GetDirectoryPart(c.path), c.directoryPart);
    }
    EXPECT_EQ(GetPathDrive("c:\\a\\b.c"), "c:");
    EXPECT_EQ(GetPathDir("c:\\a\\b.c"), "/a/");
    EXPECT_EQ(MakePath("C:", "\\work", "main", ".c"), "C:/work/main.c");
    // Only the name and extension are asked for, and the result comes back in upper case.
    EXPECT_EQ(SplitPathParts("c:\\a\\b.c", false, false, true, true, true), "B.C");
}

TEST(MakeRelativePath, AgainstTheFolderOfTheBase)
{
    struct Case
    {
        const char *path;
        const char *base;
        // The base is a file, so its last component is dropped first. In the second row the
        // folders share C:/work/, one step leaves other/, and src/main.c follows. Another drive
        // has no common start, so the path returns unchanged, backslashes included.
        const char *expected;
    } cases[] = {
        {"C:\\work\\src\\main.c", "C:\\work\\proj.wsp", "src/main.c"},
        {"C:\\work\\src\\main.c", "C:\\work\\other\\x.wsp", "../src/main.c"},
        {"C:\\work\\src\\main.c", "D:\\x\\y.wsp", "C:\\work\\src\\main.c"},
        {"C:\\Work\\main.c", "c:\\work\\p.wsp", "main.c"},
        {"/home/u/p/a/b/c.asm", "/home/u/q/r/p.wsp", "../../p/a/b/c.asm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + std::string(" vs ") + c.base);
        EXPECT_EQ(MakeRelativePath(c.path, c.base), c.expected);
    }
    // The file name is left out and each component keeps its closing separator, so joining them
    // gives the folder back.
    EXPECT_EQ(SplitFolderComponents("C:\\work\\src\\main.c"),
              (std::vector<std::string>{"C:/", "work/", "src/"}));
}

TEST(IsSamePath, NamesAndFoldersIgnoringCaseAndSeparators)
{
    // A bare name has no folder to compare, so the last component alone decides.
    EXPECT_TRUE(IsSamePath("MAIN.C", "c:\\work\\main.c"));
    EXPECT_TRUE(IsSamePath("c:\\work\\main.c", "C:/Work/Main.C"));
    EXPECT_TRUE(IsSamePath("/p/src/../main.c", "/p/main.c"));
    EXPECT_FALSE(IsSamePath("c:\\a\\main.c", "c:\\b\\main.c"));
    EXPECT_FALSE(IsSamePath("main.c", "c:\\work\\main.h"));
}

TEST(PathList, SplitsJoinsFindsAndRemoves)
{
    CPathList list;
    // Empty pieces are dropped, which leaves two entries here, but blanks around a piece are kept,
    // as " c " shows.
    list.AddPaths("a;;b;");
    EXPECT_EQ(list.GetCount(), 2);
    list.AddPaths(" c ;");
    EXPECT_EQ(list.GetAt(2), " c ");
    EXPECT_EQ(list.GetAt(-1), "");
    EXPECT_EQ(list.GetAt(list.GetCount()), "");
    EXPECT_EQ(list.Join(), "a;b; c ");
    // Native names compare exactly: "B" and "b" are two folders on this disk.
    EXPECT_EQ(list.Find("B"), -1);
    EXPECT_EQ(list.Find("b"), 1);
    // The second argument is the index to start from: "a" sits at 0, so a search from 1 misses it,
    // and a start past the end finds nothing.
    EXPECT_EQ(list.Find("a", 1), -1);
    EXPECT_EQ(list.Find("a", 99), -1);
    EXPECT_EQ(CPathList().Join(), "");

    CPathList dupes;
    dupes.AddPaths("C:\\Inc;c:\\inc;D:\\x;C:\\INC");
    // The first spelling wins: the second and fourth entries match C:\Inc once case is ignored.
    dupes.RemoveDuplicates();
    EXPECT_EQ(dupes.Join(), "C:\\Inc;D:\\x");

    CPathList native;
    native.AddPaths("/src/Inc;/src/inc;/src/inc");
    native.RemoveDuplicates();
    EXPECT_EQ(native.Join(), "/src/Inc;/src/inc");

    CPathList expanded;
    expanded.AddPathsExpanding("%PATH%\\..\\inc;%PATH%\\..\\lib", "%PATH%", "C:\\K\\BIN");
    EXPECT_EQ(expanded.Join(), "C:\\K\\inc;C:\\K\\lib");

    CPathList all;
    all.AddList(expanded);
    // Passing the list to itself must work, both here, where it is read while it grows, and in
    // RemoveListed below, where it is read while it is emptied.
    all.AddList(all);
    all.AddPaths("keep");
    all.RemoveListed(expanded);
    EXPECT_EQ(all.Join(), "keep");
    all.RemoveListed(all);
    EXPECT_EQ(all.GetCount(), 0);
}

TEST(FileAttributes, ReadOnlyIsTheOwnersWritePermission)
{
    qm::test::TempDir dir;
    const std::string file = dir.write(".hidden.c", "x").string();
    EXPECT_FALSE(IsFileReadOnly(file));
    // A missing file does not count as read-only, and trying to change it reports failure.
    EXPECT_FALSE(IsFileReadOnly(dir.file("missing.c").string()));
    EXPECT_FALSE(SetFileReadOnly(dir.file("missing.c").string(), true));
    ::chmod(file.c_str(), 0640);
    // From 0640, taking the owner's write bit gives 0440; giving it back must restore exactly
    // 0640.
    ASSERT_TRUE(SetFileReadOnly(file, true));
    EXPECT_TRUE(IsFileReadOnly(file));
    ASSERT_TRUE(SetFileReadOnly(file, false));
    EXPECT_FALSE(IsFileReadOnly(file));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the group's read bit survived both changes

    // A name stored with other letter case still reaches the file.
    const std::string stored = dir.path().string() + "\\.HIDDEN.C";
    ASSERT_TRUE(SetFileReadOnly(stored, true));
    EXPECT_TRUE(IsFileReadOnly(file));
    EXPECT_TRUE(IsFileReadOnly(stored));
    ASSERT_TRUE(SetFileReadOnly(stored, false));
    EXPECT_FALSE(IsFileReadOnly(stored));
}

TEST(FindFile, IgnoresCaseOnACaseSensitiveDisk)
{
    qm::test::TempDir dir;
    dir.write("Proj/Src/Main.C", "x");
    const std::string root = dir.path().string();
    const std::string expected = root + "/Proj/Src/Main.C";
    EXPECT_EQ(findFileIgnoringCase(root + "/proj/src/main.c"), expected);
    EXPECT_EQ(findFileIgnoringCase(root + "\\PROJ\\src\\MAIN.c"), expected);
    EXPECT_FALSE(findFileIgnoringCase(root + "/proj/src/other.c"));
    EXPECT_EQ(resolveStoredPath("src\\main.c", root + "/proj"), expected);
    // The file does not exist, yet a usable path comes back: the step out of x is resolved, the
    // separators are native and the missing name is kept as written.
    EXPECT_EQ(resolveStoredPath("..\\Src\\gone.c", root + "/Proj/x"), root + "/Proj/Src/gone.c");
    EXPECT_EQ(GetLongPath(root + "/PROJ/SRC/MAIN.C"), expected);
    EXPECT_TRUE(IsSamePath(root + "/Proj/../Proj/Src/Main.C", expected));
}

TEST(FindFileInProjectLists, ListsThenGroupsThenTheProjectFolder)
{
    ProjectFileLists project;
    project.projectFile = "C:\\work\\blinky.wsp";
    project.aFiles = {"C:\\work\\startup.a51"};
    project.groups = {{"C:\\work\\lib\\util.c"}, {"C:\\work\\drv\\uart.c"}};
    struct Case
    {
        const char *name;
        // The first two rows are found in the lists, ignoring case, and return the stored
        // spelling. A relative name found in no list is placed under the project's folder, and an
        // absolute one is kept, with native separators if it has no drive.
        const char *expected;
    } cases[] = {
        {"STARTUP.A51", "C:\\work\\startup.a51"},
        {"uart.c", "C:\\work\\drv\\uart.c"},
        {"main.c", "C:/work/main.c"},
        {"sub\\main.c", "C:/work/sub/main.c"},
        {"D:\\elsewhere\\x.c", "D:\\elsewhere\\x.c"},
        {"\\opt\\src\\x.c", "/opt/src/x.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // True means that a path was produced, not that the file exists; nothing here creates
        // these files.
        EXPECT_TRUE(FindFileInProjectLists(&project, c.name, out));
        EXPECT_EQ(out, c.expected);
    }
    std::string out = "unchanged";
    // Without a project the call fails and must leave the output argument alone, which the seeded
    // text reveals.
    EXPECT_FALSE(FindFileInProjectLists(nullptr, "main.c", out));
    EXPECT_EQ(out, "unchanged");
}

TEST(FullPath, AbsoluteAgainstTheCurrentFolder)
{
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(GetFullPath("a/./b/../c.c"), cwd + "/a/c.c");
    EXPECT_EQ(GetFullPath("/x//y/../z"), "/x/z");
    // A drive letter makes the path absolute even on this system, so the current folder is not put
    // in front.
    EXPECT_EQ(GetFullPath("C:\\x\\y"), "C:\\x\\y");
    // Both arguments gain the same current folder, which cancels out again.
    EXPECT_EQ(MakeRelativePath(GetFullPath("src/m.c"), GetFullPath("p.wsp")), "src/m.c");
}

} // namespace
