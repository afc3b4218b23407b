// The Dunfield chain through its console stub, with fake tools in its place.
#include "toolchain/build_road.h"

#include "toolchain/error_locator.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include "fake_tool.h"
#include "recording_host.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm::toolchain;
using qm::test::FakeTool;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Builds a two-file project whose tool runs all go through one fake stub. Member order matters:
// the paths and the stub are made from temp, and road takes a reference to host, so both must be
// declared first. The record is also declared before road, so it outlives the object that is given
// its raw pointer.
struct DunfieldProject : ::testing::Test
{
    qm::test::TempDir temp;
    fs::path bin = temp.path() / "mc";
    fs::path src = temp.path() / "src";
    FakeTool stub = FakeTool::install(temp.path() / "IDEfiles" / "MC" / "BIN", "DFSTUB.EXE");
    std::unique_ptr<ProjectBuildConfig> record;
    qm::test::RecordingHost host;
    BuildRoad road{host};

    void SetUp() override
    {
        // The build hands these paths to the stub as its first argument. The fake stub logs them
        // and starts none of them.
        for (const char *tool : {"mcp", "mcc51", "mco51", "asm51", "slink", "mapomf51"})
            FakeTool::install(bin, tool);
        fs::create_directories(src);
        RememberedTools tools{kVendorDunfield, path(bin, "asm51"), path(bin, "mcc51"),
                              path(bin, "slink")};
        record = NewBuildConfig(true, {}, tools);
        record->workspacePath = path(src, "proj.wsp");
        record->outputFile = path(src, "prog");
        for (const char *f : {"m.c", "s.asm"}) {
            std::ofstream(src / f) << "source\n";
            AddFileToGroup(*record, "", path(src, f), 0);
            AddFileToBuild(*record, f, false);
        }
        // The record stays owned by the fixture. Tests change it after this call and the build
        // sees the change.
        road.setRecord(record.get());
        road.setDunfieldStubFolder((temp.path() / "IDEfiles" / "MC" / "BIN").string());
    }
    static std::string path(const fs::path &folder, const std::string &name)
    {
        return (folder / name).string();
    }
};

} // namespace

TEST_F(DunfieldProject, StubChainLinkAndListingScan)
{
    // The stub writes the listing the assembler would: a source line, then its error.
    stub.script("outfromarg 2 .lst \\n  0010 mov a,#1\\n** ERROR ** - Undefined symbol\\n");
    // Puts mco51 into the expected chain, so m.c passes through m.pre and m.opt before it becomes
    // m.asm.
    record->runOptimizer = 1;
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    const auto runs = stub.runs();
    // Three runs for m.c, then link, assemble and map. s.asm has no run of its own, because slink
    // takes assembly text and asm51 runs once, on the linked prog.d51.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].args, (Strings{path(bin, "mcp"), "m.c", "m.pre", "-c", "-l"}));
    EXPECT_EQ(runs[0].folder, src.string());
    EXPECT_EQ(runs[1].args,
              (Strings{path(bin, "mcc51"), "m.pre", "m.opt", "-c", "-l", "-s", "m=3"}));
    EXPECT_EQ(runs[2].args, (Strings{path(bin, "mco51"), "m.opt", "m.asm"}));
    EXPECT_EQ(runs[3].args,
              (Strings{path(bin, "slink"), "@brwlink.txt", "i=\\mc\\lib51\\medium.lib", "-l",
                       "l=\\mc\\lib51", "-s", path(src, "prog.d51")}));
    // The assembly source is listed before the compiled file, although m.c was added first.
    EXPECT_EQ(qm::test::readFile(src / "brwlink.txt"),
              path(src, "s.asm") + "\n" + path(src, "m.asm") + "\n");
    EXPECT_EQ(runs[4].args, (Strings{path(bin, "asm51"), "prog.d51", "-f", "-i", "-s"}));
    EXPECT_EQ(runs[5].args, (Strings{path(bin, "mapomf51"), "prog", "i=40.01", "n=41.N"}));

    // In the asm51 run argument 2 is prog.d51, so the script writes prog.lst. The scan puts the
    // assembled file's name in front of the error line and leaves the source line as it was. The
    // build still counts as succeeded.
    const std::string scanned
        = "  0010 mov a,#1\n(" + path(src, "prog.d51") + ")** ERROR ** - Undefined symbol\n";
    EXPECT_NE(host.build.find(scanned), std::string::npos) << host.build;
    // The error line leads back to the file it names.
    const LocateResult res
        = LocateBuildError(record.get(), "", "(" + path(src, "m.c") + ")** ERROR ** - x",
                           "a b c d e f g h i j k 12 rest", "");
    // The number comes from the line above the error: a to k are eleven words, and the twelfth is
    // 12.
    EXPECT_EQ(res.action, LocateResult::Action::Open);
    EXPECT_EQ(res.line, 12);
}

TEST_F(DunfieldProject, BlanksInLinkInputsAndAMissingStubAreRefused)
{
    road.setDunfieldStubFolder(path(temp.path(), "nowhere"));
    {
        // The block ends this box's life before the second one is set up below.
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Dunfield Win32 console stub not found: ");
        road.BuildMake();
        EXPECT_FALSE(road.lastBuildSucceeded());
    }
    // The stub must be found again, or the build would stop at the earlier message and not reach
    // the check on link inputs.
    road.setDunfieldStubFolder((temp.path() / "IDEfiles" / "MC" / "BIN").string());
    const fs::path spaced = temp.path() / "my src";
    fs::create_directories(spaced);
    std::ofstream(spaced / "t.asm") << "x\n";
    AddFileToGroup(*record, "", path(spaced, "t.asm"), 0);
    // The full path is given here, unlike the bare names in SetUp, because the file lies outside
    // the project folder. The blank in "my src" is what the linker check finds.
    AddFileToBuild(*record, path(spaced, "t.asm"), false);
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("A space character has been detected in the linker input path");
    road.BuildMake();
    EXPECT_FALSE(road.lastBuildSucceeded());
    // Compile steps may have reached the stub before the refusal, so only a slink run is ruled
    // out.
    for (const auto &run : stub.runs())
        EXPECT_NE(run.args.at(0), path(bin, "slink"));
}
