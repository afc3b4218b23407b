// The build commands in the real frame, offscreen, with real SDCC: the menu's command builds the
// project record, the Build pane shows the steps, and its error lines jump to the source.
#include "adapter/gui/progress_dlg.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "editor/model/editor_rules.h"
#include "app/project_workspace_wnd.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/project_build_config.h"
#include "platform/gui/modal_dialog.h"
#include "toolchain/gui/assemble_dialog.h"
#include "toolchain/gui/backup_count_dialog.h"
#include "toolchain/gui/project_groups_dialog.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace qm;
using namespace qm::app;
namespace cmd = qm::resources::cmd;
namespace fs = std::filesystem;

namespace {

int countOf(const QString &text, const QString &what)
{
    return text.count(what);
}

class BuildCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The IDE settings name SDCC with empty tool paths: sdcc and sdas8051 come from PATH.
        auto section = std::make_unique<MemoryProfileSection>();
        section->values = {{"Vendor", "5"}, {"Load Project", "0"}};
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        ASSERT_NE(frame, nullptr);
        frame->hub()->setRefreshInterval(0);
        fs::create_directories(dir);
        toolchain::ProjectBuildConfig *record = &frame->buildCommands().buildConfig();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->toolChainType, 5);
        record->workspacePath = path("blink.wsp");
        // A hung tool fails the test instead of hanging it.
        frame->buildManager().road().setToolTimeoutMs(60000);
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }
    void addSource(const std::string &name, const std::string &text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        ASSERT_EQ(frame->buildCommands().addFileToGroup("", path(name), 0), 1);
        ASSERT_EQ(frame->buildCommands().addFileToBuild(path(name), true), 1);
    }
    QString buildPane() const
    {
        return frame->outputBar()->pane(OutputControlBar::BuildTab)->toPlainText();
    }
    QToolBar *buildBar() const
    {
        for (QToolBar *bar : frame->toolBars())
            if (bar->objectName() == "toolBar59399")
                return bar;
        return nullptr;
    }
    QAction *firstBuildButton() const
    {
        QToolBar *bar = buildBar();
        return bar && !bar->actions().isEmpty() ? bar->actions().front() : nullptr;
    }
    // Runs `check` at every turn of the event loop while a build command waits for its tools.
    void whileBuilding(std::function<void()> check)
    {
        auto *timer = new QTimer(frame);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, frame, std::move(check));
        timer->start();
        watcher = timer;
    }

    test::TempDir temp;
    fs::path dir = temp.path() / "my project";
    CZedApp app;
    CMainFrame *frame = nullptr;
    QTimer *watcher = nullptr;
};

constexpr const char *GoodMain = "volatile unsigned char n;\n"
                                 "void main(void)\n{\n    for (;;)\n        n++;\n}\n";

TEST_F(BuildCommands, BuildMakeWritesTheObjectShowsTheStepsAndThenCompilesNothing)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", GoodMain);
    // What the target held was downloaded, with debugging on a modified file allowed.
    frame->debugSession().takeProgramAsDownloaded();
    frame->debugSession().setAllowModifiedDebug(true);
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    EXPECT_FALSE(frame->buildManager().isBuilding());
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << buildPane().toStdString();
    // Sound: the tool steps made the download stale. Faulty: Go ran the old code as current.
    EXPECT_FALSE(frame->frameState().downloaded);
    EXPECT_FALSE(frame->debugSession().snapshot().options.allowModifiedDebug);
    EXPECT_TRUE(fs::exists(path("main.omf")));
    EXPECT_TRUE(fs::exists(path("main.hex")));
    const QString pane = buildPane();
    EXPECT_EQ(countOf(pane, "Compiling...."), 1) << pane.toStdString();
    EXPECT_EQ(countOf(pane, "Linking...."), 1);
    EXPECT_TRUE(pane.contains("main.c")) << pane.toStdString();
    // The tree shows the one file, and the build bar has its compile button back.
    QTreeWidget *tree = frame->projectBar()->fileView();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "blink");
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "main.c");
    EXPECT_EQ(firstBuildButton(), frame->hub()->action(cmd::AssembleCompile));

    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    EXPECT_TRUE(frame->buildManager().lastBuildSucceeded());
    EXPECT_EQ(countOf(buildPane(), "Compiling...."), 0) << buildPane().toStdString();
    EXPECT_TRUE(boxes.texts().empty());
}

// Each tool step runs under the wait dialog, over the disabled frame; its Cancel stops the build
// as Stop Build does: the running tool ends, nothing runs after it.
TEST_F(BuildCommands, ToolStepsRunUnderTheWaitDialogWhoseCancelStopsTheBuild)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", GoodMain);
    addSource("util.c", "int add(int a, int b) { return a + b; }\n");
    std::set<std::string> shown;
    bool frameDisabled = true, cancelInCompile = false;
    whileBuilding([&] {
        adapter::CResetDlg *dialog = frame->buildCommands().waitDialog();
        if (!dialog || !dialog->isVisible())
            return;
        const std::string text = dialog->messageText()->text().toStdString();
        shown.insert(dialog->windowTitle().toStdString() + "|" + text);
        frameDisabled = frameDisabled && !frame->isEnabled();
        if (cancelInCompile && text.starts_with("Compiling")) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            cancelInCompile = false;
        }
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << buildPane().toStdString();
    EXPECT_EQ(shown, (std::set<std::string>{"Prepare code for debugging.|Compiling main.c",
                                            "Prepare code for debugging.|Compiling util.c",
                                            "Linking....|"}));
    EXPECT_TRUE(frameDisabled);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->buildCommands().waitDialog(), nullptr);

    cancelInCompile = true;
    ASSERT_TRUE(frame->hub()->execute(cmd::RebuildProject));
    watcher->stop();
    EXPECT_FALSE(cancelInCompile) << "the dialog was up in a compile";
    EXPECT_FALSE(frame->buildManager().lastBuildSucceeded());
    EXPECT_EQ(countOf(buildPane(), "Compiling...."), 1) << buildPane().toStdString();
    EXPECT_EQ(countOf(buildPane(), "Linking...."), 0);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(BuildCommands, BuildMakeOnAnOpenSourceMakesItAOneFileProject)
{
    test::ScriptedMessageBox boxes;
    std::ofstream(dir / "main.c", std::ios::binary) << GoodMain;
    ASSERT_TRUE(frame->documents().openSourceFile(path("main.c")));
    EXPECT_FALSE(frame->buildManager().buildDefined());
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << buildPane().toStdString();
    EXPECT_TRUE(fs::exists(path("main.omf")));
    EXPECT_TRUE(frame->buildManager().IsFileInBuild(path("main.c")));
    // The download reads this flag to download the project's output.
    EXPECT_TRUE(frame->buildManager().buildDefined());
    EXPECT_TRUE(frame->documents().projectModified());
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(BuildCommands, StopInTheFirstOfTwoCompilesRunsNothingAfterItAndRestoresTheBar)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", GoodMain);
    addSource("util.c", "int add(int a, int b) { return a + b; }\n");
    bool stopShown = false, buildRefused = false, stopped = false, pendingShown = false;
    whileBuilding([&] {
        if (stopped || !buildPane().contains("Compiling...."))
            return;
        stopShown = firstBuildButton() == frame->hub()->action(cmd::StopBuild);
        // F7 while a build runs does nothing.
        buildRefused = !frame->hub()->evaluate(cmd::BuildMake).enabled
            && !frame->hub()->execute(cmd::BuildMake);
        stopped = frame->hub()->execute(cmd::StopBuild);
        pendingShown = firstBuildButton() == frame->hub()->action(cmd::StopBuildPending);
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    watcher->stop();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(pendingShown);
    EXPECT_TRUE(buildRefused);
    EXPECT_FALSE(frame->buildManager().lastBuildSucceeded());
    const QString pane = buildPane();
    EXPECT_EQ(countOf(pane, "Compiling...."), 1) << pane.toStdString();
    EXPECT_EQ(countOf(pane, "Linking...."), 0);
    EXPECT_FALSE(fs::exists(path("main.omf")));
    EXPECT_EQ(firstBuildButton(), frame->hub()->action(cmd::AssembleCompile));
    // The next build clears the stop and builds.
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    EXPECT_TRUE(frame->buildManager().lastBuildSucceeded()) << buildPane().toStdString();
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(BuildCommands, AFailedCompileLinksNothingAndItsErrorLineOpensTheSource)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", "void main(void)\n{\n    int x = ;\n}\n");
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    EXPECT_FALSE(frame->buildManager().lastBuildSucceeded());
    EXPECT_FALSE(fs::exists(path("main.omf")));
    EXPECT_FALSE(fs::exists(path("main.hex")));
    EXPECT_EQ(countOf(buildPane(), "Linking...."), 0);

    OutputPane *pane = frame->outputBar()->pane(OutputControlBar::BuildTab);
    const std::string marker = path("main.c") + ":3:";
    QTextBlock block = pane->document()->firstBlock();
    while (block.isValid() && !block.text().toStdString().starts_with(marker))
        block = block.next();
    ASSERT_TRUE(block.isValid()) << pane->toPlainText().toStdString();

    // A double-click on the error line opens main.c with the caret on line 3.
    frame->resize(900, 700);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 2000));
    QTextCursor at(block);
    at.movePosition(QTextCursor::EndOfBlock);
    pane->setTextCursor(at);
    pane->ensureCursorVisible();
    const QPoint spot = pane->cursorRect(at).center() - QPoint(4, 0);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, spot);
    QMdiSubWindow *active = frame->mdiArea()->currentSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->windowTitle().contains("main.c"));
    // The jump marks line 3 with the caret at its start, and the status bar names that line.
    // Faulty: the whole line was selected with the caret on line 4, so the status bar said
    // "Ln 4" and typing replaced the line.
    qm::editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(qm::editor_model::hasMark(view->marksAt(2), qm::editor_model::kMarkGoTo));
    EXPECT_FALSE(view->hasSelectedText());
    EXPECT_EQ(view->GetCaretLine(), 2);
    EXPECT_EQ(frame->statusPane(7)->text(), "Ln 3, Col 1");
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClicks(view, "x");
    EXPECT_EQ(view->text(2).toStdString(), "x    int x = ;\n");
    EXPECT_EQ(view->lines(), 5);
    EXPECT_TRUE(boxes.texts().empty());
}

// F7 pressed in the Build pane: the build's save pass gives the open source's view the focus
// back, so its Edit commands work at once. Faulty: the focus stayed in the pane, and Select All
// was grey until the user clicked the editor.
TEST_F(BuildCommands, F7GivesTheActiveViewTheFocusBack)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", GoodMain);
    ASSERT_TRUE(frame->documents().openSourceFile(path("main.c")));
    qm::editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    frame->resize(900, 700);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 2000));
    OutputPane *pane = frame->outputBar()->pane(OutputControlBar::BuildTab);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton);
    ASSERT_TRUE(pane->hasFocus());
    QTest::keyClick(pane, Qt::Key_F7);
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << buildPane().toStdString();
    EXPECT_EQ(countOf(buildPane(), "Linking...."), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }, 2000));
    EXPECT_TRUE(frame->hub()->evaluate(cmd::SelectAll).enabled);
    EXPECT_TRUE(boxes.texts().empty());
}

// The Build pane shows its newest line after every append, a tool's whole report at once
// included, unless the user scrolled up to read; scrolled back down, it follows again. Faulty:
// each append scrolled one line, so a fast tool's last lines stayed below the fold.
TEST_F(BuildCommands, TheBuildPaneFollowsItsNewestLineUnlessScrolledUp)
{
    test::ScriptedMessageBox boxes;
    // More lines than any font shows in the pane of a 700-pixel frame: the compiler stops
    // after a few errors, but reports every warning.
    std::string source;
    for (int i = 0; i < 60; ++i)
        source += "#warning line " + std::to_string(i) + "\n";
    addSource("main.c", source + "void main(void)\n{\n    int x = ;\n    int y = ;\n}\n");
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    EXPECT_FALSE(frame->buildManager().lastBuildSucceeded());
    OutputPane *pane = frame->outputBar()->pane(OutputControlBar::BuildTab);
    QScrollBar *bar = pane->verticalScrollBar();
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0) << "the report fits the pane: " << buildPane().toStdString();
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    frame->outputBar()->appendBuildText("one more line\n");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    frame->outputBar()->appendBuildText("two\nmore lines\n");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(buildPane().endsWith("more lines\n"));
}

TEST_F(BuildCommands, AssembleCompileTakesTheOpenDocumentOrAsksForTheFile)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", GoodMain);
    addSource("nop3.asm", "\t.module nop3\n\t.globl _nop3\n\t.area CSEG (CODE)\n"
                          "_nop3:\n\tnop\n\tret\n");
    int asked = 0;
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "AssembleDialog");
        auto &assemble = dynamic_cast<toolchain::CAssembleDlg &>(dialog);
        if (++asked == 1) {
            assemble.reject();
        } else {
            assemble.fileEdit()->setText(QString::fromStdString(path("nop3.asm")));
            assemble.accept();
        }
        return assemble.result();
    });
    // No document: the dialog asks; its Cancel runs nothing.
    ASSERT_TRUE(frame->hub()->execute(cmd::AssembleCompile));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame->buildManager().road().abortRequested());
    EXPECT_TRUE(buildPane().isEmpty());
    ASSERT_TRUE(frame->hub()->execute(cmd::AssembleCompile));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(frame->buildManager().lastBuildSucceeded()) << buildPane().toStdString();
    EXPECT_EQ(countOf(buildPane(), "Assembling...."), 1);
    EXPECT_TRUE(fs::exists(path("nop3.rel")));

    // The open document is compiled without a question.
    ASSERT_TRUE(frame->documents().openSourceFile(path("main.c")));
    ASSERT_TRUE(frame->hub()->execute(cmd::AssembleCompile));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(countOf(buildPane(), "Compiling...."), 1) << buildPane().toStdString();
    EXPECT_TRUE(fs::exists(path("main.rel")));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(BuildCommands, FileBackupSettingTakesTheWholeUnsignedRangeAndRefusesOtherText)
{
    test::ScriptedMessageBox boxes;
    boxes.expectOk("positive integer");
    std::vector<std::string> typed = {"12x", "4000000000"};
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "BackupCountDialog");
        auto &count = dynamic_cast<toolchain::CBackupNum &>(dialog);
        EXPECT_EQ(count.countEdit()->text(), "3");
        for (const std::string &text : typed) {
            count.countEdit()->setText(QString::fromStdString(text));
            count.accept();
        }
        return count.result();
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::FileBackupSetting));
    EXPECT_EQ(static_cast<uint32_t>(frame->settings().backupCount), 4000000000u);
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST_F(BuildCommands, AddFilesAndGroupsEditTheRecordAndTheTree)
{
    test::ScriptedMessageBox boxes;
    test::ScriptedFileDialog files;
    for (const char *name : {"a.c", "b.h"})
        std::ofstream(dir / name) << "\n";
    files.choose(platform::FileDialogKind::OpenMany, {path("a.c"), path("b.h")});
    ASSERT_TRUE(frame->hub()->execute(cmd::AddFilesToProject));
    toolchain::ProjectBuildConfig *record = frame->buildManager().record();
    EXPECT_EQ(record->projectFiles, (std::vector<std::string>{path("a.c"), path("b.h")}));
    EXPECT_EQ(frame->buildManager().dialogFolders().GetRememberedFolder(0), dir.string());
    EXPECT_TRUE(frame->documents().projectModified());
    EXPECT_EQ(frame->projectBar()->fileView()->topLevelItem(0)->childCount(), 2);

    frame->buildCommands().addFileToGroup("Docs", path("a.c"), 0);
    boxes.expectOk("Invalid Folder Name").expect(platform::Answer::No, "contains files");
    auto select = [](QListWidget *list, std::initializer_list<const char *> names) {
        list->clearSelection();
        for (const char *name : names)
            list->findItems(name, Qt::MatchExactly).front()->setSelected(true);
    };
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "ProjectGroupsDialog");
        auto &groups = dynamic_cast<toolchain::CFolderDlg &>(dialog);
        QListWidget *list = groups.list();
        // The usual names first, then the project's own once.
        EXPECT_EQ(list->count(), 6);
        EXPECT_EQ(list->item(5)->text(), "Docs");
        EXPECT_FALSE(groups.addSelectedButton()->isEnabled());
        select(list, {"Source Files", "Header Files"});
        EXPECT_TRUE(groups.addSelectedButton()->isEnabled());
        groups.addSelected();
        groups.nameEdit()->clear();
        groups.addTyped();
        groups.nameEdit()->setText("source files");
        groups.addTyped();
        EXPECT_EQ(list->count(), 6);
        // A suggested name the project lacks, and a group with files the user keeps.
        select(list, {"Object Files", "Docs"});
        groups.removeSelected();
        return 0;
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::AddGroupsToProject));
    std::vector<std::string> names;
    const toolchain::ProjectBuildConfig &groups = frame->buildCommands().buildConfig();
    for (const toolchain::ProjectGroup *g = groups.firstGroup.get(); g; g = g->next.get())
        names.push_back(g->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Docs", "Source Files", "Header Files"}));
    QTreeWidgetItem *root = frame->projectBar()->fileView()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 5);
    EXPECT_EQ(root->child(2)->text(0), "Docs");
    EXPECT_EQ(root->child(2)->child(0)->text(0), "a.c");
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(files.pending(), 0u);
}

TEST_F(BuildCommands, CloseDuringABuildEndsItsToolAndClosesAfterTheCommand)
{
    test::ScriptedMessageBox boxes;
    addSource("main.c", GoodMain);
    frame->show();
    bool closedEarly = true, asked = false;
    whileBuilding([&] {
        if (asked || !frame->buildManager().road().buildInProgress())
            return;
        asked = true;
        closedEarly = frame->close();
    });
    // The project changed: the close asks whether to save it once the build is over.
    boxes.expect(platform::Answer::No);
    ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
    watcher->stop();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closedEarly);
    EXPECT_TRUE(frame->buildManager().road().stopRequested());
    EXPECT_FALSE(fs::exists(path("main.omf")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 5000));
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
