// Real SDCC builds of a small project through the build road.
#include "toolchain/build_road.h"

#include "toolchain/error_locator.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include "recording_host.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qm::toolchain;
using qm::test::RecordingHost;
namespace fs = std::filesystem;

namespace {

int countOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct SdccProject : ::testing::Test
{
    qm::test::TempDir temp;
    fs::path dir = temp.path() / "my project";
    std::unique_ptr<ProjectBuildConfig> record;
    RecordingHost host;
    BuildRoad road{host};

    void SetUp() override
    {
        fs::create_directories(dir);
        write("main.c",
              "int add(int a, int b);\nvoid nop3(void);\n"
              "void main(void) { volatile int x = add(1, 2); nop3(); (void)x; }\n");
        write("util.c", "int add(int a, int b) { return a + b; }\n");
        write("nop3.asm",
              "\t.module nop3\n\t.globl _nop3\n\t.area CSEG (CODE)\n"
              "_nop3:\n\tnop\n\tret\n");
        // Empty tool paths: the Windows defaults resolve to sdcc and sdas8051 on PATH.
        RememberedTools tools{kVendorSdcc, "", "", ""};
        record = NewBuildConfig(true, {}, tools);
        record->workspacePath = path("proj.wsp");
        // util.c first, so the main module has to be moved to the head of the link.
        for (const char *f : {"util.c", "main.c", "nop3.asm"}) {
            AddFileToGroup(*record, "", path(f), 0);
            ASSERT_EQ(AddFileToBuild(*record, f, false), 1);
        }
        record->downloadAfterBuild = 1;
        road.setRecord(record.get());
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // A later write must carry a later time even on coarse file-system clocks.
    void touchLater(const std::string &name, const std::string &text) const
    {
        write(name, text);
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() + std::chrono::seconds(2));
    }
    int downloads() const
    {
        return static_cast<int>(std::count(host.calls.begin(), host.calls.end(), "download"));
    }
};

} // namespace

TEST_F(SdccProject, BuildsUpToDateRebuildsAndRecompilesATouchedFile)
{
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    // The output is named after the first link entry, before the main module moves up.
    EXPECT_EQ(record->outputFile, path("util.omf"));
    EXPECT_TRUE(fs::exists(path("util.omf")));
    EXPECT_TRUE(fs::exists(path("util.hex")));
    ASSERT_FALSE(record->libraryFiles.empty());
    EXPECT_EQ(record->libraryFiles.front(), path("main.rel"));
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(host.calls.back(), "compile button");
    EXPECT_FALSE(road.isBuilding());

    road.BuildMake();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(countOf(host.build, "Compiling"), 0) << host.build;
    EXPECT_EQ(countOf(host.build, "Assembling"), 0);
    EXPECT_EQ(countOf(host.build, "Linking"), 1);

    road.Rebuild();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(countOf(host.build, "Compiling...."), 2);
    EXPECT_EQ(countOf(host.build, "Assembling...."), 1);

    touchLater("util.c", "int add(int a, int b) { return b + a; }\n");
    road.BuildMake();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(countOf(host.build, "Compiling...."), 1);
    EXPECT_NE(host.build.find("util.c"), std::string::npos);
    // The output moved to a numbered backup before each link.
    EXPECT_TRUE(fs::exists(path("util.omf.#1")));
}

TEST_F(SdccProject, FailuresStopBeforeTheLink)
{
    const struct
    {
        const char *name;
        const char *file;
        const char *text;
        const char *failure;
    } cases[] = {
        {"syntax error", "util.c", "int add(int a, int b) { return a + ; }\n",
         "Compiler invocation failed"},
        {"assembler error", "nop3.asm", "\t.module nop3\n\tbogus_op\n",
         "Assembler invocation failed"},
        {"undefined symbol", "util.c", "int other(void) { return 0; }\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fs::remove(path("util.hex"));
        touchLater(c.file, c.text);
        host.calls.clear();
        road.Rebuild();
        EXPECT_FALSE(road.lastBuildSucceeded()) << host.build;
        EXPECT_EQ(downloads(), 0);
        EXPECT_FALSE(fs::exists(path("util.hex")));
        if (c.failure) {
            EXPECT_NE(host.build.find(c.failure), std::string::npos) << host.build;
            EXPECT_EQ(countOf(host.build, "Linking"), 0) << host.build;
        } else {
            EXPECT_EQ(countOf(host.build, "Linking"), 1) << host.build;
        }
    }
}

TEST_F(SdccProject, ErrorLineOfTheCompilerOpensTheSource)
{
    write("util.c", "int add(int a, int b)\n{\n  return a + ;\n}\n");
    road.Rebuild();
    ASSERT_FALSE(road.lastBuildSucceeded());
    std::string errorLine;
    std::istringstream lines(host.build);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(path("util.c") + ":")) {
            errorLine = line;
            break;
        }
    }
    ASSERT_FALSE(errorLine.empty()) << host.build;
    const LocateResult res = LocateBuildError(record.get(), "", errorLine, "", "");
    EXPECT_EQ(res.action, LocateResult::Action::Open);
    EXPECT_EQ(res.path, path("util.c"));
    EXPECT_EQ(res.line, 3);
}

// Sound: a compile whose outputs would overwrite a project source fails and names it; faulty:
// compiling main.c deletes and overwrites the project's own main.asm.
TEST_F(SdccProject, StepThatWouldOverwriteASourceFailsByName)
{
    write("util.asm", "\t.module util2\n");
    AddFileToGroup(*record, "", path("util.asm"), 0);
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk(path("util.asm"));
    road.Rebuild();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_EQ(qm::test::readFile(dir / "util.asm"), "\t.module util2\n");
    EXPECT_EQ(countOf(host.build, "Linking"), 0);
}

// Sound: the hex generator packs the Intel HEX the SDCC link wrote; faulty: packihx is handed
// the binary .omf and writes no records.
TEST_F(SdccProject, HexGenerationPacksTheLinkersIntelHex)
{
    record->generateHex = 1;
    record->hexGenerator = "packihx";
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    const std::size_t generated = host.build.find("Generating");
    ASSERT_NE(generated, std::string::npos) << host.build;
    const std::string generatorText = host.build.substr(generated);
    EXPECT_NE(generatorText.find(":00000001FF"), std::string::npos) << generatorText;
    EXPECT_NE(generatorText.find(path("util.hex")), std::string::npos) << generatorText;
}

// Sound: an assembly source named "-dash.asm" is assembled and linked; faulty: sdas8051 reads
// the bare name as an option and the build fails.
TEST_F(SdccProject, ASourceNamedLikeAnOptionIsBuilt)
{
    write("-dash.asm", "\t.module dash\n\t.area CSEG (CODE)\n_dash:\n\tret\n");
    AddFileToGroup(*record, "", path("-dash.asm"), 0);
    ASSERT_EQ(AddFileToBuild(*record, "-dash.asm", false), 1);
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_TRUE(fs::exists(path("-dash.rel")));
}

// Sound: a workspace made on Windows, its lists naming "SRC/Util.C" and "SRC/MAIN.rel" for
// src/util.c and src/main.rel on disk, builds and keeps its spelling; faulty: the tools are
// handed the stored names and cannot open them.
TEST_F(SdccProject, ListsInAnotherLetterCaseBuildAndKeepTheirSpelling)
{
    fs::create_directories(dir / "src");
    for (const char *f : {"main.c", "util.c", "nop3.asm"})
        fs::rename(dir / f, dir / "src" / f);
    record->projectFiles.clear();
    record->clearGroups();
    record->cFiles = {path("SRC/Util.C"), path("SRC/MAIN.c")};
    record->assemblyFiles = {path("Src/Nop3.ASM")};
    record->libraryFiles = {path("SRC/Util.rel"), path("SRC/MAIN.rel"), path("Src/Nop3.rel")};
    record->outputFile = path("SRC/Demo.omf");

    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_TRUE(fs::exists(dir / "src" / "util.rel"));
    EXPECT_TRUE(fs::exists(dir / "src" / "Demo.omf"));
    EXPECT_TRUE(fs::exists(dir / "src" / "Demo.hex"));
    EXPECT_EQ(record->cFiles, (std::vector<std::string>{path("SRC/Util.C"), path("SRC/MAIN.c")}));
    EXPECT_EQ(record->libraryFiles, (std::vector<std::string>{path("SRC/MAIN.rel"),
                                                              path("SRC/Util.rel"),
                                                              path("Src/Nop3.rel")}));
    EXPECT_EQ(record->outputFile, path("SRC/Demo.omf"));

    road.BuildMake();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(countOf(host.build, "Compiling"), 0) << host.build;
    EXPECT_EQ(countOf(host.build, "Assembling"), 0);
}

// Sound: the Windows-made flag "-I..\INC" from SRC reaches the folder inc/ on disk and the
// header is found; faulty: SDCC gets "..\INC" as one odd folder name and stops at the #include.
TEST_F(SdccProject, AnIncludeFolderWrittenOnWindowsIsFound)
{
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "inc");
    write("inc/regs.h", "#define ANSWER 42\n");
    write("src/main.c", "#include \"regs.h\"\nint answer = ANSWER;\nvoid main(void) { }\n");
    record->projectFiles.clear();
    record->clearGroups();
    record->cFiles = {path("SRC/Main.c")};
    record->assemblyFiles.clear();
    record->libraryFiles = {path("SRC/Main.rel")};
    record->outputFile = path("SRC/Demo.omf");
    record->compilerFlags += " -I..\\INC";

    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_TRUE(fs::exists(dir / "src" / "Demo.hex"));
    // The Build pane shows the flags as the user wrote them.
    EXPECT_NE(host.build.find("-I..\\INC"), std::string::npos) << host.build;
}
