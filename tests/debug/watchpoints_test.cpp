/*
 * Runs WatchpointList against plain arrays in place of a target. A test builds a Device, whose
 * record, state and halt map tell the list where register copies and comparator slots lie, and a
 * FakeContext that holds the memory. Watchpoints are added to the list, programmed or matched, and
 * the arrays and logs are then compared with hand-worked values. Bytes edited in the shadow reach
 * the target array only through writeShadow, so the target array shows what was really sent.
 */
#include "debug/watchpoints.h"

#include "devices/device_session.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

using namespace qm::debug;
namespace st = qm::adapter::status;

namespace {

// The shadow and the target's debug RAM, with every SFR access and write recorded.
class FakeContext : public WatchpointContext
{
public:
    // Returns a reference so that the list edits the shadow in place. An edit alone leaves the
    // target array as it was.
    uint8_t &shadow(uint8_t address) override { return shadowBytes[address]; }
    AdapterStatus writeShadow(uint8_t address, uint32_t count) override
    {
        // Logged before the copy, so the order of block writes can be checked as well as their
        // effect. The copy does not wrap: address plus count must stay within 256.
        writes.push_back({address, count});
        for (uint32_t i = 0; i < count; ++i)
            target[address + i] = shadowBytes[address + i];
        return st::Ok;
    }
    bool connected() const override { return isConnected; }
    AdapterStatus readSfr(uint8_t sfr, uint16_t page, uint8_t &value) override
    {
        // A read is logged with value 0 and not with what was read, so expected logs depend only
        // on the sequence of accesses.
        sfrLog.push_back({'r', sfr, page, 0});
        value = sfrs[sfr];
        return st::Ok;
    }
    AdapterStatus writeSfr(uint8_t sfr, uint16_t page, uint8_t value) override
    {
        sfrLog.push_back({'w', sfr, page, value});
        sfrs[sfr] = value;
        return st::Ok;
    }
    // Ignores the page and leaves no log entry, unlike readSfr, so sfrLog holds only the direct
    // reads and writes.
    AdapterStatus snapshotSfr(uint8_t sfr, uint16_t, uint8_t &value) override
    {
        value = sfrs[sfr];
        return st::Ok;
    }
    AdapterStatus readData(uint8_t address, uint32_t count, uint8_t *out) override
    {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = data[address + i];
        return st::Ok;
    }

    struct SfrAccess
    {
        char op;
        uint8_t sfr;
        uint16_t page;
        uint8_t value;
        // Memberwise equality lets a test compare a whole log with a literal list, order included.
        bool operator==(const SfrAccess &) const = default;
    };
    std::array<uint8_t, 256> shadowBytes{};
    std::array<uint8_t, 256> target{};
    std::array<uint8_t, 256> sfrs{};
    std::array<uint8_t, 256> data{};
    std::vector<std::pair<uint8_t, uint32_t>> writes;
    std::vector<SfrAccess> sfrLog;
    bool isConnected = true;
};

// A device of the family with a debug logic of version 5.
struct Device : qm::devices::DeviceSession
{
    // The version is assigned after the device data is loaded, so the argument wins over whatever
    // the load put there.
    explicit Device(uint16_t family, uint8_t derivative = 0, uint8_t dsrVersion = 5)
        : DeviceSession(qm::devices::DebugInterface::Jtag)
    {
        loadDeviceInfoFor(family, derivative, qm::devices::DebugInterface::Jtag, nullptr);
        record().dsrVersion = dsrVersion;
    }
    const qm::devices::HaltRegisterMap &map() const { return state().haltMap; }
};

TEST(Watchpoints, AddressesMapOntoTheDebugCopies)
{
    struct Case
    {
        const char *name;
        uint16_t family;
        uint32_t kind, address;
        bool mapped;
    };
    const Case cases[] = {
        {"ACC becomes its copy", 0, 0, 0xE0, true},
        {"PSW becomes its copy", 0, 0, 0xD0, true},
        {"data 5 is kept", 0, 1, 5, false},
        {"data 0 is R0's copy", 0, 1, 0, true},
        {"0x84 is kept on family 15", 15, 0, 0x84, false},
        {"0x84 is mapped on family 42", 42, 0, 0x84, true},
        {"P1 is kept", 0, 0, 0x90, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeContext ctx;
        const Device dev(c.family);
        const auto &map = dev.map();
        WatchpointList list(ctx, dev.record(), dev.state(), {0x2B, 0x38});
        ASSERT_TRUE(list.AddWatchpoint(c.kind, c.address, 256, 0, 1, 0xFF, 0, 0));
        const WatchpointNode &n = *list.GetWatchpointList();
        // A mapped address ends with space flag 0 even when it was added as kind 1, as data 0 is;
        // a kept address retains its kind.
        EXPECT_EQ(n.comparatorAddress != c.address, c.mapped);
        EXPECT_EQ(n.spaceFlag, c.mapped ? 0u : c.kind);
        if (c.address == 0xE0) {
            EXPECT_EQ(n.comparatorAddress, map.acc);
        }
    }
}

TEST(Watchpoints, ControlByteFollowsCountModeAndVersion)
{
    struct Case
    {
        int count;
        bool all;
        uint8_t version;
        uint8_t want;
    };
    // The expected byte depends on the version as well as on count and mode. With count 1 at
    // version 5, asking for all instead of any turns 0x10 into 0x12; count 4 at version 3 gives
    // 0x1C.
    const Case cases[] = {{1, false, 4, 0x10}, {1, false, 5, 0x10}, {1, true, 5, 0x12},
                          {4, false, 3, 0x1C}, {2, true, 3, 0x20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.all ? " all v" : " any v")
                                        << int(c.version));
        EXPECT_EQ(WatchpointList::controlByte(c.count, c.all, c.version), c.want);
    }
}

TEST(Watchpoints, ProgrammingWritesComparatorsControlAndEnableBits)
{
    qm::test::ScriptedMessageBox boxes;
    FakeContext ctx;
    const Device dev(0);
    const auto &map = dev.map();
    WatchpointList list(ctx, dev.record(), dev.state());
    ASSERT_TRUE(list.AddWatchpoint(1, 0x30, 256, 0, 0x12, 0xFF, 1, 0));
    ASSERT_TRUE(list.AddWatchpoint(0, 0xE0, 256, 1, 0x34, 0x0F, 1, 1));
    ASSERT_TRUE(list.AddWatchpoint(1, 0x31, 256, 0, 0, 0xFF, 1, 2));
    ASSERT_TRUE(list.AddWatchpoint(1, 0x32, 256, 0, 0, 0xFF, 1, 3));
    // The box must be scripted before the fifth add, which is refused because four comparators are
    // taken. The count then still reads 4.
    boxes.expectOk("Maximum number of watchpoints reached.\r\nNo more may be added.");
    EXPECT_FALSE(list.AddWatchpoint(1, 0x33, 256, 0, 0, 0xFF, 1, 4));
    EXPECT_EQ(list.count(), 4);

    ASSERT_EQ(list.ProgramWatchpoints(), st::Ok);
    // Each slot is three bytes: mask at offset 0, value at 1 and address at 2. The first
    // watchpoint therefore leaves 0x12 at slot 0 plus 1 and 0x30 at slot 0 plus 2.
    EXPECT_EQ(ctx.target[map.watchSlot0 + 2], 0x30);
    EXPECT_EQ(ctx.target[map.watchSlot0 + 1], 0x12);
    EXPECT_EQ(ctx.target[map.watchSlot1 + 2], map.acc);
    EXPECT_EQ(ctx.target[map.watchSlot1], 0x0F);
    EXPECT_EQ(ctx.target[map.watchEnable1], 0x42) << "four, all, version 5";
    // 0x22 has bit 1 set in both nibbles. Only the second watchpoint is not-equal and has a mapped
    // address, so the other three contribute nothing.
    EXPECT_EQ(ctx.target[map.watchEnable0], 0x22) << "comparator 1: copy and not-equal";
    // Four slots of three bytes go out as one block of 12, and that block has to be the first
    // write. It starts at slot 3, which has the lowest address.
    EXPECT_EQ(ctx.writes.front(), (std::pair<uint8_t, uint32_t>{map.watchSlot3, 12}));
}

// Sound: clearing the comparators also disarms them (bit 7 of the control byte). Faulty: the
// arm bit stays, and zeroed comparators with a zero mask halt the next Go at once.
TEST(Watchpoints, ClearingDisarmsTheComparators)
{
    FakeContext ctx;
    const Device dev(0);
    const auto &map = dev.map();
    WatchpointList list(ctx, dev.record(), dev.state());
    ASSERT_TRUE(list.AddWatchpoint(1, 0x30, 256, 1, 1, 0xFF, 0, 0));
    ASSERT_EQ(list.ProgramWatchpoints(), st::Ok);
    // Arms the control byte by hand in the shadow, so that the clear has a set bit 7 to remove.
    ctx.shadowBytes[map.watchEnable1] |= 0x80;
    list.ClearWatchpointSlots();
    EXPECT_EQ(ctx.shadowBytes[map.watchEnable1] & 0x80, 0);
    EXPECT_EQ(ctx.target[map.watchEnable1] & 0x80, 0);
    EXPECT_EQ(ctx.target[map.watchEnable0], 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ctx.target[map.watchSlot3 + i], 0);
}

// Sound: the mask applies to both sides of the comparison. Faulty: it is ignored.
TEST(Watchpoints, AMaskedMatchComparesOnlyTheMaskedBits)
{
    FakeContext ctx;
    const Device dev(0);
    WatchpointList list(ctx, dev.record(), dev.state());
    ASSERT_TRUE(list.AddWatchpoint(1, 0x40, 256, 0, 0x05, 0x0F, 0, 0));
    ASSERT_TRUE(list.AddWatchpoint(0, 0x90, 256, 1, 0x80, 0x80, 0, 1));
    // 0xA5 and 0x05 differ as whole bytes, but under mask 0x0F both give 5, so the first
    // watchpoint matches. 0xA6 below gives 6 and does not.
    ctx.data[0x40] = 0xA5;
    // Under mask 0x80 the register gives 0 and the wanted value 0x80. They differ, which is a
    // match for a not-equal watchpoint.
    ctx.sfrs[0x90] = 0x7F;
    const WatchpointNode *a = list.GetWatchpointList();
    EXPECT_TRUE(list.IsWatchpointMatched(*a));
    EXPECT_TRUE(list.IsWatchpointMatched(*a->next)) << "not equal in bit 7";
    ctx.data[0x40] = 0xA6;
    EXPECT_FALSE(list.IsWatchpointMatched(*a));
}

TEST(Watchpoints, PageSelectionOnlyOnThePagedFamilies)
{
    FakeContext paged;
    const Device devFive(5, 0x30);
    WatchpointList five(paged, devFive.record(), devFive.state());
    paged.sfrs[0xC6] = 0x11;
    ASSERT_EQ(five.SelectWatchpointPage(2, 0x0F), st::Ok);
    using A = FakeContext::SfrAccess;
    // The old content of 0xC6 is read first and written back last, so selecting a page leaves 0x11
    // where it was. The page itself, 0x0F, goes to 0xC7 in between.
    EXPECT_EQ(paged.sfrLog, (std::vector<A>{{'r', 0xC6, 255, 0}, {'w', 0xC6, 255, 0x7E},
                                             {'w', 0xC7, 255, 0x0F}, {'w', 0xC6, 255, 0x11}}));
    paged.sfrLog.clear();
    // Page 256 lies outside a byte and stands for no page: even a paged family then touches no
    // register.
    ASSERT_EQ(five.SelectWatchpointPage(0, 256), st::Ok);
    EXPECT_TRUE(paged.sfrLog.empty());

    FakeContext flat;
    const Device devZero(0);
    WatchpointList zero(flat, devZero.record(), devZero.state());
    // Page 3 would be a valid choice, so the empty log here comes from the family alone.
    ASSERT_EQ(zero.SelectWatchpointPage(1, 3), st::Ok);
    EXPECT_TRUE(flat.sfrLog.empty());
}

} // namespace
