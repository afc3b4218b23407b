// The project set-up commands in the real frame, offscreen: New Project with its dialog, Close
// Project, Target Build Configuration, and a removed file's documents.
#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/project_workspace_wnd.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/gui/build_config_dialog.h"
#include "toolchain/gui/build_dialog.h"
#include "toolchain/gui/new_file_dialog.h"
#include "toolchain/project_build_config.h"
#include "toolchain/tool_defaults.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCoreApplication>
#include <QTabBar>
#include <QTreeWidget>

#include <filesystem>

using namespace qm;
using namespace qm::app;
using platform::Answer;
using toolchain::NewFileKind;
namespace cmd = qm::resources::cmd;
namespace fs = std::filesystem;

namespace {

// Boots the real application and main frame for each test, with a temporary folder for the files a
// test writes. Tests act through the build commands or the command hub, as a menu would, and then
// read the result from the project record, the open documents, the project tree and the disk.
class ProjectCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The values are filled in before the section is moved into the app, since the pointer is
        // null afterwards, and the app has its settings before InitInstance() so that start-up
        // already works with them.
        auto section = std::make_unique<MemoryProfileSection>();
        section->values = {{"Vendor", "5"}, {"Load Project", "0"}, {"Debug I/F", "1"}};
        app.setSettingsSection(std::move(section));
        // A fatal failure in SetUp() makes the test framework skip the test body, so the tests can
        // use frame without checking it.
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        ASSERT_NE(frame, nullptr);
        frame->hub()->setRefreshInterval(0);
    }

    // Builds a full path in the temporary folder, for files that exist and for names a test
    // expects to be made or to be absent.
    std::string path(const std::string &name) const { return dir.file(name).string(); }
    // Adds one file to the project named blink and can be called repeatedly: two calls give one
    // project with two files. The source is really written to disk, so it can be opened, while
    // blink.wsp is just a path in the record. The tree is refreshed last, so it shows the file
    // added here.
    toolchain::ProjectBuildConfig &projectWith(const std::string &file)
    {
        toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
        record.workspacePath = path("blink.wsp");
        dir.write(file, "void main(void) {}\n");
        frame->buildCommands().addFileToGroup("", path(file), 0);
        frame->buildCommands().refreshProjectTree();
        return record;
    }
    // Leaves a document that counts as changed without touching its text, which is enough to bring
    // up the save question. It returns null if the file did not open. The check inside is an
    // EXPECT because ASSERT cannot be used in a function that returns a value, so callers assert
    // on the result.
    editor::CZedDoc *openChanged(const std::string &file)
    {
        EXPECT_TRUE(frame->documents().openSourceFile(path(file)));
        editor::CZedDoc *doc = frame->documents().sourceDocuments().findDocument(path(file));
        if (doc)
            doc->SetModifiedFlag(true);
        return doc;
    }
    // Cast to int so that tests can compare with plain numbers without mixing signed and unsigned
    // values.
    int openDocuments() const
    {
        return int(frame->documents().sourceDocuments().documents().size());
    }
    // Null when the tree has no top-level item. Closing a project does not lead to that: the root
    // stays and is renamed New_Project, so the tests read its text directly.
    QTreeWidgetItem *treeRoot() const
    {
        QTreeWidget *tree = frame->projectBar()->fileView();
        return tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr;
    }
    // Walks the linked list of groups and returns a copy of the files of the first one with this
    // name. A project must be open, as the record is used without a null check.
    std::vector<std::string> groupFiles(const std::string &name) const
    {
        const toolchain::ProjectBuildConfig *record = frame->buildManager().record();
        for (const toolchain::ProjectGroup *g = record->firstGroup.get(); g;
             g = g->next.get()) {
            if (g->name == name)
                return g->files;
        }
        // An unknown group gives one marker entry, such as "<no group Source Files>", rather than
        // an empty list. A test that expects an empty group therefore fails if the group is not
        // there at all.
        return {"<no group " + name + ">"};
    }

    // Declared before app, so it is destroyed after it: the application is gone before the
    // temporary folder it works in.
    test::TempDir dir;
    CZedApp app;
    // Borrowed from app, which hands it out in SetUp(); the fixture does not delete it.
    CMainFrame *frame = nullptr;
};

// Sound: every changed document is asked about before anything closes, and a Cancel keeps the
// project and its documents. Faulty: the close discarded the documents' edits unasked.
TEST_F(ProjectCommands, CloseProjectAsksAboutTheProjectAndEachChangedDocument)
{
    projectWith("main.c");
    ASSERT_NE(openChanged("main.c"), nullptr);
    frame->documents().setProjectModified(true);
    {
        // Answers are used up in the order they were scripted. The block ends this script before
        // the next one is set up.
        test::ScriptedMessageBox boxes;
        // Cancel on the project question has to end the close at once: no answer for main.c is
        // scripted at this point, though it is open and changed.
        boxes.expect(Answer::Cancel, "You are about to close this project.");
        EXPECT_FALSE(frame->buildCommands().CloseProject());
        // No to saving the project lets the close go on to the documents, where the second Cancel
        // stops it. The two calls use one and then two answers, so nothing may be pending after
        // them.
        boxes.expect(Answer::No, "You are about to close this project.");
        boxes.expect(Answer::Cancel, "Save changes to " + path("main.c"));
        EXPECT_FALSE(frame->buildCommands().CloseProject());
        EXPECT_EQ(boxes.pending(), 0u);
    }
    // Both cancelled closes must leave everything in place: the record, the open document and the
    // tree root named after blink.wsp.
    ASSERT_NE(frame->buildManager().record(), nullptr);
    EXPECT_EQ(openDocuments(), 1);
    EXPECT_EQ(treeRoot()->text(0), "blink");

    {
        test::ScriptedMessageBox boxes;
        boxes.expect(Answer::No, "You are about to close this project.");
        // With No to both questions the close goes through, and main.c on disk must still hold the
        // text projectWith() wrote.
        boxes.expect(Answer::No, "Save changes to");
        EXPECT_TRUE(frame->buildCommands().CloseProject());
        EXPECT_EQ(boxes.pending(), 0u);
    }
    EXPECT_EQ(frame->buildManager().record(), nullptr);
    EXPECT_EQ(openDocuments(), 0);
    EXPECT_EQ(treeRoot()->text(0), "New_Project");
    EXPECT_EQ(treeRoot()->childCount(), 0);
    EXPECT_EQ(qm::test::readFile(path("main.c")), "void main(void) {}\n");

    // An unsaved project is asked about as a session; Reset Project closes the same way.
    frame->buildCommands().buildConfig();
    // The record was null just above, so buildConfig() is called here to have a project again.
    // Unlike projectWith(), nothing gives it a workspace path, and that is the unsaved state the
    // session question is about.
    frame->documents().setProjectModified(true);
    test::ScriptedMessageBox boxes;
    boxes.expect(Answer::No, "Do you want to save the current session?");
    ASSERT_TRUE(frame->hub()->execute(cmd::ResetProject));
    EXPECT_EQ(frame->buildManager().record(), nullptr);
}

// Sound: Close Project empties the project tree; faulty: the tree went on showing the closed
// project's files, which no longer resolved.
TEST_F(ProjectCommands, TheWorkspaceCloseEmptiesTheProjectTree)
{
    // No document is opened here, so the project question is the one answer needed.
    projectWith("main.c");
    // Checked before the close so that the count of 0 afterwards shows a change from 1, not a tree
    // that was empty all along.
    ASSERT_EQ(treeRoot()->childCount(), 1);
    test::ScriptedMessageBox boxes;
    boxes.expect(Answer::No, "You are about to close this project.");
    ASSERT_TRUE(frame->hub()->execute(cmd::CloseProject));
    EXPECT_EQ(frame->buildManager().record(), nullptr);
    EXPECT_EQ(treeRoot()->text(0), "New_Project");
    EXPECT_EQ(treeRoot()->childCount(), 0);
}

// Removes two files whose documents differ in one point: main.c is open and unchanged, util.c is
// open and marked as changed.
TEST_F(ProjectCommands, RemovingAFileFromTheProjectClosesItsDocuments)
{
    projectWith("main.c");
    projectWith("util.c");
    ASSERT_TRUE(frame->documents().openSourceFile(path("main.c")));
    ASSERT_NE(openChanged("util.c"), nullptr);
    ASSERT_EQ(openDocuments(), 2);
    // No message box is scripted yet, since an unchanged document closes without a question. The
    // count of open documents drops from 2 to 1.
    frame->buildCommands().removeFileFromProject(path("main.c"), true);
    EXPECT_EQ(openDocuments(), 1);
    // A changed document is asked about; Cancel keeps it open, the file leaves the project.
    test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Cancel, "Save changes to");
    frame->buildCommands().removeFileFromProject(path("util.c"), true);
    EXPECT_EQ(openDocuments(), 1);
    // The Cancel held back the closing of the document and nothing else: util.c is still open, yet
    // the project has no files left and the tree root has no children.
    EXPECT_TRUE(frame->buildManager().record()->projectFiles.empty());
    EXPECT_EQ(treeRoot()->childCount(), 0);
}

// Runs the same command twice with the same edits in the dialog, first cancelled and then
// confirmed, so that the differences in the record come from OK alone.
TEST_F(ProjectCommands, TargetBuildConfigurationShowsTheDefaultsAndStoresOk)
{
    toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
    record.toolChainType = toolchain::kVendorHiTech;
    record.workspacePath = path("demo.wsp");
    // Both variables are captured by reference, so the test can count the dialogs and switch from
    // Cancel to OK between the two runs without a second responder.
    int shown = 0;
    bool accept = false;
    // Called with each modal dialog in place of a user. It works the controls, closes the dialog
    // and hands its result code back.
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "BuildConfigDialog");
        // A cast to a reference throws on a dialog of the wrong type, so the lines below never
        // work on a null pointer.
        auto &config = dynamic_cast<toolchain::CBuildConfigDlg &>(dialog);
        ++shown;
        // HI-TECH links an OMF file named after the project.
        EXPECT_EQ(config.outputEdit()->text().toStdString(), path("demo.omf"));
        EXPECT_TRUE(config.defineBuildButton()->isChecked());
        EXPECT_FALSE(config.batchEdit()->isEnabled());
        EXPECT_FALSE(config.hexEdit()->isEnabled());
        // The first run types image.omf as well and then cancels. The second run again expects
        // demo.omf at the top of this lambda, which shows that the cancelled text was dropped.
        config.outputEdit()->setText("image.omf");
        config.runToMainBox()->setChecked(true);
        config.generateHexBox()->setChecked(true);
        // Ticking the hex box turns its edit field on at once; the same field was off a few lines
        // above.
        EXPECT_TRUE(config.hexEdit()->isEnabled());
        if (accept)
            config.accept();
        else
            config.reject();
        return config.result();
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::TargetBuildConfiguration));
    // The hex box was ticked before the Cancel, so a value still at 0 means the record was left
    // alone.
    EXPECT_EQ(record.generateHex, 0);
    EXPECT_FALSE(frame->buildManager().buildDefined());

    accept = true;
    test::ScriptedMessageBox boxes;
    // With nothing to build yet the dialog says so; the answer never keeps it open.
    boxes.expect(Answer::No, "No files have been selected to assemble, compile or link!");
    ASSERT_TRUE(frame->hub()->execute(cmd::TargetBuildConfiguration));
    EXPECT_EQ(shown, 2);
    // The bare name image.omf was typed; OK stores it as a full path in the folder of demo.wsp.
    EXPECT_EQ(record.outputFile, path("image.omf"));
    EXPECT_EQ(record.generateHex, 1);
    EXPECT_TRUE(frame->buildCommands().runToMainOption());
    // OK defines the build even though the record has no source files and the offer to select some
    // was declined.
    EXPECT_TRUE(frame->buildManager().buildDefined());
    EXPECT_TRUE(frame->documents().projectModified());
    EXPECT_EQ(boxes.pending(), 0u);
}

// The build definition from its own command and from Customize: OK writes the lists, and a
// configuration cancelled afterwards keeps them.
TEST_F(ProjectCommands, TheBuildDefinitionEditsTheListsFromItsCommandAndFromCustomize)
{
    projectWith("main.c");
    projectWith("start.a51");
    frame->buildCommands().buildConfig().toolChainType = toolchain::kVendorKeil;
    int definitions = 0;
    // Serves two kinds of dialog, because Customize opens the build definition from inside the
    // configuration dialog. BuildDialog appears first from its own command and a second time
    // through Customize.
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        if (name == "BuildConfigDialog") {
            auto &config = dynamic_cast<toolchain::CBuildConfigDlg &>(dialog);
            // The click opens the build definition, so this same lambda is entered again and
            // finishes before click() returns. The configuration is then cancelled with the new
            // lists already written.
            config.customizeButton()->click();
            config.reject();
            return config.result();
        }
        EXPECT_EQ(name, "BuildDialog");
        auto &definition = dynamic_cast<toolchain::CBuildDlg &>(dialog);
        using Tab = toolchain::CBuildDlg::Tab;
        // The first pass checks the default lists and accepts them as they are: main.c is split
        // into its name and its folder with a closing slash, and the link list has an entry for
        // each of the two sources. The second pass empties the compile list.
        if (++definitions == 1) {
            EXPECT_EQ(definition.tabs()->count(), 3);
            EXPECT_EQ(definition.lowerList(Tab::Compile)->topLevelItem(0)->text(0), "main.c");
            EXPECT_EQ(definition.lowerList(Tab::Compile)->topLevelItem(0)->text(1).toStdString(),
                      dir.path().string() + "/");
            EXPECT_EQ(definition.lowerList(Tab::Link)->topLevelItemCount(), 2);
        } else {
            definition.removeAll(Tab::Compile);
        }
        definition.accept();
        return definition.result();
    });
    test::ScriptedMessageBox boxes;
    // Comes up once, for the first definition, when no lists exist yet. The second definition
    // finds them already made, so no further answer is scripted.
    boxes.expectOk("Default assemble, compile, and link selections have been made");
    ASSERT_TRUE(frame->hub()->execute(cmd::FileBuildConfiguration));
    // The defaults sort the sources by kind: main.c goes to the C files and start.a51 to the
    // assembly files.
    EXPECT_EQ(frame->buildManager().record()->cFiles, std::vector<std::string>{path("main.c")});
    EXPECT_TRUE(frame->buildManager().IsFileInBuild(path("start.a51")));
    EXPECT_TRUE(frame->documents().projectModified());

    ASSERT_TRUE(frame->hub()->execute(cmd::TargetBuildConfiguration));
    EXPECT_EQ(definitions, 2);
    // Cancelling the outer dialog does not undo the inner OK. The C list is empty as the second
    // pass left it, while the assembly list still holds start.a51.
    EXPECT_TRUE(frame->buildManager().record()->cFiles.empty());
    EXPECT_EQ(frame->buildManager().record()->assemblyFiles,
              std::vector<std::string>{path("start.a51")});
    EXPECT_EQ(boxes.pending(), 0u);
}

// Works on the dialog alone, without an application frame: the values go in through the
// constructor and are read back from its values member.
TEST(BuildConfigDialog, OkAsksForWhatIsMissingAndClosesWhateverTheAnswer)
{
    toolchain::DialogFolders folders;
    toolchain::BuildConfigValues values;
    values.useMake = true;
    // The callback tells the dialog whether the build files still have to be chosen. It returns
    // false here, so the question about selecting files stays out of this test.
    toolchain::CBuildConfigDlg dialog(values, folders, [] { return false; });
    EXPECT_TRUE(dialog.batchEdit()->isEnabled());
    EXPECT_FALSE(dialog.customizeButton()->isEnabled());
    test::ScriptedMessageBox boxes;
    test::ScriptedFileDialog files;
    // The answers follow the order of the questions. Yes opens a file dialog, whose choice becomes
    // the batch file; No to the OMF name leaves that field empty.
    boxes.expect(Answer::Yes, "a batch file name has not been defined");
    files.choose(platform::FileDialogKind::Open, "/work/p/build.sh");
    boxes.expect(Answer::No, "The absolute OMF filename");
    dialog.accept();
    // Accepted although the output file is still missing: OK asks about gaps but does not insist
    // on filling them.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.values.makeFile, "/work/p/build.sh");
    EXPECT_TRUE(dialog.values.outputFile.empty());
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(files.pending(), 0u);

    // The defined build turns the batch file's controls off and Customize on.
    dialog.defineBuildButton()->click();
    EXPECT_FALSE(dialog.batchEdit()->isEnabled());
    EXPECT_FALSE(dialog.batchBrowseButton()->isEnabled());
    EXPECT_TRUE(dialog.customizeButton()->isEnabled());
}

// Yes to choosing the build files runs Customize; a Dunfield project has no link tab.
TEST(BuildConfigDialog, YesToChoosingFilesRunsCustomize)
{
    toolchain::DialogFolders folders;
    toolchain::BuildConfigValues values;
    // With an output name set, the OMF question does not arise and the question about files is the
    // one left to answer.
    values.outputFile = "/work/p/out.omf";
    bool lists = false;
    int customized = 0;
    // Reports files as missing until customize has run, because lists is captured by reference and
    // read anew at each OK.
    toolchain::CBuildConfigDlg dialog(values, folders, [&] { return !lists; });
    // Stands in for the build definition dialog: it counts the call and marks the lists as made,
    // which is what silences the second accept().
    dialog.customize = [&] {
        ++customized;
        lists = true;
    };
    test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Yes, "Do you want to select files now?");
    dialog.accept();
    EXPECT_EQ(customized, 1);
    // Once the lists exist nothing is asked.
    dialog.accept();
    EXPECT_EQ(customized, 1);
    EXPECT_EQ(boxes.pending(), 0u);

    toolchain::ProjectBuildConfig record;
    // The tab set depends on the tool chain: Keil had three tabs in the test above, Dunfield gets
    // two.
    record.toolChainType = toolchain::kVendorDunfield;
    toolchain::CBuildDlg definition(record, false, false, folders);
    EXPECT_EQ(definition.tabs()->count(), 2);
    EXPECT_EQ(definition.bankCombo()->count(), 0);
}

// One name field serves both tabs. Leaving a tab stores its text and coming back restores it:
// "main" on the file tab, an empty field and then "demo" on the project tab, and "main" again on
// return.
TEST(NewFileDialog, EachTabKeepsItsNameAndOkCreatesWhatWasAsked)
{
    test::TempDir dir;
    // The flag selects the tab shown first, false for a file and true for a project. The list
    // holds the families on offer; its single entry is the selected one at the end without having
    // been clicked.
    toolchain::CNewFileDialog dialog(false, {"F30x"});
    dialog.SetLocation(dir.path().string());
    EXPECT_EQ(dialog.nameLabel()->text(), "File name:");
    EXPECT_TRUE(dialog.kindButton(NewFileKind::Blank)->isChecked());
    dialog.nameEdit()->setText("main");
    dialog.tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog.nameLabel()->text(), "Project name:");
    EXPECT_TRUE(dialog.nameEdit()->text().isEmpty());
    dialog.nameEdit()->setText("demo");
    dialog.tabs()->setCurrentIndex(0);
    EXPECT_EQ(dialog.nameEdit()->text(), "main");

    // Add to build only for a source kind that joins the project.
    dialog.kindButton(NewFileKind::CSource)->click();
    EXPECT_FALSE(dialog.addToBuildBox()->isEnabled());
    dialog.addToProjectBox()->setChecked(true);
    EXPECT_TRUE(dialog.addToBuildBox()->isEnabled());
    // A header turns the build box off again even though Add to project is still ticked, so both
    // conditions must hold at the same time.
    dialog.kindButton(NewFileKind::CHeader)->click();
    EXPECT_FALSE(dialog.addToBuildBox()->isEnabled());
    dialog.kindButton(NewFileKind::CSource)->click();
    dialog.addToBuildBox()->setChecked(true);

    // With Add to project, OK makes the file and then the project of the other tab's name.
    dialog.accept();
    EXPECT_TRUE(dialog.fileCreated());
    EXPECT_TRUE(dialog.projectCreated());
    EXPECT_TRUE(dialog.addToBuild());
    // The extension comes from what is created: "main" as C source becomes main.c, and "demo" as a
    // project becomes demo.wsp.
    EXPECT_EQ(dialog.GetFilePath(), dir.file("main.c").string());
    EXPECT_EQ(dialog.GetProjectPath(), dir.file("demo.wsp").string());
    EXPECT_EQ(dialog.GetSelectedFamily(), "F30x");
    EXPECT_TRUE(fs::exists(dir.file("main.c")));
    EXPECT_TRUE(fs::exists(dir.file("demo.wsp")));

    // A dotted project name is refused; an existing file is never emptied.
    toolchain::CNewFileDialog again(true, {});
    again.SetLocation(dir.path().string() + "/");
    // Entered on the project tab, where the name itself is refused, as the message shows.
    again.nameEdit()->setText("demo.wsp");
    test::ScriptedMessageBox boxes;
    boxes.expectOk("The name specified is not a valid name for a project");
    again.accept();
    EXPECT_FALSE(again.projectCreated());
    toolchain::CNewFileDialog third(false, {});
    third.SetLocation(dir.path().string());
    // The same name on the file tab is allowed, but the first dialog already made demo.wsp in this
    // folder, so creating it fails. This step depends on that earlier accept().
    third.nameEdit()->setText("demo.wsp");
    boxes.expectOk("Unable to create new file.");
    third.accept();
    EXPECT_FALSE(third.fileCreated());
    EXPECT_EQ(boxes.pending(), 0u);
}

// Follows New Project from the command to the files on disk, with a second temporary folder in the
// role of the program folder.
TEST_F(ProjectCommands, NewProjectWritesTheWorkspaceWithItsGroupsAndTheFamilyHeader)
{
    test::TempDir program;
    // The family name is the folder under Examples from which the headers are taken. Both files
    // must be in place before the command runs.
    program.write("Examples/F30x/Header_Files/C8051F300_defs.h", "sfr P0 = 0x80;\n");
    program.write("Examples/F30x/Header_Files/compiler_defs.h", "// common\n");
    frame->setProgramFolder(program.path().string());
    const fs::path location = dir.path() / "new project";
    // The folder is made beforehand, and the space in its name takes such a path through the whole
    // command.
    fs::create_directories(location);
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "NewFileDialog");
        auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
        EXPECT_EQ(create.nameLabel()->text(), "Project name:");
        EXPECT_EQ(create.familyList()->currentItem()->text(), "F30x");
        create.SetLocation(location.string());
        create.nameEdit()->setText("demo");
        create.projectTypeBox()->setCurrentIndex(2);
        create.accept();
        return create.result();
    });
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::NewProject));
    // No answer was scripted and no box may have appeared: the project is created without a
    // question.
    EXPECT_TRUE(boxes.texts().empty());

    const toolchain::ProjectBuildConfig *record = frame->buildManager().record();
    ASSERT_NE(record, nullptr);
    const std::string workspace = (location / "demo.wsp").string();
    EXPECT_EQ(record->workspacePath, workspace);
    // Empty means that the group exists and has no files; a missing group would give the marker
    // entry of groupFiles().
    EXPECT_TRUE(groupFiles("Source Files").empty());
    // The project lists the copies beside its workspace, not the originals in the program folder.
    EXPECT_EQ(groupFiles("Header Files"),
              (std::vector<std::string>{(location / "C8051F300_defs.h").string(),
                                        (location / "compiler_defs.h").string()}));
    EXPECT_EQ(qm::test::readFile(location / "C8051F300_defs.h"), "sfr P0 = 0x80;\n");
    // A new project starts on JTAG, and its workspace is written at once.
    EXPECT_EQ(record->debugInterface, 0);
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::Jtag);
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // the workspace begins with this header line, line end included.
    EXPECT_EQ(qm::test::readFile(workspace).rfind("[WorkState_v1_1]\r\n", 0), 0u);
    EXPECT_EQ(treeRoot()->text(0), "demo");
}

// Starts without a project of its own and checks each place the new file has to reach: the active
// document, the Source Files group, the build and the remembered folder.
TEST_F(ProjectCommands, NewFileOpensTheFileAndAddsItToTheProjectAndTheBuild)
{
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &) {
        auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
        EXPECT_EQ(create.nameLabel()->text(), "File name:");
        create.SetLocation(dir.path().string());
        create.nameEdit()->setText("main");
        create.kindButton(NewFileKind::CSource)->click();
        // Follows the order a user must take: the build box is enabled only once a source kind is
        // chosen and Add to project is ticked.
        create.addToProjectBox()->setChecked(true);
        create.addToBuildBox()->setChecked(true);
        create.accept();
        return create.result();
    });
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::NewFile));
    std::string active;
    ASSERT_TRUE(frame->documents().activeDocumentPath(active));
    EXPECT_EQ(active, path("main.c"));
    EXPECT_EQ(groupFiles("Source Files"), std::vector<std::string>{path("main.c")});
    EXPECT_TRUE(frame->buildManager().IsFileInBuild(path("main.c")));
    EXPECT_TRUE(frame->documents().projectModified());
    // The dialog's location becomes the remembered folder in slot 0, the one the open dialogs
    // share.
    EXPECT_EQ(frame->buildManager().dialogFolders().GetRememberedFolder(0), dir.path().string());
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: when New File with a new project meets a cancelled close, the empty files its dialog
// made are gone and the name can be used again; a workspace that was there stays as it was.
// Faulty: the zero-byte demo.wsp stayed and the next New Project "demo" was refused.
TEST_F(ProjectCommands, CancelledCloseAfterNewFileLeavesNoNewFileBehind)
{
    projectWith("blink.c");
    frame->documents().setProjectModified(true);
    // Makes a responder for one pair of names. The names are captured by value because the
    // parameters are gone once this function has returned, well before the dialog opens.
    auto answer = [&](const std::string &file, const std::string &project) {
        return [&, file, project](QDialog &dialog, const std::string &) {
            auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
            create.SetLocation(dir.path().string());
            // The project name is entered on its own tab first and the dialog then returns to the
            // file tab. OK there creates both, since the project tab keeps its name and Add to
            // project is ticked.
            create.tabs()->setCurrentIndex(1);
            create.nameEdit()->setText(QString::fromStdString(project));
            create.tabs()->setCurrentIndex(0);
            create.nameEdit()->setText(QString::fromStdString(file));
            create.kindButton(NewFileKind::CSource)->click();
            create.addToProjectBox()->setChecked(true);
            create.accept();
            return create.result();
        };
    };
    test::ScriptedMessageBox boxes;
    {
        platform::ScopedModalResponder dialogs(answer("main", "demo"));
        // The dialog has already made main.c and demo.wsp when this question comes up, because the
        // open blink project must be closed before the new one can take its place.
        boxes.expect(Answer::Cancel, "You are about to close this project.");
        ASSERT_TRUE(frame->hub()->execute(cmd::NewFile));
    }
    EXPECT_FALSE(fs::exists(path("demo.wsp")));
    EXPECT_FALSE(fs::exists(path("main.c")));
    // The cancelled close leaves the old project open, so its workspace path is unchanged.
    EXPECT_EQ(frame->buildManager().record()->workspacePath, path("blink.wsp"));

    // An existing workspace is not the dialog's to create, so it is never removed.
    dir.write("other.wsp", "[WorkState_v1_1]\r\n");
    {
        // other.wsp already exists, so the dialog reports the failure itself and no close question
        // is scripted.
        platform::ScopedModalResponder dialogs(answer("util", "other"));
        boxes.expectOk("Unable to create new file.");
        ASSERT_TRUE(frame->hub()->execute(cmd::NewFile));
    }
    // Equal contents show that the file was neither removed nor emptied.
    EXPECT_EQ(qm::test::readFile(dir.file("other.wsp")), "[WorkState_v1_1]\r\n");
    EXPECT_EQ(boxes.pending(), 0u);
}

// The file dialogs open where the user last worked: the last project's folder at start, and
// the workspace and document dialogs share the project files' folder.
TEST(DialogFoldersInFrame, StartInTheLastProjectsFolderAndAreShared)
{
    // Does not use the fixture, because the last project has to be in the settings before
    // InitInstance() runs. The folder is declared before the app so that it outlives it.
    test::TempDir dir;
    const std::string last = dir.write("last.wsp", "").string();
    auto section = std::make_unique<MemoryProfileSection>();
    section->values = {{"Load Project", "0"}, {"ProjectName", last}};
    CZedApp app;
    app.setSettingsSection(std::move(section));
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame *frame = app.mainFrame();
    frame->hub()->setRefreshInterval(0);
    test::ScriptedFileDialog files;
    // An empty choice stands for a user who picks nothing. The request is recorded all the same,
    // and its start folder is what the test is after.
    files.choose(platform::FileDialogKind::OpenMany, std::vector<std::string>{});
    ASSERT_TRUE(frame->hub()->execute(cmd::OpenFile));
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].folder, dir.path().string());
    editor::EditorHost &host = frame->editorHost();
    EXPECT_EQ(host.dialogFolder(), dir.path().string());
    // Written through the editor host and read back through the build manager: both reach the same
    // remembered folder, so a change on one side shows on the other.
    host.rememberDialogFolder("/work/elsewhere");
    EXPECT_EQ(frame->buildManager().dialogFolders().GetRememberedFolder(0), "/work/elsewhere");
}

} // namespace

// Sound: the two file lists of every tab share the page's height. Faulty: the Files to Link
// tab's upper list showed three rows over an empty band.
TEST(BuildDefinitionDialog, TheListsOfEveryTabShareThePageHeight)
{
    toolchain::DialogFolders folders;
    toolchain::ProjectBuildConfig record;
    record.toolChainType = toolchain::kVendorSdcc;
    toolchain::CBuildDlg definition(record, false, false, folders);
    definition.resize(430, 560);
    // The dialog has to be shown, as a layout gives its widgets their real sizes only when they
    // become visible.
    definition.show();
    using Tab = toolchain::CBuildDlg::Tab;
    for (const Tab tab : {Tab::Assemble, Tab::Compile, Tab::Link}) {
        SCOPED_TRACE(int(tab));
        // The tab values double as page indexes. The events are processed before measuring because
        // a page is laid out when it comes to the front, and its lists would otherwise still have
        // old sizes.
        definition.tabs()->setCurrentIndex(int(tab));
        QCoreApplication::processEvents();
        const QTreeWidget *upper = definition.upperList(tab);
        const QTreeWidget *lower = definition.lowerList(tab);
        // Allows a tenth of difference either way in whole numbers: with a lower list of 200
        // pixels the upper one may have 180 to 220.
        EXPECT_GE(upper->height() * 10, lower->height() * 9);
        EXPECT_LE(upper->height() * 10, lower->height() * 11);
        // Only the lower list's caption stands between the two.
        const int gap = lower->geometry().top() - upper->geometry().bottom();
        // Both positions are relative to the parent widget. Less than three text lines leaves room
        // for a caption and its spacing but not for an empty band: at a line height of 16 the gap
        // must stay below 48.
        EXPECT_LT(gap, 3 * upper->fontMetrics().height());
    }
}
