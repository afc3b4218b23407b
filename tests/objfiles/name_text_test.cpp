#include "objfiles/name_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::objfiles;

namespace {

// Bytes 1, 2, 3, ... with zeros among them: names are bytes, not C strings.
std::string bytesOf(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(i % 7 == 3 ? 0 : (seed + i * 13) % 251 + 1);
    return s;
}

} // namespace

// Every length through the short-copy sizes and past the chunk, appended by both roads, from a
// block whose readable end lies right after the name or well past it: the text holds exactly
// the bytes appended, and nothing past a name shows.
TEST(NameText, AppendsKeepExactlyTheBytesOfEveryLength)
{
    for (int from = 0; from < 2; ++from) {
        SCOPED_TRACE(from ? "appendFrom" : "append");
        NameText text;
        std::string expected;
        for (std::size_t n = 0; n <= 2 * NameText::kChunk + 3; ++n) {
            for (std::size_t after : {std::size_t(0), std::size_t(NameText::kChunk)}) {
                const std::string block = bytesOf(n + after, unsigned(n));
                if (from)
                    text.appendFrom(block.data(), n, block.data() + block.size());
                else
                    text.append(block.data(), n);
                expected.append(block.data(), n);
                ASSERT_EQ(std::string_view(text), expected) << "length " << n;
            }
        }
        NameText copy(text);
        NameText assigned;
        assigned = copy;
        NameText moved(std::move(copy));
        EXPECT_EQ(std::string_view(assigned), expected);
        EXPECT_EQ(std::string_view(moved), expected);
        text.clear();
        EXPECT_TRUE(text.empty());
        EXPECT_GE(text.capacity(), expected.size());
    }
}

// A name taken from the text itself survives the growth that moves the text.
TEST(NameText, AppendOfItsOwnBytesSurvivesGrowth)
{
    NameText text;
    text.append(bytesOf(40, 5));
    std::string expected(text);
    for (int i = 0; i < 12; ++i) {
        const std::size_t size = text.size();
        text.append(text.data() + size / 3, size / 2);
        expected += expected.substr(size / 3, size / 2);
        ASSERT_EQ(std::string_view(text), expected);
    }
}
