// The checksum and name-hash fast paths against their plain definitions.
#include "objfiles/common_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace qm::objfiles;

// Every length the word, tail and vector paths split differently, with bytes at 0xFF where a
// lane that is folded too late would overflow.
TEST(RecordSums, ByteSumIsTheSumModulo256AtEveryLength)
{
    std::mt19937 rng(7);
    for (const bool allOnes : {false, true}) {
        std::vector<std::uint8_t> bytes(4200);
        for (std::uint8_t &b : bytes)
            b = allOnes ? 0xFF : std::uint8_t(rng());
        for (std::size_t n = 0; n <= bytes.size(); n += n < 300 ? 1 : 97) {
            for (std::size_t start : {std::size_t(0), std::size_t(3)}) {
                if (start + n > bytes.size())
                    continue;
                unsigned plain = 0;
                for (std::size_t i = 0; i < n; ++i)
                    plain += bytes[start + i];
                ASSERT_EQ(byteSum(bytes.data() + start, n), std::uint8_t(plain))
                    << "length " << n << " from " << start << (allOnes ? " all 0xFF" : "");
                // With the buffer's end at the run's end and further on.
                for (const std::size_t after : {std::size_t(0), std::size_t(40)}) {
                    const std::uint8_t *limit = bytes.data() + std::min(bytes.size(), start + n + after);
                    ASSERT_EQ(byteSum(bytes.data() + start, n, limit), std::uint8_t(plain))
                        << "length " << n << " from " << start << ", " << after << " after";
                }
            }
        }
    }
}

// A processor without AVX2 sums long runs by the narrow road, which this one may never take:
// the same sums, at every length its blocks and masked tail split differently and from every
// alignment.
TEST(RecordSums, NarrowRoadOfLongRunsTakesTheSameSum)
{
    std::mt19937 rng(11);
    for (const bool allOnes : {false, true}) {
        std::vector<std::uint8_t> bytes(2100);
        for (std::uint8_t &b : bytes)
            b = allOnes ? 0xFF : std::uint8_t(rng());
        for (std::size_t n = 33; n + 3 <= bytes.size(); n += n < 300 ? 1 : 61) {
            for (std::size_t start = 0; start < 4; ++start) {
                unsigned plain = 0;
                for (std::size_t i = 0; i < n; ++i)
                    plain += bytes[start + i];
                ASSERT_EQ(narrowByteSum(bytes.data() + start, n), std::uint8_t(plain))
                    << "length " << n << " from " << start << (allOnes ? " all 0xFF" : "");
            }
        }
    }
}

// Short names take the overlapping loads: equal names are found, names of other bytes are
// not, and the folding index matches any capitals.
TEST(RecordSums, ShortNamesHashByEveryByte)
{
    std::vector<std::string> names;
    for (const std::string base : {"a", "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefgh",
                                   "abcdefghi", "abcdefghijklmnopq"}) {
        names.push_back(base);
        for (std::size_t i = 0; i < base.size(); ++i) {
            std::string other = base;
            other[i] = '_'; // one byte changed anywhere
            names.push_back(other);
        }
    }
    const auto nameOf = [&](std::uint32_t i) { return std::string_view(names[i]); };
    NameHashIndex exact, folded(true);
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        if (exact.find(names[i], nameOf) < 0) {
            exact.insert(i, names[i]);
            folded.insert(i, names[i]);
        }
    }
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[exact.find(names[i], nameOf)], names[i]);
        EXPECT_EQ(names[folded.find(toUpper(names[i]), nameOf)], names[i]);
        if (toUpper(names[i]) != names[i]) {
            EXPECT_EQ(exact.find(toUpper(names[i]), nameOf), -1) << names[i];
        }
    }
}
