/*
 * Exercises the mask edit, memory, register and disassembly windows with real key, mouse and wheel
 * events over a fake target. An event changes the grid or edit, the edit passes a typed byte to
 * the target, and the tests compare the model's text, the recorded writes and the colours of
 * grabbed images. Mouse events go to the viewport and keys to the widget itself. Cell positions
 * are computed from the model's line start and first cell column, so they hold for whatever number
 * of cells fits a row.
 */
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"
#include "tests/views_model/fake_target_memory.h"
#include "views/address_edit.h"
#include "views/debug_bars.h"
#include "views/watch_control_bar.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/dis_mem_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QtTest/QTest>

using namespace qm::views;
using namespace qm::test;

namespace {

TEST(MaskEditWidget, CtrlCCopiesCellsAndCtrlVTypesNothing)
{
    CMaskEdit edit;
    edit.SetText("r0 = HH");
    // The digits skip the fixed text: inserted from position 0, they land in the two H cells at
    // columns 5 and 6. Copying the whole line likewise yields just those digits.
    edit.buffer().InsertString("5a", 0, false, true);
    edit.buffer().setSelection(0, 7);
    QApplication::clipboard()->clear();
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "5a");
    edit.buffer().setCaret(5);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.buffer().display(), "r0 = 5a");
    // Lands at column 5, which shows that the control keys before it moved neither the caret nor
    // the digits.
    QTest::keyClick(&edit, Qt::Key_7);
    EXPECT_EQ(edit.buffer().display(), "r0 = 7a");
}

// A RAM viewer over 256 bytes of fake memory, shown and refreshed before the test body starts. The
// expected digits in the tests rely on each byte starting out equal to its address.
struct RamWindow
{
    RamWindow()
    {
        wnd.SetTitle("Ram:");
        wnd.SetAddressDigits(3);
        wnd.SetEndAddress(0x100);
        wnd.SetReadSpace(18);
        wnd.SetWriteSpace(19);
        wnd.SetPageCache(64, 1024);
        wnd.SetShowAscii(false);
        wnd.setTargetMemory(&target);
        wnd.resize(420, 130);
        wnd.show();
        wnd.Refresh();
    }
    CMemEdit &grid() { return *wnd.grid(); }
    // Must come before wnd, which keeps a pointer to it: in this order the window is destroyed
    // while its memory still exists.
    FakeTargetMemory target{0x100};
    MemWnd wnd{61875, "Ram Viewer"};
};

TEST(MemWndWidget, LaysOutHeaderOverAGridOfWholeRows)
{
    RamWindow w;
    CMemEdit &grid = w.grid();
    const MemGridModel &m = grid.model();
    ASSERT_GT(m.cellsPerRow(), 4);
    EXPECT_EQ(lineOf(m, 0).substr(0, 10), "00  00 01 ");
    // Every row fits the viewport and the rows fill it.
    EXPECT_LE(m.lineLength(0) * grid.cellWidth(), grid.viewport()->width());
    EXPECT_EQ(m.visibleRows(), grid.viewport()->height() / grid.lineHeight());
    // Header: title, then the address box to its right; the grid below both.
    QLabel *title = w.wnd.titleBox();
    EXPECT_LE(title->geometry().right(), w.wnd.addressBox()->geometry().left());
    EXPECT_GE(grid.geometry().top(), title->parentWidget()->geometry().bottom());
    EXPECT_EQ(w.wnd.addressBox()->text(), "00 ");
    // The scroll bar counts addresses, not rows, so its range ends one page before the end
    // address.
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), int(0x100 - m.page()));

    w.target.bytes[3] = 0xEE;
    ASSERT_TRUE(w.wnd.Refresh());
    // Each cell takes three columns, two digits and a blank, so 3 * 3 leads to the cell of address
    // 3, the one just changed.
    const int cell = m.lineStart(0) + m.firstCellColumn() + 3 * 3;
    const QImage shot = grabbed(*grid.viewport(), "ram-window-grid");
    EXPECT_GT(redPixels(shot, grid.cellRect(cell).united(grid.cellRect(cell + 1))), 0);
    // The cell before it kept its value across the refresh and must not be red.
    EXPECT_EQ(redPixels(shot, grid.cellRect(cell - 3).united(grid.cellRect(cell - 2))), 0);
    grabbed(w.wnd, "ram-window");
}

TEST(MemWndWidget, TypedDigitReachesTheTargetAtItsCell)
{
    RamWindow w;
    CMemEdit &grid = w.grid();
    const MemGridModel &m = grid.model();
    // Click on the second row's third cell.
    const int cell = m.lineStart(1) + m.firstCellColumn() + 2 * 3;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(cell).center());
    ASSERT_EQ(grid.buffer().caret(), cell);
    QTest::keyClicks(&grid, "c");
    ASSERT_EQ(w.target.writes.size(), 1u);
    // Row 1 starts at address cellsPerRow, and its third cell is two further on.
    const std::uint32_t address = std::uint32_t(m.cellsPerRow() + 2);
    EXPECT_EQ(w.target.writes[0].address, address);
    // The typed digit replaces the high half and the low half stays. With 8 cells per row the
    // address would be 10, and its byte 0x0A would become 0xCA.
    EXPECT_EQ(w.target.writes[0].bytes[0], 0xC0 | (address & 0x0F));
    EXPECT_EQ(w.target.writes[0].space, 19);
    // A drag selects cells; Ctrl+C copies their digits without the blanks between them.
    const int first = m.lineStart(0) + m.firstCellColumn();
    // The three cells fill columns 0 to 7 from first, so the drag ends on the blank after the
    // third. The hand-built move event reports the left button as held, which makes it a drag.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(first).center());
    QMouseEvent drag(QEvent::MouseMove, QPointF(grid.cellRect(first + 8).center()),
                     grid.viewport()->mapToGlobal(QPointF(grid.cellRect(first + 8).center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &drag);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(first + 8).center());
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "000102");
    // Read-only while the target runs: typing reaches nobody.
    w.wnd.SetReadOnly(true);
    QTest::keyClicks(&grid, "1");
    // The count is still the one write made before the window became read-only.
    EXPECT_EQ(w.target.writes.size(), 1u);
}

// A grid whose viewport holds its rows exactly: a click on the bottom row's cell puts the
// caret there and the typed digit reaches that cell's address. Faulty: the bottom row counted
// as cut off within two pixels of the edge, so the digit went to the row above.
TEST(MemWndWidget, TheBottomRowOfAnExactlyFittingGridTakesTheClick)
{
    RamWindow w;
    CMemEdit &grid = w.grid();
    const int lh = grid.lineHeight();
    // Cuts off the part of a row left at the bottom: a viewport of 100 pixels with 16-pixel lines
    // loses 4 and keeps 6 whole rows. Events are processed next so that the layout has its new
    // size before it is measured.
    w.wnd.resize(w.wnd.width(), w.wnd.height() - grid.viewport()->height() % lh);
    QApplication::processEvents();
    ASSERT_EQ(grid.viewport()->height() % lh, 0);
    const MemGridModel &m = grid.model();
    const int last = m.visibleRows() - 1;
    ASSERT_GT(last, 0);
    ASSERT_EQ((last + 1) * lh, grid.viewport()->height());
    // One cell to the right of the row's first, hence the + 1 in the expected address.
    const int cell = m.lineStart(last) + m.firstCellColumn() + 3;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(cell).center());
    ASSERT_EQ(grid.buffer().caret(), cell);
    QTest::keyClicks(&grid, "a");
    ASSERT_EQ(w.target.writes.size(), 1u);
    EXPECT_EQ(w.target.writes[0].address, std::uint32_t(last * m.cellsPerRow() + 1));
}

TEST(MemWndWidget, WheelAndScrollBarMoveByRows)
{
    RamWindow w;
    CMemEdit &grid = w.grid();
    const std::uint32_t cells = std::uint32_t(grid.model().cellsPerRow());
    // An angle delta of 120 is one wheel notch, so -240 is two notches down and moves the grid two
    // rows.
    QWheelEvent down(QPointF(10, 10), grid.mapToGlobal(QPointF(10, 10)), QPoint(),
                     QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(grid.GetFirstVisibleAddress(), 2 * cells);
    EXPECT_EQ(w.wnd.addressBox()->text().toStdString(),
              grid.model().addressText(2 * cells));
    // A single step moves a whole row, although the bar's value is an address: it goes from 2 *
    // cells to cells.
    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(grid.GetFirstVisibleAddress(), cells);
    EXPECT_EQ(grid.verticalScrollBar()->value(), int(cells));
}

TEST(MemWndWidget, AddressBoxGoesOnEnterAndWarnsOnBadInput)
{
    RamWindow w;
    CAddressEdit *box = w.wnd.addressBox();
    // Blanks around the number are accepted, and the box is rewritten in its own form with one
    // blank at the end. The grid starts exactly at the address typed.
    box->setText(" 1f ");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w.grid().GetFirstVisibleAddress(), 0x1Fu);
    EXPECT_EQ(box->text(), "1f ");
    box->setText("40");
    box->setCursorPosition(2);
    // Escape puts the cursor at the start but keeps the text and leaves the grid where it was.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->cursorPosition(), 0);
    EXPECT_EQ(box->text(), "40");
    EXPECT_EQ(w.grid().GetFirstVisibleAddress(), 0x1Fu);

    // Both answers are scripted before the keys are sent, in the order the boxes will appear. zz
    // is no hexadecimal number, and 101 lies past the end address 0x100; neither moves the grid.
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Address is Invalid");
    boxes.expectOk("Address is out of range.");
    box->setText("zz");
    QTest::keyClick(box, Qt::Key_Return);
    box->setText("101");
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(w.grid().GetFirstVisibleAddress(), 0x1Fu);
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].icon, qm::platform::Icon::Warning);
}

TEST(MemWndWidget, CacheAsciiFontBankAndLayoutFlag)
{
    RamWindow w;
    CMemEdit &grid = w.grid();
    w.target.bytes[0] = 0x41;
    grid.SetLayoutRect();  // a move reads through the cache: the old byte
    EXPECT_EQ(lineOf(grid.model(), 0).substr(0, 6), "00  00");
    // The result equals the page count given to SetPageCache. After the reset the next layout has
    // to read the target again and finds 0x41.
    EXPECT_EQ(w.wnd.ResetCache(), 1024);
    grid.SetLayoutRect();
    EXPECT_EQ(lineOf(grid.model(), 0).substr(0, 6), "00  41");

    w.wnd.SetShowAscii(true);
    EXPECT_TRUE(w.wnd.showAscii());
    const std::string ascii = lineOf(grid.model(), 0);
    grabbed(w.wnd, "ram-window-ascii");
    const std::size_t cells = std::size_t(grid.model().cellsPerRow());
    // The ASCII column is the last cellsPerRow characters of the line. 0x41 prints as A, and the
    // bytes after it, 01 upwards, are control codes shown as dots.
    EXPECT_EQ(ascii.substr(ascii.size() - cells), "A" + std::string(cells - 1, '.'));
    w.wnd.SetShowAscii(false);
    // With the column gone no run of three blanks remains; the gap between address and cells is
    // two.
    EXPECT_EQ(lineOf(grid.model(), 0).find("   "), std::string::npos);

    const int rowsBefore = grid.model().visibleRows();
    QFont big = grid.font();
    // Twice the height of the old font, so that fewer rows must fit. The header has to grow too,
    // to at least one and a half lines of the new font.
    big.setPixelSize(2 * QFontMetrics(grid.font()).height());
    w.wnd.SetFont(big);
    EXPECT_LT(grid.model().visibleRows(), rowsBefore);
    EXPECT_GE(w.wnd.titleBox()->parentWidget()->height(), grid.lineHeight() * 3 / 2);

    // The id set here is what the grid sends with its request, with true for docking and false for
    // floating.
    w.wnd.SetWindowId(61875);
    std::vector<std::pair<int, bool>> docks;
    QObject::connect(&grid, &CMemEdit::dockOrFloatRequested,
                     [&docks](int id, bool dock) { docks.emplace_back(id, dock); });
    grid.OnMakeDockable();
    grid.OnUndock();
    EXPECT_EQ(docks, (std::vector<std::pair<int, bool>>{{61875, true}, {61875, false}}));

    EXPECT_EQ(w.wnd.layoutFlag(), 0);  // laid out at creation
    // The flag is put back to 1 so that the scroll can be seen to clear it.
    w.wnd.SetLayoutFlag(1);
    grid.model().Scroll(ScrollCode::LineDown);
    EXPECT_EQ(w.wnd.layoutFlag(), 0);

    MemWnd code(61871, "Memory Viewer");
    qm::devices::TargetDeviceRecord device{};
    device.familyCode = 42;
    device.codeSize = 0x20000;
    code.setDevice(device);
    code.SetBanked(true);
    code.SetAddressDigits(8);
    code.SetEndAddress(0x20000);
    code.resize(500, 120);
    code.show();
    // Banks are 0x8000 bytes and their offsets are shown from 8000 upwards: 0x18000 / 0x8000 is
    // bank 3, offset 0, hence b3:8000. The other way, b1:8010 is 1 * 0x8000 + 0x10 = 0x8010.
    ASSERT_TRUE(code.GoToAddress(0x18000));
    EXPECT_EQ(code.addressBox()->text(), "b3:8000 ");
    code.addressBox()->setText("b1:8010");
    QTest::keyClick(code.addressBox(), Qt::Key_Return);
    EXPECT_EQ(code.grid()->GetFirstVisibleAddress(), 0x8010u);
}

TEST(MemWndWidget, NoTargetShowsQuestionMarks)
{
    MemWnd wnd(61871, "Memory Viewer");
    wnd.SetTitle("Code Address:");
    wnd.SetEndAddress(0x20000);
    wnd.SetShowAscii(true);
    wnd.resize(600, 160);
    wnd.show();
    const MemGridModel &m = wnd.grid()->model();
    // Without a target the addresses are still laid out, and the cells and the ASCII column hold
    // question marks; Refresh reports false.
    EXPECT_EQ(lineOf(m, 0).substr(0, 12), "00000  ?? ??");
    EXPECT_EQ(lineOf(m, 0).back(), '?');
    EXPECT_FALSE(wnd.Refresh());
    grabbed(wnd, "code-window-unconnected");
}

// Sound: a hidden window builds its rows, and reads its memory, when it is first shown, and
// then shows what it would have shown at once. Faulty: every hidden window laid itself out
// at start-up, the memory windows reading through their caches.
TEST(MemWndWidget, AHiddenWindowLaysItselfOutAtItsFirstShow)
{
    FakeTargetMemory target{0x100};
    MemWnd ram(61875, "Ram Viewer");
    ram.SetTitle("Ram:");
    ram.SetAddressDigits(3);
    ram.SetEndAddress(0x100);
    ram.SetPageCache(64, 1024);
    ram.setTargetMemory(&target);
    ram.SetShowAscii(false);
    ram.resize(420, 130);
    RnRegWnd registers(62007, "Register Viewer", 150);
    const std::uint8_t values[8] = {0, 1, 2, 0x3C, 4, 5, 6, 7};
    registers.SetRegisters(values);
    registers.resize(200, 260);
    // The setters have only stored their settings and values: nothing was read and both texts are
    // empty.
    EXPECT_EQ(target.reads, 0);
    EXPECT_EQ(ram.grid()->model().length(), 0);
    EXPECT_EQ(registers.edit()->buffer().length(), 0);

    ram.show();
    registers.show();
    EXPECT_GT(target.reads, 0);
    // Row 1 begins at 0x10 at this width, and the 1 after the gap is the first digit of the byte
    // 0x10.
    EXPECT_EQ(lineOf(ram.grid()->model(), 1).substr(0, 5), "10  1");
    EXPECT_EQ(ram.grid()->model().visibleRows(),
              ram.grid()->viewport()->height() / ram.grid()->lineHeight());
    // The registers were set while the window was hidden, and the first show still presents them.
    EXPECT_EQ(lineOf(registers.edit()->buffer(), 3), "R3 = 3C");
}

TEST(RnRegWndWidget, ReadOnlyReachesTheEditAndChangesShowRed)
{
    RnRegWnd wnd(62007, "Register Viewer", 150);
    wnd.resize(200, 260);
    wnd.show();
    const std::uint8_t first[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    wnd.SetRegisters(first);
    const std::uint8_t second[8] = {0, 1, 2, 0x3C, 4, 5, 6, 7};
    wnd.SetRegisters(second);
    const MaskBuffer &m = wnd.edit()->buffer();
    EXPECT_EQ(lineOf(m, 3), "R3 = 3C");
    const QImage shot = grabbed(*wnd.edit()->viewport(), "r0-r7-window");
    EXPECT_GT(redPixels(shot, wnd.edit()->cellRect(m.lineStart(3) + 5)), 0);
    EXPECT_EQ(redPixels(shot, wnd.edit()->cellRect(m.lineStart(2) + 5)), 0);
    // Eight rows, one per register, each on its own line of the same pitch.
    EXPECT_EQ(wnd.edit()->cellRect(m.lineStart(7)).top(), 7 * wnd.edit()->lineHeight());

    // Going through the base pointer checks that the call gets as far as the derived window's
    // edit.
    DebugBar *bar = &wnd;
    bar->SetReadOnly(true);
    EXPECT_EQ(lineOf(m, 0), "R0 = ??");
    QTest::keyClicks(wnd.edit(), "5");
    EXPECT_EQ(wnd.GetModifiedFlags(), 0u);
    bar->SetReadOnly(false);
    // Column 5 is the high digit. R4 held 04, so typing 9 makes it 94 and sets bit 4 of the flags;
    // Tab then goes to the same column of R5.
    wnd.edit()->buffer().setCaret(m.lineStart(4) + 5);
    QTest::keyClicks(wnd.edit(), "9");
    QTest::keyClick(wnd.edit(), Qt::Key_Tab);
    EXPECT_EQ(wnd.edit()->buffer().caret(), m.lineStart(5) + 5);
    EXPECT_EQ(wnd.GetModifiedFlags(), 1u << 4);
    // Taking the values also clears the flags, so an edit is handed over once.
    EXPECT_EQ(wnd.TakeEditedValues()[4], 0x94);
    EXPECT_EQ(wnd.GetModifiedFlags(), 0u);
}

TEST(DissMemWndWidget, PcRowIsBlueAndTypedBytesReachTheCodeWindow)
{
    FakeTargetMemory target{0x10000};
    std::fill(target.bytes.begin(), target.bytes.end(), 0);
    const std::uint8_t code[] = {0x02, 0x00, 0x08, 0x74, 0x12, 0x00, 0x80, 0xFE, 0xE4};
    std::copy(std::begin(code), std::end(code), target.bytes.begin());
    qm::objfiles::CDisassembly dis;

    DissMemWnd wnd(61905, "Disassembly Window");
    wnd.SetTitle("Address:");
    wnd.SetEndAddress(0x10000);
    wnd.SetReadSpace(16);
    wnd.SetWriteSpace(17);
    wnd.setDisassembler(&dis);
    wnd.setTargetMemory(&target);
    // Fixes the program counter at 8, the row expected in blue below.
    wnd.setPcSource([] { return 8u; });
    wnd.resize(420, 160);
    wnd.show();
    wnd.SetReadOnly(false);
    wnd.GoToRelative(0);
    wnd.GoToRelative(8);

    MemWnd codeWnd(61871, "Memory Viewer");
    codeWnd.SetEndAddress(0x10000);
    codeWnd.setTargetMemory(&target);
    codeWnd.SetShowAscii(false);
    codeWnd.resize(420, 120);
    codeWnd.show();
    codeWnd.Refresh();
    // Hands each byte written from the disassembly to the code window's cache. Without this link
    // the code window would go on showing the old byte until it read the target again.
    QObject::connect(&wnd, &MemWnd::bytesWritten, &codeWnd,
                     [&codeWnd](std::uint8_t, std::uint32_t address, const QByteArray &bytes) {
                         codeWnd.PatchCache(address,
                                            reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                            int(bytes.size()));
                     });

    CDisMask &grid = *wnd.disGrid();
    const DisGridModel &m = grid.disModel();
    // The row looked up later is three above the program counter's, so at least three must lie
    // before it.
    ASSERT_GE(m.pcRow(), 3);
    EXPECT_EQ(lineOf(m, m.pcRow()).substr(0, 7), "0008 E4");
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
    const QImage shot = grabbed(wnd, "disassembly-window");
    // The image is of the whole window, so the rectangle is moved from viewport to window
    // coordinates before its pixels are counted.
    const QRect pcRow = grid.cellRect(m.lineStart(m.pcRow()))
                            .united(grid.cellRect(m.lineStart(m.pcRow()) + 20))
                            .translated(grid.viewport()->mapTo(&wnd, QPoint(0, 0)));
    EXPECT_GT(bluePixels(shot, pcRow), 0);
    const QRect otherRow = pcRow.translated(0, -grid.lineHeight());
    EXPECT_EQ(bluePixels(shot, otherRow), 0);

    // A click on the MOV line, a typed digit: the byte goes to the code space and the code
    // window, which shares it, shows it without asking the target.
    const int movRow = m.pcRow() - 3;
    ASSERT_GE(movRow, 0);
    ASSERT_EQ(lineOf(m, movRow).substr(0, 4), "0003");
    // Column 8 is the high digit of the second byte: four address digits, a blank, two digits, a
    // blank. That byte is at address 4, and typing 5 turns 12 into 52.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.cellRect(m.lineStart(movRow) + 8).center());
    // Taken before typing: an unchanged count afterwards shows that the code window got the byte
    // from its patched cache.
    const int readsBefore = target.reads;
    QTest::keyClicks(&grid, "5");
    ASSERT_EQ(target.writes.size(), 1u);
    EXPECT_EQ(target.writes[0].address, 4u);
    EXPECT_EQ(target.writes[0].space, 17);
    EXPECT_EQ(lineOf(codeWnd.grid()->model(), 0).substr(0, 20), "0000  02 00 08 74 52");
    EXPECT_EQ(target.reads, readsBefore);
}

} // namespace
