// The HI-TECH and IAR drivers with fake tools found on PATH under the tools' own names.
#include "toolchain/build_road.h"

#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include "fake_tool.h"
#include "recording_host.h"
#include "scoped_environment.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"


#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace qm::toolchain;
using qm::test::FakeTool;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

struct ConnectedHost : qm::test::RecordingHost
{
    std::string part;
    std::string connectedPartName() override { return part; }
};

// Puts a folder first on PATH while it lives.
struct PathPrefix
{
    std::string old;
    explicit PathPrefix(const fs::path &folder)
    {
        if (const char *p = std::getenv("PATH"))
            old = p;
        ::setenv("PATH", (folder.string() + ":" + old).c_str(), 1);
    }
    ~PathPrefix() { ::setenv("PATH", old.c_str(), 1); }
};

struct DriverProject : ::testing::Test
{
    // No program Inc folder, so the default flags hold no include option: these tests are
    // about the steps.
    ScopedToolChainEnvironment environment{{"", {}, {}}};
    qm::test::TempDir temp;
    fs::path bin = temp.path() / "bin";
    fs::path src = temp.path() / "src";
    PathPrefix path{bin};
    std::unique_ptr<ProjectBuildConfig> record;
    ConnectedHost host;
    BuildRoad road{host};

    void use(int vendor, const Strings &files, bool pro = false)
    {
        fs::create_directories(src);
        // The PRO linker path is what makes a HI-TECH project PRO; it is found on PATH.
        const std::string linker = pro ? defaultExecutable(vendor, ToolKind::Linker) : "";
        RememberedTools tools{vendor, "", "", linker};
        bool proFromPath = false;
        record = NewBuildConfig(true, {}, tools, &proFromPath);
        EXPECT_EQ(proFromPath, pro);
        record->workspacePath = file("proj.wsp");
        for (const std::string &f : files) {
            std::ofstream(src / f) << "source\n";
            AddFileToGroup(*record, "", file(f), 0);
            AddFileToBuild(*record, f, pro);
        }
        road.setProMode(pro);
        road.setRecord(record.get());
    }
    std::string file(const std::string &name) const { return (src / name).string(); }
};

} // namespace

TEST_F(DriverProject, HiTechProLinksP1FilesAndNamesTheChip)
{
    FakeTool c51 = FakeTool::install(bin, "c51");
    c51.script("write compiled\\n\n");
    host.part = "C8051F120";
    use(kVendorHiTech, {"x.c", "y.asm"}, true);
    // A plain C object in the list, as an older project holds it.
    record->libraryFiles = {file("x.obj"), file("y.obj")};
    record->outputFile = file("prog");
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    const auto runs = c51.runs();
    ASSERT_EQ(runs.size(), 3u); // compile, assemble, link
    EXPECT_EQ(runs[0].args,
              (Strings{"-Bs", "--pass1", "-G", "--errformat=Error  [%n] %f %l %s",
                       "--Chip=C8051F120", "x.c"}));
    EXPECT_EQ(runs[0].folder, src.string());
    EXPECT_EQ(runs[2].args, Strings{"@" + file("brwlink.txt")});
    EXPECT_EQ(qm::test::readFile(src / "brwlink.txt"),
              " -Bs -M --OUTPUT=eomf51 --Chip=C8051F120 -O" + file("prog.omf") + " " + file("x.p1")
                  + " " + file("y.obj") + "  ");
    // The chip name is kept in the project; the output got its OMF extension.
    EXPECT_EQ(record->compilerFlags.find("--Chip=none"), std::string::npos);
    EXPECT_EQ(record->outputFile, file("prog.omf"));
}

TEST_F(DriverProject, HiTechCompilerErrorLineFailsTheStep)
{
    FakeTool c51 = FakeTool::install(bin, "c51");
    c51.script("write Error  [192] x.c 3 undefined identifier\\n\nexit 0\n");
    use(kVendorHiTech, {"x.c"});
    road.BuildMake();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_EQ(c51.runs().size(), 1u); // no link
    EXPECT_NE(host.build.find("Compiler invocation failed"), std::string::npos);
}

TEST_F(DriverProject, IarStepsAndLinkerRootFolders)
{
    FakeTool icc = FakeTool::install(bin, "icc8051");
    FakeTool a8051 = FakeTool::install(bin, "a8051");
    FakeTool xlink = FakeTool::install(bin, "xlink");
    use(kVendorIar, {"m.c", "s.s51"});
    record->libraryFiles.push_back(file("old.rel"));
    road.BuildMake();
    ASSERT_TRUE(road.lastBuildSucceeded()) << host.build;
    EXPECT_EQ(icc.runs().at(0).args, (Strings{file("m.c"), "-o", "m.r51", "-v0", "--debug", "-e"}));
    EXPECT_EQ(a8051.runs().at(0).args,
              (Strings{"-v0", "-s+", "-M<>", "-r", "-w+", "-O" + src.string() + "/", "s.s51"}));
    const std::string root = "C:/Program Files/IAR Systems/Embedded Workbench 7.60";
    const Strings link = xlink.runs().at(0).args;
    ASSERT_GE(link.size(), 8u);
    EXPECT_EQ(
        Strings(link.begin(), link.begin() + 8),
        (Strings{file("m.r51"), file("s.r51"), "-o", file("m.a51"), "-I" + root + "/8051/config",
                 "-I" + root + "/8051/LIB/clib", "-f", "lnk51ew.xcl"}));
    EXPECT_EQ(std::count(link.begin(), link.end(), file("old.rel")), 0);
}

// Sound: a compile that would delete a project's own .a51 source fails by name; faulty: the
// IAR compile step of name.c deletes name.a51.
TEST_F(DriverProject, IarCompileKeepsAnAssemblySourceOfTheSameName)
{
    FakeTool::install(bin, "icc8051");
    FakeTool::install(bin, "a8051");
    FakeTool::install(bin, "xlink");
    use(kVendorIar, {"m.c", "m.a51"});
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk(file("m.a51"));
    road.BuildMake();
    EXPECT_FALSE(road.lastBuildSucceeded());
    EXPECT_TRUE(fs::exists(src / "m.a51"));
}
