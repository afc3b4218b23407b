/*
 * Checks the project record: how a new one is filled, how files move in and out of its groups and
 * build lists, and how names are turned back into paths. A file joins a group first; adding it to
 * the build then puts the source in the C or assembly list and its object's name in the library
 * list, and removal undoes both. Name lookups ignore letter case. Message boxes are answered from
 * a script, so a case sets up the boxes it expects before the call that shows them.
 */
#include "toolchain/project_record.h"

#include "toolchain/tool_defaults.h"

#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <filesystem>

using namespace qm::toolchain;
using qm::platform::Answer;
using Strings = std::vector<std::string>;

namespace {

// The caller owns the record. The remembered tools already name a vendor, unlike in the first-use
// test below, where NewBuildConfig has to find one.
std::unique_ptr<ProjectBuildConfig> record(int vendor)
{
    RememberedTools tools{vendor, "as", "cc", "ld"};
    auto r = NewBuildConfig(true, {}, tools);
    r->workspacePath = "/work/proj.wsp";
    return r;
}

} // namespace

// Sound: a fresh profile's first project builds with the SDCC on PATH, the one tool chain that
// runs natively here. Faulty: it took Keil's Windows paths and every build ended in "Linker not
// found", with nothing in the program to change it.
TEST(NewBuildConfig, FirstUseTakesSdccFromPath)
{
    qm::test::TempDir bin;
    for (const char *program : {"sdcc", "sdas8051"}) {
        const std::string path = bin.write(program, "#!/bin/sh\n").string();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // The destructor puts PATH back however the test is left, an early return or an exception
    // included.
    struct Restore
    {
        QByteArray path;
        ~Restore() { qputenv("PATH", path); }
    } restore{oldPath};

    // PATH becomes the test's folder alone, so an SDCC installed on the machine cannot be found in
    // place of the two stubs.
    qputenv("PATH", QByteArray::fromStdString(bin.path().string()));
    // Left at its defaults, this stands for a fresh profile. NewBuildConfig writes the vendor it
    // chose back into it.
    RememberedTools tools;
    FrameSettings frame;
    frame.adapterKind = 2;
    frame.devicesAfterTarget = 3;
    std::string linkerFolder;
    const auto r = NewBuildConfig(true, frame, tools, nullptr, &linkerFolder);
    EXPECT_EQ(tools.vendor, kVendorSdcc);
    EXPECT_EQ(r->toolChainType, kVendorSdcc);
    EXPECT_EQ(r->compilerPath, bin.file("sdcc").string());
    EXPECT_EQ(r->assemblerPath, bin.file("sdas8051").string());
    // Linking goes through the sdcc program itself, so compiler and linker share one path, and
    // linkerFolder is the folder of the stubs.
    EXPECT_EQ(r->linkerPath, bin.file("sdcc").string());
    // Searching backwards from position 0 can match just at the start, so a result of 0 means the
    // flags begin with this text.
    EXPECT_EQ(r->compilerFlags.rfind("-c --debug", 0), 0u) << r->compilerFlags;
    EXPECT_EQ(r->adapterKind, 2);
    EXPECT_EQ(r->devicesAfterTarget, 3);
    EXPECT_EQ(r->bankingPartNumber, 0x7FFF);
    EXPECT_EQ(r->autoSave, 1);
    EXPECT_EQ(linkerFolder, bin.path().string());

    // Without SDCC on PATH the paths stay empty: the build looks for the programs by name.
    qputenv("PATH", "/nonexistent");
    // A new object is needed for this second first use, because tools already holds the vendor
    // found above.
    RememberedTools none;
    const auto bare = NewBuildConfig(true, frame, none);
    EXPECT_EQ(bare->toolChainType, kVendorSdcc);
    EXPECT_TRUE(bare->compilerPath.empty());

    // With false the record stays without a tool chain: its type is -1 although tools names SDCC
    // by now.
    const auto plain = NewBuildConfig(false, frame, tools);
    EXPECT_EQ(plain->toolChainType, -1);
    EXPECT_TRUE(plain->compilerFormat.empty());
}

TEST(BuildLists, AddsAndRemovesOverVendorsAndExtensions)
{
    const struct
    {
        const char *name;
        int vendor;
        bool pro;
        // The extension picks the list, ignoring case, and is read from the last part of the path:
        // /p/v1.c/y.asm is assembly in spite of the .c in its folder's name.
        const char *file;
        int added;
        // In these rows the object's extension is .obj for Keil, .rel for SDCC and .r51 for the
        // .s51 source. With pro set, C gives .p1 while assembly still gives .obj.
        Strings aFiles, cFiles, lFiles;
    } cases[] = {
        {"keil c", kVendorKeil, false, "/p/main.c", 1, {}, {"/p/main.c"}, {"/p/main.obj"}},
        {"keil a51", kVendorKeil, false, "/p/start.A51", 1, {"/p/start.A51"}, {}, {"/p/start.obj"}},
        {"s51", kVendorIar, false, "/p/x.s51", 1, {"/p/x.s51"}, {}, {"/p/x.r51"}},
        {"sdcc", kVendorSdcc, false, "/p/m.c", 1, {}, {"/p/m.c"}, {"/p/m.rel"}},
        {"pro c", kVendorHiTech, true, "/p/x.c", 1, {}, {"/p/x.c"}, {"/p/x.p1"}},
        {"pro asm", kVendorHiTech, true, "/p/y.asm", 1, {"/p/y.asm"}, {}, {"/p/y.obj"}},
        {"dotted folder",
         kVendorHiTech,
         true,
         "/p/v1.c/y.asm",
         1,
         {"/p/v1.c/y.asm"},
         {},
         {"/p/v1.c/y.obj"}},
        {"header", kVendorKeil, false, "/p/main.h", 0, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = record(c.vendor);
        // A file that no group holds is refused by AddFileToBuild, so it has to join one first.
        AddFileToGroup(*r, "", c.file, 0);
        qm::test::ScriptedMessageBox boxes;
        // The add runs twice below, so a refused file shows its message twice.
        if (!c.added)
            boxes.expectOk("Could not add").expectOk("Could not add");
        EXPECT_EQ(AddFileToBuild(*r, c.file, c.pro), c.added);
        // Sound: a second add does nothing; faulty: the file is built and linked twice.
        EXPECT_EQ(AddFileToBuild(*r, c.file, c.pro), c.added);
        EXPECT_EQ(r->assemblyFiles, c.aFiles);
        EXPECT_EQ(r->cFiles, c.cFiles);
        EXPECT_EQ(r->libraryFiles, c.lFiles);
        EXPECT_EQ(IsFileInBuild(*r, c.file), c.added == 1);

        if (c.added) {
            // The file is still in the build at this point, so the removal has to clear the build
            // lists along with the project's own list.
            EXPECT_TRUE(RemoveFileFromProject(*r, c.file, c.pro));
            EXPECT_TRUE(r->assemblyFiles.empty());
            EXPECT_TRUE(r->cFiles.empty());
            EXPECT_TRUE(r->libraryFiles.empty());
            EXPECT_TRUE(r->projectFiles.empty());
        }
    }
}

TEST(BuildLists, NotInTheProjectIsRefused)
{
    auto r = record(kVendorKeil);
    qm::test::ScriptedMessageBox boxes;
    // The script holds one box, for the add; the two removals are expected to return false without
    // a message.
    boxes.expectOk("Could not add other.c to build!");
    EXPECT_EQ(AddFileToBuild(*r, "other.c", false), 0);
    EXPECT_FALSE(RemoveFileFromBuild(*r, "other.c", false));
    EXPECT_FALSE(RemoveFileFromProject(*r, "other.c", false));
}

TEST(BuildLists, BankAssignmentDropsByVendor)
{
    auto keil = record(kVendorKeil);
    // Bank entries are keyed by object file, so taking a.c out of the build has to drop /p/a.obj
    // and leave /p/b.obj.
    keil->bankMap = {{"/p/a.obj", 1}, {"/p/b.obj", 2}};
    AddFileToGroup(*keil, "", "/p/a.c", 0);
    ASSERT_EQ(AddFileToBuild(*keil, "a.c", false), 1);
    RemoveFileFromBuild(*keil, "a.c", false);
    EXPECT_EQ(keil->bankMap.size(), 1u);
    EXPECT_EQ(keil->bankMap.count("/p/b.obj"), 1u);

    auto sdcc = record(kVendorSdcc);
    sdcc->bankMap = {{"/p/b.rel", 2}};
    // For SDCC the whole map goes, even though the object named here has no entry in it.
    RemoveBankAssignment(*sdcc, "/p/a.rel");
    EXPECT_TRUE(sdcc->bankMap.empty());
}

TEST(Groups, AddFindAndRemove)
{
    auto r = record(kVendorSdcc);
    EXPECT_EQ(AddFileToGroup(*r, "Src", "/p/a.c", 1), 1);
    AddFileToGroup(*r, "SRC", "/p/A.C", 0); // same group, same file ignoring case
    AddFileToGroup(*r, "Src", "/p/b.asm", 0);
    // An empty file name makes a group without files.
    AddFileToGroup(*r, "Empty", "", 0);
    ASSERT_NE(FindProjectGroup(*r, "src"), nullptr);
    // Three adds give two entries, and the first spelling stays: A.C was taken for a.c.
    EXPECT_EQ(FindProjectGroup(*r, "src")->files, (Strings{"/p/a.c", "/p/b.asm"}));
    // The 1 passed with the first file does not last; after the later calls with 0 the flags read
    // 0.
    EXPECT_EQ(FindProjectGroup(*r, "src")->flags, 0u);
    EXPECT_EQ(r->firstGroup->next->name, "Empty");
    AddFileToBuild(*r, "a.c", false);
    AddFileToBuild(*r, "b.asm", false);

    {
        qm::test::ScriptedMessageBox boxes;
        // Answering No has to leave the group in place. The inner block ends this script before
        // the next one begins.
        boxes.expect(Answer::No, "contains files");
        EXPECT_FALSE(RemoveProjectGroup(*r, "Src", false));
        EXPECT_NE(FindProjectGroup(*r, "Src"), nullptr);
    }
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Yes, "contains files");
    EXPECT_TRUE(RemoveProjectGroup(*r, "Src", false));
    EXPECT_EQ(boxes.requests().size(), 1u); // asked once for both files
    EXPECT_EQ(FindProjectGroup(*r, "Src"), nullptr);
    EXPECT_TRUE(r->cFiles.empty());
    EXPECT_TRUE(r->assemblyFiles.empty());
    EXPECT_TRUE(r->libraryFiles.empty());
    EXPECT_TRUE(RemoveProjectGroup(*r, "Empty", false)); // no files: no question
    // A group that does not exist counts as removed, not as a failure.
    EXPECT_TRUE(RemoveProjectGroup(*r, "absent", false));
    // Both groups are gone, so the head of the linked list has to be null again.
    EXPECT_EQ(r->firstGroup, nullptr);
}

TEST(FindProjectFile, ByNameWithOrWithoutExtension)
{
    auto r = record(kVendorKeil);
    AddFileToGroup(*r, "", "/src/main.c", 0);
    AddFileToGroup(*r, "Lib", "/lib/util.c", 0);
    const struct
    {
        // A bare name may leave out its extension, but one that is given has to fit: main finds
        // main.c, while main.h finds nothing. A name with a folder in front comes back as it
        // stands, even if the project does not list it.
        const char *name;
        bool found;
        const char *path;
    } cases[] = {
        {"MAIN.C", true, "/src/main.c"},
        {"main", true, "/src/main.c"},
        {"util.c", true, "/lib/util.c"},
        {"main.h", false, ""},
        {"/else/where.c", true, "/else/where.c"},
        {"C:\\src\\x.c", true, "C:\\src\\x.c"},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(FindProjectFile(r.get(), c.name, out), c.found);
        // The output is compared on success alone, so these rows make no promise about what it
        // holds after a failed lookup.
        if (c.found) {
            EXPECT_EQ(out, c.path);
        }
    }
    std::string out;
    EXPECT_FALSE(FindProjectFile(nullptr, "main.c", out));
}

// Unlike FindProjectFile, which hands back a path the project does not list, ProjectFileEntry
// answers nullopt for one. A match returns the stored spelling and not the caller's. The bare name
// main.c fits two files here and gives the one in src, which was added first.
TEST(ProjectFileEntry, APathIsItsOwnEntryAndABareNameTheFirstOfItsName)
{
    auto r = record(kVendorKeil);
    AddFileToGroup(*r, "", "/work/proj/src/main.c", 0);
    AddFileToGroup(*r, "", "/work/proj/lib/main.c", 0);
    AddFileToGroup(*r, "Drivers", "C:\\Proj\\Drv\\UART.C", 0);
    const struct
    {
        const char *file;
        const char *entry; ///< null: not the project's
    } cases[] = {
        // Two files of one name stay apart.
        {"/work/proj/lib/main.c", "/work/proj/lib/main.c"},
        {"/work/proj/src/main.c", "/work/proj/src/main.c"},
        {"c:\\proj\\drv\\uart.c", "C:\\Proj\\Drv\\UART.C"},
        {"uart", "C:\\Proj\\Drv\\UART.C"},
        {"main.c", "/work/proj/src/main.c"},
        // A path the project does not list is not its file, whatever the name.
        {"/elsewhere/main.c", nullptr},
        {"main.h", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<std::string> entry = ProjectFileEntry(r.get(), c.file);
        // A null entry cannot be turned into a std::string, so absence is compared with nullopt on
        // its own branch.
        if (c.entry) {
            EXPECT_EQ(entry, std::string(c.entry));
        } else {
            EXPECT_EQ(entry, std::nullopt);
        }
    }
    EXPECT_EQ(ProjectFileEntry(nullptr, "/work/proj/src/main.c"), std::nullopt);
}

TEST(ResolveSourcePath, TriesReferenceFolderThenProjectLists)
{
    qm::test::TempDir dir;
    const std::string root = dir.path().string();
    dir.write("main.c", "");
    std::filesystem::create_directory(dir.file("inc"));
    dir.write("inc/defs.h", "");
    auto r = record(kVendorSdcc);
    r->workspacePath = root + "/proj.wsp";
    AddFileToGroup(*r, "", root + "/main.c", 0);
    AddToListOnce(r->cFiles, root + "/main.c");

    std::string out;
    // The name is taken relative to the folder of the referring main.c, with its backslash read as
    // a folder separator.
    EXPECT_TRUE(ResolveSourcePath(r.get(), "main.c", "inc\\defs.h", out));
    EXPECT_EQ(out, root + "/inc/defs.h");
    // The reference x is no file of the project, so the project's own entries decide. The result
    // has their spelling, main.c, and not the caller's MAIN.C.
    EXPECT_TRUE(ResolveSourcePath(r.get(), "x", "MAIN.C", out));
    EXPECT_EQ(out, root + "/main.c");
    // A full path to an existing file needs no referring file.
    EXPECT_TRUE(ResolveSourcePath(r.get(), "", root + "/main.c", out));
    EXPECT_FALSE(ResolveSourcePath(r.get(), "main.c", "absent.c", out));
    EXPECT_FALSE(ResolveSourcePath(nullptr, "main.c", "main.c", out));
}

// Sound: a module of the loaded object finds the source it was built from in a Windows-made
// project, whatever the letter case and folder. Faulty: SDCC's module "app" was looked for as
// "<workspace folder>/app", and every halt said the file was not found.
TEST(FindModuleSource, ByTheModulesNameOrItsSourcesBaseName)
{
    qm::test::TempDir dir;
    const std::string root = dir.path().string();
    // The files on disk are in lower case while the record below says SRC\App.C, so joining folder
    // and entry as written would miss them where file names are case-sensitive.
    dir.write("src/app.c", "");
    dir.write("src/app.rel", "");
    dir.write("src/startup.asm", "");
    dir.write("readme.txt", "");
    dir.write("other.c", "");
    auto r = record(kVendorSdcc);
    r->workspacePath = root + "/demo.wsp";
    r->cFiles = {"SRC\\App.C"};
    r->assemblyFiles = {"SRC\\Startup.ASM"};
    // The objects share their base names with the sources, and app.rel exists on disk too, so the
    // lookup must not return it for the module app.
    r->libraryFiles = {"SRC\\App.rel", "SRC\\Startup.rel"};
    r->projectFiles = {"ReadMe.TXT"};
    const struct
    {
        const char *module;
        // The last two rows name files that no list holds. They give the workspace folder plus the
        // module's name, whether that file exists, as other.c does, or not, as with missing.
        std::string source;
    } cases[] = {
        {"app", root + "/src/app.c"},
        {"APP", root + "/src/app.c"},
        {"startup", root + "/src/startup.asm"},
        {"SRC\\App.C", root + "/src/app.c"},
        {"other.c", root + "/other.c"},
        {"missing", root + "/missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(FindModuleSource(*r, c.module), c.source);
    }
}
