#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/file_view.h"
#include "app/main_frame.h"
#include "app/workspace_host_p.h"
#include "app/project_workspace_wnd.h"
#include "app/watch_commands.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/debug_menu_plan.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/workspace_host.h"
#include "editor/workspace_manager.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/profile_store.h"
#include "resources/command_ids.h"
#include "platform/gui/modal_dialog.h"
#include "platform/paths.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "toolchain/gui/project_groups_dialog.h"
#include "tests/support/temp_dir.h"
#include "toolchain/build_manager.h"
#include "toolchain/dialog_folders.h"
#include "toolchain/project_build_config.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/watch_control_bar.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>

using namespace qm;
using namespace qm::app;

namespace {

bool treeShows(const QTreeWidget &tree, const QString &text)
{
    return !tree.findItems(text, Qt::MatchFixedString | Qt::MatchRecursive).isEmpty();
}

struct FrameWorkspace : ::testing::Test
{
    test::TempDir dir;
    CZedApp app;
    CMainFrame *frame = nullptr;

    void SetUp() override
    {
        // The USB adapter the hand-written workspace names is the one selected.
        auto settings = std::make_unique<MemoryProfileSection>();
        settings->values["Adapter"] = "3";
        app.setSettingsSection(std::move(settings));
        app.setLanguageFolder(QM_SOURCE_DIR "/resources/IDEfiles");
        app.setLanguageStore(std::make_unique<platform::ProfileStore>(dir.path() / "config"));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
    }
    editor::CCustomWrkspcEx &workspace() { return frame->documents().workspaceManager(); }
};

// Sound: the values the frame carries for the project (Multiple Step increment, Disassembly
// auto view, both watch pages and their bases, the HI-TECH PRO flag) come back from the file,
// and the symbol file finds a module's source through the project with the project's vendor;
// closing the project unbinds it. Faulty: the frame wrote defaults and read nothing back, and
// the symbol file never knew the project.
TEST_F(FrameWorkspace, ProjectValuesAndSymbolBindingFollowTheWorkspace)
{
    std::filesystem::create_directories(dir.path() / "src");
    std::filesystem::copy_file(QM_FIXTURES_DIR "/objfiles/blink.c", dir.path() / "src" / "Blink.c");
    const std::string path = dir.file("blink.wsp").string();
    toolchain::ProjectBuildConfig *record = &frame->buildCommands().buildConfig();
    ASSERT_NE(record, nullptr);
    record->toolChainType = 5;
    record->cFiles = {(dir.path() / "src" / "Blink.c").string()};
    record->projectFiles = record->cFiles;
    record->workspacePath = path;
    // Each value where its owner keeps it.
    debug::DebugSession &session = frame->debugSession();
    const auto setStepIncrement = [&session](int increment) {
        debug::MultipleStepSettings steps = session.multipleStepSettings();
        steps.increment = increment;
        session.setMultipleStepSettings(steps);
    };
    int &autoView = frame->settings().disassemblyAutoView;
    views::DebugWindows &windows = frame->debugWindows();
    views::WatchControlBar &watch = *windows.watchBar();
    setStepIncrement(7);
    autoView = 0;
    watch.SetBase(0, 16);
    watch.SetBase(1, 10);
    const std::vector<editor_model::WatchEntry> first = {{"counter", "blink", "main", 3, 0}};
    const std::vector<editor_model::WatchEntry> second = {{"P0", "", "", 5, 15}};
    windows.SetPendingWatchList(toWatchList(first), 1);
    windows.SetPendingWatchList(toWatchList(second), 2);
    frame->buildManager().setProMode(true);
    ASSERT_EQ(workspace().SaveWorkspaceFile(path), 1);
    frame->buildManager().setProMode(false);

    setStepIncrement(1);
    autoView = 1;
    watch.SetBase(0, 0);
    windows.ClearWatchWindow();
    frame->documents().setProjectModified(false);
    frame->projectBar()->ClearFileView();
    ASSERT_EQ(workspace().OpenWorkspaceFile(path), 1);
    EXPECT_TRUE(treeShows(*frame->projectBar()->fileView(), "Blink.c"))
        << "the project tree shows the opened project's files";
    EXPECT_EQ(session.multipleStepSettings().increment, 7);
    EXPECT_EQ(autoView, 0);
    EXPECT_EQ(watch.GetBase(0), 16);
    EXPECT_EQ(watch.GetBase(1), 10);
    EXPECT_EQ(toWatchEntries(windows.GetWatchList(1)), first);
    EXPECT_EQ(toWatchEntries(windows.GetWatchList(2)), second);
    EXPECT_TRUE(frame->buildManager().proMode()) << "the HI-TECH PRO flag";

    const objfiles::ObjectContext &bound = frame->debugSession().symFile()->context();
    EXPECT_EQ(bound.vendorCode, 5);
    ASSERT_TRUE(bound.findSourceFile);
    EXPECT_EQ(bound.findSourceFile("blink.c"), (dir.path() / "src" / "Blink.c").string());

    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::No, editor::CCustomWrkspcEx::kCloseQuestion);
    ASSERT_TRUE(workspace().OnCloseProject());
    EXPECT_EQ(frame->debugSession().symFile()->context().vendorCode, -1);
    EXPECT_FALSE(frame->debugSession().symFile()->context().findSourceFile);
    EXPECT_TRUE(windows.GetWatchList(1).empty());
}

// Sound: a load looks for a missing file from the project's own folder, and draws the tree once
// the file is found: the browse opens in the workspace's folder and the tree names the file
// chosen. Faulty: folders set after the search opened the browse where the last dialog was; a
// tree drawn before it showed the file as stored.
TEST_F(FrameWorkspace, AMissingFileIsSoughtFromTheProjectFolderAndTheTreeShowsItFound)
{
    std::filesystem::create_directories(dir.path() / "proj" / "other");
    const std::string path = dir.file("proj/p.wsp").string();
    const std::string gone = dir.file("proj/gone.c").string();
    const std::string found = dir.write("proj/other/found.c", "int x;\n").string();
    toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
    record.projectFiles = {gone};
    record.workspacePath = path;
    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::No, "Project file not found: '" + gone + "'");
    ASSERT_EQ(workspace().SaveWorkspaceFile(path), 1);
    toolchain::DialogFolders &folders = frame->buildManager().dialogFolders();
    folders.SetRememberedFolder(dir.path().string(), 0);

    boxes.expect(platform::Answer::Yes, "Project file not found: '" + gone + "'");
    test::ScriptedFileDialog files;
    files.choose(platform::FileDialogKind::Open, found);
    ASSERT_EQ(workspace().OpenWorkspaceFile(path), 1);
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].folder, platform::GetDirectoryPart(path));
    EXPECT_TRUE(treeShows(*frame->projectBar()->fileView(), "found.c"));
    EXPECT_FALSE(treeShows(*frame->projectBar()->fileView(), "gone.c"));
}

// Sound: the bars' arrangement travels with the workspace: a hidden tool bar, a floating
// window and a window moved to another side come back as they were saved, and so do large
// buttons. Faulty: the workspace kept no bar layout, so every open showed the defaults.
TEST_F(FrameWorkspace, BarLayoutComesBackFromTheWorkspace)
{
    frame->show();
    auto *debugBar = frame->findChild<QToolBar *>("toolBar59398");
    auto *output = frame->findChild<QDockWidget *>("OutputWindow");
    auto *project = frame->findChild<QDockWidget *>("ProjectWorkspace");
    ASSERT_TRUE(debugBar && output && project);
    debugBar->hide();
    output->setFloating(true);
    output->setGeometry(120, 140, 400, 200);
    frame->addDockWidget(Qt::RightDockWidgetArea, project);
    for (QToolBar *bar : frame->toolBars())
        bar->setIconSize(QSize(24, 24));
    const std::string path = dir.file("layout.wsp").string();
    ASSERT_EQ(workspace().SaveWorkspaceFile(path), 1);
    const std::string saved = test::readFile(path);
    EXPECT_NE(saved.find("BarID=59398\r\nVisible=False\r\n"), std::string::npos);
    EXPECT_NE(saved.find("LargeButtons=True\r\n"), std::string::npos);

    debugBar->show();
    output->setFloating(false);
    frame->addDockWidget(Qt::BottomDockWidgetArea, output);
    frame->addDockWidget(Qt::LeftDockWidgetArea, project);
    for (QToolBar *bar : frame->toolBars())
        bar->setIconSize(QSize(16, 16));
    frame->documents().setProjectModified(false);
    ASSERT_EQ(workspace().OpenWorkspaceFile(path), 1);
    EXPECT_TRUE(debugBar->isHidden());
    EXPECT_TRUE(output->isFloating());
    EXPECT_EQ(output->geometry().topLeft(), QPoint(120, 140));
    EXPECT_EQ(frame->dockWidgetArea(project), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->toolBars().first()->iconSize(), QSize(24, 24));
    EXPECT_FALSE(frame->findChild<QToolBar *>("toolBar59392")->isHidden());
}

// Sound: a workspace saved maximized on a 1280x1024 screen opens filling this smaller screen,
// its status bar in view. Faulty: the frame took 1280x1024 as stored, and without a window
// manager to maximize it the bottom of the window lay off the screen.
TEST_F(FrameWorkspace, AWorkspaceFromALargerScreenFitsThisOne)
{
    std::filesystem::copy(QM_FIXTURES_DIR "/editor", dir.path() / "project",
                          std::filesystem::copy_options::recursive);
    frame->show();
    ASSERT_EQ(workspace().OpenWorkspaceFile((dir.path() / "project" / "handmade.wsp").string()),
              1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(area.height(), 1024);
    EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().width() << "x"
                                                  << frame->geometry().height();
    EXPECT_GE(frame->geometry().height() * 10, area.height() * 9);
}

// The hand-written workspace in the real frame: the device, the values the frame carries,
// the watch pages and the hidden Debug bar come from it; saved, reopened and saved again, it
// is byte-identical.
TEST_F(FrameWorkspace, HandmadeWorkspaceOpensInTheFrame)
{
    std::filesystem::copy(QM_FIXTURES_DIR "/editor", dir.path() / "project",
                          std::filesystem::copy_options::recursive);
    const std::string path = (dir.path() / "project" / "handmade.wsp").string();
    frame->show();
    ASSERT_EQ(workspace().OpenWorkspaceFile(path), 1);
    EXPECT_EQ(frame->debugSession().device()->record().familyCode, 22);
    EXPECT_EQ(frame->debugSession().device()->record().derivativeId, 3);
    EXPECT_EQ(devices::partNameOf(frame->debugSession().device()->record()), "C8051F120");
    EXPECT_EQ(frame->debugSession().multipleStepSettings().increment, 4);
    EXPECT_EQ(frame->settings().disassemblyAutoView, 1);
    views::DebugWindows &windows = frame->debugWindows();
    EXPECT_EQ(windows.watchBar()->GetBase(0), 16);
    EXPECT_EQ(windows.watchBar()->GetBase(1), 10);
    EXPECT_EQ(toWatchEntries(windows.GetWatchList(1)),
              (std::vector<editor_model::WatchEntry>{{"counter", "main", "main", 3, 0},
                                                     {"SFRPAGE", "", "", 1, 15}}));
    EXPECT_EQ(toWatchEntries(windows.GetWatchList(2)),
              (std::vector<editor_model::WatchEntry>{{"rx_buffer", "util", "uart_isr", 9, 0}}));
    EXPECT_TRUE(frame->findChild<QToolBar *>("toolBar59398")->isHidden());
    EXPECT_FALSE(frame->findChild<QToolBar *>("toolBar59392")->isHidden());

    ASSERT_TRUE(workspace().OnSaveProject());
    const std::string saved = test::readFile(path);
    frame->documents().sourceDocuments().closeAllDocuments();
    ASSERT_EQ(workspace().OpenWorkspaceFile(path), 1);
    ASSERT_TRUE(workspace().OnSaveProject());
    EXPECT_EQ(test::readFile(path), saved);
}

// Sound: a workspace made on Windows names "SRC/App.rel" and "SRC/Demo.omf" for files a build
// writes as src/app.rel and src/Demo.omf; Save Project twice writes the same bytes, in the
// spelling stored. Faulty: the save read its own file back and took the disk's spelling of
// the built files, so the second save wrote "src/app.rel".
TEST_F(FrameWorkspace, SaveProjectWritesTheSameBytesAfterABuild)
{
    const auto src = dir.path() / "src";
    std::filesystem::create_directories(src);
    dir.write("src/app.c", "void main(void) { }\n");
    const std::string path = dir.file("demo.wsp").string();
    toolchain::ProjectBuildConfig *record = &frame->buildCommands().buildConfig();
    record->toolChainType = 5;
    record->cFiles = {dir.file("SRC/App.C").string()};
    record->projectFiles = record->cFiles;
    record->libraryFiles = {dir.file("SRC/App.rel").string()};
    record->outputFile = dir.file("SRC/Demo.omf").string();
    record->workspacePath = path;
    ASSERT_EQ(workspace().SaveWorkspaceFile(path), 1);
    dir.write("src/app.rel", "XL2\n");
    dir.write("src/Demo.omf", "omf");

    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    const std::string first = test::readFile(path);
    EXPECT_NE(first.find("FileName=SRC/App.rel"), std::string::npos) << first;
    EXPECT_NE(first.find("OutputFile=SRC/Demo.omf"), std::string::npos) << first;
    frame->documents().setProjectModified(true);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    EXPECT_EQ(test::readFile(path), first);
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: a workspace saved with three open documents comes back as three tabs, the active one
// filling the document area with its text. Faulty: the saved placement of the active tab (which
// has no place of its own) shrank it to a pixel, so its area stayed blank and the other
// documents showed through as small windows with title bars of their own.
TEST_F(FrameWorkspace, ThreeDocumentsComeBackAsTabsWithTheActiveOneShown)
{
    frame->show();
    const std::string path = dir.file("three.wsp").string();
    for (const char *name : {"a.c", "b.c", "c.c"})
        ASSERT_TRUE(frame->documents().openSourceFile(
            dir.write(name, std::string("int ") + name[0] + ";\n").string()));
    ASSERT_EQ(workspace().SaveWorkspaceFile(path), 1);
    frame->documents().sourceDocuments().closeAllDocuments();
    ASSERT_EQ(workspace().OpenWorkspaceFile(path), 1);
    QApplication::processEvents();

    QMdiArea *area = frame->findChild<QMdiArea *>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(area->subWindowList().size(), 3);
    // The active document covers the area, the others lie behind it.
    QMdiSubWindow *active = area->activeSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->windowTitle(), "c.c");
    EXPECT_TRUE(active->isMaximized());
    EXPECT_EQ(active->geometry(), area->viewport()->rect());
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->text(), "int c;\n");
}

// Sound: while disconnected, a workspace's device identity loads that device, and a load that
// fails keeps the old record whole; a write-once part then counts as downloaded. Faulty: the
// failed family-36 load left a half-written record.
TEST_F(FrameWorkspace, WorkspaceDeviceLoadsWhileDisconnected)
{
    // The chip's windows are set up with the device; derivative 0 has none.
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Peripheral Identification Error!");
    editor::WorkspaceHost &host = frame->workspaceHost();
    ASSERT_TRUE(host.loadDeviceFor({"Tarne16", 16, 0}));
    EXPECT_EQ(frame->debugSession().device()->record().familyCode, 16);
    EXPECT_EQ(devices::partNameOf(frame->debugSession().device()->record()), "Tarne16");
    const devices::TargetDeviceRecord before = frame->debugSession().device()->record();
    EXPECT_FALSE(host.loadDeviceFor({"Tarne36", 36, 0}));
    EXPECT_EQ(frame->debugSession().device()->record(), before);

    EXPECT_TRUE(frame->debugSession().snapshot().writeOnce);
    EXPECT_FALSE(frame->debugSession().snapshot().downloaded);
    // The last step of a load, here the one of a save reading back what it wrote.
    ASSERT_EQ(workspace().SaveWorkspaceFile(dir.file("w.wsp").string()), 1);
    EXPECT_TRUE(frame->debugSession().snapshot().downloaded);
}

// Sound: the groups dialog refuses a group the workspace could not carry (it would lose its
// files at the next save) and says why; others are added. Faulty: any name became a group.
TEST_F(FrameWorkspace, GroupsDialogRefusesNamesTheWorkspaceCannotCarry)
{
    test::ScriptedMessageBox boxes;
    boxes.expectOk("The group \"Frames\" cannot be saved");
    platform::ScopedModalResponder dialogs([](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "ProjectGroupsDialog");
        auto &groups = static_cast<toolchain::CFolderDlg &>(dialog);
        for (const char *typed : {"Frames", "Docs"}) {
            groups.nameEdit()->setText(typed);
            groups.addTyped();
        }
        return 0;
    });
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::AddGroupsToProject));
    EXPECT_EQ(boxes.pending(), 0u);
    std::vector<std::string> names;
    const toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
    for (const toolchain::ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get())
        names.push_back(g->name);
    EXPECT_EQ(names, std::vector<std::string>{"Docs"});
}

// Sound: a workspace opened while disconnected sets up its chip's windows and menus, as a
// connect would. Faulty: the peripheral windows and their View entries waited for a connect.
TEST_F(FrameWorkspace, DisconnectedOpenSetsUpTheWorkspaceChipsWindows)
{
    std::filesystem::copy(QM_FIXTURES_DIR "/editor", dir.path() / "project",
                          std::filesystem::copy_options::recursive);
    ASSERT_EQ(frame->deviceWindows().count(), 0);
    test::ScriptedMessageBox boxes;
    ASSERT_EQ(workspace().OpenWorkspaceFile((dir.path() / "project" / "handmade.wsp").string()),
              1);
    ASSERT_FALSE(frame->adapterConnection().isConnected());
    const views::DeviceWindows &windows = frame->deviceWindows();
    EXPECT_GT(windows.count(), 0);
    const devices::TargetDeviceRecord &chip = frame->debugSession().device()->record();
    EXPECT_EQ(frame->hub()->menu(resources::MenuId::Peripherals)->actions().size(),
              devices::debugMenuPlan(chip).peripherals.size());
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
