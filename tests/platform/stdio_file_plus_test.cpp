/*
 * Checks line-based reading and writing of text, decimal numbers and 16-bit hex words against real
 * files in a temporary folder. Each successful read uses up one line, so values have to be read in
 * the order they were written. A failed Open is reported at once, while a failed write is reported
 * by Close.
 */
#include "platform/stdio_file_plus.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using qm::platform::CStdioFilePlus;

TEST(StdioFilePlus, NumbersAndLinesRoundTripAndEndOfFileRules)
{
    qm::test::TempDir dir;
    const std::string path = dir.file("Presets.txt").string();
    {
        CStdioFilePlus out;
        ASSERT_TRUE(out.Open(path, CStdioFilePlus::Mode::Write));
        out.WriteLine("Keil C51");
        out.WriteDecimal(-42);
        // Only the low 16 bits are kept, so 0x12345 is written as 0x2345; the next value, 0xFF, is
        // padded to four digits.
        out.WriteHexWord(0x12345);
        out.WriteHexWord(0xFF);
        // Close comes before the comparison, as written text may sit in a buffer until then.
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(qm::test::readFile(path), "Keil C51\n-42\n0x2345\n0x00FF\n");

    CStdioFilePlus in;
    ASSERT_TRUE(in.Open(path, CStdioFilePlus::Mode::Read));
    std::string line;
    int number = 0;
    std::uint16_t word = 0;
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "Keil C51");
    ASSERT_TRUE(in.ReadDecimal(number));
    EXPECT_EQ(number, -42);
    ASSERT_TRUE(in.ReadHexWord(word));
    EXPECT_EQ(word, 0x2345);
    ASSERT_TRUE(in.ReadHexWord(word));
    EXPECT_EQ(word, 0x00FF);
    // The two number readers differ at the end of the file: ReadDecimal sets its argument to 0,
    // while ReadHexWord leaves it alone. The presets 9 and 0xBEEF make that difference visible.
    number = 9;
    EXPECT_FALSE(in.ReadDecimal(number));
    EXPECT_EQ(number, 0);
    word = 0xBEEF;
    EXPECT_FALSE(in.ReadHexWord(word));
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_FALSE(in.ReadLine(line));
}

TEST(StdioFilePlus, WindowsLineEndsAndALastLineWithoutEnd)
{
    qm::test::TempDir dir;
    // Four lines: the \r goes with the \n, the empty second line is a successful read of "", and
    // "last" counts although nothing ends it. Only the fifth read fails.
    const auto path = dir.write("w.txt", "one\r\n\r\n12\r\nlast").string();
    CStdioFilePlus in;
    ASSERT_TRUE(in.Open(path, CStdioFilePlus::Mode::Read));
    std::string line;
    int number = 0;
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(in.ReadDecimal(number));
    EXPECT_EQ(number, 12);
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(in.ReadLine(line));
}

TEST(StdioFilePlus, DecimalLinesReadAsStrtolWithIntRange)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 17 apples" gives 17. Values outside int are clamped: 2147483648 is one above INT_MAX and
    // comes back as INT_MAX.
    const struct
    {
        const char *line;
        int expected;
    } cases[] = {
        {"  17 apples", 17}, {"abc", 0},         {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    qm::test::TempDir dir;
    std::string bytes;
    for (const auto &c : cases)
        bytes += std::string(c.line) + "\n";
    const auto path = dir.write("n.txt", bytes).string();
    CStdioFilePlus in;
    ASSERT_TRUE(in.Open(path, CStdioFilePlus::Mode::Read));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Starts at 1 so that the 0 for "abc" must have been stored by the call, which still
        // returns true.
        int number = 1;
        ASSERT_TRUE(in.ReadDecimal(number));
        EXPECT_EQ(number, c.expected);
    }
}

TEST(StdioFilePlus, OpenFailureNamesTheFile)
{
    CStdioFilePlus in;
    const auto status = in.Open("/nonexistent-folder/Presets.txt", CStdioFilePlus::Mode::Read);
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().find("/nonexistent-folder/Presets.txt"), std::string::npos);
    std::string line;
    // After a failed Open a read just returns false.
    EXPECT_FALSE(in.ReadLine(line));
}

// Sound: a full disk makes Close report the loss; faulty: the presets look saved.
TEST(StdioFilePlus, AFailedWriteIsReportedAtClose)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    CStdioFilePlus out;
    ASSERT_TRUE(out.Open("/dev/full", CStdioFilePlus::Mode::Write));
    // /dev/full opens normally and refuses the data with "no space left", so the error has to be
    // remembered until Close.
    out.WriteLine(std::string(70000, 'x'));
    EXPECT_FALSE(out.Close());
}

} // namespace
