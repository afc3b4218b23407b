// One walk down the user's road, in the real frame: a project source is built with real SDCC
// through the Build command, opened and edited in the editor, its object file read for symbols
// and lines, the target connected through the Connect command on a pseudo-terminal served by the
// simulated adapter, the object downloaded to it and shown in the code and Disassembly windows,
// the target stopped at a breakpoint, run again and stepped with a variable read back from its
// RAM, the target disconnected, and the project saved and reopened as a workspace. With Run to
// main() on, the download ends halted at main; at the end the code space is erased.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/app/frame_target_support.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/views/grab_support.h"

#include "adapter/target_link.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "editor/model/editor_rules.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_lexer.h"
#include "editor/zed_view.h"
#include "devices/debug_menu_plan.h"
#include "devices/device_session.h"
#include "platform/message_pump.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/sfr_if.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"
#include "views/model/gen_reg_model.h"
#include "views/rn_reg_wnd.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/project_build_config.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/periph_wnd.h"
#include "devices/peripheral_windows.h"
#include "resources/command_table.h"
#include "views/dis_mask.h"
#include "views/dis_mem_wnd.h"
#include "views/mem_edit.h"
#include "toolchain/gui/new_file_dialog.h"
#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace qm;

// The memory space code of internal RAM.
constexpr std::uint8_t InternalRamSpace = 0x12;
// ... and of the direct space (the debug logic's private RAM while halted).
constexpr std::uint8_t DirectSpace = 0x14;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// A counter the road will watch in memory, and a function to step over.
constexpr const char *RoadSource = R"(#include <8051.h>

volatile unsigned char counter;

void bump(void)
{
    counter++;
}

void main(void)
{
    counter = 0;
    for (;;) {
        bump();
        P1 = counter;
    }
}
)";

// SDCC with empty tool paths: the build finds sdcc and sdas8051 on PATH.
class Road : public test::ConnectedFrame
{
protected:
    Road() : ConnectedFrame(20, test::FrameSettings().unconnected().with("Vendor", "5")) {}

    // Go, and the target halts on the breakpoint at `address`.
    void goToTheBreakpoint(int32_t address)
    {
        debug::RunControl &run = Access::runControl(frame->debugSession());
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Go));
        ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
        std::uint32_t pc = 0;
        ASSERT_EQ(run.readLinearPc(pc), 0);
        EXPECT_EQ(pc, std::uint32_t(address));
    }
    std::uint8_t internalRamByte(int32_t address)
    {
        std::uint8_t value = 0xEE;
        EXPECT_GE(frame->debugSession().ReadTargetMemory(&value, std::uint32_t(address) & 0xFF, 1,
                                                         InternalRamSpace),
                  0);
        return value;
    }

    test::TempDir project;
};

TEST_F(Road, BuildEditConnectDownloadAndReopen)
{
    const auto source = project.write("road.c", RoadSource);

    // Build: the frame's Build/Make runs real SDCC, which writes the absolute object file the
    // debugger reads.
    test::ScriptedMessageBox boxes;
    toolchain::ProjectBuildConfig *record = &frame->buildCommands().buildConfig();
    ASSERT_NE(record, nullptr);
    record->workspacePath = project.file("road.wsp").string();
    ASSERT_EQ(frame->buildCommands().addFileToGroup("", source.string(), 0), 1);
    ASSERT_EQ(frame->buildCommands().addFileToBuild(source.string(), true), 1);
    frame->buildManager().road().setToolTimeoutMs(60000);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::BuildMake));
    const std::string log = frame->outputBar()
                                ->pane(app::OutputControlBar::BuildTab)
                                ->toPlainText()
                                .toStdString();
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << log;
    const auto omf = project.file("road.omf");
    ASSERT_TRUE(std::filesystem::exists(omf)) << log;
    EXPECT_EQ(record->outputFile, omf.string());
    EXPECT_TRUE(boxes.texts().empty());

    // Edit: the source opens in the frame's editor.
    ASSERT_TRUE(frame->documents().openSourceFile(source.string()));
    QMdiSubWindow *active = frame->mdiArea()->currentSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->windowTitle().contains("road.c"));

    // Type at the end of the source and save it through the Save command: the file holds the
    // edit, the old text is the first backup, and the title loses its star.
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, "// edited");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(active->windowTitle(), "road.c*");
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Save));
    EXPECT_EQ(test::readFile(source), std::string(RoadSource) + "// edited\n");
    EXPECT_EQ(test::readFile(project.file("road.#1")), RoadSource);
    EXPECT_EQ(active->windowTitle(), "road.c");

    // The editor as drawn: C keywords take a style whose colour is the language file's blue,
    // other words do not, and the keywords' glyphs come out bluish on the palette's base. The
    // glyphs are compared with a tolerance: how they are antialiased depends on the fonts a
    // machine has.
    frame->resize(900, 700);
    QApplication::processEvents();
    view->SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
    const std::string shown = test::readFile(source);
    const auto styleAt = [&](const char *word) {
        const auto at = static_cast<unsigned long>(shown.find(word));
        return int(view->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, at));
    };
    for (const char *keyword : {"volatile", "unsigned", "void", "for"})
        EXPECT_EQ(view->zedLexer()->color(styleAt(keyword)), QColor(0, 0, 255)) << keyword;
    EXPECT_NE(view->zedLexer()->color(styleAt("counter")), QColor(0, 0, 255));
    const QImage shot = view->viewport()->grab().toImage();
    shot.save(QString::fromStdString(project.file("editor.png").string()));
    shot.save("road_editor.png");
    int keywordPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = view->marginWidth(editor::CZedView::kMarkerMargin); x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            keywordPixels += c.blue() - std::max(c.red(), c.green()) > 96 ? 1 : 0;
        }
    }
    EXPECT_GT(keywordPixels, 20);
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() - 2)),
              view->palette().color(QPalette::Base));

    // Symbols and lines: main is found, and its address maps back to a line of road.c.
    objfiles::CSymFile &symbols = Access::symFile(frame->debugSession());
    bool hasTypes = false;
    ASSERT_TRUE(symbols.LoadSymbols(omf.string(), hasTypes)) << symbols.lastError();
    int32_t mainAddress = -1;
    ASSERT_TRUE(symbols.FindSymbolAddress("main", mainAddress));
    std::string file;
    const int line = symbols.FindSourceLine(mainAddress, file);
    EXPECT_GE(line, 11);
    EXPECT_NE(file.find("road"), std::string::npos) << file;

    // Connect: the frame's own command opens the mapped COM port, whose far side is the
    // simulator, and ends with the chip identified and halted.
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
    EXPECT_TRUE(boxes.texts().empty());
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_TRUE(frame->adapterConnection().link().board.IsOpen());
    EXPECT_EQ(frame->debugSession().device()->record().familyCode, 20);
    EXPECT_EQ(frame->statusPane(5)->text(), "Halted");
    EXPECT_EQ(frame->statusPane(3)->text(), "PC: 0000 ");
    // The status bar names the part, and the chip's peripheral windows wait hidden behind
    // their View menu entries, one shown on request.
    EXPECT_EQ(frame->statusPane(2)->text(), "Target: Tarne20A01");
    {
        const views::DeviceWindows &windows = frame->deviceWindows();
        ASSERT_EQ(windows.count(), int(devices::windowSetTitles(48).size()));
        const QList<QAction *> entries
            = frame->hub()->menu(resources::MenuId::Peripherals)->actions();
        // Windows with no register to show are not offered.
        ASSERT_EQ(std::size_t(entries.size()),
                  devices::debugMenuPlan(frame->debugSession().device()->record())
                      .peripherals.size());
        EXPECT_EQ(entries.front()->text(), "8051 Controller/Misc");
        const int ports = devices::peripheralCommand(8);
        ASSERT_TRUE(entries.contains(frame->hub()->action(ports)));
        ASSERT_TRUE(frame->hub()->execute(ports));
        EXPECT_TRUE(windows.windowForCommand(ports)->isVisible());
        EXPECT_EQ(windows.windowForCommand(ports)->windowTitle(),
                  frame->hub()->action(ports)->text());
        ASSERT_TRUE(frame->hub()->execute(ports));
        EXPECT_FALSE(windows.windowForCommand(ports)->isVisible());
    }

    // Run to main() on code download.
    frame->debugSession().setRunToMainOption(true);

    // Download: the project's output goes down the frame's OMF road, and the target's code
    // bytes are the object's code records.
    {
        qm::test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->frameState().buildDefined);
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Download));
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    const std::string pane = app::test::buildPaneText(*frame);
    EXPECT_NE(pane.find("Download successful."), std::string::npos) << pane;
    // The Build pane shows the download's last line.
    {
        QScrollBar *bar
            = frame->outputBar()->pane(app::OutputControlBar::BuildTab)->verticalScrollBar();
        QApplication::processEvents();
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    EXPECT_TRUE(frame->frameState().downloaded);

    // After its reset the download ran to main: the target halts on main's address with main's
    // line marked in the editor and the PC in the status bar.
    {
        debug::RunControl &toMain = Access::runControl(frame->debugSession());
        ASSERT_TRUE(platform::WaitUntil([&] { return !toMain.running(); }, 5000));
        std::uint32_t pc = 0;
        ASSERT_EQ(toMain.readLinearPc(pc), 0);
        EXPECT_EQ(pc, std::uint32_t(mainAddress));
        editor::CZedView *marked = frame->documents().activeView();
        ASSERT_NE(marked, nullptr);
        EXPECT_TRUE(editor_model::hasMark(marked->marksAt(line - 1), editor_model::kMarkPc));
        char pcText[16];
        std::snprintf(pcText, sizeof pcText, "PC: %04X ", unsigned(pc));
        EXPECT_EQ(frame->statusPane(3)->text().toStdString(), pcText);
        EXPECT_EQ(frame->statusPane(5)->text(), "Halted");
    }
    const auto &records = frame->debugSession().symFile()->tables().code;
    ASSERT_FALSE(records.empty());
    std::uint32_t top = 0;
    for (const auto &r : records)
        top = std::max(top, std::uint32_t(r.address) + std::uint32_t(r.bytes.size()));
    const std::vector<std::uint8_t> code = app::test::readCode(*frame, top);
    std::size_t compared = 0;
    for (const auto &r : records) {
        for (std::size_t i = 0; i < r.bytes.size(); ++i, ++compared) {
            const std::size_t a = std::size_t(r.address) + i;
            ASSERT_EQ(code[a], std::uint8_t(r.bytes[i])) << "address " << a;
        }
    }
    EXPECT_GT(compared, 16u);

    // Memory: the code window and the Disassembly window, opened the way their View toggles
    // will (writable while halted, shown, read), show what the download put into flash.
    views::DebugWindows &windows = frame->debugWindows();
    views::MemWnd *codeWnd = windows.memoryWindow(61871);
    views::DissMemWnd *disWnd = windows.disassemblyWindow();
    for (views::MemWnd *w : {codeWnd, static_cast<views::MemWnd *>(disWnd)}) {
        w->SetReadOnly(false);
        w->setFloating(true);
        w->resize(640, 240);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(w->Refresh());
    }
    const views::MemGridModel &cells = codeWnd->grid()->model();
    ASSERT_GT(top, std::uint32_t(cells.cellsPerRow()));
    for (std::uint32_t a = 0; a < std::uint32_t(cells.cellsPerRow()); ++a) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", unsigned(code[a]));
        EXPECT_EQ(test::cellText(cells, a), hex) << "code " << a;
    }
    const views::DisGridModel &rows = disWnd->disGrid()->disModel();
    const std::vector<std::uint8_t> around = app::test::readCode(*frame, 0x400);
    const objfiles::CDisassembly disassembler;
    ASSERT_GT(rows.visibleRows(), 2);
    for (int row = 0; row < rows.visibleRows(); ++row) {
        const auto &shown = rows.lines()[std::size_t(rows.viewOffset() + row)];
        std::size_t at = shown.address;
        ASSERT_LT(at, around.size());
        EXPECT_EQ(disassembler.DisassembleOne(around.data(), around.size(), at), shown.text)
            << "address " << shown.address;
        EXPECT_EQ(at - shown.address, shown.length);
    }

    // Breakpoint, run and step: F9 on the increment in bump(), and Go halts with the PC on its
    // address; Go again runs the loop once more, so the counter in internal RAM went up by one;
    // Step moves the PC off the breakpoint.
    ASSERT_TRUE(frame->documents().openSourceFile(source.string()));
    editor::CZedView *sourceView = frame->documents().activeView();
    ASSERT_NE(sourceView, nullptr);
    const int incrementLine = 6; // "    counter++;", counted from 0
    sourceView->setCursorPosition(incrementLine, 0);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::ToggleBreakpoint));
    const int32_t incrementAddress
        = frame->debugSession().symFile()->FindLineAddress(incrementLine + 1, source.string());
    ASSERT_GE(incrementAddress, 0);
    ASSERT_TRUE(frame->debugSession().bpif()->HasBreakpoint(uint32_t(incrementAddress)));
    int32_t counterAddress = -1;
    ASSERT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("counter", counterAddress));
    debug::RunControl &run = Access::runControl(frame->debugSession());
    ASSERT_NO_FATAL_FAILURE(goToTheBreakpoint(incrementAddress));
    const std::uint8_t before = internalRamByte(counterAddress);
    ASSERT_NO_FATAL_FAILURE(goToTheBreakpoint(incrementAddress));
    EXPECT_EQ(internalRamByte(counterAddress), std::uint8_t(before + 1));

    // The RAM window, opened by its View command while halted, reads the target and is
    // writable; the command's check mark follows it, and the command hides it again.
    views::MemWnd *ram = frame->debugWindows().memoryWindow(61875);
    ASSERT_NE(ram, nullptr);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Ram));
    EXPECT_TRUE(ram->isVisible());
    EXPECT_FALSE(ram->isReadOnly());
    EXPECT_GE(ram->grid()->model().lastReadStatus(), 0);
    EXPECT_TRUE(frame->frameState().windowVisible(resources::cmd::Ram));
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Ram));
    EXPECT_FALSE(ram->isVisible());
    EXPECT_FALSE(frame->frameState().windowVisible(resources::cmd::Ram));

    // The Registers command shows R0-R7 of the bank PSW selects: bank 0 here, as the target
    // holds it.
    views::RnRegWnd *registers = frame->debugWindows().registerWindow();
    ASSERT_NE(registers, nullptr);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Registers));
    EXPECT_TRUE(registers->isVisible());
    EXPECT_TRUE(frame->frameState().windowVisible(resources::cmd::Registers));
    std::uint8_t bank[8] = {};
    ASSERT_GE(frame->debugSession().ReadCurrentRegisterBank(bank), 0);
    std::uint8_t r3to7[5] = {};
    ASSERT_GE(frame->debugSession().ReadTargetMemory(r3to7, 3, 5, InternalRamSpace), 0);
    for (int n = 3; n < 8; ++n)
        EXPECT_EQ(registers->model().field(n).value, bank[n]) << "R" << n;
    EXPECT_EQ(std::vector<std::uint8_t>(bank + 3, bank + 8),
              std::vector<std::uint8_t>(r3to7, r3to7 + 5));
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Registers));
    EXPECT_FALSE(registers->isVisible());
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Step));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running() && run.stepping() == 0; }, 5000));
    std::uint32_t stepped = 0;
    ASSERT_EQ(run.readLinearPc(stepped), 0);
    EXPECT_NE(stepped, std::uint32_t(incrementAddress));

    // Disconnect leaves the link closed and Connect offered again.
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Disconnect));
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_FALSE(frame->adapterConnection().link().board.IsOpen());
    EXPECT_EQ(frame->statusPane(5)->text(), "Not Connected");

    // The project: saved as a workspace, opened again from Recent Projects with its source in
    // the editor; saved, opened and saved again, the file is byte-identical.
    const std::string workspace = project.file("road.wsp").string();
    {
        test::ScriptedFileDialog dialogs;
        dialogs.choose(platform::FileDialogKind::Save, workspace);
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProjectAs));
    }
    EXPECT_NE(test::readFile(workspace).find("DocPathName=road.c\r\n"), std::string::npos);
    EXPECT_EQ(frame->frameState().recentProjectCount, 1);
    EXPECT_EQ(frame->frameState().currentRecentProject, 0);
    auto reopen = [&] {
        frame->documents().sourceDocuments().closeAllDocuments();
        test::ScriptedMessageBox boxes;
        // The first save took the open source into the project, which stays changed.
        if (frame->documents().projectModified())
            boxes.expect(platform::Answer::No);
        // Disconnected, the open first asks whether to connect: not now.
        platform::ScopedModalResponder connectFirst([](QDialog &, const std::string &name) {
            EXPECT_EQ(name, "CConnectBeforeDlg");
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::RecentProject));
        std::string reopened;
        ASSERT_TRUE(frame->documents().activeDocumentPath(reopened));
        EXPECT_EQ(reopened, source.string());
    };
    reopen();
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    const std::string saved = test::readFile(workspace);
    EXPECT_NE(saved.find("FileName=road.c\r\n"), std::string::npos);
    reopen();
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    EXPECT_EQ(test::readFile(workspace), saved);

    // Erase all code space, connected: the flash is blank afterwards, and the part is
    // connected and identified again by the Connect command's own road.
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    {
        test::ScriptedMessageBox boxes;
        boxes.expect(platform::Answer::Yes, "erase all Code Memory");
        boxes.expectOk("Code Memory has been erased.");
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::EraseCodeSpace));
        EXPECT_EQ(boxes.pending(), 0u) << boxes.texts().back();
    }
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(frame->debugSession().device()->record().familyCode, 20);
    const std::vector<std::uint8_t> erased = app::test::readCode(*frame, top);
    EXPECT_EQ(std::count(erased.begin(), erased.end(), std::uint8_t(0xFF)), std::ptrdiff_t(top));

    // The watch window's SFR read takes the halted program's view: ACC is the debug logic's
    // copy. A read past the last SFR stops there.
    std::uint8_t accCopy[1] = {};
    debug::DebugSession &session = frame->debugSession();
    ASSERT_GE(session.ReadTargetMemory(accCopy, session.device()->state().haltMap.acc, 1,
                                       DirectSpace),
              0);
    std::uint8_t acc = std::uint8_t(~accCopy[0]);
    ASSERT_EQ(frame->debugSession().ReadSfrSnapshot(&acc, 0xE0, 1, 256), 0);
    EXPECT_EQ(acc, accCopy[0]);
    std::uint8_t top4[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    frame->debugSession().ReadSfrSnapshot(top4, 0xFE, 4, 256);
    EXPECT_EQ(top4[2], 0x5A);
    EXPECT_EQ(top4[3], 0x5A);

    // Reopened, the project still defines its build though its tools come from PATH, and a
    // tool bar hidden before the save stays hidden.
    auto *debugBar = frame->findChild<QToolBar *>("toolBar59398");
    ASSERT_NE(debugBar, nullptr);
    debugBar->hide();
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    debugBar->show();
    reopen();
    EXPECT_TRUE(frame->frameState().buildDefined);
    EXPECT_TRUE(debugBar->isHidden());
}

// The road from nothing: New Project writes the workspace, Add Files takes the source in, and
// Build/Make builds it with real SDCC. The new project is on JTAG, which the C2 part does not
// answer: Connect fails in words until Connection Options chooses C2, and then the program
// downloads and stops at a breakpoint in its loop every time round.
TEST_F(Road, NewProjectBuildsAndStopsAtABreakpointOnceC2IsChosen)
{
    const auto source = project.write("road.c", RoadSource);
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "NewFileDialog");
        auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
        create.SetLocation(project.path().string());
        create.nameEdit()->setText("road");
        create.projectTypeBox()->setCurrentIndex(2);
        create.accept();
        return create.result();
    });
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::NewProject));
    const std::string workspace = project.file("road.wsp").string();
    EXPECT_EQ(test::readFile(workspace).rfind("[WorkState_v1_1]\r\n", 0), 0u);
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::Jtag);
    {
        test::ScriptedFileDialog files;
        files.choose(platform::FileDialogKind::OpenMany, source.string());
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::AddFilesToProject));
    }
    // The tree's Add to build.
    ASSERT_EQ(frame->buildCommands().addFileToBuild(source.string(), true), 1);
    frame->buildManager().road().setToolTimeoutMs(60000);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::BuildMake));
    const std::string log = frame->outputBar()
                                ->pane(app::OutputControlBar::BuildTab)
                                ->toPlainText()
                                .toStdString();
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << log;
    EXPECT_TRUE(std::filesystem::exists(project.file("road.omf"))) << log;
    EXPECT_TRUE(std::filesystem::exists(project.file("road.hex"))) << log;
    QTreeWidget *tree = frame->projectBar()->fileView();
    ASSERT_GE(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "road");
    EXPECT_TRUE(boxes.texts().empty());

    {
        test::ScriptedMessageBox failed;
        failed.expectOk("Invalid ID code returned from device.");
        failed.expectOk("Target failed to respond.");
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
        EXPECT_EQ(failed.pending(), 0u);
        EXPECT_FALSE(frame->adapterConnection().isConnected());
    }
    {
        platform::ScopedModalResponder options([](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "CConnectDlg");
            for (QRadioButton *r : d.findChildren<QRadioButton *>()) {
                if (r->text() == "C2")
                    r->click();
            }
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::ConnectionOptions));
    }
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface, devices::DebugInterface::C2);
    {
        test::ScriptedMessageBox none;
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::Download));
        EXPECT_TRUE(none.texts().empty()) << none.texts().front();
    }
    ASSERT_TRUE(frame->documents().openSourceFile(source.string()));
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    const int loopLine = 14; // "        P1 = counter;", counted from 0
    const int32_t loopAddress
        = frame->debugSession().symFile()->FindLineAddress(loopLine + 1, source.string());
    ASSERT_GE(loopAddress, 0);
    view->setCursorPosition(loopLine, 0);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::ToggleBreakpoint));
    ASSERT_NO_FATAL_FAILURE(goToTheBreakpoint(loopAddress));
    ASSERT_NO_FATAL_FAILURE(goToTheBreakpoint(loopAddress));
}

} // namespace

// A project made on Windows, copied over as it stood there: its workspace names "SRC\Main.C",
// "INC\Regs.H", tools under C:\SDCC and the include folder "-I..\INC", while the folders here
// are Src and Inc; it downloads after every build and generates a HEX file, and its debug
// interface is C2, the C2 part's. Opened through Open Project, one Build/Make compiles it with
// real SDCC and downloads it, and Go stops at a breakpoint on a line of main.c with the counter
// counting.
TEST_F(Road, AWorkspaceMadeOnWindowsBuildsDownloadsAndStopsAtABreakpoint)
{
    namespace fs = std::filesystem;
    const fs::path root = project.path() / "Blinky";
    fs::copy(fs::path(QM_FIXTURES_DIR) / "e2e" / "windows_made", root, fs::copy_options::recursive);
    // The workspace's output folder OUT is not there (git keeps no empty folder): the link
    // makes it.
    ASSERT_FALSE(fs::exists(root / "OUT"));
    {
        test::ScriptedFileDialog dialogs;
        dialogs.choose(platform::FileDialogKind::Open, (root / "Blinky.wsp").string());
        test::ScriptedMessageBox boxes;
        boxes.expect(platform::Answer::Yes, "adapter information does not match");
        platform::ScopedModalResponder connectFirst([](QDialog &, const std::string &name) {
            EXPECT_EQ(name, "CConnectBeforeDlg");
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::OpenProject));
        EXPECT_EQ(boxes.pending(), 0u);
    }
    frame->buildManager().road().setToolTimeoutMs(60000);
    {
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::BuildMake));
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    const std::string log = app::test::buildPaneText(*frame);
    ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << log;
    EXPECT_NE(log.find("Download successful."), std::string::npos) << log;
    EXPECT_NE(log.find(":00000001FF"), std::string::npos) << "the hex generator ran: " << log;
    // The download connected through the Connect command, which identified the part.
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(frame->statusPane(2)->text(), "Target: Tarne20A01");
    // The HEX generation after the download leaves the program on the target downloaded.
    ASSERT_TRUE(frame->frameState().downloaded);

    const std::string mainSource = (root / "Src" / "main.c").string();
    ASSERT_TRUE(frame->documents().openSourceFile(mainSource));
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    const int stepLine = 11; // "        nop3();", counted from 0
    // SDCC gives main's first statement the address of main's opening line, and its line
    // records name the statement first: a breakpoint on it is set all the same (no box).
    const int firstStatement = stepLine - 1;
    const int32_t firstAddress
        = frame->debugSession().symFile()->FindLineAddress(firstStatement + 1, mainSource);
    ASSERT_GE(firstAddress, 0);
    view->setCursorPosition(firstStatement, 0);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::ToggleBreakpoint));
    EXPECT_TRUE(frame->debugSession().bpif()->HasBreakpoint(uint32_t(firstAddress)));
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::ToggleBreakpoint));
    EXPECT_FALSE(frame->debugSession().bpif()->HasBreakpoint(uint32_t(firstAddress)));
    view->setCursorPosition(stepLine, 0);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::ToggleBreakpoint));
    const int32_t stepAddress
        = frame->debugSession().symFile()->FindLineAddress(stepLine + 1, mainSource);
    ASSERT_GE(stepAddress, 0);
    int32_t counterAddress = -1;
    ASSERT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("counter", counterAddress));
    ASSERT_NO_FATAL_FAILURE(goToTheBreakpoint(stepAddress));
    // The counter is an int: its low byte comes first.
    const std::uint8_t before = internalRamByte(counterAddress);
    ASSERT_NO_FATAL_FAILURE(goToTheBreakpoint(stepAddress));
    EXPECT_EQ(internalRamByte(counterAddress), std::uint8_t(before + 1));
}
