#include "fake_target_memory.h"
#include "views/model/usb_fifo_model.h"

#include <gtest/gtest.h>

namespace qm::views {
namespace {

// Which panes a FIFO window shows: SPLIT shows both; without it the IN-side flag picks one.
// Faulty: a window that always shows IN (an OUT-only endpoint direction never visible).
TEST(UsbFifoModel, SplitOrTheInSideFlagChoosesThePanes)
{
    struct Case
    {
        bool split, inSide, in, out;
    };
    const Case cases[] = {
        {true, true, true, true},
        {true, false, true, true},
        {false, true, true, false},
        {false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.split << c.inSide);
        UsbFifoModel m;
        UsbFifoFlags f;
        f.split = c.split;
        f.inSide = c.inSide;
        m.setFlags(f);
        EXPECT_EQ(m.paneShown(FifoPane::In), c.in);
        EXPECT_EQ(m.paneShown(FifoPane::Out), c.out);
    }
}

// Endpoint 0 has one FIFO: its captions lose "In"/"Out" and its boxes are disabled; the other
// endpoints name each side. A new window shows SPLIT, DBIEN and INPRDY checked.
TEST(UsbFifoModel, CaptionsAndBoxesOfEndpointZeroAndTheOthers)
{
    UsbFifoModel m;
    EXPECT_EQ(m.offsetCaption(FifoPane::In), " In FIFO Offset:");
    EXPECT_EQ(m.offsetCaption(FifoPane::Out), " Out FIFO Offset:");
    EXPECT_EQ(m.countCaption(FifoPane::In), " In FIFO Count:");
    EXPECT_EQ(m.countCaption(FifoPane::Out), " Out FIFO Count:");
    EXPECT_TRUE(m.checkBoxesEnabled());
    const bool defaults[] = {true, false, true, false, true}; // INPRDY OPRDY DBIEN DBOEN SPLIT
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.checked(FifoCheck(i)), defaults[i]) << kFifoCheckTexts[std::size_t(i)];

    m.setSingleFifoMode();
    for (FifoPane p : {FifoPane::In, FifoPane::Out}) {
        EXPECT_EQ(m.countCaption(p), " FIFO Count:");
        EXPECT_EQ(m.offsetCaption(p), " FIFO Offset:");
    }
    EXPECT_FALSE(m.checkBoxesEnabled());
}

TEST(UsbFifoModel, CountsShowUnsignedAndOnlyPanesZeroAndOneExist)
{
    UsbFifoModel m;
    m.setCount(FifoPane::Out, 17);
    m.setCount(FifoPane::In, -1);
    EXPECT_EQ(m.countText(FifoPane::Out), "17");
    EXPECT_EQ(m.countText(FifoPane::In), "4294967295");
    EXPECT_TRUE(UsbFifoModel::isPane(0));
    EXPECT_TRUE(UsbFifoModel::isPane(1));
    EXPECT_FALSE(UsbFifoModel::isPane(2));
    EXPECT_FALSE(UsbFifoModel::isPane(-1));
}

// A FIFO pane's range includes its end: Go To 64 in a 64-byte FIFO is taken, 65 is refused
// with the range named. Faulty: the end taken as the last offset, refusing 64 (or 512 of EP3).
TEST(UsbFifoModel, GoToTakesTheFifoEndAndRefusesBeyond)
{
    struct Case
    {
        std::uint32_t bytes, address;
        bool ok;
    };
    const Case cases[] = {{64, 0, true},   {64, 63, true},   {64, 64, true},
                          {64, 65, false}, {512, 512, true}, {512, 513, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " " << c.address);
        MemGridModel grid;
        setUpFifoGrid(grid, c.bytes, 34, c.bytes > 256 ? 4 : 3);
        const GoToResult r = grid.GoToAddress(c.address);
        EXPECT_EQ(r.ok, c.ok);
        if (!c.ok) {
            EXPECT_NE(r.message.find("Address is out of range."), std::string::npos);
        }
    }
}

// The grid reads its FIFO's own space, never types into it, and a second read of the same
// bytes leaves no cell red.
TEST(UsbFifoModel, FifoGridReadsItsSpaceReadOnlyAndUnchangedBytesStayBlack)
{
    FakeTargetMemory target;
    MemGridModel grid;
    setUpFifoGrid(grid, 128, 35, 3);
    grid.cache().setTarget(&target);
    grid.setViewport(60, 4);
    ASSERT_TRUE(grid.Refresh());
    ASSERT_GT(target.reads, 0);
    EXPECT_EQ(target.lastReadSpace, 35);
    EXPECT_TRUE(grid.readOnly());
    target.bytes[0] ^= 0xFF;
    ASSERT_TRUE(grid.Refresh());
    EXPECT_EQ(grid.changedCells().size(), 1u) << "a changed byte is red";
    ASSERT_TRUE(grid.Refresh());
    EXPECT_TRUE(grid.changedCells().empty());
}

} // namespace
} // namespace qm::views
