#include "debug/memory_tools.h"

#include <gtest/gtest.h>

using namespace qm::debug;

namespace {

// Sound: a device without such memory offers no fill at all. Faulty: a size of 0 wraps the
// highest address to 0xFFFFFFFF.
TEST(MemoryTools, FillRangesFollowTheDeviceAndNeverWrap)
{
    qm::devices::TargetDeviceRecord d;
    d.internalRamSize = 256;
    d.externalRamSize = 0;
    d.writeLockAddress = 0x3DFF;
    d.flashPageSize = 512;
    EXPECT_EQ(fillRangeTop(FillSpace::Ram, d), 0xFFu);
    EXPECT_EQ(fillRangeTop(FillSpace::External, d), std::nullopt);
    EXPECT_EQ(fillRangeTop(FillSpace::Code, d), 0x3DFFu - 512);
    d.familyCode = 50;
    EXPECT_EQ(fillRangeTop(FillSpace::Code, d), 0x3DFFu - 64);
    d.externalRamSize = 0x1000;
    EXPECT_EQ(fillRangeTop(FillSpace::External, d), 0xFFFu);
    d.internalRamSize = 0;
    d.writeLockAddress = 0;
    EXPECT_EQ(fillRangeTop(FillSpace::Ram, d), std::nullopt);
    EXPECT_EQ(fillRangeTop(FillSpace::Code, d), std::nullopt);
    EXPECT_EQ(fillKindText(FillSpace::Code), 61871);
}

// Sound: the two trace reads together fit the 192-byte buffer. Faulty: the counts overrun it.
TEST(MemoryTools, TraceCountsFitTheBuffer)
{
    struct Case
    {
        uint8_t p, e;
        bool banked;
        int first, second;
    };
    const Case cases[] = {{10, 40, false, 31, 10}, {50, 20, false, 0, 50},
                          {0, 255, false, 192, 0}, {100, 150, true, 76, 116},
                          {200, 10, true, 0, 192}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.p) << " " << int(c.e) << " " << c.banked);
        const TraceReadCounts t = traceReadCounts(c.p, c.e, c.banked);
        EXPECT_EQ(t.first, c.first);
        EXPECT_EQ(t.second, c.second);
        EXPECT_LE(t.first + t.second, 192);
    }
}

} // namespace
