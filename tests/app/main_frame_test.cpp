#include "adapter/adapter_connection.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/workspace_host_p.h"
#include "app/project_workspace_wnd.h"
#include "app/toolbar_dialogs.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "editor/workspace_host.h"
#include "tests/support/debug_session_test_access.h"
#include "views/debug_bars.h"
#include "views/watch_control_bar.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "editor/zed_view.h"
#include "editor/model/lang_config.h"
#include "platform/profile_store.h"
#include "adapter/target_link.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/dis_mem_wnd.h"
#include "views/mem_edit.h"
#include "views/rn_reg_wnd.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QSet>

#include <algorithm>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QtTest/QTest>

using namespace qm::app;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// The frame's side of the workspace.
FrameWorkspaceHost &workspaceHost(CMainFrame &frame)
{
    return frame.workspaceHost();
}

// A settings section the test owns, handed to the application before start-up.
struct Started
{
    Started(std::map<std::string, std::string> values = {}, std::vector<std::string> args = {})
    {
        auto section = std::make_unique<MemoryProfileSection>();
        section->values = std::move(values);
        settings = section.get();
        app.setSettingsSection(std::move(section));
        ok = app.InitInstance(args);
    }
    CZedApp app;
    MemoryProfileSection *settings = nullptr;
    bool ok = false;
};

TEST(MainFrame, StartUpCreatesBarsPanesAndHiddenViewers)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    EXPECT_EQ(frame->dockWidgetArea(frame->outputBar()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->projectBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->debugWindows().watchBar()), Qt::RightDockWidgetArea);
    EXPECT_FALSE(frame->outputBar()->isHidden());
    EXPECT_FALSE(frame->projectBar()->isHidden());
    EXPECT_TRUE(frame->debugWindows().watchBar()->isHidden());
    ASSERT_EQ(frame->debugWindows().viewers().size(), 14u);
    for (auto *viewer : frame->debugWindows().viewers()) {
        SCOPED_TRACE(viewer->windowTitle().toStdString());
        EXPECT_TRUE(viewer->isHidden());
        EXPECT_TRUE(viewer->isReadOnly());
        EXPECT_EQ(frame->dockWidgetArea(viewer), Qt::RightDockWidgetArea);
    }
    auto *code = qobject_cast<qm::views::MemWnd *>(frame->debugWindows().viewers()[0]);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->settings().endAddress, 0x20000u);
    EXPECT_EQ(code->settings().readSpace, 16);
    EXPECT_EQ(code->settings().writeSpace, 17);
    EXPECT_FALSE(code->isDockable());
    EXPECT_TRUE(frame->debugWindows().viewers()[1]->isDockable());

    EXPECT_EQ(frame->statusPane(5)->text(), "Not Connected");
    EXPECT_EQ(frame->statusPane(6)->text(), "Adapter: Not Connected");
    EXPECT_EQ(Access::codeBytes(frame->debugSession())[0x1FFFF], 0xFF);
    EXPECT_EQ(Access::regShadow(frame->debugSession())[63], 0x00);
    EXPECT_EQ(s.app.ideVersion(), "5.18.00");
}

// Sound: the first start (no "Maximized" stored) fills the screen's available area, which
// maximizing would give where a window manager exists; the Output window shows a usable number of
// lines, and a debug window docked on the right opens with a usable height. Faulty: the frame
// opened at its default size in a corner with four lines of output and a docked Disassembly
// window of no height.
TEST(MainFrame, FirstStartFillsTheScreenWithUsableDockedWindows)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QApplication::processEvents();
    const QRect area = frame->screen()->availableGeometry();
    EXPECT_EQ(frame->frameGeometry().size().boundedTo(area.size()), area.size());
    EXPECT_TRUE(area.contains(frame->frameGeometry()));
    const QFontMetrics lines(frame->outputBar()->pane(OutputControlBar::BuildTab)->font());
    EXPECT_GE(frame->outputBar()->pane(OutputControlBar::BuildTab)->viewport()->height(),
              8 * lines.lineSpacing());

    frame->debugWindows().toggleMemoryWindow(61905, false);
    QApplication::processEvents();
    qm::views::DebugBar *disassembly = frame->debugWindows().disassemblyWindow();
    ASSERT_TRUE(disassembly->isVisible());
    EXPECT_FALSE(disassembly->isFloating());
    EXPECT_GE(disassembly->height(), frame->height() / 4);
}

// Sound: a window closed maximized is written "Maximized=3" and comes back maximized, also
// when the workspace it reopens was saved while the window was normal; one closed normal is
// written 1. Faulty: the workspace's normal placement took the maximized window back to its
// small normal size.
TEST(MainFrame, AMaximizedWindowIsWrittenThreeAndComesBackMaximized)
{
    qm::test::TempDir dir;
    const std::string workspace = dir.file("w.wsp").string();
    {
        Started s;
        ASSERT_TRUE(s.ok);
        CMainFrame *frame = s.app.mainFrame();
        frame->showNormal();
        frame->setGeometry(40, 40, 700, 400);
        ASSERT_EQ(frame->documents().workspaceManager().SaveWorkspaceFile(workspace), 1);
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(qm::platform::Answer::No, "save this project");
        ASSERT_TRUE(frame->close());
        EXPECT_EQ(s.settings->values["Maximized"], "1");
    }
    Started s(std::map<std::string, std::string>{{"Maximized", "3"}, {"Load Project", "0"}});
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    EXPECT_TRUE(frame->isMaximized());
    ASSERT_EQ(frame->documents().workspaceManager().OpenWorkspaceFile(workspace), 1);
    QApplication::processEvents();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->normalGeometry().size(), QSize(700, 400));
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(qm::platform::Answer::No, "save this project");
    ASSERT_TRUE(frame->close());
    EXPECT_EQ(s.settings->values["Maximized"], "3");
}

// Sound: debug windows opened one after another into the right dock area each keep rows of
// their own, the last one opened too. Faulty: with the watch, RAM and register windows beside
// it, the Disassembly window opened with its address box only and no code line under it.
TEST(MainFrame, EveryDebugWindowDockedOnTheRightShowsRows)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    qm::views::DebugWindows &windows = frame->debugWindows();
    windows.watchBar()->setVisible(true);
    windows.toggleMemoryWindow(61875, false);
    windows.toggleMemoryWindow(61905, false);
    windows.toggleRegisterWindow(false);
    QApplication::processEvents();
    const std::vector<std::pair<const char *, qm::views::CMaskEdit *>> grids = {
        {"RAM", windows.memoryWindow(61875)->grid()},
        {"Disassembly", windows.disassemblyWindow()->grid()},
        {"Registers", windows.registerWindow()->edit()},
    };
    for (const auto &[name, grid] : grids) {
        ASSERT_TRUE(grid->isVisible()) << name;
        EXPECT_GE(grid->viewport()->height(), 3 * grid->lineHeight()) << name;
    }
}

TEST(MainFrame, SettingsSurviveACloseAndANewStart)
{
    std::map<std::string, std::string> stored;
    {
        Started s({{"Serial Port", "0"}, {"Typeface", "Mono"}, {"Adapter", "2"}});
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.app.mainFrame()->settings().typeface, "Mono");
        s.app.mainFrame()->settings().smartDownload = 1;
        EXPECT_TRUE(s.app.mainFrame()->close());
        stored = s.settings->values;
        const auto &order = s.settings->writeOrder;
        EXPECT_FALSE(order.empty());
        // Port 0 is invalid: not written back, the stored value stays.
        EXPECT_EQ(std::count(order.begin(), order.end(), "Serial Port"), 0);
    }
    Started again(stored);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.app.mainFrame()->settings().smartDownload, 1);
    EXPECT_EQ(again.app.mainFrame()->adapterConnection().settings().adapterKind, 2);
    EXPECT_EQ(again.app.mainFrame()->settings().typeface, "Mono");
}

TEST(MainFrame, FileArgumentIsClassifiedFromArgv)
{
    const struct
    {
        std::vector<std::string> args;
        FileArgumentKind kind;
        const char *path;
    } cases[] = {
        {{"/d"}, FileArgumentKind::None, ""},
        {{"/home/dev/blink.WsP"}, FileArgumentKind::Workspace, "/home/dev/blink.WsP"},
        {{"/c=2", "\"/home/dev/my project.wsx\""},
         FileArgumentKind::ProjectXml,
         "/home/dev/my project.wsx"},
        {{"main.wspx"}, FileArgumentKind::Document, "main.wspx"},
        {{"/home/dev.v2/Makefile"}, FileArgumentKind::Document, "/home/dev.v2/Makefile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const FileArgument f = classifyFileArgument(c.args);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.path, c.path);
    }
    EXPECT_EQ(languageForExtension(".A51"), "Assembly");
    EXPECT_EQ(languageForExtension(".cpp"), "C");
    EXPECT_EQ(languageForExtension(".txt"), "");
}

TEST(MainFrame, LegacyTitleIsRenamedOnlyAtTheStart)
{
    Started s;
    CMainFrame *frame = s.app.mainFrame();
    frame->setWindowTitle("My BRENWICK IDE - [main.c]");
    workspaceHost(*frame).FixLegacyTitle();
    EXPECT_EQ(frame->windowTitle(), "My BRENWICK IDE - [main.c]");
    EXPECT_FALSE(frame->documents().projectModified());
    frame->setWindowTitle("BRENWICK IDE - [BRENWICK IDE.c]");
    workspaceHost(*frame).FixLegacyTitle();
    EXPECT_EQ(frame->windowTitle(), "Quillmark IDE - [Quillmark IDE.c]");
    EXPECT_TRUE(frame->documents().projectModified());
}

} // namespace

namespace {

// The frame paints as a user sees it; QM_GRAB_DIR keeps the picture (main_frame.png) for a look.
TEST(MainFrame, PaintsAWholeWindow)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    frame->resize(1280, 800);
    frame->outputBar()->appendBuildText(
        "Build target 'blink'\nassembling blink.asm...\n0 Error(s), 0 Warning(s)\n");
    QApplication::processEvents();
    const QImage picture = frame->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(1280, 800));
    // The parts a user sees share the window without covering each other: the visible docked
    // bars, the document area and the status bar along the bottom.
    QList<QWidget *> parts{frame->centralWidget(), frame->statusBar()};
    for (QDockWidget *dock : frame->findChildren<QDockWidget *>()) {
        if (dock->isVisible() && !dock->isFloating())
            parts << dock;
    }
    ASSERT_GE(parts.size(), 4);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i]->objectName().toStdString());
        EXPECT_FALSE(parts[i]->geometry().isEmpty());
        EXPECT_TRUE(frame->rect().contains(parts[i]->geometry()));
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()));
    }
    EXPECT_EQ(frame->statusBar()->geometry().bottom(), frame->rect().bottom());
    // Docked bars, panes and the status bar give many colours; a blank window gives one.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    const QByteArray dir = qgetenv("QM_GRAB_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(dir) + "/main_frame.png"));
    }
}

} // namespace

namespace {

TEST(MainFrame, DocumentsOpenOncePerPathAndJumpToTheirLine)
{
    qm::test::TempDir dir;
    const std::string path = dir.write("blink.c", "void main(void)\n{\n    P1 = 0;\n}\n").string();
    Started s;
    CMainFrame *frame = s.app.mainFrame();
    ASSERT_TRUE(frame->documents().openSourceFile(path));
    ASSERT_TRUE(frame->documents().openSourceFile(path));
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    std::string active;
    EXPECT_TRUE(frame->documents().activeDocumentPath(active));
    EXPECT_EQ(active, path);
    frame->documents().goToFileLine(2, {});
    // The whole line is selected, the caret at its start: the status bar names that line.
    EXPECT_EQ(frame->statusPane(7)->text(), "Ln 3, Col 1");
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Filename \"" + dir.file("missing.c").string() + "\" not found! ");
    frame->documents().goToFileLine(0, dir.file("missing.c").string());
}

} // namespace

namespace {

// Sound: a remembered USB adapter that is no longer attached is forgotten at start-up.
// Faulty: the rest of the settings read put the cleared serial number back.
TEST(MainFrame, RememberedAdapterThatIsGoneIsForgotten)
{
    Started s(std::map<std::string, std::string>{{"Adapter Serial Number", "ZX0042"}});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.app.mainFrame()->adapterConnection().settings().rememberedSerial, "");
    EXPECT_TRUE(s.app.mainFrame()->close());
    EXPECT_EQ(s.settings->values["Adapter Serial Number"], "");
}

TEST(MainFrame, CustomizeSheetOffersTheButtonGroupsInItsOwnOrder)
{
    Started s;
    ASSERT_TRUE(s.ok);
    ToolbarConfigurationSheet sheet(s.app.mainFrame()->toolBars());
    auto *groups = sheet.findChild<QTreeWidget *>("CommandGroups");
    ASSERT_NE(groups, nullptr);
    // Name and button count of each group; the bookmark bar's buttons are the "Edit" group.
    const std::vector<std::pair<std::string, int>> expected = {
        {"File", 7},      {"Edit", 4}, {"Debug", 13},    {"Build", 5},
        {"Configure", 1}, {"View", 6}, {"Navigate", 4},
    };
    ASSERT_EQ(groups->topLevelItemCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < groups->topLevelItemCount(); ++i) {
        SCOPED_TRACE(i);
        const QTreeWidgetItem *group = groups->topLevelItem(i);
        EXPECT_EQ(group->text(0).toStdString(), expected[i].first);
        EXPECT_EQ(group->childCount(), expected[i].second);
    }
}

// Sound: regaining the focus raises the flag, and the idle check runs once and lowers it.
// Faulty: the test passed when the flag was never raised.
TEST(MainFrame, RegainedFocusRunsTheIdleCheck)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 2000));
    ASSERT_TRUE(QTest::qWaitFor([frame] { return !frame->focusRegained(); }, 2000));
    QSignalSpy checks(frame, &CMainFrame::idleAfterFocusRegained);
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(frame, &activation);
    EXPECT_TRUE(frame->focusRegained());
    EXPECT_EQ(checks.count(), 0); // the check waits for the event loop
    EXPECT_TRUE(QTest::qWaitFor([frame] { return !frame->focusRegained(); }, 2000));
    EXPECT_EQ(checks.count(), 1);
}

// The rules see each controller's own state: the debug interface from the settings, the family
// only while connected, the write-once flag of the device, and the windows that are visible.
TEST(MainFrame, FrameStateIsTakenFromTheControllers)
{
    using qm::commands::DebugInterface;
    namespace cmd = qm::resources::cmd;
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    frame->adapterConnection().setDebugInterface(DebugInterface::Jtag);
    EXPECT_EQ(frame->frameState().debugInterface, DebugInterface::Jtag);
    frame->adapterConnection().setDebugInterface(DebugInterface::C2);
    EXPECT_EQ(frame->frameState().debugInterface, DebugInterface::C2);

    Access::device(frame->debugSession()).record().familyCode = 16; // a write-once family
    // A closed project resets the session.
    frame->documents().workspaceManager().clearProject();
    qm::commands::FrameState state = frame->frameState();
    EXPECT_TRUE(state.writeOnce);
    EXPECT_TRUE(state.codeLoaded());

    state = frame->frameState();
    EXPECT_TRUE(state.windowVisible(cmd::OutputWindow));
    EXPECT_TRUE(state.windowVisible(cmd::ProjectWindow));
    EXPECT_FALSE(state.windowVisible(cmd::WatchWindow));
    frame->debugWindows().watchBar()->show();
    frame->outputBar()->hide();
    state = frame->frameState();
    EXPECT_TRUE(state.windowVisible(cmd::WatchWindow));
    EXPECT_FALSE(state.windowVisible(cmd::OutputWindow));

    EXPECT_EQ(frame->statusPane(12), nullptr);
    EXPECT_EQ(frame->statusPane(-1), nullptr);
    EXPECT_EQ(Access::codeBytes(frame->debugSession()).size(), 0x20000u);
    EXPECT_EQ(Access::regShadow(frame->debugSession()).size(), 65u);
}

TEST(MainFrame, SessionResetTakesTheWriteOnceFlagFromTheDeviceFamily)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    const struct
    {
        int family;
        bool leftOver, writeOnce;
    } cases[] = {{16, false, true}, {56, false, true}, {1, true, false}, {28, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        qm::devices::DeviceSession &device = Access::device(frame->debugSession());
        device.record().familyCode = static_cast<std::uint16_t>(c.family);
        device.state().writeOnce = c.leftOver;
        frame->adapterConnection().link().state.writeOnce = c.leftOver;
        frame->documents().workspaceManager().clearProject();
        EXPECT_EQ(frame->debugSession().device()->state().writeOnce, c.writeOnce);
        EXPECT_EQ(frame->adapterConnection().link().state.writeOnce, c.writeOnce);
    }
}

// The command state carries what the connected family offers, never a stale family.
TEST(MainFrame, FrameStateCarriesTheConnectedFamilysCapabilities)
{
    Started s;
    ASSERT_TRUE(s.ok);
    CMainFrame *frame = s.app.mainFrame();
    const struct
    {
        int family, derivative;
        bool watchpoints, memoryFiles, noErase, modeSwitch, adc0Dpwm, e2prom;
    } cases[] = {{3, 0, true, false, false, false, false, false},
                 {14, 0x73, false, false, false, true, true, false},
                 {36, 0, false, false, true, false, false, false},
                 {45, 0, false, true, false, false, false, false},
                 {20, 0, false, false, false, false, false, false},
                 {30, 0xD0, false, false, false, false, false, true},
                 {30, 0xD2, false, false, false, false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        qm::devices::TargetDeviceRecord &record = Access::device(frame->debugSession()).record();
        record.familyCode = static_cast<std::uint16_t>(c.family);
        record.derivativeId = std::uint8_t(c.derivative);
        frame->adapterConnection().link().state.connected = 1;
        const qm::commands::DeviceCapabilities got = frame->frameState().device;
        EXPECT_EQ(got.watchpoints, c.watchpoints);
        EXPECT_EQ(got.memoryFiles, c.memoryFiles);
        EXPECT_EQ(got.noCodeSpaceErase, c.noErase);
        EXPECT_EQ(got.debugModeSwitch, c.modeSwitch);
        EXPECT_EQ(got.adc0DpwmRegisters, c.adc0Dpwm);
        EXPECT_EQ(got.e2promMemory, c.e2prom);
        frame->adapterConnection().link().state.connected = 0;
        const qm::commands::DeviceCapabilities off = frame->frameState().device;
        EXPECT_FALSE(off.watchpoints || off.memoryFiles || off.noCodeSpaceErase
                     || off.debugModeSwitch || off.adc0DpwmRegisters || off.e2promMemory);
    }
}

} // namespace

namespace {

// Start-up registers both languages from the language files; a changed tab width is stored
// with the user's values and survives a restart.
TEST(MainFrame, LanguagesAndTheirTabWidthSurviveARestart)
{
    qm::test::TempDir config;
    int assemblyWidth = 0;
    auto start = [&](CZedApp &app) {
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        app.setLanguageFolder(QM_SOURCE_DIR "/resources/IDEfiles");
        app.setLanguageStore(std::make_unique<qm::platform::ProfileStore>(config.path()));
        return app.InitInstance({});
    };
    {
        CZedApp app;
        ASSERT_TRUE(start(app));
        auto &languages = app.mainFrame()->documents().languages();
        EXPECT_EQ(languages.GetLanguageNames(),
                  (std::vector<std::string>{"C", "Assembly", "Default"}));
        ASSERT_NE(languages.FindLanguage("C"), nullptr);
        EXPECT_TRUE(languages.FindLanguage("C")->keywords().count("while"));
        EXPECT_EQ(app.GetLanguageTabWidth("C"), 4);
        assemblyWidth = app.GetLanguageTabWidth("Assembly");
        EXPECT_TRUE(app.SetLanguageTabWidth("C", 3));
        app.ExitInstance();
    }
    CZedApp again;
    ASSERT_TRUE(start(again));
    EXPECT_EQ(again.GetLanguageTabWidth("C"), 3);
    EXPECT_EQ(again.GetLanguageTabWidth("Assembly"), assemblyWidth);
}

} // namespace

namespace {

// Go Back and Go Forward run through the hub only while their list holds a place.
TEST(MainFrame, GoBackAndGoForwardFollowTheHistory)
{
    qm::test::TempDir dir;
    std::string text;
    for (int n = 1; n <= 30; ++n)
        text += "line " + std::to_string(n) + "\n";
    const std::string path = dir.write("walk.c", text).string();
    Started s;
    CMainFrame *frame = s.app.mainFrame();
    namespace cmd = qm::resources::cmd;
    EXPECT_FALSE(frame->hub()->execute(cmd::GoBack));
    EXPECT_FALSE(frame->hub()->execute(cmd::GoForward));
    ASSERT_TRUE(frame->documents().openSourceFile(path));
    frame->documents().goToFileLine(3, path);
    frame->documents().pushNavigationEntry(true, true);
    frame->documents().goToFileLine(20, path);
    auto caretLine = [&] { return frame->documents().activeView()->GetCaretLine(); };
    ASSERT_TRUE(frame->hub()->execute(cmd::GoBack));
    EXPECT_EQ(caretLine(), 3); // the selected line's start
    EXPECT_FALSE(frame->hub()->execute(cmd::GoBack));
    ASSERT_TRUE(frame->hub()->execute(cmd::GoForward));
    EXPECT_EQ(caretLine(), 20);
    EXPECT_FALSE(frame->hub()->execute(cmd::GoForward));
}

} // namespace
