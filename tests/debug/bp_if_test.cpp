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
    bool targetConnected() const override { return connected; }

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
    bool connected = true;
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

#include "devices/device_session.h"
#include "tests/adapter/adapter_test_support.h"

namespace {

struct PagedWriteCall
{
    uint8_t sfr, value;
    uint16_t page;
    bool operator==(const PagedWriteCall &) const = default;
};

// The production hardware over a scripted C2 adapter that answers every frame with Done.
class C2BreakpointRegisters : public qm::adapter::test::ScriptedProtocol
{
protected:
    void use(uint16_t family, uint8_t derivative = 0)
    {
        state.debugInterface = qm::devices::DebugInterface::C2;
        state.familyCode = family;
        device.loadDeviceInfoFor(family, derivative, qm::devices::DebugInterface::C2, nullptr);
        for (int i = 0; i < 64; ++i)
            script({{0x0D}});
    }
    ProtocolBreakpointHardware hardware()
    {
        return ProtocolBreakpointHardware(proto, device, [this](uint8_t s, uint8_t v, uint16_t p) {
            calls.push_back({s, v, p});
            return AdapterStatus(0);
        });
    }

    qm::test::ScriptedMessageBox boxes;
    qm::devices::DeviceSession device{qm::devices::DebugInterface::C2};
    std::vector<PagedWriteCall> calls;
};

// Sound: the address registers go on the SFR interface's default page. Faulty: on the control
// register's page, which is another one on family 45.
TEST_F(C2BreakpointRegisters, AddressRegistersUseTheDefaultPage)
{
    use(45);
    ProtocolBreakpointHardware hw = hardware();
    CBPIF bp{&hw, 4};
    ASSERT_EQ(bp.AddBreakpoint(0x1234, -1, ""), 0);
    const uint8_t low = device.state().breakpointLowRegisters[0];
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), PagedWriteCall{low, 0x34, 1}) != calls.end());
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), PagedWriteCall{0xF9, 0x01, 0})
                != calls.end());
}

// Sound: family 36 reaches slots 4-7 through its slot select. Faulty: they are refused.
TEST_F(C2BreakpointRegisters, TheSlotSelectFamilyReachesEightSlots)
{
    use(36);
    qm::adapter::BreakpointContext context;
    context.pagedWrite = [this](uint8_t s, uint8_t v, uint16_t p) {
        calls.push_back({s, v, p});
        return AdapterStatus(0);
    };
    ASSERT_EQ(proto.C2WriteBreakpointAddress(0x1234, 6, true, context), 0);
    EXPECT_EQ(calls, (std::vector<PagedWriteCall>{{0xF4, 0x34, 256}, {0xF5, 0x12, 256}}));
    ASSERT_EQ(writes.size(), 1u) << "the slot number went to the select register first";
    EXPECT_EQ(writes[0].back(), 6);
}

} // namespace

namespace {

// Sound: without a target every change stays in memory, silently, and the next connect clears
// what the chip kept once; with no change offline the connect sends nothing. Faulty: each change
// went to the closed port and warned.
TEST_F(BreakpointList, ChangesWhileDisconnectedStayInMemoryAndTheConnectClearsTheChipOnce)
{
    EXPECT_EQ(bp.ClearTargetIfChangedOffline(), 0);
    EXPECT_TRUE(hw.masks.empty());
    hw.connected = false;
    ASSERT_EQ(bp.AddBreakpoint(0x10, 3, "a.c"), 0);
    ASSERT_EQ(bp.AddBreakpoint(0x20, 4, "a.c"), 0);
    ASSERT_EQ(bp.Disable(bp.FindBreakpoint(0x20)), 0);
    ASSERT_EQ(bp.RemoveBreakpoint(0x10), 0);
    EXPECT_TRUE(hw.masks.empty());
    EXPECT_TRUE(hw.slots.empty());
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(bp.count(), 1);
    EXPECT_FALSE(bp.FindBreakpoint(0x20)->enabled);
    EXPECT_EQ(bp.ClearTargetIfChangedOffline(), 0); // still no target
    EXPECT_TRUE(hw.masks.empty());

    hw.connected = true;
    EXPECT_EQ(bp.ClearTargetIfChangedOffline(), 0);
    EXPECT_EQ(hw.masks, std::vector<uint16_t>{0});
    EXPECT_EQ(bp.ClearTargetIfChangedOffline(), 0);
    EXPECT_EQ(hw.masks.size(), 1u);
    bp.ReprogramAll();
    EXPECT_EQ(hw.slots, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x20}}));
}

} // namespace
