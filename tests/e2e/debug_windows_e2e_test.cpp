// The debug windows in the real frame, offscreen, over the simulated adapter on a real pty as
// COM1: what the simulated chip holds is what the windows show, what the user types or fills
// reaches the chip, and memory changed behind the windows shows after the next halt.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_pump.h"
#include "app/ide_settings.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/temp_dir.h"
#include "views/address_edit.h"
#include "views/debug_windows.h"
#include "views/dis_mask.h"
#include "views/dis_mem_wnd.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/rn_reg_wnd.h"
#include "views/symbol_view.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

constexpr int CodeId = 61871, RamId = 61875, ExternalId = 61956;

std::string hex2(std::uint8_t v)
{
    char s[3];
    std::snprintf(s, sizeof s, "%02X", unsigned(v));
    return s;
}


// Family 20 on C2, connected through the frame's Connect command, the blink program downloaded.
class DebugWindowsRoad : public test::ConnectedFrame
{
protected:
    DebugWindowsRoad()
        : ConnectedFrame(20, test::FrameSettings().downloading(test::kBlinkOmf).sized(1200, 900))
    {}

    // Floated at a size that shows its rows, then opened by its View > Debug Windows command.
    template<typename W>
    W *open(int command, W *window, QSize size)
    {
        window->setFloating(true);
        window->resize(size);
        EXPECT_TRUE(frame->hub()->execute(command));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    views::MemWnd *openMemory(int command, int barId, QSize size = {760, 240})
    {
        return open(command, frame->debugWindows().memoryWindow(barId), size);
    }

    void step() { test::stepAndWait(*frame); }

    template<typename Fn>
    auto sim(Fn fn)
    {
        return server.with([&](sim::AdapterSim &a) { return fn(a.target()); });
    }
    std::uint32_t simPc()
    {
        return sim([](sim::TargetModel &t) { return std::uint32_t(t.core().pc); });
    }
};

// Sound: the cells show the chip's bytes, and a typed byte reaches the chip with the write-back
// of the next step and stays on screen after its refresh. Faulty: a typed byte that waits in a
// host image nobody sends, or an image that a later read overwrites.
TEST_F(DebugWindowsRoad, MemoryWindowsShowTheChipsBytesAndTypedBytesReachIt)
{
    sim([](sim::TargetModel &t) {
        for (std::uint8_t i = 0; i < 8; ++i) {
            t.writeIndirectDebug(std::uint8_t(0x70 + i), std::uint8_t(0x11 * (i + 1)));
            t.xdata()[0x100 + i] = std::uint8_t(0xA0 + i);
            t.setCodeByte(0x1000 + i, std::uint8_t(0x30 + i));
        }
    });
    views::MemWnd *ram = openMemory(cmd::Ram, RamId, {560, 240});
    views::MemWnd *xram = openMemory(cmd::ExternalMemory, ExternalId);
    views::MemWnd *code = openMemory(cmd::CodeMemory, CodeId);
    ASSERT_TRUE(ram->GoToAddress(0x70));
    ASSERT_TRUE(xram->GoToAddress(0x100));
    ASSERT_TRUE(code->GoToAddress(0x1000));
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(test::cellText(ram->grid()->model(), 0x70 + i),
                  hex2(std::uint8_t(0x11 * (i + 1))));
        EXPECT_EQ(test::cellText(xram->grid()->model(), 0x100 + i), hex2(std::uint8_t(0xA0 + i)));
        EXPECT_EQ(test::cellText(code->grid()->model(), 0x1000 + i), hex2(std::uint8_t(0x30 + i)));
    }

    test::typeInto(*ram->grid(), 0x72, "e7");
    test::typeInto(*xram->grid(), 0x102, "5a");
    test::typeInto(*code->grid(), 0x1003, "5c");
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.readIndirectDebug(0x72); }), 0x33);
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.xdata()[0x102]; }), 0xA2);
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.readIndirectDebug(0x72); }), 0xE7);
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.readIndirectDebug(0x73); }), 0x44);
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.xdata()[0x102]; }), 0x5A);
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.codeByte(0x1003); }), 0x5C);
    EXPECT_EQ(test::cellText(ram->grid()->model(), 0x72), "E7");
    EXPECT_EQ(test::cellText(xram->grid()->model(), 0x102), "5A");
    EXPECT_EQ(test::cellText(code->grid()->model(), 0x1003), "5C");
    EXPECT_FALSE(ram->isReadOnly());
}

// The Memory Fill commands show the real dialog: the chip holds the pattern over the range and
// the visible window shows it; an end beyond the memory is clamped with a warning.
TEST_F(DebugWindowsRoad, MemoryFillThroughTheDialogReachesTheChipAndTheWindows)
{
    views::MemWnd *ram = openMemory(cmd::Ram, RamId, {560, 240});
    views::MemWnd *xram = openMemory(cmd::ExternalMemory, ExternalId);
    ASSERT_TRUE(ram->GoToAddress(0x60));
    auto fill = [&](int command, const char *start, const char *end, const char *byte) {
        int shown = 0;
        platform::ScopedModalResponder responder([&](QDialog &dialog, const std::string &) {
            ++shown;
            dialog.findChild<QLineEdit *>("1170")->setText(start);
            dialog.findChild<QLineEdit *>("1171")->setText(end);
            dialog.findChild<QRadioButton *>("1174")->click();
            dialog.findChild<QLineEdit *>("1175")->setText(byte);
            dialog.findChild<QPushButton *>("1")->click();
            return dialog.result();
        });
        EXPECT_TRUE(frame->hub()->execute(command));
        EXPECT_EQ(shown, 1);
    };
    {
        test::ScriptedMessageBox boxes;
        fill(cmd::FillRam, "68", "6F", "C6");
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    for (std::uint8_t a = 0x68; a <= 0x6F; ++a)
        EXPECT_EQ(sim([a](sim::TargetModel &t) { return t.readIndirectDebug(a); }), 0xC6) << a;
    EXPECT_NE(sim([](sim::TargetModel &t) { return t.readIndirectDebug(0x67); }), 0xC6);
    EXPECT_EQ(test::cellText(ram->grid()->model(), 0x6C), "C6");

    const std::uint32_t xramEnd = frame->debugSession().device()->record().externalRamSize - 1;
    ASSERT_GT(xramEnd, 0x20u);
    {
        test::ScriptedMessageBox boxes;
        boxes.expectOk("Ending fill address has been re-assigned = " + [&] {
            char s[8];
            std::snprintf(s, sizeof s, "%04X", unsigned(xramEnd));
            return std::string(s);
        }());
        fill(cmd::FillExternal, "0", "FFFFF", "3B");
    }
    EXPECT_EQ(sim([&](sim::TargetModel &t) { return t.xdata()[xramEnd]; }), 0x3B);
    EXPECT_EQ(sim([&](sim::TargetModel &t) { return t.xdata()[0x10]; }), 0x3B);
    EXPECT_EQ(test::cellText(xram->grid()->model(), 0x10), "3B");
}

// Sound: opened after a download and a few steps, the Disassembly window shows the PC's row
// blue and each row as the disassembler reads the chip's bytes. Faulty: it opened at 0000.
TEST_F(DebugWindowsRoad, DisassemblyOpensAtThePcWithTheDisassemblersText)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(step());
    const std::uint32_t pc = simPc();
    ASSERT_GT(pc, 0x40u);
    views::DissMemWnd *wnd
        = open(cmd::Disassembly, frame->debugWindows().disassemblyWindow(), {460, 300});
    const views::DisGridModel &m = wnd->disGrid()->disModel();
    ASSERT_GE(m.pcRow(), 0);
    EXPECT_EQ(m.lines()[std::size_t(m.viewOffset() + m.pcRow())].address, pc);
    const std::vector<std::uint8_t> bytes = sim([](sim::TargetModel &t) {
        std::vector<std::uint8_t> out(0x2000);
        for (std::uint32_t a = 0; a < out.size(); ++a)
            out[a] = t.codeByte(a);
        return out;
    });
    const objfiles::CDisassembly disassembler;
    const int rows = std::min(m.visibleRows(), int(m.lines().size()) - m.viewOffset());
    ASSERT_GT(rows, 4);
    for (int row = 0; row < rows; ++row) {
        const auto &line = m.lines()[std::size_t(m.viewOffset() + row)];
        std::size_t at = line.address;
        EXPECT_EQ(disassembler.DisassembleOne(bytes.data(), bytes.size(), at), line.text)
            << "address " << line.address;
    }
    views::CDisMask &grid = *wnd->disGrid();
    const QImage shot = test::grabbed(*wnd, "e2e-disassembly-window");
    const QRect pcRow = grid.cellRect(m.lineStart(m.pcRow()))
                            .united(grid.cellRect(m.lineStart(m.pcRow()) + 20))
                            .translated(grid.viewport()->mapTo(wnd, QPoint(0, 0)));
    EXPECT_GT(test::bluePixels(shot, pcRow), 0);
    // Left of the grid, 8 pixels of the grey margin boxes show.
    for (const char *id : {"61913", "61914"}) {
        QWidget *margin = wnd->findChild<QWidget *>(id);
        ASSERT_NE(margin, nullptr) << id;
        EXPECT_EQ(margin->width(), 10);
    }
    EXPECT_EQ(grid.x(), 8);
    const QPoint inMargin = wnd->findChild<QWidget *>("61913")->mapTo(wnd, QPoint(3, 20));
    EXPECT_EQ(shot.pixelColor(inMargin), QColor(0xC3, 0xC3, 0xC3));
}

// PSW selects bank 2: the R0-R7 window shows data bytes 0x10-0x17, and R3 typed there reaches
// 0x13 with the write-back of the next step.
TEST_F(DebugWindowsRoad, RegisterWindowFollowsPswAndWritesR3Back)
{
    const std::uint8_t psw = frame->debugSession().device()->state().haltMap.psw;
    sim([psw](sim::TargetModel &t) {
        t.writeDirectDebug(psw, 0x10);
        for (std::uint8_t i = 0; i < 8; ++i)
            t.writeIndirectDebug(std::uint8_t(0x10 + i), std::uint8_t(0x60 + i));
    });
    views::RnRegWnd *regs = open(cmd::Registers, frame->debugWindows().registerWindow(),
                                 {200, 260});
    views::CGenRegEdit &edit = *regs->edit();
    for (int r = 0; r < 8; ++r) {
        const std::string n = std::to_string(r);
        EXPECT_EQ(test::lineOf(edit.buffer(), r), "R" + n + " = 6" + n);
    }
    const std::uint8_t bank0R3 = sim([](sim::TargetModel &t) { return t.readIndirectDebug(3); });
    edit.buffer().setCaret(edit.buffer().lineStart(3) + 5);
    QTest::keyClicks(&edit, "a5");
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.readIndirectDebug(0x13); }), 0xA5);
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.readIndirectDebug(3); }), bank0R3);
    EXPECT_EQ(test::lineOf(edit.buffer(), 3), "R3 = A5");
}

// The mends: a refused code edit keeps the old byte in both code windows; memory changed
// behind the windows shows after Go and Stop, after a download and in a hidden window opened
// later; addresses outside the window or unreadable are refused with their messages.
TEST_F(DebugWindowsRoad, RefusedEditsStaleMemoryAndBadAddresses)
{
    views::MemWnd *code = openMemory(cmd::CodeMemory, CodeId);
    views::DissMemWnd *dis
        = open(cmd::Disassembly, frame->debugWindows().disassemblyWindow(), {460, 300});
    const devices::TargetDeviceRecord &record = frame->debugSession().device()->record();
    const std::uint32_t refused = record.writeLockAddress;
    ASSERT_TRUE(code->GoToAddress(refused & ~0xFu));
    const std::string before = test::cellText(code->grid()->model(), refused);
    ASSERT_EQ(before.size(), 2u);
    {
        test::ScriptedMessageBox boxes;
        boxes.expectOk();
        test::typeInto(*code->grid(), refused, "0");
        ASSERT_EQ(boxes.texts().size(), 1u) << boxes.texts().back();
        EXPECT_NE(boxes.texts().front().find("Code edit has been cancelled"), std::string::npos)
            << boxes.texts().front();
    }
    EXPECT_EQ(test::cellText(code->grid()->model(), refused), before);
    std::uint8_t cached = 0;
    ASSERT_GE(dis->grid()->model().cache().Read(&cached, refused, 1), 0);
    EXPECT_EQ(hex2(cached), before);

    // Go and Stop: the program runs its loop; a byte the chip changed meanwhile shows, red.
    views::MemWnd *ram = openMemory(cmd::Ram, RamId, {560, 240});
    ASSERT_TRUE(ram->GoToAddress(0x70));
    debug::RunControl &run = Access::runControl(frame->debugSession());
    ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    ASSERT_TRUE(run.running());
    // The start-up code clears the internal RAM: the byte is changed once the program runs
    // its own lines, or the clearing could still wipe it.
    std::int32_t firstLine = std::numeric_limits<std::int32_t>::max();
    for (const objfiles::LineEntry &line : frame->debugSession().symFile()->tables().lines)
        firstLine = std::min(firstLine, line.address);
    ASSERT_TRUE(platform::WaitUntil([&] { return std::int32_t(simPc()) >= firstLine; }, 5000));
    sim([](sim::TargetModel &t) { t.writeIndirectDebug(0x7A, 0x5D); });
    ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
    EXPECT_EQ(test::cellText(ram->grid()->model(), 0x7A), "5D");
    EXPECT_TRUE(ram->grid()->model().changedCells().count(0x7A));

    // A hidden window reads the chip when it is opened again.
    ASSERT_TRUE(frame->hub()->execute(cmd::Ram));
    ASSERT_FALSE(ram->isVisible());
    sim([](sim::TargetModel &t) { t.writeIndirectDebug(0x7B, 0x6E); });
    ram = openMemory(cmd::Ram, RamId, {560, 240});
    ASSERT_TRUE(ram->GoToAddress(0x70));
    EXPECT_EQ(test::cellText(ram->grid()->model(), 0x7B), "6E");

    // A download puts the object's bytes back over a code byte changed behind the window,
    // and the visible window shows them without being moved.
    ASSERT_TRUE(code->GoToAddress(0));
    const std::uint8_t first = sim([](sim::TargetModel &t) { return t.codeByte(0); });
    sim([first](sim::TargetModel &t) { t.setCodeByte(0, std::uint8_t(~first)); });
    ASSERT_TRUE(code->Refresh());
    ASSERT_EQ(test::cellText(code->grid()->model(), 0), hex2(std::uint8_t(~first)));
    {
        test::ScriptedMessageBox boxes;
        ASSERT_NO_FATAL_FAILURE(download(test::kBlinkOmf));
    }
    EXPECT_EQ(test::cellText(code->grid()->model(), 0), hex2(first));

    // Addresses typed into the address box.
    struct Case
    {
        const char *text;
        const char *message;
        bool whole; // the box says this and nothing more
    };
    const Case cases[] = {
        {"300", "Address is out of range.", true},
        {"zz", "Address is Invalid", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        test::ScriptedMessageBox boxes;
        boxes.expectOk();
        ram->addressBox()->setText(c.text);
        QTest::keyClick(ram->addressBox(), Qt::Key_Return);
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_EQ(boxes.texts().front().rfind(c.message, 0), 0u) << boxes.texts().front();
        if (c.whole) {
            EXPECT_EQ(boxes.texts().front(), c.message);
        }
    }
}

// After the download the Symbol View lists the object's modules and symbols; a right click on
// a symbol row keeps it as the watch candidate and opens the "Add to Watch" menu.
TEST_F(DebugWindowsRoad, SymbolViewFollowsTheDownload)
{
    views::SymbolView *symbols = frame->projectBar()->symbolView();
    ASSERT_NE(symbols->currentRoot(), nullptr);
    EXPECT_NE(symbols->currentRoot()->text(0).toStdString().find("blink.omf"), std::string::npos);
    QTreeWidgetItem *row = nullptr;
    for (QTreeWidgetItemIterator it(symbols); *it; ++it) {
        if ((*it)->childCount() == 0 && (*it)->text(0).contains("origin"))
            row = *it;
    }
    ASSERT_NE(row, nullptr);
    frame->projectBar()->show();
    symbols->window()->show();
    symbols->scrollToItem(row);
    QApplication::processEvents();
    const QPoint at = symbols->visualItemRect(row).center();
    QTest::mousePress(symbols->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(symbols->viewport(), Qt::RightButton, {}, at);
    EXPECT_NE(frame->debugWindows().watchCandidate().text.find("origin"), std::string::npos);
    QMenu *menu = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr);
    bool addToWatch = false;
    for (QAction *a : menu->actions())
        addToWatch = addToWatch || a->text().contains("Add to Watch");
    EXPECT_TRUE(addToWatch);
    menu->close();
}

// Sound: after an ordinary download the editor's pop-up offers "Add origin to Watch", as the
// command rules say symbols are loaded; faulty: the frame kept a copy of the flag that only a
// write-once part set, so the item stayed disabled.
TEST_F(DebugWindowsRoad, EditorOffersAddToWatchAfterTheDownload)
{
    ASSERT_TRUE(frame->frameState().symbolsLoaded);
    ASSERT_TRUE(frame->documents().openSourceFile(QM_FIXTURES_DIR "/objfiles/blink.c"));
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    int line = -1, index = -1;
    for (int l = 0; l < view->lines() && line < 0; ++l) {
        if (view->text(l).startsWith("struct point origin;")) {
            line = l;
            index = int(view->text(l).indexOf("origin")) + 2;
        }
    }
    ASSERT_GE(line, 0);
    const long pos = view->positionFromLineIndex(line, index);
    const QPoint at(int(view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos)),
                    int(view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos))
                        + 2);
    // The pop-up runs its own loop: it is read and closed from inside it.
    std::string title;
    bool enabled = false;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        for (QAction *a : menu->actions()) {
            if (a->menu() && a->text().contains("to Watch")) {
                title = a->text().toStdString();
                enabled = a->isEnabled();
            }
        }
        menu->close();
    });
    view->OnRButtonUp(at, view->viewport()->mapToGlobal(at));
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, "Add origin to Watch");
    EXPECT_TRUE(enabled);
}

// Sound: Erase Code Space ends as a Connect does: the code and Disassembly windows and the PC
// pane show the erased chip, and Refresh works. Faulty: the windows kept the old bytes and the
// next Refresh failed on the host.
TEST_F(DebugWindowsRoad, EraseCodeSpaceShowsTheErasedChipAndRefreshWorks)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(step());
    views::MemWnd *code = openMemory(cmd::CodeMemory, CodeId);
    views::DissMemWnd *dis
        = open(cmd::Disassembly, frame->debugWindows().disassemblyWindow(), {460, 300});
    ASSERT_TRUE(code->GoToAddress(0));
    ASSERT_NE(test::cellText(code->grid()->model(), 0), "FF");

    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Yes, "Preparing to erase all Code Memory");
    boxes.expectOk("Code Memory has been erased.");
    ASSERT_TRUE(frame->hub()->execute(cmd::EraseCodeSpace));
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    auto expectErasedChipShown = [&] {
        for (std::uint32_t a = 0; a < 16; ++a) {
            ASSERT_EQ(sim([a](sim::TargetModel &t) { return t.codeByte(a); }), 0xFF);
            EXPECT_EQ(test::cellText(code->grid()->model(), a), "FF") << a;
        }
        const std::uint32_t pc = simPc();
        char pane[16];
        std::snprintf(pane, sizeof pane, "PC: %04X ", unsigned(pc));
        EXPECT_EQ(frame->statusPane(3)->text().toStdString(), pane);
        const views::DisGridModel &m = dis->disGrid()->disModel();
        ASSERT_GE(m.pcRow(), 0);
        EXPECT_EQ(m.lines()[std::size_t(m.viewOffset() + m.pcRow())].address, pc);
    };
    ASSERT_NO_FATAL_FAILURE(expectErasedChipShown());
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    ASSERT_NO_FATAL_FAILURE(expectErasedChipShown());
    EXPECT_EQ(boxes.texts().size(), 2u) << boxes.texts().back();
}

// Sound: a damaged object is refused in words that say so, and the Build pane's
// "Downloading:" line gets its outcome. Faulty: the box said the part before the damage was
// read while nothing was downloaded, and the line stood bare.
TEST_F(DebugWindowsRoad, ADamagedObjectIsRefusedInWordsAndItsLineEnds)
{
    const std::string whole = test::readFile(QM_FIXTURES_DIR "/objfiles/blink.omf");
    test::TempDir dir;
    const std::string damaged = dir.write("damaged.omf", whole.substr(0, whole.size() / 2))
                                    .string();
    frame->outputBar()->clearBuild();
    test::ScriptedMessageBox boxes;
    boxes.expectOk("is damaged");
    frame->debugSession().DownloadOmfFile(damaged);
    ASSERT_EQ(boxes.pending(), 0u);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("The file was refused: nothing was downloaded."),
              std::string::npos) << boxes.texts()[0];
    EXPECT_EQ(boxes.texts()[0].find("Only the part"), std::string::npos) << boxes.texts()[0];
    EXPECT_FALSE(frame->frameState().downloaded);
    const std::string pane = frame->outputBar()
                                 ->pane(app::OutputControlBar::BuildTab)
                                 ->toPlainText()
                                 .toStdString();
    EXPECT_NE(pane.find("damaged.omf\nDownload failed!"), std::string::npos) << pane;
}

// The frame and its debug windows as drawn, with the simulated chip's contents: saved as PNGs
// where QM_SCREENSHOT_DIR points (scripts/screenshots.sh runs this under Xvfb). Halted: the
// RAM byte the program changed in red, the PC's row blue; running: '?' in every cell.
TEST_F(DebugWindowsRoad, Screenshots)
{
    sim([](sim::TargetModel &t) {
        for (std::uint32_t i = 0; i < 32; ++i) {
            t.writeIndirectDebug(std::uint8_t(0x60 + i), std::uint8_t(i * 7));
            t.xdata()[0x20 + i] = std::uint8_t(0xF0 - i);
        }
    });
    ASSERT_NO_FATAL_FAILURE(step());
    views::MemWnd *code = openMemory(cmd::CodeMemory, CodeId);
    views::MemWnd *ram = openMemory(cmd::Ram, RamId, {560, 240});
    views::MemWnd *xram = openMemory(cmd::ExternalMemory, ExternalId);
    views::DissMemWnd *dis
        = open(cmd::Disassembly, frame->debugWindows().disassemblyWindow(), {460, 300});
    views::RnRegWnd *regs = open(cmd::Registers, frame->debugWindows().registerWindow(),
                                 {200, 260});
    // The dockable ones in the frame's right dock; code and Disassembly float, as they must.
    for (views::DebugBar *w : std::initializer_list<views::DebugBar *>{ram, xram, regs})
        w->setFloating(false);
    frame->resize(1400, 1000);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QApplication::processEvents();
    ASSERT_TRUE(ram->GoToAddress(0x60));
    sim([](sim::TargetModel &t) { t.writeIndirectDebug(0x65, 0xEE); });
    ASSERT_NO_FATAL_FAILURE(step());
    QApplication::processEvents();
    test::grabbed(*frame, "frame-halted");

    const views::MemGridModel &cells = ram->grid()->model();
    ASSERT_TRUE(cells.changedCells().count(0x65));
    const QImage ramShot = test::grabbed(*ram, "ram-window");
    views::CMemEdit &grid = *ram->grid();
    const std::uint32_t offset = 0x65 - cells.GetFirstVisibleAddress();
    const auto perRow = std::uint32_t(cells.cellsPerRow());
    const int cell = cells.lineStart(int(offset / perRow)) + cells.firstCellColumn()
        + int(offset % perRow) * (cells.digitsPerCell() + 1);
    const QRect digits = grid.cellRect(cell).united(grid.cellRect(cell + 1))
                             .translated(grid.viewport()->mapTo(ram, QPoint(0, 0)));
    EXPECT_GT(test::redPixels(ramShot, digits), 0);
    test::grabbed(*code, "code-window");
    test::grabbed(*xram, "external-window");
    test::grabbed(*regs, "r0-r7-window");
    const QImage disShot = test::grabbed(*dis, "disassembly-window");
    const views::DisGridModel &rows = dis->disGrid()->disModel();
    ASSERT_GE(rows.pcRow(), 0);
    const QRect pcRow = dis->disGrid()
                            ->cellRect(rows.lineStart(rows.pcRow()))
                            .united(dis->disGrid()->cellRect(rows.lineStart(rows.pcRow()) + 20))
                            .translated(dis->disGrid()->viewport()->mapTo(dis, QPoint(0, 0)));
    EXPECT_GT(test::bluePixels(disShot, pcRow), 0);

    debug::RunControl &run = Access::runControl(frame->debugSession());
    ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    ASSERT_TRUE(run.running());
    QApplication::processEvents();
    // Register windows show '?' while the target runs; memory windows keep the last values,
    // read-only.
    EXPECT_EQ(test::lineOf(regs->edit()->buffer(), 0), "R0 = ??");
    EXPECT_TRUE(ram->isReadOnly());
    test::grabbed(*frame, "frame-running");
    ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
}

} // namespace

namespace {

// Family 5 over JTAG, connected through the frame's Connect command, the blink program
// downloaded. Its external memory sits behind paged data RAM, which the program does not reach.
class PagedRamWindows : public test::ConnectedFrame
{
protected:
    PagedRamWindows()
        : ConnectedFrame(5, test::FrameSettings()
                                 .over(test::DebugInterface::Jtag)
                                 .downloading(test::kBlinkOmf))
    {}
};

// Sound: the External Memory window shows its cells cannot be read, and Refresh, Step and a
// new download go on as without it. Faulty: every one of them ended in the target failure.
TEST_F(PagedRamWindows, AnExternalMemoryThePartCannotReadIsNoTargetFailure)
{
    views::MemWnd *xram = frame->debugWindows().memoryWindow(ExternalId);
    xram->setFloating(true);
    xram->resize(760, 240);
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::ExternalMemory));
    ASSERT_TRUE(xram->isVisible());
    debug::RunControl &run = Access::runControl(frame->debugSession());
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    ASSERT_TRUE(frame->hub()->execute(cmd::Step));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running() && run.stepping() == 0; }, 5000));
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    frame->debugSession().DownloadOmfFile(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.omf");
    EXPECT_TRUE(frame->frameState().downloaded);
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_EQ(test::cellText(xram->grid()->model(), xram->grid()->model().GetFirstVisibleAddress()),
              "??");
    test::grabbed(*xram, "paged-ram-external-window");
}

// Sound: on a part whose SFRs are paged, the status bar's first pane shows the page the
// halted core was on, from the copy its debug logic keeps, after a Step and a Refresh.
// Faulty: the pane stayed empty, as no status update read the page.
TEST_F(PagedRamWindows, TheStatusBarShowsTheHaltedCoresSfrPage)
{
    test::ScriptedMessageBox boxes;
    ASSERT_NO_FATAL_FAILURE(test::stepAndWait(*frame));
    EXPECT_EQ(frame->statusPane(1)->text(), "SFRPAGE: 00 ");
    // The debug logic's copy of SFRPAGE on this row.
    server.with([](sim::AdapterSim &a) {
        a.target().writeDirectDebug(0x29, 0x0F);
        return 0;
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_EQ(frame->statusPane(1)->text(), "SFRPAGE: 0F ");
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

} // namespace
