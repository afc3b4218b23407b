#include "platform/format.h"

#include <gtest/gtest.h>

namespace {

using qm::platform::format;

TEST(Format, FillsPrintfStyleTextsTypeSafely)
{
    const std::string file = "main.c";
    struct Case
    {
        std::string got;
        const char *expected;
    } cases[] = {
        {format("Address %04X is out of range.", 0xAB), "Address 00AB is out of range."},
        {format("Status 0x%08lX", 0x8100801Bu), "Status 0x8100801B"},
        {format("%s: %d errors, %u warnings", file, -2, 3u), "main.c: -2 errors, 3 warnings"},
        {format("%-6s|%5s|%.2s", "ab", "cd", "efgh"), "ab    |   cd|ef"},
        {format("%c%c", 'O', 'K'), "OK"},
        {format("%.1f%%", 99.25), "99.2%"},
        {format("%I64d and %hd", 1234567890123LL, 7), "1234567890123 and 7"},
        // Wrong or missing arguments never crash and stay visible.
        {format("%d items", "many"), "many items"},
        {format("%s", 42), "42"},
        {format("%s and %d", "one"), "one and %d"},
        {format("100%", 1), "100%"},
        {format("%y", 1), "%y"},
        {format("%s", static_cast<const char *>(nullptr)), "(null)"},
        {format(std::string(600, 'x').c_str()), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.got);
        if (c.expected)
            EXPECT_EQ(c.got, c.expected);
        else
            EXPECT_EQ(c.got, std::string(600, 'x'));
    }
    EXPECT_EQ(format("%s", std::string(2000, 'y')).size(), 2000u);
}

// Sound: a character array is read up to its zero or its end; faulty: a full array was read
// past its end looking for a zero.
TEST(Format, CharacterArraysEndAtTheirZeroOrTheirSize)
{
    const char full[3] = {'a', 'b', 'c'};
    const char padded[8] = "ab";
    EXPECT_EQ(format("[%s]", full), "[abc]");
    EXPECT_EQ(format("[%s]", padded), "[ab]");
    char buffer[16] = {};
    EXPECT_EQ(format("[%s]", buffer), "[]");
}

} // namespace
