// Record sums and name hashes against their plain definitions.
#include "objfiles/common_file_format.h"
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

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

// Every length a vectorised loop splits differently, from two alignments, with bytes at 0xFF
// where a wider sum folded too late would overflow.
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
            }
        }
    }
}

// Content records of every length up to a few hundred bytes, whole and with one byte of the
// payload damaged: a whole one gives its bytes, a damaged one the checksum message for its
// own record, and the records after it are still read.
TEST(RecordSums, RecordsOfEveryLengthAreReadWholeOrReportedDamaged)
{
    std::mt19937 rng(11);
    for (std::size_t n = 0; n <= 300; n += n < 70 ? 1 : 23) {
        std::string data;
        for (std::size_t i = 0; i < n; ++i)
            data += char(rng());
        for (const bool damaged : {false, true}) {
            OmfBuilder b;
            b.header("m").content(0, 0x100, data).content(0, 0x2000, "\x12\x34").end("m");
            std::string bytes = b.bytes();
            const std::size_t record = OmfBuilder().header("m").bytes().size();
            if (damaged)
                bytes[record + 3 + (n + 3) / 2] ^= 0x40;
            CSymFile sym;
            bool types = false;
            const bool whole = sym.loadBytes("sums.omf", {bytes.begin(), bytes.end()}, types);
            EXPECT_EQ(whole, !damaged) << n;
            const std::vector<OmfCodeRecord> &code = sym.tables().code;
            ASSERT_EQ(code.size(), damaged ? 1u : 2u) << n;
            EXPECT_EQ(code.back().address, 0x2000) << n;
            if (!damaged) {
                EXPECT_EQ(code.front().bytes, data) << n;
            } else {
                const std::string reason = "record 2 (type 06H) at offset "
                                           + std::to_string(record)
                                           + ": the record checksum is wrong";
                EXPECT_NE(sym.lastError().find(reason), std::string::npos) << sym.lastError();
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

// Names of every length a word hash splits differently are found again in any case, and a
// second insert of a name gives the number it was first added under.
TEST(RecordSums, NamesOfEveryLengthAreFoundAgain)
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
        NameHashIndex index(ignoreCase);
        for (std::uint32_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(index.findOrInsert(i, names[i], nameOf), -1) << i;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            const std::string spelled = ignoreCase ? toUpper(names[i]) : names[i];
            EXPECT_EQ(index.find(spelled, nameOf), i) << names[i];
            EXPECT_EQ(index.findOrInsert(99, spelled, nameOf), i) << names[i];
        }
    }
}
