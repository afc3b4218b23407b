// Project XML import: the checks before anything changes, the steps over a recording host, and
// the real frame building and saving the project a file describes.
#include "app/project_xml_import.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"
#include "frame_start.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm;
using namespace qm::app;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

// QM_FIXTURES_DIR must be defined by the build as a string. The "bad" folder below this path is
// walked file by file, so adding a file there adds a case.
const fs::path kFixtures = fs::path(QM_FIXTURES_DIR) / "app" / "xml";

// Records every call in order; the record is a real one, so the steps can be read back.
struct RecordingImportHost : ProjectImportHost
{
    // buildConfig() hands this out by reference, so what the import writes can be read here after
    // it returns.
    toolchain::ProjectBuildConfig record;
    std::vector<std::string> calls;
    // When false, closeProject() still logs its call and then refuses, which shows whether
    // anything ran after the refusal.
    bool closes = true;
    bool saveAsAnswer = false;
    // The starting text tells "never set" apart from "set to empty": an empty PartNumber element
    // must turn "none" into "".
    std::string partNumber = "none";

    bool closeProject() override
    {
        calls.push_back("close");
        return closes;
    }
    // Not logged, and neither is setPartNumberText(), so the expected call lists have no entry for
    // them.
    toolchain::ProjectBuildConfig &buildConfig() override { return record; }
    void fillToolDefaults(toolchain::ProjectBuildConfig &r) override
    {
        // The type is logged before the defaults are filled in, so "defaults 6" proves that the
        // vendor number was already in the record at that moment.
        calls.push_back("defaults " + std::to_string(r.toolChainType));
        toolchain::FillToolDefaults(r);
    }
    void setPartNumberText(const std::string &text) override { partNumber = text; }
    void selectDebugInterface(int selector) override
    {
        calls.push_back("interface " + std::to_string(selector));
    }
    void setAdapterSerialNumber(const std::string &serial) override
    {
        calls.push_back("serial " + serial);
    }
    int addFileToGroup(const std::string &group, const std::string &path,
                       std::uint32_t flags) override
    {
        // Only the file name is logged, which keeps the expected lists independent of the
        // temporary folder. A call for the group itself has an empty path and reads "group A||0".
        calls.push_back("group " + group + "|" + fs::path(path).filename().string() + "|"
                        + std::to_string(flags));
        return toolchain::AddFileToGroup(record, group, path, flags);
    }
    int addFileToBuild(const std::string &path, bool) override
    {
        // Reports success without touching the record, so the build list cannot be checked through
        // this host. The tests on the real frame do that with IsFileInBuild().
        calls.push_back("build " + fs::path(path).filename().string());
        return 1;
    }
    void refreshProjectTree() override { calls.push_back("tree"); }
    void markProjectModified() override { calls.push_back("modified"); }
    bool saveWorkspaceTo(const std::string &path) override
    {
        calls.push_back("save " + fs::path(path).filename().string());
        // Writes a real file with known content, so a test can tell a replaced workspace from one
        // left alone.
        std::ofstream(path) << "saved";
        return true;
    }
    bool saveWorkspaceAs() override
    {
        calls.push_back("save as");
        return saveAsAnswer;
    }
    void initDialogFoldersFromProject() override { calls.push_back("folders"); }
};

// Puts the body into the root element unchanged and unescaped, so callers pass ready XML. An empty
// body gives a project without elements.
std::string project(const std::string &body)
{
    return "<?xml version=\"1.0\"?>\n<ProjectXML>\n" + body + "</ProjectXML>\n";
}

} // namespace

// Sound: the elements apply in their order over the record, groups and files as written.
TEST(ProjectXmlImport, SmallFilesApplyTheirElements)
{
    // Holds the untouched defaults for type 6, used below to show that a Compiler element changes
    // the path and leaves the other defaults in place.
    toolchain::ProjectBuildConfig iar;
    iar.toolChainType = 6;
    toolchain::FillToolDefaults(iar);
    // Each list is the complete expected log, order included. No row names a workspace, so every
    // list ends in "save as". In the collapsed row the flag is 1 for "true" and "untrue" but 0 for
    // "True": case matters, and text around the word does not.
    const struct
    {
        const char *what;
        std::string body;
        std::vector<std::string> calls;
        std::string partNumber = "none";
    } cases[] = {
        {"Vendor 6 then Compiler",
         "<Vendor>6</Vendor><Compiler>/opt/iar/icc8051</Compiler>",
         {"close", "defaults 6", "tree", "modified", "save as"}},
        {"no Vendor", "<Assembler>as51</Assembler>",
         {"close", "tree", "modified", "save as"}},
        {"collapsed True, true and untrue",
         "<Folders><Folder name=\"A\" collapsed=\"True\"/><Folder name=\"B\" collapsed=\"true\"/>"
         "<Folder name=\"C\" collapsed=\"untrue\"/></Folders>",
         {"close", "group A||0", "group B||1", "group C||1", "tree", "modified", "save as"}},
        {"an empty PartNumber", "<PartNumber/>",
         {"close", "tree", "modified", "save as"}, ""},
        {"Folders without a Folder", "<Folders><Group name=\"G\"/></Folders>",
         {"close", "tree", "modified", "save as"}},
        {"a file that does not resolve, then one that does",
         "<Folders><Folder name=\"\"><File name=\"gone.c\" build=\"true\"/>"
         "<File name=\"next.c\" build=\"true\"/></Folder></Folders>",
         {"close", "group ||0", "group |gone.c|0", "build gone.c", "group |next.c|0",
          "build next.c", "tree", "modified", "save as"}},
        {"interface and serial", "<KeltProtocol>1</KeltProtocol><AdapterSN>QM7</AdapterSN>",
         {"close", "interface 1", "serial QM7", "tree", "modified", "save as"}},
        {"texts trimmed, after a byte-order mark",
         "<Vendor> 5 </Vendor><AdapterSN>\n  QM8\t</AdapterSN>",
         {"close", "defaults 5", "serial QM8", "tree", "modified", "save as"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // The three bytes in front are a UTF-8 byte-order mark, so every row also checks that the
        // reader accepts one. The folder holds no other file, so gone.c is missing and the import
        // must carry on past it.
        const std::string path = dir.write("p.wsx", "\xEF\xBB\xBF" + project(c.body)).string();
        RecordingImportHost host;
        test::ScriptedMessageBox boxes;
        // The result is 1 although this host answers false to Save As: a cancelled save does not
        // make the import fail. The last argument is the longest serial number accepted.
        EXPECT_EQ(ImportProjectXml(path, host, 127), 1);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(host.partNumber, c.partNumber);
        EXPECT_TRUE(boxes.requests().empty());
        if (std::string(c.what) == "Vendor 6 then Compiler") {
            EXPECT_EQ(host.record.compilerFlags, iar.compilerFlags);
            EXPECT_EQ(host.record.compilerPath, "/opt/iar/icc8051");
            EXPECT_EQ(host.record.assemblerPath, iar.assemblerPath);
            EXPECT_EQ(host.record.linkerFlags, iar.linkerFlags);
        }
        // Without a Vendor element the type stays that of a fresh record and no defaults are
        // filled in, yet the assembler path is still taken over.
        if (std::string(c.what) == "no Vendor") {
            EXPECT_EQ(host.record.toolChainType, toolchain::ProjectBuildConfig().toolChainType);
            EXPECT_EQ(host.record.assemblerPath, "as51");
        }
    }
}

// Sound: a damaged or unsafe file is refused with its reason before anything changes: no
// close, no record, no file. Faulty: it failed silently, or cut and stored what it could.
TEST(ProjectXmlImport, DamagedFilesAreRefusedWithTheirReason)
{
    // Counted so that an empty folder cannot pass: the loop would then check nothing, and the
    // minimum after it fails.
    int files = 0;
    for (const auto &entry : fs::directory_iterator(kFixtures / "bad")) {
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::string first;
        std::getline(in, first);
        // Each bad file states its expected reason in a comment on its first line. For "<!-- abc
        // -->", open is 0 and close is 8, so the cut starts at 5, takes 3 characters and gives
        // "abc". A new file needs such a line, or the test stops at the assertion.
        const std::size_t open = first.find("<!-- "), close = first.find(" -->");
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
        const std::string reason = first.substr(open + 5, close - open - 5);
        RecordingImportHost host;
        test::ScriptedMessageBox boxes;
        // Scripts only the fixed start of the message. The reason that follows is searched for
        // separately in the recorded request.
        boxes.expectOk("The project file \"" + entry.path().string()
                       + "\" could not be imported: ");
        EXPECT_EQ(ImportProjectXml(entry.path().string(), host, 127), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        // Must hold before the first request is indexed below.
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_NE(boxes.requests()[0].text.find(reason), std::string::npos)
            << boxes.requests()[0].text;
        // Not even "close" may be logged, so the file has to be fully checked before the open
        // project is touched.
        EXPECT_TRUE(host.calls.empty());
    }
    EXPECT_GE(files, 8);

    test::TempDir dir;
    // Shared by the two refusals that follow, so the single check of its calls at the end covers
    // both.
    RecordingImportHost host;
    test::ScriptedMessageBox boxes;
    boxes.expectOk("could not be imported: No such file or directory");
    EXPECT_EQ(ImportProjectXml(dir.file("none.wsx").string(), host, 127), 0);
    boxes.expectOk("\"AdapterSN\" is longer than 4 characters");
    const std::string serial
        = dir.write("s.wsx", project("<AdapterSN>QM0042</AdapterSN>")).string();
    // "QM0042" has 6 characters against a limit of 4. The serial is refused, not shortened to fit.
    EXPECT_EQ(ImportProjectXml(serial, host, 4), 0);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(host.calls.empty());
}

// Sound: a workspace already at "WorkSpaceName" is replaced only after a Yes; without a name
// Save As asks, and its Cancel leaves the imported project open and modified.
TEST(ProjectXmlImport, AnExistingWorkspaceIsReplacedOnlyAfterYes)
{
    test::TempDir dir;
    const std::string existing = dir.write("old.wsp", "[WorkState_v1_1]\r\nkept\r\n").string();
    // The element says OLD.WSP while the disk has old.wsp. The question must name the existing
    // file, so the lookup ignores case; an exact one could miss it on a case-sensitive file system
    // and write a second workspace.
    const std::string path
        = dir.write("p.wsx", project("<WorkSpaceName>OLD.WSP</WorkSpaceName>")).string();
    test::ScriptedMessageBox boxes;
    {
        RecordingImportHost host;
        // The question comes before the project is closed, so a No leaves the call log empty and
        // the old bytes in place.
        boxes.expect(Answer::No, existing + " already exists.\nDo you want to replace it?");
        EXPECT_EQ(ImportProjectXml(path, host, 127), 0);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(test::readFile(existing), "[WorkState_v1_1]\r\nkept\r\n");
    }
    {
        RecordingImportHost host;
        boxes.expect(Answer::Yes, "already exists");
        EXPECT_EQ(ImportProjectXml(path, host, 127), 1);
        // With a name given, the save goes straight to that path and no "save as" appears. The
        // dialog folders are set after the save.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"close", "tree", "modified",
                                                        "save old.wsp", "folders"}));
        EXPECT_EQ(test::readFile(existing), "saved");
    }
    {
        // A name with a drive letter names no place here: the file goes beside the .wsx.
        RecordingImportHost host;
        const std::string drive = dir.write(
            "d.wsx", project("<WorkSpaceName>C:\\Proj\\Blink.wsp</WorkSpaceName>")).string();
        EXPECT_EQ(ImportProjectXml(drive, host, 127), 1);
        EXPECT_EQ(host.record.workspacePath, dir.file("Blink.wsp").string());
    }
    {
        RecordingImportHost host;
        host.closes = false;
        // A refused close ends the import with 0, and nothing after "close" may run.
        EXPECT_EQ(ImportProjectXml(dir.write("n.wsx", project("")).string(), host, 127), 0);
        EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
    }
    EXPECT_EQ(boxes.pending(), 0u);
    // One request for the No and one for the Yes. The drive-letter run and the refused close must
    // not ask anything.
    EXPECT_TRUE(boxes.requests().size() == 2u);
}

namespace {

// Starts a real frame over a temporary folder. Members are destroyed in reverse order, so the
// application goes before the folder object that holds its project files. The frame is a plain
// pointer that this class never deletes.
class ImportFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = test::startFrame(app, {{"Vendor", "0"}, {"Load Project", "0"}});
        // A fatal failure here keeps the test body from running, so the tests can use the frame
        // without checking it again.
        ASSERT_NE(frame, nullptr);
        // The files are copied because the import writes its workspace beside the .wsx, which
        // would otherwise put it among the fixtures.
        for (const char *name : {"full.wsx", "main.c", "util.c", "blink.h", "notes.txt"})
            fs::copy_file(kFixtures / name, dir.path() / name);
    }
    // Walks the linked groups of the current record and returns the first with this name, or null.
    // The record must exist. The result belongs to the record, so look it up again after another
    // import.
    const toolchain::ProjectGroup *group(const std::string &name) const
    {
        for (const toolchain::ProjectGroup *g = frame->buildManager().record()->firstGroup.get();
             g; g = g->next.get()) {
            if (g->name == name)
                return g;
        }
        return nullptr;
    }

    test::TempDir dir;
    CZedApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// Sound: the frame builds the project the file describes and writes its workspace; a damaged
// file leaves the open project as it was.
TEST_F(ImportFrame, FullFileBuildsAndSavesTheProjectAndADamagedOneChangesNothing)
{
    test::ScriptedMessageBox boxes;
    frame->ImportProjectXmlFile(dir.file("full.wsx").string());
    const std::string workspace = dir.file("blink.wsp").string();
    ASSERT_TRUE(fs::exists(workspace));
    const toolchain::ProjectBuildConfig *record = frame->buildManager().record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->workspacePath, workspace);
    EXPECT_EQ(record->toolChainType, 5);
    EXPECT_EQ(record->compilerPath, "sdcc");
    EXPECT_EQ(record->compilerFlags, "-c --debug --use-stdout -V --model-small");
    EXPECT_EQ(record->debugInterface, 1);
    ASSERT_NE(group("Header Files"), nullptr);
    // Only the lowest bit is compared, the one a collapsed folder sets; the other bits are left
    // open.
    EXPECT_EQ(group("Header Files")->flags & 1u, 1u);
    EXPECT_EQ(group("Source Files")->flags & 1u, 0u);
    ASSERT_NE(group("Notes"), nullptr) << "an element named Group is a group too";
    EXPECT_TRUE(frame->buildManager().IsFileInBuild(dir.file("main.c").string()));
    EXPECT_TRUE(frame->buildManager().IsFileInBuild(dir.file("util.c").string()));
    EXPECT_FALSE(frame->buildManager().IsFileInBuild(dir.file("blink.h").string()));
    // The serial number is looked for in the saved file and not in memory, which shows that it
    // reached the workspace.
    EXPECT_NE(test::readFile(workspace).find("QM0042"), std::string::npos);
    EXPECT_EQ(frame->buildCommands().partNumberText(), "Tarne20F310");
    EXPECT_TRUE(boxes.requests().empty());

    // Taken after the good import, so the comparison at the end shows that the refused file did
    // not cause a rewrite.
    const std::string before = test::readFile(workspace);
    boxes.expectOk("could not be imported: \"Vendor\" must be a number from 0 to 6");
    frame->ImportProjectXmlFile((kFixtures / "bad" / "vendor_9.wsx").string());
    EXPECT_EQ(boxes.pending(), 0u);
    // The record is fetched again, so the check sees the project that is open now and not an
    // earlier pointer.
    EXPECT_EQ(frame->buildManager().record()->workspacePath, workspace);
    EXPECT_EQ(test::readFile(workspace), before);
}

// Sound: the import's own save writes what Save Project then writes: a missing file keeps its
// entry, a drive-letter path is written as Windows writes it, and an empty template stays
// empty. Faulty: the drive-letter path came out with "/" for "\\", and reading the project
// back gave the empty preprocessor template a blank, so the next save wrote other bytes.
TEST_F(ImportFrame, TheImportSavesWhatSaveProjectSaves)
{
    // In a raw string the backslashes of the Windows path stay as typed. The XML declaration
    // follows the opening parenthesis directly because it must be the very first thing in the
    // document.
    const std::string wsx = dir.write("odd.wsx", R"(<?xml version="1.0"?>
<ProjectXML>
  <WorkSpaceName>odd.wsp</WorkSpaceName>
  <Vendor>5</Vendor>
  <Folders>
    <Folder name="Source Files">
      <File name="main.c" build="true"/>
      <File name="Missing.c" build="true"/>
      <File name="C:\Users\lab\Thermo\Extra.c"/>
    </Folder>
  </Folders>
</ProjectXML>
)").string();
    test::ScriptedMessageBox boxes;
    // Each save reads the project back and asks for the two files it cannot find.
    for (int i = 0; i < 3; ++i)
        boxes.expect(platform::Answer::No, "Project file not found");
    frame->ImportProjectXmlFile(wsx);
    const std::string workspace = dir.file("odd.wsp").string();
    // Keeps the bytes of the import's own save before the second save overwrites them.
    const std::string imported = test::readFile(workspace);
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_FALSE(imported.empty());
    // No entry may lose its name: a file that cannot be found must not be written as an empty
    // FileName.
    EXPECT_EQ(imported.find("FileName=\r\n"), std::string::npos) << imported;
    // Missing.c is written as a bare name, while the path with a drive letter is kept whole with
    // its backslashes.
    EXPECT_NE(imported.find("FileName=Missing.c\r\n"), std::string::npos) << imported;
    EXPECT_NE(imported.find("FileName=C:\\Users\\lab\\Thermo\\Extra.c\r\n"), std::string::npos)
        << imported;

    // The first three answers are used up by now, so the second save needs its own set.
    for (int i = 0; i < 3; ++i)
        boxes.expect(platform::Answer::No, "Project file not found");
    frame->documents().setProjectModified(true);
    // Runs the ordinary save command through the hub, so the comparison below sets it against the
    // import's own save.
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    const std::string saved = test::readFile(workspace);
    // Compares the whole content, so a difference in any entry, blank or line ending fails the
    // test.
    EXPECT_EQ(saved, imported);
    EXPECT_EQ(boxes.pending(), 0u);
}
