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

// Records the frame calls of the workspace manager in order.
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
    void setProjectName(const std::string &name) override
    {
        calls.push_back("setProjectName");
        projectName = name;
    }
    void applyProjectValues(const editor_model::ProjectLoadResult &) override
    {
        calls.push_back("applyProjectValues");
    }
    void SelectDebugInterface(int selector) override
    {
        calls.push_back("SelectDebugInterface");
        debugInterface = selector;
    }
    void SetC2StrobeTime(int) override { calls.push_back("SetC2StrobeTime"); }
    int adapterKind() const override { return currentAdapter; }
    bool SelectAdapter(int kind) override
    {
        calls.push_back("SelectAdapter");
        selectedAdapter = kind;
        return true;
    }
    void SetUsbPowerSetting(int) override { calls.push_back("SetUsbPowerSetting"); }
    void SetFolderSyncEnabled(bool on) override
    {
        calls.push_back(on ? "SetFolderSyncEnabled(1)" : "SetFolderSyncEnabled(0)");
    }
    bool isConnected() const override { return connected; }
    editor_model::ProjectFrameValues frameValues() const override
    {
        editor_model::ProjectFrameValues values;
        values.identity = identity;
        return values;
    }
    bool loadDeviceFor(const editor_model::WorkspaceIdentity &loaded) override
    {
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
    void FlushPendingWatchLists() override { }
    void FixLegacyTitle() override { }
    void LoadBrowseInfo() override { }
    void ApplyDebugWindowFont() override { }
    int ReadPcAndShowSource() override { return 0; }
#define QM_RECORD(name) \
    void name() override { calls.push_back(#name); }
    QM_RECORD(ResetSessionState)
    QM_RECORD(ClearWatchWindow)
    QM_RECORD(ClearExtRegWindows)
    QM_RECORD(RefreshProjectTree)
    QM_RECORD(UpdateConnectAndRunCommands)
    QM_RECORD(ClearOutput)
    QM_RECORD(ClearListOutput)
    QM_RECORD(ResetProjectView)
    QM_RECORD(ClearProjectTree)
    QM_RECORD(ResetLineTable)
    QM_RECORD(RemoveAllBreakpoints)
    QM_RECORD(ClearWatchpointSlots)
    QM_RECORD(HideDebugWindows)
    QM_RECORD(InitDialogFoldersFromProject)
    QM_RECORD(verifyWriteOnceDevice)
#undef QM_RECORD

    std::unique_ptr<toolchain::ProjectBuildConfig> record;
    int currentAdapter = 3, selectedAdapter = -1, debugInterface = -1;
    std::optional<editor_model::WorkspaceIdentity> identity;
    std::vector<editor_model::WorkspaceIdentity> loadedDevices;
    bool connected = false;
    bool modified = false;
    std::string projectName;
    std::vector<std::string> calls;
};

const std::vector<std::string> kLoadCalls = {
    "ResetSessionState",  "FreeBuildConfig",  "ClearWatchWindow",
    "ClearExtRegWindows", "NewBuildConfig",   "applyProjectValues",
    "SelectDebugInterface", "SetC2StrobeTime", "SelectAdapter",
    "SetUsbPowerSetting", "InitDialogFoldersFromProject",
    "RefreshProjectTree", "UpdateConnectAndRunCommands", "ClearOutput",
    "ClearListOutput",    "setProjectName", "verifyWriteOnceDevice",
};

// A save's reload keeps the remembered dialog folders: sync is off around it.
std::vector<std::string> saveCalls(std::vector<std::string> load)
{
    load.insert(load.begin(), "SetFolderSyncEnabled(0)");
    load.push_back("SetFolderSyncEnabled(1)");
    return load;
}

struct Workspace : ::testing::Test
{
    test::TempDir dir;
    RecordingWorkspaceHost host;
    QMdiArea area;
    platform::ProfileStore recent{dir.path() / "config"};
    editor::DocumentManager documents{area, nullptr, nullptr, &host};
    CCustomWrkspcEx &manager = documents.workspaceManager();

    Workspace()
    {
        area.show();
        documents.setRecentStore(&recent);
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
    EXPECT_EQ(host.projectName, wsp());
    std::string active;
    ASSERT_TRUE(documents.activeDocumentPath(active));
    EXPECT_EQ(active, dir.file("main.c").string());

    // Save Project keeps the debug state: its reload is not a full one.
    host.calls.clear();
    ASSERT_TRUE(manager.OnSaveProject());
    EXPECT_EQ(saveCalls(std::vector<std::string>(kLoadCalls.begin() + 1, kLoadCalls.end())),
              host.calls);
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
    EXPECT_EQ(host.projectName, wsp());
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
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"ClearOutput", "ClearListOutput", "ResetProjectView",
                                        "ClearProjectTree", "ResetLineTable",
                                        "RemoveAllBreakpoints", "ClearWatchpointSlots",
                                        "ClearWatchWindow", "ClearExtRegWindows",
                                        "ResetSessionState", "FreeBuildConfig",
                                        "HideDebugWindows"}));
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
        host.selectedAdapter = -1;
        test::ScriptedMessageBox boxes;
        boxes.expect(c.answer, CCustomWrkspcEx::kAdapterMismatch);
        documents.sourceDocuments().closeAllDocuments();
        ASSERT_EQ(manager.OpenWorkspaceFile(wsp()), 1);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(host.record->adapterKind, c.record);
        EXPECT_EQ(host.selectedAdapter, c.selected);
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
