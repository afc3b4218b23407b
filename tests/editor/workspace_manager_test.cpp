#include "editor/workspace_manager.h"

#include "editor/document_manager.h"
#include "editor/model/workspace_file.h"
#include "editor/source_doc_template.h"
#include "editor/workspace_host.h"
#include "editor/zed_doc.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "toolchain/project_build_config.h"

#include <gtest/gtest.h>

#include <QMdiArea>

#include <filesystem>

using namespace qm;
using editor::CCustomWrkspcEx;
using platform::FileDialogKind;
using test::readFile;

namespace {

// The workspace manager's record and device calls, and what its observers hear, in order.
class RecordingWorkspaceHost : public editor::WorkspaceHost
{
public:
    toolchain::ProjectBuildConfig *buildConfig() const override { return record.get(); }
    toolchain::ProjectBuildConfig &NewBuildConfig() override
    {
        calls.push_back("NewBuildConfig");
        record = std::make_unique<toolchain::ProjectBuildConfig>();
        return *record;
    }
    void FreeBuildConfig() override
    {
        calls.push_back("FreeBuildConfig");
        record.reset();
    }
    void SetProjectModified(bool m) override { modified = m; }
    bool projectModified() const override { return modified; }
    int adapterKind() const override { return currentAdapter; }
    bool isConnected() const override { return connected; }
    bool loadDeviceFor(const editor_model::WorkspaceIdentity &loaded) override
    {
        calls.push_back("loadDeviceFor");
        loadedDevices.push_back(loaded);
        return true;
    }
    // What the workspace manager keeps or asks without recording it.
    QWidget *mainWindow() const override { return nullptr; }
    std::vector<editor::ControlBar> controlBars() const override { return {}; }
    void applyBarStyle(QWidget *, std::uint32_t) override { }
    bool QuerySaveProject() override { return true; }
    std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const override
    {
        return std::nullopt;
    }

    std::unique_ptr<toolchain::ProjectBuildConfig> record;
    int currentAdapter = 3;
    std::optional<editor_model::WorkspaceIdentity> identity;
    std::vector<editor_model::WorkspaceIdentity> loadedDevices;
    bool connected = false;
    bool modified = false;
    std::vector<std::string> calls;
};

const char *stepName(editor::LoadStep step)
{
    switch (step) {
    case editor::LoadStep::Values: return "Values";
    case editor::LoadStep::Link: return "Link";
    case editor::LoadStep::Adapter: return "Adapter";
    case editor::LoadStep::Folders: return "Folders";
    case editor::LoadStep::Tree: return "Tree";
    case editor::LoadStep::Device: return "Device";
    }
    return "?";
}

// One role's observer: writes what it hears into the host's list, with its role's name.
class RecordingObserver : public editor::WorkspaceObserver
{
public:
    RecordingObserver(RecordingWorkspaceHost &host, std::string name)
        : m_host(host)
        , m_name(std::move(name))
    { }

    void projectOpening(const editor::ProjectOpening &opening) override
    {
        add(std::string("opening") + (opening.fullLoad ? "" : " kept")
            + (opening.reload ? " reload" : ""));
    }
    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override
    {
        add(stepName(step));
        if (step == editor::LoadStep::Tree)
            projectName = load.path;
        if (step == editor::LoadStep::Adapter)
            selectedAdapter = load.selectAdapter.value_or(-1);
        if (step == editor::LoadStep::Folders)
            filesAtFolders = load.record.projectFiles;
        if (step == editor::LoadStep::Tree)
            filesAtTree = load.record.projectFiles;
    }
    void projectSaving(editor_model::ProjectFrameValues &values) override
    {
        if (m_host.identity)
            values.identity = m_host.identity;
    }
    void projectSaved() override { add("saved"); }
    void projectOpened(bool fromDialog) override { add(fromDialog ? "opened dialog" : "opened"); }
    void projectClosing() override { add("closing"); }
    void projectClosed() override { add("closed"); }

    std::string projectName;
    int selectedAdapter = -1;
    std::vector<std::string> filesAtFolders, filesAtTree;

private:
    void add(const std::string &what)
    {
        m_host.calls.push_back(m_name + " " + what);
    }

    RecordingWorkspaceHost &m_host;
    std::string m_name;
};

// The manager's calls of a load as the one observer (of role Frame) hears them.
const std::vector<std::string> kLoadCalls = {
    "Frame opening", "FreeBuildConfig", "NewBuildConfig", "Frame Values", "Frame Link",
    "Frame Adapter", "Frame Folders",   "Frame Tree",     "Frame Device",
};

// A save reads back what it wrote, keeping the remembered folders, then says it is saved.
std::vector<std::string> saveCalls(std::vector<std::string> load, bool fullLoad = true)
{
    load.front() = fullLoad ? "Frame opening reload" : "Frame opening kept reload";
    load.push_back("Frame saved");
    return load;
}

struct Workspace : ::testing::Test
{
    test::TempDir dir;
    RecordingWorkspaceHost host;
    RecordingObserver frame{host, "Frame"};
    QMdiArea area;
    platform::ProfileStore recent{dir.path() / "config"};
    editor::DocumentManager documents{area, nullptr, nullptr, &host};
    CCustomWrkspcEx &manager = documents.workspaceManager();

    Workspace()
    {
        area.show();
        documents.setRecentStore(&recent);
        manager.subscribe(editor::WorkspaceRole::Frame, frame);
    }
    std::string wsp(const std::string &name = "blink.wsp") const
    {
        return dir.file(name).string();
    }
    // A project with one open source, saved.
    void saveProject()
    {
        host.NewBuildConfig().workspacePath = wsp();
        host.record->toolChainType = 5;
        ASSERT_TRUE(documents.openSourceFile(dir.write("main.c", "void main(void) {}\n")));
        host.calls.clear();
        ASSERT_EQ(manager.SaveWorkspaceFile(wsp()), 1);
    }
};

// Sound: a save writes the workspace, reloads the record from what it wrote and heads the
// recent list; opening it again restores the documents, and saving once more writes the same
// bytes.
TEST_F(Workspace, SaveOpenAndSaveAgainIsByteIdentical)
{
    saveProject();
    EXPECT_EQ(host.calls, saveCalls(kLoadCalls)) << "a plain save reloads with a full load";
    const std::string first = readFile(wsp());
    EXPECT_EQ(first.rfind("[WorkState_v1_1]\r\n", 0), 0u);
    EXPECT_NE(first.find("DocPathName=main.c\r\n"), std::string::npos);
    EXPECT_EQ(manager.recentMenu(),
              (std::vector<editor_model::RecentMenuItem>{{43031, "&1 " + wsp(), true, true}}));
    EXPECT_EQ(host.record->toolChainType, 5);

    documents.sourceDocuments().closeAllDocuments();
    host.calls.clear();
    ASSERT_EQ(manager.OpenWorkspaceFile(wsp()), 1);
    EXPECT_EQ(host.calls, kLoadCalls);
    EXPECT_EQ(frame.projectName, wsp());
    std::string active;
    ASSERT_TRUE(documents.activeDocumentPath(active));
    EXPECT_EQ(active, dir.file("main.c").string());

    // Save Project keeps the debug state: its reload is not a full one.
    host.calls.clear();
    ASSERT_TRUE(manager.OnSaveProject());
    EXPECT_EQ(saveCalls(kLoadCalls, false), host.calls);
    // The first save turned the open document into the project's file.
    const std::string second = readFile(wsp());
    EXPECT_NE(second.find("[WorkState_v1_1.PFiles.FileName]\r\nFileName=main.c\r\n"),
              std::string::npos);

    documents.sourceDocuments().closeAllDocuments();
    ASSERT_EQ(manager.OpenWorkspaceFile(wsp()), 1);
    ASSERT_TRUE(manager.OnSaveProject());
    EXPECT_EQ(readFile(wsp()), second);
}

// Sound: a workspace opened by a bare name is named by its full path: saved, its files stay
// relative to its folder, and the recent list reopens it from another folder. Faulty: paths
// were made relative to "/" ("FileName=tmp/.../main.c") and the reload asked for doubled paths.
TEST_F(Workspace, OpenedByARelativeNameItSavesAndReopensFromAnotherFolder)
{
    saveProject();
    documents.sourceDocuments().closeAllDocuments();
    struct Back
    {
        std::filesystem::path to = std::filesystem::current_path();
        ~Back() { std::filesystem::current_path(to); }
    } back;
    std::filesystem::current_path(dir.path());
    ASSERT_EQ(manager.OpenWorkspaceFile("blink.wsp"), 1);
    EXPECT_EQ(frame.projectName, wsp());
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(manager.OnSaveProject());
    EXPECT_EQ(boxes.pending(), 0u);
    const std::string saved = readFile(wsp());
    EXPECT_NE(saved.find("FileName=main.c\r\n"), std::string::npos);
    EXPECT_EQ(saved.find(dir.path().relative_path().string()), std::string::npos) << saved;

    std::filesystem::current_path(dir.path() / "config");
    documents.sourceDocuments().closeAllDocuments();
    ASSERT_EQ(manager.recentMenu().at(0).text, "&1 " + wsp());
    ASSERT_EQ(manager.OpenWorkspaceFile(wsp()), 1);
    std::string active;
    ASSERT_TRUE(documents.activeDocumentPath(active));
    EXPECT_EQ(active, dir.file("main.c").string());
}

// Sound: a damaged workspace is refused before anything changes: the open documents, their
// changes, the record and the recent list stay. Faulty: the project was reset and the record
// freed first, then the read failed.
TEST_F(Workspace, DamagedWorkspaceLeavesTheOpenProject)
{
    saveProject();
    documents.activeDocument()->SetModifiedFlag(true);
    const std::string good = readFile(wsp());
    const struct
    {
        const char *name;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"empty.wsp", "", "empty.wsp"},
        {"cut.wsp", good.substr(0, good.size() - 1), "cut.wsp"},
        {"nul.wsp", std::string("[WorkState_v1_1]\r\nx=\0\r\n", 22), "nul.wsp"},
        {"noframes.wsp", "[WorkState_v1_1]\r\nVendor=5\r\n",
         "Project Data Corrupted or not found!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes).string();
        host.calls.clear();
        test::ScriptedMessageBox boxes;
        boxes.expectOk(c.reason);
        EXPECT_EQ(manager.OpenWorkspaceFile(path), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(host.calls.empty());
        ASSERT_NE(host.record, nullptr);
        EXPECT_EQ(host.record->workspacePath, wsp());
        EXPECT_EQ(documents.snapshot().openDocuments, 1);
        EXPECT_TRUE(documents.activeDocument()->IsModified());
        EXPECT_EQ(manager.currentName(), wsp());
    }
    EXPECT_EQ(manager.recentProjects(), std::vector<std::string>{wsp()});
}

// Sound: a save that cannot be written leaves the old workspace byte for byte, says why and
// keeps the project modified. Faulty: the file was truncated first and success reported.
TEST_F(Workspace, FailedSaveKeepsTheOldWorkspace)
{
    saveProject();
    const std::string before = readFile(wsp());
    // A group the file cannot carry: the save refuses before writing.
    host.record->firstGroup = std::make_unique<toolchain::ProjectGroup>();
    host.record->firstGroup->name = "Frames";
    host.modified = true;
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Frames");
    EXPECT_FALSE(manager.OnSaveProject());
    EXPECT_EQ(readFile(wsp()), before);
    EXPECT_TRUE(host.modified);
}

TEST_F(Workspace, ReadOnlyWorkspaceAsksBeforeSaving)
{
    saveProject();
    const std::string before = readFile(wsp());
    ASSERT_TRUE(platform::SetFileReadOnly(wsp(), true));
    int answer = platform::CSaveAsOverwriteDlg::kCancel;
    platform::ScopedModalResponder dialog301(
        [&](QDialog &, const std::string &) { return answer; });
    EXPECT_FALSE(manager.OnSaveProject());
    EXPECT_TRUE(platform::IsFileReadOnly(wsp()));

    // Save As asks for a name, always; a cancelled one keeps the project modified.
    answer = platform::CSaveAsOverwriteDlg::kSaveAs;
    host.modified = true;
    {
        test::ScriptedFileDialog files;
        files.cancel(FileDialogKind::Save);
        EXPECT_FALSE(manager.OnSaveProject());
    }
    EXPECT_TRUE(host.modified);
    EXPECT_EQ(readFile(wsp()), before);

    answer = platform::CSaveAsOverwriteDlg::kOverwrite;
    EXPECT_TRUE(manager.OnSaveProject());
    EXPECT_FALSE(platform::IsFileReadOnly(wsp()));
}

// Sound: an untitled document is asked for a name when the workspace is saved; cancelled, it
// has no node.
TEST_F(Workspace, UntitledDocumentIsAskedForAName)
{
    host.NewBuildConfig().workspacePath = wsp();
    documents.sourceDocuments().NewDocument();
    test::ScriptedFileDialog files;
    files.cancel(FileDialogKind::Save);
    ASSERT_EQ(manager.SaveWorkspaceFile(wsp()), 1);
    EXPECT_EQ(files.pending(), 0u);
    EXPECT_EQ(readFile(wsp()).find("Document-0"), std::string::npos);
}

TEST_F(Workspace, CloseProjectRunsItsStepsInOrder)
{
    saveProject();
    host.calls.clear();
    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Cancel, CCustomWrkspcEx::kCloseQuestion);
    EXPECT_FALSE(manager.OnCloseProject());
    EXPECT_TRUE(host.calls.empty());
    boxes.expect(platform::Answer::No, CCustomWrkspcEx::kCloseQuestion);
    EXPECT_TRUE(manager.OnCloseProject());
    // The observers clear what the project left while its record is there.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Frame closing", "FreeBuildConfig",
                                                    "Frame closed"}));
    EXPECT_EQ(documents.snapshot().openDocuments, 0);
    EXPECT_FALSE(manager.isOpen());
    EXPECT_EQ(manager.recentMenu().front().checked, false);
}

// Every damaged file of the corpus is refused with its file named, and the open project, its
// changed document and its record stay as they were.
TEST_F(Workspace, EveryDamagedFileIsRefused)
{
    saveProject();
    documents.activeDocument()->SetModifiedFlag(true);
    const std::string before = readFile(wsp());
    int files = 0;
    for (const auto &entry :
         std::filesystem::directory_iterator(QM_FIXTURES_DIR "/editor/bad")) {
        if (entry.path().extension() != ".wsp")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        host.calls.clear();
        test::ScriptedMessageBox boxes;
        boxes.expectOk(entry.path().filename().string());
        EXPECT_EQ(manager.OpenWorkspaceFile(entry.path().string()), 0);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(documents.snapshot().openDocuments, 1);
        EXPECT_TRUE(documents.activeDocument()->IsModified());
        ASSERT_NE(host.record, nullptr);
        EXPECT_EQ(host.record->workspacePath, wsp());
    }
    EXPECT_GE(files, 5);
    EXPECT_EQ(readFile(wsp()), before);
}

// The hand-written workspace: its documents (Windows paths in another case) open with the
// active one in front and the second frame of Main.C; saved, reopened and saved again, the
// file is byte-identical.
TEST_F(Workspace, HandmadeWorkspaceOpensAndRoundTrips)
{
    std::filesystem::copy(QM_FIXTURES_DIR "/editor", dir.path() / "project",
                          std::filesystem::copy_options::recursive);
    const std::string path = (dir.path() / "project" / "handmade.wsp").string();
    ASSERT_EQ(manager.OpenWorkspaceFile(path), 1);
    const auto docs = documents.sourceDocuments().documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]->pathName(), (dir.path() / "project" / "src" / "main.c").string());
    EXPECT_EQ(documents.sourceDocuments().framesOf(*docs[0]).size(), 2u);
    EXPECT_EQ(docs[1]->language(), "Assembly");
    EXPECT_EQ(documents.activeDocument(), docs[0]);
    ASSERT_NE(host.record, nullptr);
    ASSERT_NE(host.record->firstGroup, nullptr);

    ASSERT_TRUE(manager.OnSaveProject());
    const std::string saved = readFile(path);
    documents.sourceDocuments().closeAllDocuments();
    ASSERT_EQ(manager.OpenWorkspaceFile(path), 1);
    ASSERT_TRUE(manager.OnSaveProject());
    EXPECT_EQ(readFile(path), saved);
}

// The project's adapter differs from the selected one: Yes takes the selected one into the
// record, No keeps the project's and selects it; connected, nothing is selected.
TEST_F(Workspace, AdapterMismatchIsAskedAndDecidesTheSelection)
{
    saveProject();
    const struct
    {
        platform::Answer answer;
        bool connected;
        int record, selected;
    } cases[] = {
        {platform::Answer::Yes, false, 3, 3},
        {platform::Answer::No, false, 2, 2},
        {platform::Answer::No, true, 2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer) * 10 + c.connected);
        host.currentAdapter = host.record->adapterKind = 2;
        ASSERT_TRUE(manager.OnSaveProject());
        host.currentAdapter = 3;
        host.connected = c.connected;
        test::ScriptedMessageBox boxes;
        boxes.expect(c.answer, CCustomWrkspcEx::kAdapterMismatch);
        documents.sourceDocuments().closeAllDocuments();
        ASSERT_EQ(manager.OpenWorkspaceFile(wsp()), 1);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(host.record->adapterKind, c.record);
        EXPECT_EQ(frame.selectedAdapter, c.selected);
        host.connected = false;
    }
}

// Sound: the workspace's device is loaded only by an open that goes ahead; a cancelled close
// of the old documents leaves the device record alone. Faulty: the device check loaded it
// before the open could still be refused.
TEST_F(Workspace, DeviceIsLoadedOnlyWhenTheOpenGoesAhead)
{
    const editor_model::WorkspaceIdentity tarne{"Tarne5", 5, 1};
    host.identity = tarne;
    saveProject();
    host.identity.reset();
    host.loadedDevices.clear();
    documents.activeDocument()->SetModifiedFlag(true);
    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Cancel, "Save changes to");
    manager.OnOpenRecentProject(0);
    EXPECT_TRUE(host.loadedDevices.empty());
    EXPECT_TRUE(documents.activeDocument()->IsModified());

    boxes.expect(platform::Answer::No, "Save changes to");
    manager.OnOpenRecentProject(0);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(host.loadedDevices, std::vector<editor_model::WorkspaceIdentity>{tarne});
}

// Sound: a load runs in a fixed order whatever order its observers subscribed in: all of them
// hear each step before the next begins, in role order; the workspace's device is loaded
// before the record is made; the dialog folders come before missing files are looked for and
// the tree after them. A close clears with the record still there. Faulty: observers heard
// in subscription order, or a step run early, would have the link settings reconnect before
// the project's JTAG chain was set, or the tree show the files as stored.
TEST_F(Workspace, EveryObserverHearsALoadStepByStepInRoleOrder)
{
    const std::vector<std::pair<editor::WorkspaceRole, const char *>> roles = {
        {editor::WorkspaceRole::Windows, "Windows"}, {editor::WorkspaceRole::Watch, "Watch"},
        {editor::WorkspaceRole::Debug, "Debug"}, {editor::WorkspaceRole::Connection, "Connection"},
        {editor::WorkspaceRole::Build, "Build"}};
    std::vector<std::unique_ptr<RecordingObserver>> observers;
    for (const auto &[role, name] : roles) {
        observers.push_back(std::make_unique<RecordingObserver>(host, name));
        manager.subscribe(role, *observers.back());
    }
    // A file moved beside the workspace is found there while the load runs.
    host.identity = editor_model::WorkspaceIdentity{"Tarne5", 5, 1};
    host.NewBuildConfig().workspacePath = wsp();
    host.record->projectFiles = {dir.file("gone/lib.c").string()};
    dir.write("lib.c", "int x;\n");
    ASSERT_EQ(manager.SaveWorkspaceFile(wsp()), 1);
    host.identity.reset();

    host.calls.clear();
    ASSERT_EQ(manager.OpenWorkspaceFile(wsp()), 1);
    const std::vector<const char *> order = {"Build", "Connection", "Debug", "Watch", "Windows",
                                             "Frame"};
    std::vector<std::string> expected;
    auto all = [&](const std::string &what) {
        for (const char *name : order)
            expected.push_back(std::string(name) + " " + what);
    };
    all("opening");
    expected.insert(expected.end(), {"FreeBuildConfig", "loadDeviceFor", "NewBuildConfig"});
    for (const char *step : {"Values", "Link", "Adapter", "Folders", "Tree", "Device"})
        all(step);
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(frame.filesAtFolders, std::vector<std::string>{dir.file("gone/lib.c").string()});
    EXPECT_EQ(frame.filesAtTree, std::vector<std::string>{dir.file("lib.c").string()});
    EXPECT_TRUE(host.modified) << "a file found elsewhere changes the project";

    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::No, CCustomWrkspcEx::kCloseQuestion);
    host.calls.clear();
    expected.clear();
    ASSERT_TRUE(manager.OnCloseProject());
    all("closing");
    expected.push_back("FreeBuildConfig");
    all("closed");
    EXPECT_EQ(host.calls, expected);
}

TEST_F(Workspace, RecentProjectsMenuSaysNoneWhenEmpty)
{
    EXPECT_EQ(manager.recentMenu(),
              (std::vector<editor_model::RecentMenuItem>{{43031, "(none)", false, false}}));
}

} // namespace

// Sound: the first save of a project whose open document lives in another folder than the
// workspace ("../../../src/main.c" from it) takes the document into the project without a
// question, and it opens again from there. Faulty: the save's reload looked the stored path up
// from the program's current folder and asked the user to browse for the file.
TEST_F(Workspace, ADocumentOutsideTheWorkspaceFolderIsFoundWithoutAsking)
{
    const std::string ws = (dir.path() / "a" / "b" / "ws" / "x.wsp").string();
    std::filesystem::create_directories(dir.path() / "a" / "b" / "ws");
    std::filesystem::create_directories(dir.path() / "src");
    host.NewBuildConfig().workspacePath = ws;
    const std::string source = dir.write("src/main.c", "void main(void) {}\n");
    ASSERT_TRUE(documents.openSourceFile(source));
    test::ScriptedMessageBox boxes;
    ASSERT_EQ(manager.SaveWorkspaceFile(ws), 1);
    EXPECT_NE(readFile(ws).find("DocPathName=../../../src/main.c\r\n"), std::string::npos);
    EXPECT_EQ(host.record->projectFiles, std::vector<std::string>{source});
    documents.sourceDocuments().closeAllDocuments();
    ASSERT_EQ(manager.OpenWorkspaceFile(ws), 1);
    std::string active;
    ASSERT_TRUE(documents.activeDocumentPath(active));
    EXPECT_EQ(active, source);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}
