#include "fake_target_memory.h"

#include <gtest/gtest.h>

using qm::views::CCacheMem;

namespace {

struct CacheFixture : ::testing::Test
{
    CacheFixture()
    {
        cache.Init(16, 2);
        cache.setTarget(&target);
        cache.SetReadSpace(18);
        cache.SetWriteSpace(19);
    }
    std::uint8_t readOne(std::uint32_t address)
    {
        std::uint8_t b = 0;
        EXPECT_GE(cache.Read(&b, address, 1), 0);
        return b;
    }
    FakeTargetMemory target;
    CCacheMem cache;
};

TEST_F(CacheFixture, InitLeavesEveryPageEmpty)
{
    EXPECT_EQ(cache.Init(64, 1024), 1024);
    EXPECT_EQ(cache.flags(0), 0x7E);
    EXPECT_EQ(cache.base(1023), CCacheMem::kNoBase);
    EXPECT_EQ(cache.FindPage(0), -1);
}

TEST_F(CacheFixture, HitsMissesAndTheLastPageReusedWhenAllAreValid)
{
    std::uint8_t buffer[20];
    EXPECT_EQ(cache.Read(buffer, 8, 20), 0);  // spans two pages: two fills
    EXPECT_EQ(target.reads, 2);
    EXPECT_EQ(target.lastReadSpace, 18);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[19], 27);
    EXPECT_EQ(cache.flags(0), 0x81);
    EXPECT_EQ(readOne(5), 5);  // hit
    EXPECT_EQ(target.reads, 2);
    EXPECT_EQ(readOne(40), 40);  // miss with both pages valid: the last page goes
    EXPECT_EQ(target.reads, 3);
    EXPECT_EQ(cache.base(1), 32u);
    EXPECT_EQ(cache.base(0), 0u);
    EXPECT_EQ(cache.Read(buffer, 0, 0), 0);
}

TEST_F(CacheFixture, InvalidationReadsAgain)
{
    readOne(3);
    target.bytes[3] = 0xAA;
    EXPECT_EQ(readOne(3), 3);
    EXPECT_EQ(cache.InvalidateAll(), 2);
    EXPECT_TRUE(cache.IsInUse(0));
    EXPECT_EQ(readOne(3), 0xAA);
    EXPECT_EQ(target.reads, 2);
}

// Sound: a failed fill stays invalid and is read again next time. Faulty: it was marked valid
// and its unread buffer served as memory until the next refresh.
TEST_F(CacheFixture, FailedFillIsRetried)
{
    target.failFrom = 0;
    std::uint8_t b = 0;
    EXPECT_LT(cache.Read(&b, 3, 1), 0);
    EXPECT_FALSE(cache.IsValid(cache.FindPage(3)));
    target.failFrom = ~0ull;
    EXPECT_EQ(readOne(3), 3);
    EXPECT_EQ(target.reads, 2);
}

TEST_F(CacheFixture, NotConnectedReadsNothing)
{
    target.isConnected = false;
    std::uint8_t b = 0;
    EXPECT_LT(cache.Read(&b, 0, 1), 0);
    EXPECT_EQ(target.reads, 0);
    CCacheMem detached;
    detached.Init(16, 1);
    EXPECT_LT(detached.Read(&b, 0, 1), 0);
}

// Sound: a refused write leaves the cached byte alone. Faulty: the page took the byte first,
// so the window showed a value the target never received.
TEST_F(CacheFixture, RefusedWriteChangesNothing)
{
    readOne(4);
    const std::uint8_t value = 0x55;
    target.refuseAt = 4;
    EXPECT_EQ(cache.WriteByte(&value, 4, 1), 0);
    EXPECT_EQ(readOne(4), 4);
    target.refuseAt = 0xFFFFFFFF;
    EXPECT_EQ(cache.WriteByte(&value, 4, 1), 1);
    EXPECT_EQ(readOne(4), 0x55);
    ASSERT_EQ(target.writes.size(), 2u);
    EXPECT_EQ(target.writes[1].space, 19);
}

TEST_F(CacheFixture, WordCellsKeepTheCellIndexAndStoreBothBytes)
{
    readOne(0);
    const std::uint8_t word[2] = {0x12, 0x34};
    EXPECT_EQ(cache.WriteByte(word, 3, 2, 2), 2);
    EXPECT_EQ(target.writes.back().address, 3u);
    EXPECT_EQ(readOne(6), 0x12);
    EXPECT_EQ(readOne(7), 0x34);
}

TEST_F(CacheFixture, PatchTouchesOnlyCachedPages)
{
    readOne(0);
    const std::uint8_t b = 0x99;
    cache.PatchBytes(2, &b, 1);
    cache.PatchBytes(100, &b, 1);
    EXPECT_EQ(readOne(2), 0x99);
    EXPECT_EQ(target.reads, 1);
}

} // namespace
