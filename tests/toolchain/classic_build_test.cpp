// The Keil, Raisonance and Tasking road with fake tools in their place.
#include "toolchain/build_road.h"

#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include "fake_tool.h"
#include "recording_host.h"
#include "scoped_environment.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QElapsedTimer>


#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm::toolchain;
using qm::test::FakeTool;
using qm::test::RecordingHost;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Stops the build at the first "." tick once the tool has started (a loaded machine can
// tick before the tool's own start) and tries F7 while the tool runs.
struct StoppingHost : RecordingHost
{
    BuildRoad *road = nullptr;
    const FakeTool *tool = nullptr;
    bool stopAtTick = false;
    bool closeAtTick = false;
    void appendBuildOutput(const std::string &text) override
    {
        RecordingHost::appendBuildOutput(text);
        if (text != "." || !road || (tool && tool->runs().empty()))
            return;
        if (closeAtTick)
            road->terminateRunningTool();
        if (stopAtTick) {
            road->BuildMake(); // F7 during the build does nothing
            road->RequestBuildAbort();
        }
    }
};

struct ClassicProject : ::testing::Test
{
    // No program Inc folder, so the default flags hold no include option: these tests are
    // about the steps.
    ScopedToolChainEnvironment environment{{"", {}, {}}};
    qm::test::TempDir temp;
    fs::path src = temp.path() / "src dir";
    FakeTool cc = FakeTool::install(temp.path() / "bin", "c51");
    FakeTool as = FakeTool::install(temp.path() / "bin", "a51");
    FakeTool ld = FakeTool::install(temp.path() / "bin", "bl51");
    std::unique_ptr<ProjectBuildConfig> record;
    StoppingHost host;
    BuildRoad road{host};

    void SetUp() override
    {
        fs::create_directories(src);
        cc.script("write C51 COMPILATION COMPLETE.\\n\noutfromarg 1 .obj\n");
        as.script("write A51 ASSEMBLY COMPLETE.\\n\noutfromarg 1 .obj\n");
        ld.script("write LINKED\\n\nfile out.omf omf\n");
        host.road = &road;
        host.tool = &cc;
        use(kVendorKeil, {"a.c", "b.c", "s.a51"});
    }
    void use(int vendor, const Strings &files)
    {
        RememberedTools tools{vendor, as.pathString(), cc.pathString(), ld.pathString()};
        record = NewBuildConfig(true, {}, tools);
        record->workspacePath = path("proj.wsp");
        record->outputFile = path("out.omf");
        record->disassemblyListing = 0;
        for (const std::string &f : files) {
            std::ofstream(src / f) << "source\n";
            AddFileToGroup(*record, "", path(f), 0);
            AddFileToBuild(*record, f, false);
        }
        road.setRecord(record.get());
    }
    std::string path(const std::string &name) const { return (src / name).string(); }
    std::string commandFile() const { return qm::test::readFile(src / "brwlink.txt"); }
};

} // namespace

TEST_F(ClassicProject, KeilStepsCommandFileAndUpToDate)
{
    record->bankingPartNumber = 5;
    record->bankMap = {{path("b.obj"), 2}, {path("a.obj"), 33}};
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;

    const auto compiles = cc.runs();
    ASSERT_EQ(compiles.size(), 2u);
    EXPECT_EQ(compiles[0].args, (Strings{"a.c", "DB", "OE", "BR"}));
    EXPECT_EQ(compiles[0].folder, src.string());
    EXPECT_EQ(as.runs().at(0).args, (Strings{"s.a51", "XR", "GEN", "DB", "EP", "NOMOD51"}));
    const auto links = ld.runs();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].args, Strings{"@" + path("brwlink.txt")});
    EXPECT_EQ(links[0].folder, src.string());
    EXPECT_EQ(commandFile(),
              "\"" + path("a.obj") + "\",\nBANK2{\"" + path("b.obj") + "\"},\n\"" + path("s.obj")
                  + "\"  TO \"" + path("out.omf") + "\" RS(256) PL(68) PW(78) ");
    EXPECT_NE(host.build.find("C51 COMPILATION COMPLETE."), std::string::npos);
    EXPECT_NE(host.build.find("LINKED"), std::string::npos);

    road.BuildMake();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(cc.runs().size(), 2u); // up to date: no compile, straight to the link
    EXPECT_EQ(ld.runs().size(), 2u);

    road.Rebuild();
    EXPECT_EQ(cc.runs().size(), 4u);
}

TEST_F(ClassicProject, ExitStatusDecidesTheStep)
{
    cc.script("write WARNING\\n\nexit 1\n"); // Keil ends with 1 after warnings only
    road.Rebuild();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;

    cc.script("write *** ERROR C202 IN LINE 3 OF a.c: x\\n\nexit 2\n");
    road.Rebuild();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_EQ(ld.runs().size(), 1u); // no link after the failed compile
    EXPECT_NE(host.build.find("*** ERROR C202 IN LINE 3 OF a.c: x\n"), std::string::npos);
    EXPECT_NE(host.build.find("Compiler invocation failed....\n"), std::string::npos);
}

TEST_F(ClassicProject, StopInTheFirstOfTwoCompilesRunsNothingAfterIt)
{
    // The stop takes effect when the tool ends: its run leaves room for several ticks.
    cc.script("sleep 1000\noutfromarg 1 .obj\n");
    host.stopAtTick = true;
    road.BuildMake();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_EQ(cc.runs().size(), 1u);
    EXPECT_TRUE(as.runs().empty());
    EXPECT_TRUE(ld.runs().empty());
    EXPECT_TRUE(host.build.ends_with("Compiler invocation cancelled....\n")) << host.build;
    EXPECT_EQ(host.calls.back(), "compile button");
    EXPECT_FALSE(road.isBuilding());
}

// Sound: closing the program mid-build ends the tool at once and runs nothing after it;
// faulty: the tool keeps running after the program has gone.
TEST_F(ClassicProject, CloseMidBuildEndsTheToolAndTheBuild)
{
    cc.script("ignore-term\nsleep 60000\n");
    host.closeAtTick = true;
    QElapsedTimer clock;
    clock.start();
    road.BuildMake();
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_EQ(cc.runs().size(), 1u);
    EXPECT_TRUE(as.runs().empty());
    EXPECT_TRUE(ld.runs().empty());
    EXPECT_FALSE(road.isBuilding());
}

TEST_F(ClassicProject, AToolThatHangsIsEndedAtItsTimeOut)
{
    cc.script("sleep 60000\n");
    road.setToolTimeoutMs(300);
    road.BuildMake();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_NE(host.build.find("did not end in time"), std::string::npos) << host.build;
    EXPECT_TRUE(ld.runs().empty());
}

TEST_F(ClassicProject, RaisonanceMovesVnToTheHeadOfTheCommandFile)
{
    use(kVendorRaisonance, {"a.c"});
    record->linkerFlags = "-VN  RS(256) ";
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(commandFile(),
              "-VN \"" + path("a.obj") + "\"  TO( \"" + path("out.omf") + "\" ) RS(256) ");
}

TEST_F(ClassicProject, BankGroupsOnlyWithABankedPart)
{
    use(kVendorRaisonance, {"a.c", "b.c", "c.c"});
    record->bankMap = {{path("b.obj"), 2}, {path("a.obj"), 1}, {path("c.obj"), 33}};
    road.BuildMake(); // BankingPN 0x7FFF: no bank text whatever the map holds
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(commandFile().find("BANK"), std::string::npos);

    record->bankingPartNumber = 3;
    road.Rebuild();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    // Each group ends in a blank, and the template keeps its own after the flags; the
    // linker's library folder lies beside its bin folder.
    const std::string lib = (temp.path() / "lib").string();
    EXPECT_TRUE(commandFile().ends_with(") RS(256) PL(68) PW(78) LIBPATH(" + lib
                                        + ") BANK1{a} BANK2{b}  "))
        << commandFile();
}

TEST_F(ClassicProject, TaskingAssemblesTheSrcAndFormatsTheOmf)
{
    FakeTool omf51 = FakeTool::install(temp.path() / "bin", "omf51");
    omf51.script("write OMF51 done\\n\n");
    cc.script("outfromarg 5 .src\n"); // the input comes after the four flags
    as.script(""); // silent: Tasking's assembler line stands in
    use(kVendorTasking, {"x.c"});
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(cc.runs().at(0).args, (Strings{"-g", "-l", "-e", "-O0", "x.c"}));
    ASSERT_EQ(as.runs().size(), 1u);
    EXPECT_EQ(as.runs()[0].args, (Strings{"x.src", "DB", "AL", "ep(tmp.out)"}));
    EXPECT_NE(host.build.find("ASM51 COMPILER COMPLETE. 0 WARNINGS, 0 ERRORS"), std::string::npos);
    EXPECT_NE(commandFile().find("-o \"a.out\" -lc51s RS(256) "), std::string::npos);
    EXPECT_EQ(omf51.runs().at(0).args, (Strings{path("a.out"), path("out.omf")}));
    EXPECT_NE(host.build.find("OMF51 done"), std::string::npos);
}

// Sound: a file name with shell syntax reaches the tool as one argument and runs nothing;
// faulty: a shell runs the command the name spells.
TEST_F(ClassicProject, HostileNamesArriveAsOneArgument)
{
    const std::string name = "a b;$(touch canary)`touch canary` & | x.c";
    use(kVendorKeil, {name});
    road.Rebuild();
    EXPECT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(cc.runs().at(0).args.at(0), name);
    EXPECT_FALSE(fs::exists(src / "canary"));
    EXPECT_FALSE(fs::exists(temp.path() / "canary"));

    // A name with a quote cannot stand in the linker's command file: refused by name.
    const std::string quoted = "q\"uote.c";
    use(kVendorKeil, {quoted});
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("q\"uote.obj");
    road.Rebuild();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_EQ(ld.runs().size(), 1u);
}

TEST_F(ClassicProject, MissingToolAndNoFilesAreReported)
{
    record->compilerPath = (temp.path() / "bin" / "no-such-c51.exe").string();
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Compiler not found: ");
    road.Rebuild();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_NE(host.build.find("Compiler invocation cancelled...."), std::string::npos);
    EXPECT_TRUE(cc.runs().empty());
}

TEST_F(ClassicProject, NoBuildFilesTakesTheActiveDocumentOrSaysWhy)
{
    use(kVendorKeil, {});
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("No project or file is open to Build!");
        road.BuildMake();
    }
    struct NamedDocumentHost : StoppingHost
    {
        std::string doc;
        std::optional<std::string> activeDocumentPath() override { return doc; }
    } docHost;
    docHost.doc = path("one.c");
    std::ofstream(docHost.doc) << "x";
    BuildRoad other(docHost);
    other.setRecord(record.get());
    other.BuildMake();
    EXPECT_TRUE(other.lastBuildSucceeded()) << docHost.build;
    EXPECT_EQ(record->cFiles, Strings{path("one.c")});
    EXPECT_EQ(cc.runs().at(0).args.at(0), "one.c");
}

TEST_F(ClassicProject, HexGeneratorRunsOnceAfterASuccessfulBuild)
{
    FakeTool gen = FakeTool::install(temp.path() / "bin", "oh51");
    gen.script("exit 0\n"); // silent: never re-run
    record->generateHex = 1;
    record->hexGenerator = gen.pathString();
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    ASSERT_EQ(gen.runs().size(), 1u);
    EXPECT_EQ(gen.runs()[0].args, Strings{path("out.omf")});
    EXPECT_FALSE(fs::exists(src / "HexGen.txt"));

    cc.script("exit 2\n");
    road.Rebuild();
    EXPECT_EQ(gen.runs().size(), 1u); // not after a failed build
}

TEST_F(ClassicProject, BatchBuildRunsTheMakeFileInItsFolder)
{
    FakeTool make = FakeTool::install(src, "make.sh");
    make.script("write made\\n\nexit 0\n");
    record->useMake = 1;
    record->makeFile = make.pathString();
    record->downloadAfterBuild = 1;
    road.BuildMake();
    EXPECT_TRUE(road.lastBuildSucceeded());
    ASSERT_EQ(make.runs().size(), 1u);
    EXPECT_EQ(make.runs()[0].folder, src.string());
    EXPECT_EQ(host.build, "made\n");
    EXPECT_EQ(host.calls.back(), "compile button");
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "download"), host.calls.end());
    EXPECT_TRUE(cc.runs().empty());

    record->makeFile = path("absent.bat");
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("File not found:");
    road.BuildMake();
    EXPECT_FALSE(road.lastBuildSucceeded());
}

// Sound: Yes to choosing the files opens the build definition, and the link takes the lists
// chosen there; faulty: Yes ended the build as No did.
TEST_F(ClassicProject, ABuildWithoutListsOffersTheBuildDefinition)
{
    use(kVendorKeil, {});
    std::ofstream(src / "a.c") << "source\n";
    AddFileToGroup(*record, "", path("a.c"), 0);
    AddFileToGroup(*record, "Source Files", {}, 0);
    struct DefiningHost : StoppingHost
    {
        ProjectBuildConfig *record = nullptr;
        std::string object;
        bool defineBuildFiles(bool fromConfiguration) override
        {
            EXPECT_TRUE(fromConfiguration);
            if (object.empty())
                return false;
            record->libraryFiles = {object};
            return true;
        }
    } defining;
    defining.record = record.get();
    BuildRoad other(defining);
    other.setRecord(record.get());
    qm::test::ScriptedMessageBox boxes;
    for (qm::platform::Answer answer : {qm::platform::Answer::No, qm::platform::Answer::Yes}) {
        boxes.expect(answer, "Do you want to select files now?");
        boxes.expectOk("no files are selected to build");
        other.BuildMake();
        EXPECT_FALSE(other.lastBuildSucceeded());
    }
    EXPECT_TRUE(ld.runs().empty());

    defining.object = path("a.obj");
    std::ofstream(src / "a.obj") << "object\n";
    boxes.expect(qm::platform::Answer::Yes, "Do you want to select files now?");
    other.BuildMake();
    EXPECT_TRUE(other.lastBuildSucceeded()) << defining.build;
    ASSERT_EQ(ld.runs().size(), 1u);
    EXPECT_NE(commandFile().find("a.obj"), std::string::npos) << commandFile();
    EXPECT_EQ(boxes.pending(), 0u);
}
