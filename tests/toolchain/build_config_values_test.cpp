// Target Build Configuration's values without the dialog, and the file work of New Project.
#include "toolchain/build_config_values.h"
#include "toolchain/new_project.h"
#include "toolchain/project_build_config.h"
#include "toolchain/tool_defaults.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qm::toolchain;
namespace fs = std::filesystem;

namespace {

TEST(BuildConfigValues, DefaultsBeforeTheDialog)
{
    qm::test::TempDir dir;
    const std::string linker = dir.write("BL51.EXE", "").string();
    struct Case
    {
        int vendor;
        std::string output, linker;
        bool generatorExists;
        std::string wantOutput, wantGenerator;
    } cases[] = {
        // An empty output is named after the workspace, without its extension.
        {kVendorKeil, "", "", false, "/work/p/blink", ""},
        // HI-TECH links an OMF file: ".omf" is added unless the name holds it already.
        {kVendorHiTech, "", "", false, "/work/p/blink.omf", ""},
        {kVendorHiTech, "/o/x.omf", "", false, "/o/x.omf", ""},
        {kVendorSdcc, "/o/x", "", false, "/o/x", ""},
        // The generator beside the linker, with its extension, only when that file exists.
        {kVendorKeil, "/o/x", linker, true, "/o/x", (dir.path() / "oh51.EXE").string()},
        {kVendorKeil, "/o/x", linker, false, "/o/x", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vendor);
        SCOPED_TRACE(c.output);
        fs::remove(dir.file("oh51.EXE"));
        if (c.generatorExists)
            dir.write("oh51.EXE", "");
        ProjectBuildConfig record;
        record.toolChainType = c.vendor;
        record.workspacePath = "/work/p/blink.wsp";
        record.outputFile = c.output;
        record.linkerPath = c.linker;
        record.useMake = 1;
        record.makeFile = "/work/p/make.sh";
        record.objectExtension = ".obj";
        const BuildConfigValues v = prepareBuildConfigValues(record, true);
        EXPECT_EQ(record.outputFile, c.wantOutput);
        EXPECT_EQ(record.hexGenerator, c.wantGenerator);
        EXPECT_EQ(v.outputFile, c.wantOutput);
        EXPECT_EQ(v.hexGenerator, c.wantGenerator);
        EXPECT_TRUE(v.useMake);
        EXPECT_TRUE(v.runToMain);
        EXPECT_EQ(v.makeFile, "/work/p/make.sh");
        EXPECT_EQ(v.objectExtension, ".obj");
    }
}

TEST(BuildConfigValues, StoredAfterOk)
{
    ProjectBuildConfig record;
    record.workspacePath = "/work/p/blink.wsp";
    record.makeFile = "/work/p/old.sh";
    BuildConfigValues v;
    v.outputFile = "image.omf";
    v.makeFile = "/work/p/new.sh";
    v.hexGenerator = "/tools/oh51";
    v.objectExtension = "no extension";
    v.download = v.generateHex = true;
    bool runToMain = true;
    // The defined build keeps the batch file it had; a bare output name goes beside the project.
    storeBuildConfigValues(record, v, runToMain);
    EXPECT_EQ(record.outputFile, "/work/p/image.omf");
    EXPECT_EQ(record.makeFile, "/work/p/old.sh");
    EXPECT_EQ(record.useMake, 0);
    EXPECT_EQ(record.downloadAfterBuild, 1);
    EXPECT_EQ(record.autoSave, 0);
    EXPECT_EQ(record.generateHex, 1);
    EXPECT_EQ(record.hexGenerator, "/tools/oh51");
    EXPECT_EQ(record.objectExtension, "no extension");
    EXPECT_FALSE(runToMain);

    v.useMake = true;
    v.outputFile = "/elsewhere/image.omf";
    storeBuildConfigValues(record, v, runToMain);
    EXPECT_EQ(record.makeFile, "/work/p/new.sh");
    EXPECT_EQ(record.outputFile, "/elsewhere/image.omf");
    EXPECT_EQ(PlaceInWorkspaceFolder("C:image.omf", "/work/p/blink.wsp"), "C:image.omf");
    EXPECT_EQ(StripExtension("C:\\Proj\\blink.wsp"), "C:/Proj/blink");
    EXPECT_EQ(StripExtension(""), "");
}

TEST(NewProjectFiles, NamesAndEmptyFiles)
{
    const struct
    {
        const char *name;
        NewFileKind kind;
        const char *want;
    } names[] = {
        {"main", NewFileKind::CSource, "main.c"},
        {"main.h", NewFileKind::CSource, "main.h"},
        {"start", NewFileKind::AsmSource, "start.asm"},
        {"regs", NewFileKind::AsmHeader, "regs.INC"},
        {"notes", NewFileKind::Blank, "notes"},
    };
    for (const auto &c : names)
        EXPECT_EQ(newFileName(c.name, c.kind), c.want) << c.name;
    EXPECT_EQ(joinLocation("/work/p", "a.c"), "/work/p/a.c");
    EXPECT_EQ(joinLocation("/work/p/", "a.c"), "/work/p/a.c");
    EXPECT_EQ(locationNoSlash("/work/p/"), "/work/p");
    EXPECT_EQ(locationNoSlash("/"), "/");

    qm::test::TempDir dir;
    const fs::path fresh = dir.file("new.c");
    EXPECT_TRUE(createEmptyFile(fresh.string()));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    // Sound: an existing file keeps its text; faulty: "new" emptied the user's source.
    const fs::path existing = dir.write("main.c", "void main(void) {}\n");
    EXPECT_FALSE(createEmptyFile(existing.string()));
    EXPECT_EQ(qm::test::readFile(existing), "void main(void) {}\n");
    EXPECT_FALSE(createEmptyFile((dir.path() / "missing" / "x.c").string()));
}

TEST(NewProjectFiles, ExampleHeaderCopies)
{
    qm::test::TempDir program;
    const fs::path headers = program.path() / "Examples" / "F30x" / "Header_Files";
    fs::create_directories(headers);
    fs::create_directories(program.path() / "Examples" / "c51F00x");
    program.write("Examples/notes.txt", "");
    program.write("Examples/F30x/Header_Files/F30x_defs.h", "f30x");
    program.write("Examples/F30x/Header_Files/F31x_defs.h", "f31x");
    program.write("Examples/F30x/Header_Files/compiler_defs.h", "common");
    program.write("Examples/F30x/Header_Files/f30x.inc", "asm");
    EXPECT_EQ(exampleFamilies(program.path().string()),
              (std::vector<std::string>{"c51F00x", "F30x"}));

    qm::test::TempDir project;
    const std::string to = project.path().string();
    // Only the first family header, plus the common one.
    EXPECT_EQ(CopyExampleHeader(headers.string(), "*_defs.h", to),
              (std::vector<std::string>{(project.path() / "F30x_defs.h").string(),
                                        (project.path() / "compiler_defs.h").string()}));
    EXPECT_EQ(qm::test::readFile(project.file("F30x_defs.h")), "f30x");
    EXPECT_FALSE(fs::exists(project.file("F31x_defs.h")));
    EXPECT_EQ(CopyExampleHeader(headers.string(), "*.INC", to),
              (std::vector<std::string>{(project.path() / "f30x.inc").string()}));

    // Sound: a header already in the project's folder is listed and kept as it is; faulty: the
    // example overwrote the user's edited copy.
    project.write("compiler_defs.h", "mine");
    CopyExampleHeader(headers.string(), "*_defs.h", to);
    EXPECT_EQ(qm::test::readFile(project.file("compiler_defs.h")), "mine");

    // Without a family header any header serves; without a folder nothing is copied.
    qm::test::TempDir plain;
    plain.write("board.h", "b");
    qm::test::TempDir other;
    EXPECT_EQ(CopyExampleHeader(plain.path().string(), "*_defs.h", other.path().string()),
              (std::vector<std::string>{(other.path() / "board.h").string()}));
    EXPECT_TRUE(CopyExampleHeader((plain.path() / "none").string(), "*_defs.h", to).empty());
}

} // namespace
