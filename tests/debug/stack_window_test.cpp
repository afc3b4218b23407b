#include "debug/stack_window.h"

#include <gtest/gtest.h>

using namespace qm::debug;

namespace {

// The monitor's count as a depth and as the stack's first address both end at SP: one read
// from the lower start covers both, and without a count below SP everything from 7 is read.
TEST(StackWindow, ReadRangeEndsAtTheStackPointer)
{
    struct Case
    {
        std::uint16_t count;
        std::uint8_t sp;
        std::uint8_t start;
        std::uint16_t length;
    };
    const Case cases[] = {
        {0, 0x47, 7, 249},      // no count
        {0x47, 0x47, 7, 249},   // count not below SP
        {0x1FF, 0x47, 7, 249},  // count far above SP
        {3, 0x47, 3, 0x45},     // as an address, 3 lies below SP - 3 + 1
        {0x40, 0x47, 8, 0x40},  // as a depth, SP - 0x40 + 1 lies below 0x40
        {1, 2, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << " sp " << int(c.sp));
        const StackRange r = stackReadRange(c.count, c.sp);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.start + r.length - 1, c.count == 0 || c.count >= c.sp ? 0xFF : c.sp);
    }
}

// Only the edited fields change the limit register; the rest keep what the monitor holds.
TEST(StackWindow, LimitRegisterTakesOnlyTheEditedFields)
{
    StackState edited;
    edited.limit = 0x1AB;
    edited.underflowCheck = true;
    edited.overflowCheck = false;
    EXPECT_EQ(stackLimitRegister(0x600, edited, 0), 0x600u);
    EXPECT_EQ(stackLimitRegister(0x600, edited, stackedit::Limit), 0x7ABu);
    EXPECT_EQ(stackLimitRegister(0x000, edited, stackedit::Underflow), 0x400u);
    EXPECT_EQ(stackLimitRegister(0x7FF, edited, stackedit::Overflow), 0x5FFu);
    EXPECT_EQ(stackLimitRegister(0xFFFF, edited, stackedit::Count), 0x7FFu) << "11 bits";
}

} // namespace
