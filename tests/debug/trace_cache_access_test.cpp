/*
 * Checks the register traffic of the trace memory, cache and indexed table reads, not just the
 * bytes they return. RecordingBus logs its accesses as short strings and can fail a chosen one
 * through failAt. Each rig presets registers with distinctive values; a test makes one good read,
 * inspects the log, and for the cache and table accesses repeats the operation with failures at
 * successive points to see that the changed state is put back.
 */
#include "recording_bus.h"

#include "tests/support/peripherals/can0_controller.h"

#include "debug/cache_read.h"
#include "debug/indexed_tables.h"
#include "debug/trace_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::debug::test {
namespace {

using peripherals::TraceMemoryModel;

struct TraceRig
{
    TraceRig(int pointer, int end)
    {
        for (std::uint8_t sfr : {TraceMemoryModel::ConfigSfr, TraceMemoryModel::EndSfr,
                                 TraceMemoryModel::PointerSfr, TraceMemoryModel::DataSfr})
            bus.attach(sfr, 0xFF, trace);
        // Each byte holds the low 8 bits of its own index, so a value read back tells which
        // address it came from.
        for (std::size_t i = 0; i < trace.memory.size(); ++i)
            trace.memory[i] = std::uint8_t(i);
        trace.pointer = std::uint8_t(pointer);
        trace.end = std::uint8_t(end);
        trace.configuration = 0xC1;
    }
    int dataReads() const
    {
        return int(std::count_if(bus.log.begin(), bus.log.end(), [](const std::string &s) {
            // rfind with position 0 is a prefix test, so only reads of the data register count,
            // whatever value they returned.
            return s.rfind("r FF:C7", 0) == 0;
        }));
    }
    TraceMemoryModel trace;
    RecordingBus bus;
};

TEST(TraceMemory, ReadsFromThePointerToTheEndThenFromZero)
{
    TraceRig rig(4, 9);
    TraceMemory out;
    ASSERT_EQ(ReadTraceMemory(rig.bus, false, out), adapter::status::Ok);
    // With the pointer at 4 and the end at 9, six bytes 4 to 9 come first and then the four bytes
    // 0 to 3. Index 10 was not read and keeps the 0xFF fill.
    const std::uint8_t expected[] = {4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 0xFF};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), out.bytes.begin()));
    EXPECT_EQ(out.configuration, 0xC1);
    EXPECT_EQ(rig.bus.log[0], "r FF:C6=04");
    EXPECT_EQ(rig.bus.log[1], "w FF:C6=04");
    EXPECT_EQ(rig.bus.log[2], "r FF:C5=09");
    // Entries 0 to 2 save the pointer, set it and read the end; 3 to 8 are the six data reads;
    // entry 9 moves the pointer to 0 for the second part.
    EXPECT_EQ(rig.bus.log[9], "w FF:C6=00");
    EXPECT_EQ(rig.trace.pointer, 4) << "the pointer ends where the recorder left it";

    TraceRig banked(2, 5);
    ASSERT_EQ(ReadTraceMemory(banked.bus, true, out), adapter::status::Ok);
    // Banked records take one and a half bytes: records 2 to 5 need 6 reads and records 0 and 1
    // need 3. Nine bytes are filled, so index 9 is the first unread one.
    EXPECT_EQ(banked.dataReads(), (4 * 3) / 2 + (2 * 3) / 2);
    EXPECT_EQ(out.bytes[9], 0xFF);
    EXPECT_EQ(out.bytes[11], 1) << "unread banked records read as empty";
}

TEST(TraceMemory, CountsAreHeldToTheBuffer)
{
    // Sound: no read past the 192-byte buffer, none for a negative count. Faulty: the target's
    // indices sized the reads (up to 384 bytes banked).
    const struct
    {
        int pointer, end;
        bool banked;
        int reads;
    } cases[] = {
        {0, 255, false, 192},
        {0, 255, true, 192},
        {200, 255, true, 192},
        {9, 4, false, 9},   // end below the pointer: only the older part
        {9, 4, true, 13},
        {0, 0, false, 1},
    };
    // The limit applies to both parts together. Banked with pointer 200 and end 255, the parts ask
    // for 56 * 3 / 2 = 84 and 200 * 3 / 2 = 300 bytes but only 192 are read. With pointer 9 and
    // end 4, 9 * 3 / 2 rounds down to 13.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer << " " << c.end << " " << c.banked);
        TraceRig rig(c.pointer, c.end);
        TraceMemory out;
        ASSERT_EQ(ReadTraceMemory(rig.bus, c.banked, out), adapter::status::Ok);
        EXPECT_EQ(rig.dataReads(), c.reads);
    }
}

struct CacheRig
{
    explicit CacheRig(bool c2)
    {
        bus.c2 = c2;
        bus.familyCode = c2 ? 18 : 7;
        // The presets differ from one another, so a restored register or a copied byte can be
        // traced to its source.
        bus.sfr(0xA7, 256) = 0x0F;
        bus.sfr(0xAD, 256) = 0x55;
        bus.sfr(0xAC, 256) = 0x21;
        bus.sfr(0xA3, 15) = 0x20;
    }
    RecordingBus bus;
    std::array<std::uint8_t, CacheSnapshot::kBytes> bytes{};
    bool suspendFailed = false;
    CacheReadPlan plan{0xA3, 15, 1};
};

TEST(CacheRead, C2ReadPutsThePageAndControlBack)
{
    CacheRig whole(true);
    ASSERT_EQ(ReadCacheData(whole.bus, whole.plan, whole.bytes, whole.suspendFailed),
              adapter::status::Ok);
    EXPECT_EQ(whole.bus.log[0], "halt 01");
    EXPECT_EQ(whole.bus.log[1], "r A7=0F");
    EXPECT_EQ(whole.bus.log[2], "w A7=01");
    EXPECT_EQ(whole.bytes[0], 0x21);
    EXPECT_EQ(whole.bytes[1], 0x00) << "one byte per 16-bit slot";
    EXPECT_EQ(whole.bytes[136], 0x01) << "low 5 bits of the next slot";
    EXPECT_EQ(whole.bytes[140], 0x21);
    EXPECT_EQ(whole.bytes[141], 0xFF) << "no limit register on C2: no slot past it";
    // Sound: 0xA7 and 0xAD go back on every exit. Faulty: 0xA7 stayed 1 and later accesses
    // and the program ran on page 1.
    const std::size_t calls = whole.bus.log.size();
    // The failure moves through the sequence but leaves out the last two logged calls. Writing k +
    // 2 < calls instead of subtracting keeps the unsigned bound from wrapping on a very short log.
    for (std::size_t k = 0; k + 2 < calls; ++k) {
        CacheRig rig(true);
        rig.bus.failAt = int(k);
        EXPECT_LT(ReadCacheData(rig.bus, rig.plan, rig.bytes, rig.suspendFailed), 0) << k;
        EXPECT_EQ(rig.bus.sfr(0xA7, 256), 0x0F) << k;
        EXPECT_EQ(rig.bus.sfr(0xAD, 256), 0x55) << k;
    }
}

TEST(CacheRead, JtagReadSuspendsAndRestoresTheRunState)
{
    CacheRig whole(false);
    ASSERT_EQ(ReadCacheData(whole.bus, whole.plan, whole.bytes, whole.suspendFailed),
              adapter::status::Ok);
    EXPECT_EQ(whole.bus.log[0], "run 04");
    EXPECT_EQ(whole.bus.log[1], "dsr 2802");
    EXPECT_EQ(whole.bus.log[2], "jw C2=7");
    EXPECT_EQ(whole.bytes[2], 1) << "the second tag word";
    // Only the low six bits are kept: 69 is 0x45, which leaves 5.
    EXPECT_EQ(whole.bytes[136], 69 & 0x3F);
    EXPECT_EQ(whole.bytes[137], 71);
    EXPECT_EQ(whole.bytes[139], 72);
    // This is the 0x20 preset at 0xA3 on page 15, the register named in the plan; the C2 read
    // above leaves the same slot at 0xFF.
    EXPECT_EQ(whole.bytes[141], 0x20);
    EXPECT_EQ(whole.bus.runState, 1);

    for (int k = 1; k < 76; ++k) {
        CacheRig rig(false);
        rig.bus.failAt = k;
        EXPECT_LT(ReadCacheData(rig.bus, rig.plan, rig.bytes, rig.suspendFailed), 0) << k;
        EXPECT_EQ(rig.bus.runState, 1) << k;
        // Only a failure of call 1, the suspend itself, may set the flag. A later failure must
        // still end with the run state back at 1 but is reported through the status alone.
        EXPECT_EQ(rig.suspendFailed, k == 1) << k;
    }
}

TEST(IndexedTables, BlocksAndWritesPutTheAddressBack)
{
    RecordingBus bus;
    const IndexedSfrPair dma{0xDD, 0xDE, 3};
    bus.sfr(0xDD, 3) = 0x17;
    std::array<std::uint8_t, 64> ram{};
    const IndexedBlock block{0, ram};
    ASSERT_EQ(ReadIndexedBlocks(bus, dma, {&block, 1}), adapter::status::Ok);
    // One read saves the address, one write sets it, 64 reads fetch the block and one write
    // restores it, 67 in all. The address is written once per block, so the reads rely on the
    // register advancing by itself.
    ASSERT_EQ(bus.log.size(), 1 + 1 + 64 + 1u);
    EXPECT_EQ(bus.log[1], "w 03:DD=00");
    EXPECT_EQ(bus.log[2], "r 03:DE=00");
    EXPECT_EQ(bus.log.back(), "w 03:DD=17");

    bus.log.clear();
    // The two targets are not adjacent, so the address has to be written before each data byte;
    // the log below shows the pairs between one save and one restore.
    const std::pair<std::uint8_t, std::uint8_t> writes[] = {{7, 0xA5}, {0x47, 0x5A}};
    ASSERT_EQ(WriteIndexedBytes(bus, dma, writes), adapter::status::Ok);
    EXPECT_EQ(bus.log, (std::vector<std::string>{"r 03:DD=17", "w 03:DD=07", "w 03:DE=A5",
                                                 "w 03:DD=47", "w 03:DE=5A", "w 03:DD=17"}));
    // Calls 1 to 4 are the four writes between the save and the restore. Whichever fails, the
    // error is passed on and the address register must hold 0x17 again.
    for (int k = 1; k < 5; ++k) {
        RecordingBus failing;
        failing.sfr(0xDD, 3) = 0x17;
        failing.failAt = k;
        EXPECT_EQ(WriteIndexedBytes(failing, dma, writes), adapter::status::NoResponse);
        EXPECT_EQ(failing.sfr(0xDD, 3), 0x17) << k;
    }
}

} // namespace
} // namespace qm::debug::test
