/*
 * Runs a hex memory view against a fake target and checks both what it displays and what it sends.
 * The Grid fixture connects model, cache and target; a layout then sets the visible rows, which
 * are filled through the cache. Typed characters travel the other way, from the caret's cell to a
 * recorded target write. Scrolling and Rebuild reuse cached bytes, while Refresh reads the target
 * again and marks what changed. Digit count, cell size and address width have to be set before the
 * viewport is computed from them.
 */
#include "fake_target_memory.h"
#include "views/model/mem_grid_model.h"

#include <gtest/gtest.h>

#include <cstdio>

using qm::views::GoToResult;
using qm::views::MaskKey;
using qm::views::MemGridModel;
using qm::views::ScrollCode;

namespace {

// Columns for `cells` cells per row without the ASCII column.
int columnsFor(int addressWidth, int cells, int digits = 2)
{
    // Computes a viewport width that yields the wanted cell count: the address column and a blank,
    // then one cell more than asked for, each with its separator. For a 3-wide address and 8
    // two-digit cells that is 3 + 1 + 9 * 3 = 31 columns.
    return addressWidth + 1 + (cells + 1) * (digits + 1);
}

// `target` is declared before `m`, so it is destroyed after the model whose cache was given its
// address. The order of these two members matters.
struct Grid
{
    // Nothing is laid out here, so a test can still change digits, cell size or target state
    // before the first rows are built. Read and write spaces get different numbers, which lets a
    // test tell that a write went out with the write space.
    explicit Grid(std::uint32_t end = 0x100, int addressWidth = 3)
    {
        m.SetAddressDigits(addressWidth);
        m.SetEndAddress(end);
        m.cache().Init(64, 16);
        m.cache().setTarget(&target);
        m.cache().SetReadSpace(18);
        m.cache().SetWriteSpace(19);
    }
    // The width is derived from the model's current address width and digit count, so change those
    // before calling this. Rebuild then fills the rows.
    void layout(int cells, int rows)
    {
        m.setViewport(columnsFor(m.addressWidth(), cells, m.digitsPerCell()), rows);
        m.Rebuild();
    }
    // Cuts one row out of the display, using the model's own line start and length, so the
    // comparisons do not depend on the line ending.
    std::string line(int n) const
    {
        const int start = m.lineStart(n);
        return m.display().substr(std::size_t(start), std::size_t(m.lineLength(n)));
    }
    // Caret onto the first digit of the cell `k` of line `n`.
    void caretOn(int n, int k) { m.setCaret(m.lineStart(n) + m.firstCellColumn() + k * 3); }

    FakeTargetMemory target;
    MemGridModel m;
};

TEST(MemGridModel, RowsShowAddressAndUpperCaseCells)
{
    // The expected rows rely on the fake memory starting out with each byte equal to the low byte
    // of its address. Two rows of eight cells end at 0x0F.
    Grid g;
    g.layout(8, 2);
    EXPECT_EQ(g.m.cellsPerRow(), 8);
    EXPECT_EQ(g.line(0), "00  00 01 02 03 04 05 06 07");
    EXPECT_EQ(g.line(1), "08  08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(g.m.GetLastVisibleAddress(), 0x0Fu);
}

TEST(MemGridModel, RowLayoutsOfEveryCellKind)
{
    // With one digit, 0x41 shows as 1 and 0x7F as F. With two-byte cells the address column counts
    // cells, not bytes: the second row is labelled 04 although its first word holds bytes 8 and 9.
    // In the ASCII column 0x00, 0x0A, 0x7F and 0x80 appear as dots. With an end of 6 the second
    // row stops after two cells.
    struct Case
    {
        const char *name;
        int digits, bytesPerCell;
        bool ascii;
        std::uint32_t end;
        const char *line0, *line1;
    } cases[] = {
        {"one digit: the low nibble", 1, 1, false, 0x100, "00  1 0 A F", "04  0 5 6 7"},
        {"words", 4, 2, false, 0x100, "00  0001 0203 0405 0607", "04  0809 0A0B 0C0D 0E0F"},
        {"ascii", 2, 1, true, 0x100, "00  41 00 0A 7F   A...", "04  80 05 06 07   ...."},
        {"partial last row", 2, 1, false, 6, "00  41 00 0A 7F", "04  80 05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g(c.end);
        const std::uint8_t head[] = {0x41, 0x00, 0x0A, 0x7F, 0x80};
        // The special bytes go in only for one-byte cells; the word case keeps the counting
        // pattern that its expected rows spell out. The copy has to come before Rebuild, which is
        // the first read.
        if (c.bytesPerCell == 1)
            std::copy(std::begin(head), std::end(head), g.target.bytes.begin());
        g.m.SetDigitsPerCell(c.digits);
        g.m.SetBytesPerCell(c.bytesPerCell);
        g.m.SetShowAscii(c.ascii);
        // Four cells a row: with the ASCII column half the computed cells hold bytes.
        g.m.setViewport(c.ascii ? columnsFor(3, 7) : columnsFor(3, 4, c.digits), 2);
        g.m.Rebuild();
        // The expected strings hold only for four cells a row, so a wrong width stops the case
        // here instead of producing confusing text differences.
        ASSERT_EQ(g.m.cellsPerRow(), 4);
        EXPECT_EQ(g.line(0), c.line0);
        EXPECT_EQ(g.line(1), c.line1);
    }
}

TEST(MemGridModel, BankedCodeAddressesAndWideEnds)
{
    Grid g(0x20000, 8);
    qm::devices::TargetDeviceRecord device{};
    device.familyCode = 32;
    device.derivativeId = 0xD0;
    device.codeSize = 0x20000;
    g.m.setDevice(device);
    g.m.setBanked(true);
    g.layout(4, 1);
    // Linear 0x18000 is 3 * 0x8000 and appears as bank 3 at 8000. The display upper-cases the
    // prefix, while addressText returns it in lower case with the blank that fills the 8-wide
    // column.
    g.m.ScrollTo(0x18000);
    EXPECT_EQ(g.line(0), "B3:8000  00 01 02 03");
    EXPECT_EQ(g.m.addressText(0x18000), "b3:8000 ");
    // Two address digits for a 512-byte space: the column widens instead of shifting rows.
    Grid ram(0x200, 3);
    // The width is computed for an address column of 4 although 3 was requested, because 0x1FC
    // needs three digits plus a blank.
    ram.m.setViewport(columnsFor(4, 4), 1);
    ram.m.ScrollTo(0x1FC);
    EXPECT_EQ(ram.line(0), "1FC  FC FD FE FF");
}

// Sound: nothing read yet, or no target, shows '?'. Faulty: the first layout showed zeros.
TEST(MemGridModel, UnknownMemoryShowsQuestionMarks)
{
    Grid g;
    g.target.isConnected = false;
    g.layout(4, 1);
    EXPECT_EQ(g.line(0), "00  ?? ?? ?? ??");
    g.target.isConnected = true;
    EXPECT_TRUE(g.m.Refresh());
    EXPECT_EQ(g.line(0), "00  00 01 02 03");
    EXPECT_TRUE(g.m.changedCells().empty());  // '?' to a value is no change
    // Losing the connection replaces the bytes with '?'. A read that fails while the target is
    // still connected behaves differently and keeps the old bytes, as the next test shows.
    g.target.isConnected = false;
    EXPECT_FALSE(g.m.Refresh());
    EXPECT_EQ(g.line(0), "00  ?? ?? ?? ??");
}

TEST(MemGridModel, RefreshMarksChangedCellsRedAndKeepsTheDisplayOnFailure)
{
    // Changes are found by comparing a Refresh with the bytes shown before it. Rebuild draws from
    // the cache, so the new 0xEE stays unseen until Refresh reads the target.
    Grid g;
    g.layout(4, 1);
    g.target.bytes[2] = 0xEE;
    g.m.Rebuild();  // a move reads through the cache: nothing new yet
    EXPECT_EQ(g.line(0), "00  00 01 02 03");
    ASSERT_TRUE(g.m.Refresh());
    EXPECT_EQ(g.line(0), "00  00 01 EE 03");
    EXPECT_EQ(g.m.changedCells(), std::set<std::uint32_t>{2});
    // Position of the first digit of cell 2, each cell taking two digits and a blank. Both digits
    // must be red, and cell 1, three columns to the left, must stay black.
    const int cell = g.m.lineStart(0) + g.m.firstCellColumn() + 2 * 3;
    EXPECT_EQ(g.m.colourAt(cell), qm::views::kRed);
    EXPECT_EQ(g.m.colourAt(cell + 1), qm::views::kRed);
    EXPECT_EQ(g.m.colourAt(cell - 3), qm::views::kBlack);

    // Zero makes the next Refresh fail, and the largest value puts the failure out of reach again.
    // Byte 1 changes in between but is not marked, because the failed read removed the basis for
    // comparison.
    g.target.failFrom = 0;
    EXPECT_FALSE(g.m.Refresh());
    EXPECT_EQ(g.line(0), "00  00 01 EE 03");
    g.target.failFrom = ~0ull;
    g.target.bytes[1] = 0x11;
    ASSERT_TRUE(g.m.Refresh());
    EXPECT_TRUE(g.m.changedCells().empty());  // after a failed read nothing counts as changed
}

// Each digit is written at once as a whole byte, combined with the digit already there: 'a' on 05
// sends A5, and '7' then sends A7. A half-typed value therefore does reach the target.
TEST(MemGridModel, TypedDigitsWriteTheirCellThrough)
{
    Grid g;
    g.layout(4, 2);
    g.caretOn(1, 1);  // address 5
    g.m.OnChar('a');
    ASSERT_EQ(g.target.writes.size(), 1u);
    EXPECT_EQ(g.target.writes[0].address, 5u);
    EXPECT_EQ(g.target.writes[0].bytes, std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(g.target.writes[0].space, 19);
    EXPECT_EQ(g.line(1), "04  04 A5 06 07");
    g.m.OnChar('7');
    EXPECT_EQ(g.target.writes[1].bytes, std::vector<std::uint8_t>{0xA7});
    // The last digit of a row continues on the next row's first cell.
    g.caretOn(0, 3);
    g.m.OnChar('1');
    g.m.OnChar('2');
    EXPECT_EQ(g.target.writes.back().address, 3u);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(1) + g.m.firstCellColumn());
    // On the last visible row it scrolls one row first.
    g.caretOn(1, 3);
    g.m.OnChar('f');
    g.m.OnChar('f');
    EXPECT_EQ(g.target.writes.back().address, 7u);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 4u);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(1) + g.m.firstCellColumn());
    EXPECT_EQ(g.line(0), "04  04 A7 06 FF");
}

// Sound: a write the engine refused leaves the old value on screen. Faulty: the cell showed
// the typed digit as if it were written.
TEST(MemGridModel, RefusedWriteKeepsTheOldValue)
{
    Grid g;
    g.layout(4, 1);
    // The fake target refuses the write at address 2 but still records the attempt. That is why
    // `writes` holds one entry from here on, and the read-only keystroke and the '?' must not add
    // another.
    g.target.refuseAt = 2;
    g.caretOn(0, 2);
    g.m.OnChar('9');
    EXPECT_EQ(g.line(0), "00  00 01 02 03");
    EXPECT_EQ(g.m.refusals(), 1);
    g.m.setReadOnly(true);
    g.caretOn(0, 1);
    g.m.OnChar('9');
    EXPECT_EQ(g.target.writes.size(), 1u);
    g.m.setReadOnly(false);
    g.m.OnChar('?');  // never typed, though 'H' cells take it
    EXPECT_EQ(g.target.writes.size(), 1u);
}

TEST(MemGridModel, AsciiColumnWritesItsOwnByte)
{
    Grid g;
    g.m.SetShowAscii(true);
    g.m.setViewport(columnsFor(3, 7), 1);
    g.m.Rebuild();
    // Four cells of three columns, two more blanks, then two characters to the right. Typing there
    // stores the character's code, so 'Z' appears as 5A in the hex cell and as Z in the text
    // column.
    g.m.setCaret(g.m.lineStart(0) + g.m.firstCellColumn() + 4 * 3 + 2 + 2);  // third character
    g.m.OnChar('Z');
    ASSERT_EQ(g.target.writes.size(), 1u);
    EXPECT_EQ(g.target.writes[0].address, 2u);
    EXPECT_EQ(g.target.writes[0].bytes, std::vector<std::uint8_t>{'Z'});
    EXPECT_EQ(g.line(0), "00  00 01 5A 03   ..Z.");
}

TEST(MemGridModel, WordCellsWriteHighByteFirstAtTheCellIndex)
{
    // Cell 1 holds bytes 2 and 3, shown as 0203. Typing 'f' on its first digit gives F203, sent
    // high byte first with the cell index 1 as the address, not the byte offset 2.
    Grid g;
    g.m.SetDigitsPerCell(4);
    g.m.SetBytesPerCell(2);
    g.m.setViewport(columnsFor(3, 2, 4), 1);
    g.m.Rebuild();
    g.m.setCaret(g.m.lineStart(0) + g.m.firstCellColumn() + 5);  // cell 1, first digit
    g.m.OnChar('f');
    ASSERT_EQ(g.target.writes.size(), 1u);
    EXPECT_EQ(g.target.writes[0].address, 1u);
    EXPECT_EQ(g.target.writes[0].bytes, (std::vector<std::uint8_t>{0xF2, 0x03}));
}

TEST(MemGridModel, BackspaceAndDeleteLeaveCellsAlone)
{
    // In a plain mask these keys would put '0' into a cell. Here a cell mirrors target memory, so
    // neither the display nor the target may change.
    Grid g;
    g.layout(4, 1);
    g.caretOn(0, 1);
    g.m.OnKeyDown(MaskKey::Backspace, false);
    g.m.OnKeyDown(MaskKey::Delete, false);
    EXPECT_EQ(g.line(0), "00  00 01 02 03");
    EXPECT_TRUE(g.target.writes.empty());
}

TEST(MemGridModel, AddressInputs)
{
    // Input is read as hexadecimal with surrounding blanks removed, and of several lines the last
    // one counts, so "10" followed by "20" gives 0x20. Empty text is an error, not address 0.
    const qm::devices::TargetDeviceRecord device{};
    struct Case
    {
        const char *text;
        bool parsed;
        std::uint32_t address;
    } cases[] = {
        {" 1f ", true, 0x1F}, {"10\n20", true, 0x20}, {"zz", false, 0}, {"", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const GoToResult r = qm::views::parseAddressInput(device, c.text, false);
        EXPECT_EQ(r.ok, c.parsed);
        if (c.parsed)
            EXPECT_EQ(r.address, c.address);
        else
            EXPECT_EQ(r.message.rfind("Address is Invalid", 0), 0u);
    }
    EXPECT_NE(qm::views::parseAddressInput(device, " zz", false).message.find("\"zz\""),
              std::string::npos);

    Grid g;
    g.layout(4, 2);
    // Two rows of four show 8 bytes, so the highest possible top is 0x100 - 8 = 0xF8. Addresses
    // near the end are held to that, and one past the end address is rejected without moving the
    // view. Elsewhere the address itself becomes the top, so 0x1F is not rounded down to a row
    // start.
    EXPECT_TRUE(g.m.GoToAddress(0xFF).ok);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0xF8u);
    EXPECT_TRUE(g.m.GoToAddress(0x100).ok);  // the end itself shows the last page
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0xF8u);
    const GoToResult out = g.m.GoToAddress(0x101);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, "Address is out of range.");
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0xF8u);
    EXPECT_TRUE(g.m.GoToAddress(0x1F).ok);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0x1Fu);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(0) + g.m.firstCellColumn());
}

TEST(MemGridModel, ScrollCodesMoveTheFirstVisibleAddress)
{
    // With three rows of four bytes, a line is 4, a page is 12 and the last top is 0x100 - 12 =
    // 0xF4. A thumb position is lowered to a whole number of rows from the current top's phase, so
    // 0x47 becomes 0x44.
    struct Case
    {
        const char *name;
        std::uint32_t from;
        ScrollCode code;
        std::uint32_t thumb;
        std::uint32_t to;
    } cases[] = {
        {"line down", 0x00, ScrollCode::LineDown, 0, 0x04},
        {"line up at the start", 0x00, ScrollCode::LineUp, 0, 0x00},
        {"line up", 0x10, ScrollCode::LineUp, 0, 0x0C},
        {"page down", 0x00, ScrollCode::PageDown, 0, 0x0C},
        {"page down near the end", 0xF0, ScrollCode::PageDown, 0, 0xF4},
        {"page up near the start", 0x08, ScrollCode::PageUp, 0, 0x00},
        {"thumb keeps the row phase", 0x00, ScrollCode::ThumbPosition, 0x47, 0x44},
        {"thumb below one row", 0x10, ScrollCode::ThumbPosition, 0x03, 0x00},
        {"thumb past the end", 0x00, ScrollCode::ThumbPosition, 0x1FF, 0xF4},
        {"home", 0x40, ScrollCode::Top, 0, 0x00},
        {"end", 0x00, ScrollCode::Bottom, 0, 0xF4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        g.layout(4, 3);
        g.m.ScrollTo(c.from);
        // Starts at a value that no case expects, so the check fails if the callback did not run.
        // It has to run even when the top stays put, as with line up at the start.
        std::uint32_t told = 0xFFFF;
        g.m.topChanged = [&told](std::uint32_t top) { told = top; };
        g.m.Scroll(c.code, c.thumb);
        EXPECT_EQ(g.m.GetFirstVisibleAddress(), c.to);
        EXPECT_EQ(told, c.to);
        char address[8];
        std::snprintf(address, sizeof address, "%02X", unsigned(c.to));
        EXPECT_EQ(g.line(0).substr(0, 2), address);
    }
}

TEST(MemGridModel, ArrowKeysCrossRowsAndScroll)
{
    Grid g;
    g.layout(4, 2);
    // Up and Left on the top row each scroll back by 4, from 0x10 to 0x0C to 0x08. After Left the
    // caret sits on the second digit of the last cell, 3 * 3 + 1 columns past the first cell.
    g.m.ScrollTo(0x10);
    g.caretOn(0, 0);
    g.m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0x0Cu);
    g.m.OnKeyDown(MaskKey::Left, false);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0x08u);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(0) + g.m.firstCellColumn() + 3 * 3 + 1);
    g.caretOn(1, 0);
    g.m.OnKeyDown(MaskKey::Left, false);  // to the row above, not onto its line end
    EXPECT_EQ(g.m.caret(), g.m.lineStart(0) + g.m.firstCellColumn() + 3 * 3 + 1);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0x08u);
    g.caretOn(1, 3);
    g.m.OnKeyDown(MaskKey::Right, false);  // onto the second digit
    // The step beyond the last digit of the bottom row scrolls by one row and puts the caret on
    // that line's first cell. Down scrolls likewise, while the Up after it has a row above and
    // only moves the caret.
    g.m.OnKeyDown(MaskKey::Right, false);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0x0Cu);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(1) + g.m.firstCellColumn());
    g.m.OnKeyDown(MaskKey::Down, false);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0x10u);
    g.m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(0) + g.m.firstCellColumn());
}

TEST(MemGridModel, ClickLandsOnACell)
{
    Grid g;
    g.layout(4, 3);
    g.m.clickAt(0, 0, false);
    EXPECT_EQ(g.m.caret(), g.m.firstCellColumn());
    g.m.clickAt(2, 7, true);  // the last line is cut off: the line above
    EXPECT_EQ(g.m.caret(), g.m.lineStart(1) + 7);
    // A line and column beyond the text are held to the end of the last line.
    g.m.clickAt(9, 99, false);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(2) + g.m.lineLength(2));
}

// Scrolling a 64 KB code window top to bottom and back, by rows, pages and thumb jumps, reads
// each 512-byte page once; after a Refresh once more, and no page twice.
TEST(MemGridModel, ScrollingReadsEveryPageOnce)
{
    Grid g(0x10000, 5);
    g.m.cache().Init(512, 256);
    g.layout(16, 8);
    const auto sweep = [&g] {
        // A screen shows 16 * 8 = 128 bytes, so paging back over 64 KB takes about 512 steps. The
        // limit of 600 leaves room for that and keeps the loop finite should the view stop moving.
        while (g.m.GetLastVisibleAddress() < 0xFFFF)
            g.m.Scroll(ScrollCode::LineDown);
        for (int i = 0; i < 600 && g.m.GetFirstVisibleAddress() > 0; ++i)
            g.m.Scroll(ScrollCode::PageUp);
        for (std::uint32_t thumb : {0x8000u, 0x1234u, 0xFFFFu, 0u})
            g.m.Scroll(ScrollCode::ThumbPosition, thumb);
    };
    sweep();
    // 0x10000 / 512 is 128 reads for the first sweep. Refresh makes the pages stale, and the pages
    // it reads itself count towards the second 128.
    EXPECT_EQ(g.target.reads, 0x10000 / 512);
    ASSERT_TRUE(g.m.Refresh());
    sweep();
    EXPECT_EQ(g.target.reads, 2 * 0x10000 / 512);
}

} // namespace
