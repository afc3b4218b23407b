// The DSP's memory and register windows over a recording target: what they show, what an edit
// writes, and which of them the passes and the check marks see.

#include "tests/views/grab_support.h"

#include "views/dorran_windows.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

#include <array>
#include <vector>

namespace qm::views {
namespace {

// Runs the DSP windows over one Target that plays both the register file and the memory. SetUp
// fills in known values while the windows are still hidden, so the first show in a test already
// reads them. Edits come back through the recorded lists, which the tests compare in order.
class DorranWindowsTest : public ::testing::Test
{
protected:
    // A register file and an X memory; writes recorded in order.
    class Target : public DorranTarget, public TargetMemory
    {
    public:
        Status readRegisters(std::uint8_t *buffer, std::uint8_t first,
                             std::uint32_t count) override
        {
            // Notes just the first register of a block, so the tests' expected lists are block
            // starts, not every register read.
            reads.push_back(first);
            for (std::uint32_t i = 0; i < count; ++i)
                buffer[i] = regs[first + i];
            return 0;
        }
        Status writeRegisters(const std::uint8_t *data, std::uint8_t first,
                              std::uint32_t count) override
        {
            // Splits a block into single registers, so that the order of the bytes can be compared
            // however they were grouped.
            for (std::uint32_t i = 0; i < count; ++i)
                writes.push_back({std::uint8_t(first + i), data[i]});
            return 0;
        }
        // Any recorded memory write counts as a pending change, for whichever memory is asked
        // about.
        bool memoryModified(int) const override { return !typed.empty(); }
        Status writeBackMemory(int) override { return 0; }
        std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                          std::uint8_t space) override
        {
            // Space 48 is the one that holds data; another space, or an address past the end,
            // reads as zero. A window reading from the wrong space would therefore show zeros.
            for (std::uint32_t i = 0; i < length; ++i)
                buffer[i] = space == 48 && address + i < xmem.size() ? xmem[address + i] : 0;
            return 0;
        }
        std::int32_t write(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                           std::uint8_t space) override
        {
            typed.push_back({space, address, std::vector<std::uint8_t>(data, data + length)});
            return 1;
        }
        bool connected() const override { return true; }

        struct Typed
        {
            std::uint8_t space;
            std::uint32_t address;
            std::vector<std::uint8_t> bytes;
        };
        std::array<std::uint8_t, 128> regs{};
        std::array<std::uint8_t, 2048> xmem{};
        std::vector<std::uint8_t> reads;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
        std::vector<Typed> typed;
    };

    void SetUp() override
    {
        frame.resize(900, 700);
        frame.show();
        dorran.setTarget(target);
        // The low byte sits in the lower register: 5 and 6 hold 0x34 and 0x12, which the window
        // shows as 1234.
        target->regs[5] = 0x34;
        target->regs[6] = 0x12;
        target->regs[54] = 0x5A;
        // The values wrap after 255, so byte 256 is 0 again.
        for (std::size_t i = 0; i < target->xmem.size(); ++i)
            target->xmem[i] = std::uint8_t(i);
    }
    static std::string line(PeriphWnd *w, int n) { return test::lineOf(w->edit()->buffer(), n); }
    // Places the caret by line and column and sends the keys to the edit, so an edit takes the
    // same path as a user's typing.
    void typeAt(PeriphWnd *w, int n, int column, const char *text)
    {
        MaskBuffer &m = w->edit()->buffer();
        m.setCaret(m.lineStart(n) + column);
        QTest::keyClicks(w->edit(), text);
    }
    PeriphWnd *dspRegisters() { return dorran.registerWindow(0); }

    // Has to precede dorran, whose initializer dereferences it; frame stands before dorran for the
    // same reason.
    std::shared_ptr<Target> target = std::make_shared<Target>();
    QMainWindow frame;
    DorranWindows dorran{frame, *target};
};

TEST_F(DorranWindowsTest, RegisterWindowShowsSixteenBitRegistersLowByteFromTheLowerNumber)
{
    dorran.toggleRegisterWindow(0, false);
    ASSERT_TRUE(dspRegisters()->isVisible());
    // Showing the window is enough to read it, in two blocks that start at registers 0 and 54.
    EXPECT_EQ(target->reads, (std::vector<std::uint8_t>{0, 54}));
    EXPECT_EQ(line(dspRegisters(), 0), "PC           = 1234");
    EXPECT_EQ(line(dspRegisters(), 6), "FE GAIN CTRL = 5A");
    test::grabbed(*dspRegisters(), "dorran-dsp-registers");
}

TEST_F(DorranWindowsTest, EditedPcWritesItsHighByteToTheHigherRegisterFirst)
{
    dorran.toggleRegisterWindow(0, false);
    // Column 15 is the first digit: the name is padded to 13 characters, then come the equals sign
    // and a blank. The four keys replace 1234 completely.
    typeAt(dspRegisters(), 0, 15, "ABCD");
    ASSERT_TRUE(dspRegisters()->IsModified());
    EXPECT_EQ(dorran.WriteBackDorranWindows(), 0);
    EXPECT_EQ(target->writes,
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{6, 0xAB}, {5, 0xCD}}));
    EXPECT_FALSE(dspRegisters()->IsModified());
    target->writes.clear();
    // The first pass cleared the modified state, so this one has nothing to send.
    EXPECT_EQ(dorran.WriteBackDorranWindows(), 0);
    EXPECT_TRUE(target->writes.empty()) << "written once";
}

TEST_F(DorranWindowsTest, HiddenWindowsAreNeitherReadNorWrittenAndMarksFollowVisibility)
{
    EXPECT_EQ(dorran.RefreshDorranWindows(), 0);
    EXPECT_TRUE(target->reads.empty());
    EXPECT_TRUE(dorran.visibleWindows().empty());

    const int dss = 7; // "DSS Registers"
    dorran.toggleRegisterWindow(dss, false);
    // Window numbers count the two memory windows first, so register window 7 is number 9.
    EXPECT_EQ(dorran.visibleWindows(), std::vector<int>{2 + dss});
    // Showing the window has already read it; clearing the list leaves just what the refresh pass
    // reads.
    target->reads.clear();
    EXPECT_EQ(dorran.RefreshDorranWindows(), 0);
    EXPECT_EQ(target->reads, std::vector<std::uint8_t>{51});
    dorran.toggleRegisterWindow(dss, false);
    EXPECT_TRUE(dorran.visibleWindows().empty());
}

TEST_F(DorranWindowsTest, MemoryWindowShowsOneWordPerCellAndTypesByWordAddress)
{
    MemWnd *x = dorran.memoryWindow(0);
    // A docked window gets its size from the main window's layout; floating, it can take the size
    // set next.
    x->setFloating(true);
    x->resize(560, 300);
    dorran.toggleMemoryWindow(0, false);
    ASSERT_TRUE(x->isVisible());
    const MemGridModel &m = x->grid()->model();
    EXPECT_EQ(m.digitsPerCell(), 4);
    // Each cell joins two bytes with the first one on the left: cell 1 covers bytes 2 and 3 and
    // shows 0203.
    EXPECT_EQ(test::cellText(m, 0), "0001");
    EXPECT_EQ(test::cellText(m, 1), "0203");
    test::typeInto(*x->grid(), 1, "BEEF");
    ASSERT_FALSE(target->typed.empty());
    // Edits go out through space 49, although the cells are read from 48. The last recorded write
    // is the one checked, since it holds the word after all four digits.
    EXPECT_EQ(target->typed.back().space, 49);
    EXPECT_EQ(target->typed.back().address, 1u) << "the word's address";
    EXPECT_EQ(target->typed.back().bytes, (std::vector<std::uint8_t>{0xBE, 0xEF}));
    test::grabbed(*x, "dorran-xmem");
}

TEST_F(DorranWindowsTest, FontAndShowAsciiReachEveryWindow)
{
    QFont font("Monospace", 13);
    dorran.SetDorranWindowsFont(font);
    for (int i = 0; i < DorranWindows::kRegisterWindowCount; ++i)
        EXPECT_EQ(dorran.registerWindow(i)->edit()->font().pointSize(), 13) << i;
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(dorran.memoryWindow(k)->grid()->font().pointSize(), 13) << k;
    dorran.SetDorranShowAscii(true);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(dorran.memoryWindow(k)->grid()->model().showAscii()) << k;
}

} // namespace
} // namespace qm::views
