/*
 * Checks the DSP assembler helpers without starting a tool. One source path yields the output
 * paths and the run request, a word file is read back into bytes, and memory bytes are turned into
 * text. The reader is judged by whether it returns a value at all, then by its size and its first
 * word.
 */
#include "debug_test_support.h"

#include "tests/support/temp_dir.h"

#include "debug/dsp_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::debug {
namespace {

using test::dspWords;

TEST(DspFiles, BesideTheSourceAndTheAssemblerGetsItAsOneArgument)
{
    const DspFiles files = dspFilesOf("/w/dsp v1.2/prog.asm");
    EXPECT_EQ(files.x, "/w/dsp v1.2/prog.x.hex");
    EXPECT_EQ(files.y, "/w/dsp v1.2/prog.y.hex");
    EXPECT_EQ(files.p, "/w/dsp v1.2/prog.p.hex");
    EXPECT_EQ(files.output, "/w/dsp v1.2/dsp.out");
    // Sound: no shell, so a blank in a path names no other program.
    const adapter::ToolRunRequest run = dspAssembleRequest("/opt/my tools/Vorskasm",
                                                           "/w/dsp v1.2/prog.asm");
    EXPECT_EQ(run.program, "/opt/my tools/Vorskasm");
    EXPECT_EQ(run.arguments, std::vector<std::string>{"/w/dsp v1.2/prog.asm"});
    EXPECT_EQ(run.workingFolder, "/w/dsp v1.2");
    EXPECT_EQ(run.firstLine, "Invoking DSP Assembler.");
}

// Sound: read by lines of exactly the word's digits, 1024 of them; the faulty reader shifted
// every word after an LF-only line and left short files undefined.
TEST(DspWordFile, LinesOfExactlyTheWordsDigits)
{
    qm::test::TempDir dir;
    const struct
    {
        const char *name;
        std::string text;
        int digits;
        std::vector<std::uint8_t> first; // empty: refused
    } cases[] = {
        {"P word", dspWords("1234567", "0000000"), 7, {0x67, 0x45, 0x23, 0x01}},
        {"X word", dspWords("ABCD", "0000"), 4, {0xCD, 0xAB}},
        {"LF line ends", dspWords("abcd", "0001", "\n"), 4, {0xCD, 0xAB}},
        {"short file", dspWords("ABCD", "0000").substr(6), 4, {}},
        {"a line too many", dspWords("ABCD", "0000") + "0000\r\n", 4, {}},
        {"a short line", dspWords("ABC", "0000"), 4, {}},
        {"not hex", dspWords("ABCG", "0000"), 4, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = readDspWordFile(dir.write("w.hex", c.text).string(), c.digits);
        // An empty expectation means the reader must return nothing, even when just one line of
        // the file is wrong.
        if (c.first.empty()) {
            EXPECT_FALSE(bytes);
            continue;
        }
        ASSERT_TRUE(bytes);
        // A word takes its digits rounded up to whole bytes, lowest byte first: 4 digits give 2
        // bytes and 2048 in total, 7 digits give 4 bytes and 4096.
        EXPECT_EQ(bytes->size(), 1024u * c.first.size());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->begin()
                                                + std::ptrdiff_t(c.first.size())),
                  c.first);
    }
    EXPECT_FALSE(readDspWordFile(dir.file("none.hex").string(), 4));
}

TEST(DspMemoryFile, OneCrLfLinePerWordInReadOrder)
{
    std::vector<std::uint8_t> data(2048, 0);
    data[0] = 0x12;
    data[1] = 0xAB;
    const std::string text = dspMemoryText(data);
    EXPECT_EQ(text.size(), 1024u * 6);
    // Bytes are printed in stored order, so 0x12, 0xAB becomes "12ab". The word reader goes the
    // other way round: "ABCD" comes back as 0xCD, 0xAB.
    EXPECT_EQ(text.substr(0, 12), "12ab\r\n0000\r\n");
}

} // namespace
} // namespace qm::debug
