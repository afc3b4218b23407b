/*
 * Checks on plain byte arrays and numbers, with no target attached, how the 8051 code of a source
 * line is searched for places to stop. A scan sorts instruction addresses into jumps and returns,
 * and nextStop picks from those two lists. The size bound is tested separately.
 */
#include "debug/line_code_scan.h"

#include <gtest/gtest.h>

using namespace qm::debug;

namespace {

TEST(LineCodeScan, ListsJumpsAndReturnsButNotCalls)
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> jumps;
        std::vector<uint32_t> returns;
    };
    // Expected values are addresses of the instructions themselves, not their destinations: LJMP
    // to 0x1234 is listed as 0x100. Operand lengths must be right too: in "mixed", two bytes of
    // MOV and three of LCALL put JZ at 0x105 and RET at 0x107.
    const Case cases[] = {
        {"AJMP", {0x01, 0x00}, {0x100}, {}},
        {"LJMP", {0x02, 0x12, 0x34}, {0x100}, {}},
        {"SJMP", {0x80, 0xFE}, {0x100}, {}},
        {"JMP @A+DPTR", {0x73}, {0x100}, {}},
        {"JC JNC JZ JNZ", {0x40, 0, 0x50, 0, 0x60, 0, 0x70, 0}, {0x100, 0x102, 0x104, 0x106}, {}},
        {"JB JNB JBC", {0x20, 1, 0, 0x30, 1, 0, 0x10, 1, 0}, {0x100, 0x103, 0x106}, {}},
        {"CJNE DJNZ", {0xB4, 1, 0, 0xD8, 0, 0xD5, 0x30, 0}, {0x100, 0x103, 0x105}, {}},
        {"RET RETI", {0x22, 0x32}, {}, {0x100, 0x101}},
        {"ACALL LCALL", {0x11, 0x00, 0x12, 0x00, 0x10, 0x04}, {}, {}},
        {"mixed", {0x74, 5, 0x12, 0, 0x10, 0x60, 2, 0x22}, {0x105}, {0x107}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LineCodeScan s = LineCodeScan::scan(0x100, c.bytes);
        EXPECT_EQ(s.jumps, c.jumps);
        EXPECT_EQ(s.returns, c.returns);
    }
}

TEST(LineCodeScan, NextStopIsTheSoonerOfJumpAndReturn)
{
    LineCodeScan s;
    s.jumps = {0x105, 0x110};
    // The return lies between the two jumps, so the answer must switch lists and then switch back.
    s.returns = {0x108};
    uint32_t t = 0;
    ASSERT_TRUE(s.nextStop(0x100, t));
    EXPECT_EQ(t, 0x105u);
    ASSERT_TRUE(s.nextStop(0x106, t));
    EXPECT_EQ(t, 0x108u);
    ASSERT_TRUE(s.nextStop(0x109, t));
    EXPECT_EQ(t, 0x110u);
    EXPECT_FALSE(s.nextStop(0x111, t));
}

// Sound: a line's bytes stop at the next line above it, the code end and the image. Faulty: a
// size that wrapped (next address lower) copies far past the line.
TEST(LineCodeScan, LineBytesAreBounded)
{
    struct Case
    {
        const char *name;
        uint32_t start, size, next, codeSize;
        uint32_t want;
    };
    // A next of 0 means no line above. In the last row the image ends at 0x20000, below codeSize,
    // leaving 2 bytes.
    const Case cases[] = {
        {"normal size", 0x100, 5, 0x105, 0x4000, 5},
        {"wrapped size, bounded by the next line", 0x100, 0xFFFFFF10u, 0x108, 0x4000, 8},
        {"wrapped size, no line above", 0x3FF0, 0xFFFFFF10u, 0, 0x4000, 0x10},
        {"past the code end", 0x3FFE, 8, 0, 0x4000, 2},
        {"start beyond the code", 0x5000, 4, 0, 0x4000, 0},
        {"zero size", 0x100, 0, 0x110, 0x4000, 0},
        {"bounded by the image", 0x1FFFE, 16, 0, 0x40000, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundedLineSize(c.start, c.size, c.next, c.codeSize), c.want);
    }
}

} // namespace
