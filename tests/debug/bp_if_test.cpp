#include "debug/bp_if.h"

#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::debug;
namespace st = qm::adapter::status;

namespace {

// Records every update of the debug logic; a scripted status fails the next ones.
class RecordingHardware : public BreakpointHardware
{
public:
    AdapterStatus programEnableMask(uint16_t mask, const CBPIF &list) override
    {
        masks.push_back(mask);
        if (reenter)
            reentered = list.GetFirst() ? const_cast<CBPIF &>(list).EnableBreakpoint(
                            list.GetFirst())
                                        : 0;
        return next(failMask);
    }
    AdapterStatus programSlotAddress(uint32_t slot, uint32_t address) override
    {
        slots.push_back({slot, address});
        return next(failAddress);
    }

    AdapterStatus next(int &failures)
    {
        if (failures > 0) {
            --failures;
            return st::CommandFailed;
        }
        return st::Ok;
    }

    std::vector<uint16_t> masks;
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    int failMask = 0;
    int failAddress = 0;
    bool reenter = false;
    AdapterStatus reentered = 0;
};

struct BreakpointList : ::testing::Test
{
    qm::test::ScriptedMessageBox boxes;
    RecordingHardware hw;
    CBPIF bp{&hw, 4};
};

TEST_F(BreakpointList, SlotsAreReusedLowestFirst)
{
    for (uint32_t a : {0x10u, 0x20u, 0x30u})
        ASSERT_EQ(bp.AddBreakpoint(a, 1, "a.c"), st::Ok);
    ASSERT_EQ(bp.RemoveBreakpoint(0x20), st::Ok);
    EXPECT_EQ(bp.freeSlotMask(), 0xFA);
    ASSERT_EQ(bp.AddBreakpoint(0x40, 2, "a.c"), st::Ok);
    EXPECT_EQ(bp.FindBreakpoint(0x40)->slot, 1u);
    EXPECT_EQ(bp.FindBreakpoint(0x40)->slotBit, 0x02);
    EXPECT_EQ(bp.enableMask(), 0x07);
    EXPECT_EQ(hw.slots.back(), (std::pair<uint32_t, uint32_t>{1, 0x40}));
}

TEST_F(BreakpointList, TheMaximumIsRefusedAndNothingChanges)
{
    for (uint32_t a = 0; a < 4; ++a)
        ASSERT_EQ(bp.AddBreakpoint(a, -1, ""), st::Ok);
    const size_t updates = hw.masks.size();
    boxes.expectOk("Maximum number of breakpoints reached.\r\nNo more may be added.");
    EXPECT_EQ(bp.AddBreakpoint(9, -1, ""), CBPIF::MaximumReached);
    EXPECT_EQ(uint32_t(CBPIF::MaximumReached), 0x81030005u);
    EXPECT_EQ(bp.count(), 4);
    EXPECT_EQ(hw.masks.size(), updates);
}

TEST_F(BreakpointList, AFailedEnableIsUndoneAndWarned)
{
    ASSERT_EQ(bp.AddBreakpoint(0x10, 1, ""), st::Ok);
    BreakpointRecord *r = bp.FindBreakpoint(0x10);
    ASSERT_EQ(bp.Disable(r), st::Ok);
    hw.failMask = 1;
    boxes.expectOk("Unable to enable breakpoint:\r\n");
    EXPECT_LT(bp.Enable(r), 0);
    EXPECT_FALSE(r->enabled);
    EXPECT_EQ(bp.enableMask(), 0);
}

TEST_F(BreakpointList, AFailedAddKeepsItsRecordWithTheSlotTaken)
{
    hw.failAddress = 1;
    boxes.expectOk("Failed Setting BreakPoint Target.\r\n");
    EXPECT_LT(bp.AddBreakpoint(0x10, 1, ""), 0);
    ASSERT_TRUE(bp.HasBreakpoint(0x10));
    EXPECT_TRUE(bp.FindBreakpoint(0x10)->enabled);
    EXPECT_EQ(bp.freeSlotMask(), 0xFE);
    EXPECT_TRUE(hw.masks.empty()) << "the enable mask was never programmed";
}

// Sound: an update that finds another in progress is refused at once. Faulty: it waits by
// pumping inside the update that holds the busy flag.
TEST_F(BreakpointList, AnUpdateInsideAnUpdateIsRefused)
{
    ASSERT_EQ(bp.AddBreakpoint(0x10, 1, ""), st::Ok);
    hw.reenter = true;
    ASSERT_EQ(bp.Disable(bp.FindBreakpoint(0x10)), st::Ok);
    EXPECT_EQ(hw.reentered, CBPIF::UpdateInProgress);
}

// Sound: ClearAll empties a list longer than the device's maximum and releases every slot on
// the target. Faulty: it stops after the maximum and frees without telling the target.
TEST_F(BreakpointList, ClearAllReleasesEveryRecordOfTheList)
{
    CBPIF bigger{&hw, 8};
    for (uint32_t a = 0; a < 6; ++a)
        ASSERT_EQ(bigger.AddBreakpoint(a, -1, ""), st::Ok);
    hw.masks.clear();
    bigger.ClearAll();
    EXPECT_EQ(bigger.count(), 0);
    EXPECT_EQ(bigger.GetFirst(), nullptr);
    EXPECT_EQ(bigger.freeSlotMask(), 0xFF);
    ASSERT_EQ(hw.masks.size(), 6u);
    EXPECT_EQ(hw.masks.back(), 0);
}

TEST_F(BreakpointList, ReprogramAllSetsEveryTargetAndEnablesTheEnabled)
{
    ASSERT_EQ(bp.AddBreakpoint(0x10, 1, ""), st::Ok);
    ASSERT_EQ(bp.AddBreakpoint(0x20, 2, ""), st::Ok);
    ASSERT_EQ(bp.Disable(bp.FindBreakpoint(0x10)), st::Ok);
    hw.slots.clear();
    hw.masks.clear();
    bp.ReprogramAll();
    EXPECT_EQ(hw.slots, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x10}, {1, 0x20}}));
    EXPECT_EQ(hw.masks, (std::vector<uint16_t>{0x02}));
    EXPECT_TRUE(bp.AnyEnabled());
}

TEST_F(BreakpointList, ToggleAddsThenRemoves)
{
    EXPECT_TRUE(bp.ToggleBreakpointAt(0x30));
    EXPECT_EQ(bp.FindBreakpoint(0x30)->line, -1);
    EXPECT_TRUE(bp.ToggleBreakpointAt(0x30));
    EXPECT_FALSE(bp.HasBreakpoint(0x30));
    EXPECT_FALSE(bp.AnyEnabled());
}

} // namespace
