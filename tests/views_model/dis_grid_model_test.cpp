#include "fake_target_memory.h"
#include "views/model/dis_grid_model.h"

#include <gtest/gtest.h>

#include <cctype>

using qm::objfiles::CDisassembly;
using qm::views::DisGridModel;
using qm::views::MaskKey;
using qm::views::ScrollCode;

namespace {

// 0000 LJMP 0008; 0003 MOV A,#12H; 0005 NOP; 0006 SJMP 0006; 0008 CLR A; then NOPs.
const std::uint8_t kCode[] = {0x02, 0x00, 0x08, 0x74, 0x12, 0x00, 0x80, 0xFE, 0xE4};

struct DisGrid
{
    explicit DisGrid(int rows = 5)
    {
        std::fill(target.bytes.begin(), target.bytes.end(), 0);
        std::copy(std::begin(kCode), std::end(kCode), target.bytes.begin());
        m.SetAddressDigits(5);
        m.SetEndAddress(0x10000);
        m.cache().Init(512, 4);
        m.cache().setTarget(&target);
        m.cache().SetReadSpace(16);
        m.cache().SetWriteSpace(17);
        m.setViewport(80, rows);
        m.setReadOnly(false);
    }
    std::string row(int n) const
    {
        return m.display().substr(std::size_t(m.lineStart(n)), std::size_t(m.lineLength(n)));
    }
    // The row as the disassembler's own text gives it: tab as a blank, 16 characters, capitals.
    std::string expectedText(std::uint32_t address) const
    {
        std::size_t pos = address;
        std::string text = dis.DisassembleOne(target.bytes.data(), target.bytes.size(), pos);
        for (char &c : text)
            c = c == '\t' ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
        text.resize(16, ' ');
        return text;
    }
    CDisassembly dis;
    FakeTargetMemory target{0x10000};
    DisGridModel m{&dis};
};

TEST(DisGridModel, RowsMatchTheDisassembler)
{
    DisGrid g;
    g.m.GoTo(0);
    EXPECT_EQ(g.row(0), "0000 02 00 08 " + g.expectedText(0));
    EXPECT_EQ(g.row(1), "0003 74 12    " + g.expectedText(3));
    EXPECT_EQ(g.row(2), "0005 00       " + g.expectedText(5));
    EXPECT_EQ(g.row(3).substr(0, 14), "0006 80 FE    ");
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0u);
    // The program counter on the first instruction sits on the first row, blue.
    g.m.HighlightPc(0);
    EXPECT_EQ(g.m.pcRow(), 0);
    EXPECT_EQ(g.m.colourAt(g.m.lineStart(0) + 20), qm::views::kBlue);
    EXPECT_EQ(g.m.colourAt(g.m.lineStart(1) + 20), qm::views::kBlack);
}

TEST(DisGridModel, AProgramCounterFurtherOnIsCentred)
{
    DisGrid g(5);
    g.m.GoTo(0);
    g.m.GoTo(8);  // the fifth line: two rows above it on a five-row window
    g.m.HighlightPc(8);
    EXPECT_EQ(g.m.viewOffset(), 2);
    EXPECT_EQ(g.m.pcRow(), 2);
    EXPECT_EQ(g.row(2).substr(0, 7), "0008 E4");
}

TEST(DisGridModel, GoToMidInstructionDecodesFromThere)
{
    DisGrid g;
    g.m.GoTo(0);
    g.m.GoTo(4);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 4u);
    EXPECT_EQ(g.row(0), "0004 12 00 80 " + g.expectedText(4));
}

// Sound: without a read the rows say so. Faulty: filler rows showed a byte of a buffer nobody
// filled.
TEST(DisGridModel, UnreadCodeShowsFillerRows)
{
    DisGrid g(3);
    g.target.failFrom = 0;
    g.m.GoTo(0);
    EXPECT_EQ(g.row(0), "0000 ??       ????            ");
    EXPECT_EQ(g.row(2).substr(0, 7), "0002 ??");
    DisGrid running(2);
    running.m.setReadOnly(true);
    running.m.GoTo(0x10);
    EXPECT_EQ(running.row(1).substr(0, 7), "0011 ??");
    EXPECT_EQ(running.target.reads, 0);
}

TEST(DisGridModel, TypingStaysOnTheClickedLineAndWritesItsByte)
{
    DisGrid g;
    g.m.GoTo(0);
    g.m.clickAt(1, 8, false);  // MOV A,#12H: its second code byte
    EXPECT_EQ(g.m.caret(), g.m.lineStart(1) + 8);
    g.m.setCaret(g.m.lineStart(3) + 8);  // the caret wandered to another line
    g.m.OnChar('3');
    ASSERT_EQ(g.target.writes.size(), 1u);
    EXPECT_EQ(g.target.writes[0].address, 4u);
    EXPECT_EQ(g.target.writes[0].space, 17);
    EXPECT_EQ(g.target.writes[0].bytes, std::vector<std::uint8_t>{0x32});
    EXPECT_EQ(g.row(1), "0003 74 32    MOV A,#32H      ");  // decoded again from the cache
    // A refused code byte (reserved area) keeps the old byte on the line.
    g.target.refuseAt = 4;
    g.m.setCaret(g.m.lineStart(1) + 9);
    g.m.OnChar('9');
    EXPECT_EQ(g.row(1).substr(0, 10), "0003 74 32");
    EXPECT_EQ(g.m.refusals(), 1);
}

TEST(DisGridModel, KeysStayWithinTheVisibleLines)
{
    DisGrid g(3);
    g.m.GoTo(0);
    g.m.clickAt(0, 2, false);  // left of the code: the first code cell
    EXPECT_EQ(g.m.caret(), 5);
    g.m.OnKeyDown(MaskKey::Up, false);
    EXPECT_EQ(g.m.caret(), 5);
    g.m.OnKeyDown(MaskKey::Left, false);  // first code cell of the first line: nowhere to go
    EXPECT_EQ(g.m.caret(), 5);
    g.m.setCaret(g.m.lineStart(0) + 12);  // last digit of LJMP's bytes
    g.m.OnKeyDown(MaskKey::Right, false);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(1) + 5);
    g.m.OnKeyDown(MaskKey::Left, false);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(0) + 12);
    g.m.setCaret(g.m.lineStart(2) + 5);
    g.m.OnKeyDown(MaskKey::Down, false);
    EXPECT_EQ(g.m.caret(), g.m.lineStart(2) + 5);
    for (MaskKey ignored : {MaskKey::PageDown, MaskKey::End, MaskKey::Delete}) {
        EXPECT_TRUE(g.m.OnKeyDown(ignored, false));
        EXPECT_EQ(g.m.GetFirstVisibleAddress(), 0u);
    }
    g.m.Scroll(ScrollCode::LineDown);
    EXPECT_EQ(g.m.GetFirstVisibleAddress(), 3u);
}

} // namespace
