// The checksum and name-hash fast paths against their plain definitions.
#include "objfiles/common_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace qm::objfiles;

namespace {

// `size` random bytes, or all at 0xFF, where a lane that is folded too late would overflow.
std::vector<std::uint8_t> sumBytes(std::size_t size, bool allOnes, std::mt19937 &rng)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t &b : bytes)
        b = allOnes ? 0xFF : std::uint8_t(rng());
    return bytes;
}

unsigned plainSum(const std::uint8_t *p, std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

} // namespace

// Every length the word, tail and vector paths split differently, with bytes at 0xFF where a
// lane that is folded too late would overflow.
TEST(RecordSums, ByteSumIsTheSumModulo256AtEveryLength)
{
    std::mt19937 rng(7);
    for (const bool allOnes : {false, true}) {
        const std::vector<std::uint8_t> bytes = sumBytes(4200, allOnes, rng);
        for (std::size_t n = 0; n <= bytes.size(); n += n < 300 ? 1 : 97) {
            for (std::size_t start : {std::size_t(0), std::size_t(3)}) {
                if (start + n > bytes.size())
                    continue;
                const unsigned plain = plainSum(bytes.data() + start, n);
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
        const std::vector<std::uint8_t> bytes = sumBytes(2100, allOnes, rng);
        for (std::size_t n = 33; n + 3 <= bytes.size(); n += n < 300 ? 1 : 61) {
            for (std::size_t start = 0; start < 4; ++start) {
                const unsigned plain = plainSum(bytes.data() + start, n);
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

// A name added where the bytes after it are readable, which reads its last bytes as one word,
// is found by the plain road and the other way round, at every length the words split
// differently, whatever bytes follow it and in any case.
TEST(RecordSums, NamesAddedByWordsAreFoundByBytes)
{
    std::vector<std::string> names;
    for (std::size_t n = 0; n <= 20; ++n) {
        std::string name;
        for (std::size_t i = 0; i < n; ++i)
            name += char('a' + (i * 7 + n) % 26);
        names.push_back(name);
    }
    const auto nameOf = [&](std::uint32_t i) { return std::string_view(names[i]); };
    for (const bool ignoreCase : {false, true}) {
        NameHashIndex byWords(ignoreCase), byBytes(ignoreCase);
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            // The name inside a buffer whose bytes after it are not the name's.
            const std::string buffer = names[i] + std::string(8, char(0xA5 + i));
            const std::string_view name(buffer.data(), names[i].size());
            ASSERT_EQ(byWords.findOrInsert(i, name, nameOf, buffer.size()), -1) << i;
            ASSERT_EQ(byBytes.findOrInsert(i, names[i], nameOf), -1) << i;
        }
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            const std::string spelled = ignoreCase ? toUpper(names[i]) : names[i];
            EXPECT_EQ(byWords.find(spelled, nameOf), i) << names[i];
            const std::string buffer = spelled + "\x01\x02\x03\x04\x05\x06\x07\x08";
            EXPECT_EQ(byBytes.findOrInsert(99, std::string_view(buffer.data(), spelled.size()),
                                           nameOf, buffer.size()),
                      i)
                << names[i];
        }
        // Too few bytes readable after the name: the plain road, with the same answer.
        EXPECT_EQ(byWords.findOrInsert(99, names[5], nameOf, names[5].size()), 5);
    }
}
