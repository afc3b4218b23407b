// Line records of OMF files: the writer that turns the runs of line items left in the file's
// bytes into records, and the export that takes a file's runs through it.
#include "objfiles/omf_line_items_p.h"
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

struct Item
{
    std::uint8_t segment;
    std::uint16_t offset, line;
};

std::vector<std::uint8_t> bytesOf(const std::vector<Item> &items)
{
    std::vector<std::uint8_t> b;
    for (const Item &i : items) {
        b.push_back(i.segment);
        b.push_back(std::uint8_t(i.offset));
        b.push_back(std::uint8_t(i.offset >> 8));
        b.push_back(std::uint8_t(i.line));
        b.push_back(std::uint8_t(i.line >> 8));
    }
    return b;
}

// Items whose offsets mostly rise, now and then across the top bit, repeating or falling, with
// now and then a segment not the first's.
std::vector<Item> randomItems(std::mt19937 &rng, std::size_t count)
{
    std::vector<Item> items;
    std::uint32_t offset = rng() % 3 == 0 ? 0x7F00 + rng() % 0x100 : rng() % 0x10000;
    const std::uint8_t segment = std::uint8_t(rng() % 4);
    for (std::size_t i = 0; i < count; ++i) {
        Item it{segment, std::uint16_t(offset), std::uint16_t(rng())};
        if (rng() % 200 == 0)
            it.segment = std::uint8_t(segment + 1);
        items.push_back(it);
        const unsigned step = rng() % 100;
        offset = step == 0 ? offset : step == 1 ? offset - rng() % 8 : offset + 1 + rng() % 6;
        offset &= 0xFFFF;
    }
    return items;
}

} // namespace

// Runs of every length, mostly short, whose offsets now and then repeat, fall or go across
// the top bit, now and then with a segment not the run's first, with and without banks, and
// single runs of up to 40 items: the records and whether the addresses rise are those of the
// definition, record by record. The items lie in bytes of their exact size, the last run at
// their end, so that a read past them shows under the address sanitizer.
TEST(OmfLineItems, WriterGivesTheRecordsOfTheirDefinition)
{
    std::array<LineBank, 256> banks;
    for (unsigned id = 0; id < 256; ++id) {
        const unsigned bank = id >= 16 ? id - 16 : id;
        banks[id] = id == 0 ? LineBank{0, 0xFFFF}
                            : LineBank{std::int32_t(bank * 0x8000), 0x7FFF};
    }
    std::mt19937 rng(11);
    int rising = 0, notRising = 0;
    for (int round = 0; round < 2600; ++round) {
        SCOPED_TRACE(round);
        const bool banked = round % 3 == 0;
        const bool oneRun = round >= 600;
        std::vector<std::uint8_t> bytes;
        std::vector<LineItemRun> runs;
        std::vector<Item> all = randomItems(rng, 1 + rng() % (oneRun ? 40 : 300));
        for (std::size_t i = 0; i < all.size();) {
            const std::size_t n = oneRun ? all.size()
                                         : std::min<std::size_t>(all.size() - i,
                                                                 rng() % 10 == 0 ? rng() % 40
                                                                                 : rng() % 9);
            bytes.resize(bytes.size() + rng() % 4); // a record's framing between runs
            runs.push_back({bytes.size(), std::uint32_t(n), std::uint32_t(rng())});
            const std::vector<std::uint8_t> b =
                bytesOf({all.begin() + std::ptrdiff_t(i), all.begin() + std::ptrdiff_t(i + n)});
            bytes.insert(bytes.end(), b.begin(), b.end());
            i += n;
        }
        std::vector<LineEntry> want, wantReplaced;
        std::int32_t last = -1;
        bool rises = true;
        for (const LineItemRun &r : runs) {
            for (std::size_t i = 0; i < r.count; ++i) {
                const std::uint8_t *p = bytes.data() + r.at + 5 * i;
                const std::uint32_t offset = lineItemOffset(p);
                const std::uint32_t next = i + 1 < r.count ? lineItemOffset(p + 5) : offset;
                const LineBank b = banked ? banks[p[0]] : LineBank{0, 0xFFFF};
                const LineEntry e{lineItemLine(p), b.base + std::int32_t(offset & b.mask),
                                  (next - offset) & 0xFFFF, r.lineNames};
                if (e.address == last) {
                    wantReplaced.push_back(want.back());
                    want.back() = e;
                    continue;
                }
                rises = rises && e.address > last;
                want.push_back(e);
                last = e.address;
            }
        }
        (rises ? rising : notRising)++;
        std::vector<LineEntry> got(3, LineEntry{1, 2, 3, 4}); // lines already there stay
        std::vector<LineEntry> replaced;
        EXPECT_EQ(writeLineRuns(runs, bytes, banked ? &banks : nullptr, got, replaced), rises);
        auto same = [](const LineEntry &g, const LineEntry &w) {
            return g.line == w.line && g.address == w.address && g.size == w.size
                   && g.names == w.names;
        };
        ASSERT_EQ(got.size(), 3 + want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(same(got[i], i < 3 ? LineEntry{1, 2, 3, 4} : want[i - 3])) << i;
        ASSERT_EQ(replaced.size(), wantReplaced.size());
        for (std::size_t i = 0; i < replaced.size(); ++i)
            ASSERT_TRUE(same(replaced[i], wantReplaced[i])) << i;
    }
    EXPECT_GT(rising, 100);
    EXPECT_GT(notRising, 100);
}

namespace {

// The lines of a file without banks by their definition: a record's lines reach to the next
// line of the record, the last has no size; of lines in a row at one address the last is kept;
// the address index holds the first record of each address.
struct Definition
{
    std::vector<LineEntry> lines; // names left 0
    std::vector<std::uint32_t> index;
};

Definition define(const std::vector<std::vector<Item>> &records)
{
    Definition d;
    std::int32_t last = -1;
    for (const std::vector<Item> &r : records) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::uint16_t next = i + 1 < r.size() ? r[i + 1].offset : r[i].offset;
            const LineEntry e{r[i].line, r[i].offset,
                              std::uint32_t(std::uint16_t(next - r[i].offset)), 0};
            if (e.address == last)
                d.lines.back() = e;
            else
                d.lines.push_back(e);
            last = e.address;
        }
    }
    d.index.resize(d.lines.size());
    std::iota(d.index.begin(), d.index.end(), 0u);
    std::stable_sort(d.index.begin(), d.index.end(), [&](std::uint32_t a, std::uint32_t b) {
        return d.lines[a].address < d.lines[b].address;
    });
    d.index.erase(std::unique(d.index.begin(), d.index.end(),
                              [&](std::uint32_t a, std::uint32_t b) {
                                  return d.lines[a].address == d.lines[b].address;
                              }),
                  d.index.end());
    return d;
}

std::vector<Item> rising(std::size_t count, std::uint16_t from, std::uint16_t line = 1)
{
    std::vector<Item> r;
    for (std::size_t i = 0; i < count; ++i)
        r.push_back({0, std::uint16_t(from + 3 * i), std::uint16_t(line + i)});
    return r;
}

} // namespace

// Runs short and long, longer than the block the export writes through, across the top bit
// of the offsets, repeating or falling inside a run or against the run before: every line,
// the kept candidate of each address and the address index are those of the definition.
TEST(OmfLineItems, ExportGivesTheLinesOfTheirDefinition)
{
    struct Case
    {
        const char *what;
        std::vector<std::vector<Item>> records;
    };
    std::vector<Case> cases;
    cases.push_back({"short runs that rise",
                     {rising(4, 0x100), rising(4, 0x110), rising(1, 0x200)}});
    cases.push_back({"long runs that rise",
                     {rising(9, 0x100), rising(100, 0x200), rising(3, 0x800)}});
    {
        std::vector<std::vector<Item>> many;
        for (unsigned i = 0; i < 150; ++i)
            many.push_back(rising(5 + i % 13, std::uint16_t(0x100 + 0x60 * i)));
        cases.push_back({"runs across the ends of many blocks", many});
    }
    {
        std::vector<std::vector<Item>> many;
        for (unsigned i = 0; i < 300; ++i)
            many.push_back(rising(1 + i % 8, std::uint16_t(0x100 + 0x20 * i)));
        cases.push_back({"short runs of every length across the ends of blocks", many});
    }
    {
        std::vector<Item> falls = rising(6, 0x500);
        std::swap(falls[2], falls[3]);
        std::vector<Item> repeats = rising(5, 0x600);
        repeats[2].offset = repeats[1].offset;
        cases.push_back({"short runs that fall or repeat inside",
                         {rising(3, 0x10), falls, rising(2, 0x580), repeats, rising(8, 0x700)}});
    }
    cases.push_back({"a run longer than a block",
                     {rising(10, 0x10), rising(700, 0x100), rising(4, 0x1000)}});
    {
        std::vector<Item> falls = rising(700, 0x100);
        falls.back().offset = 0x200;
        cases.push_back({"a long run that falls at its end",
                         {rising(300, 0x10), falls, rising(5, 0x2000)}});
    }
    cases.push_back({"runs across the top bit",
                     {rising(4, 0x7FF8), rising(40, 0x7FC0), rising(3, 0x9000)}});
    cases.push_back({"a long run that wraps past the last offset",
                     {rising(40, 0xFFC0), rising(4, 0x1000)}});
    cases.push_back({"a short run that wraps", {rising(4, 0x10), rising(4, 0xFFFA)}});
    {
        std::vector<Item> repeats = rising(20, 0x300);
        repeats[7].offset = repeats[6].offset;
        std::vector<Item> again = rising(3, 0x400);
        cases.push_back(
            {"an address that repeats inside a run and across runs",
             {rising(5, 0x3F4), again, repeats, {{0, 0x400 + 6, 90}}, rising(12, 0x1000)}});
    }
    {
        std::vector<Item> falls = rising(12, 0x500);
        std::swap(falls[3], falls[4]);
        cases.push_back(
            {"an address that falls", {rising(12, 0x600), falls, rising(4, 0x10)}});
    }
    for (const Case &c : cases) {
        OmfBuilder b;
        b.header("prog").scope(0, "PROG").scope(2, "main");
        for (const std::vector<Item> &r : c.records) {
            OmfBuilder::Payload p = OmfBuilder::P().u8(3);
            for (const Item &i : r)
                p.u8(i.segment).u16(i.offset).u16(i.line);
            b.record(0x12, p);
        }
        b.scope(5, "main").scope(3, "PROG").end("prog");
        qm::test::TempDir dir;
        CSymFile sym;
        bool types = false;
        ASSERT_TRUE(sym.LoadSymbols(dir.write("lines.omf", b.bytes()).string(), types)) << c.what;
        const SymbolTables &t = sym.tables();
        const Definition want = define(c.records);
        ASSERT_EQ(t.lines.size(), want.lines.size()) << c.what;
        for (std::size_t i = 0; i < want.lines.size(); ++i) {
            EXPECT_EQ(t.lines[i].line, want.lines[i].line) << c.what << " " << i;
            EXPECT_EQ(t.lines[i].address, want.lines[i].address) << c.what << " " << i;
            EXPECT_EQ(t.lines[i].size, want.lines[i].size) << c.what << " " << i;
            EXPECT_EQ(t.line(i).function, "main") << c.what << " " << i;
        }
        EXPECT_TRUE(t.addressIndex == want.index) << c.what;
    }
}

// Content records of mixed sizes, a few bytes and a few hundred, some empty: the code records
// give each one's address and bytes, back to back in one text, and the byte count is theirs.
TEST(OmfLineItems, CodeRecordsGiveEveryContentRecordsBytes)
{
    std::mt19937 rng(5);
    OmfBuilder b;
    b.header("prog");
    std::vector<std::string> want;
    std::size_t total = 0;
    for (unsigned r = 0; r < 200; ++r) {
        std::string data(rng() % 10 == 0 ? rng() % 400 : rng() % 20, '\0');
        for (char &c : data)
            c = char(rng());
        b.content(0, 0x40 * r, data);
        total += data.size();
        want.push_back(data);
    }
    b.end("prog");
    CSymFile sym;
    bool types = false;
    const std::string &s = b.bytes();
    ASSERT_TRUE(sym.loadBytes("code.omf", {s.begin(), s.end()}, types)) << sym.lastError();
    const std::vector<OmfCodeRecord> &code = sym.tables().code;
    ASSERT_EQ(code.size(), want.size());
    for (std::size_t r = 0; r < code.size(); ++r) {
        EXPECT_EQ(code[r].address, std::int32_t(0x40 * r)) << r;
        EXPECT_EQ(code[r].bytes, want[r]) << r;
    }
    EXPECT_EQ(sym.GetCodeByteCount(), total);
}

// Short runs at the very end of the file's bytes, the last of every length up to eight: their
// records are exact, and the address sanitizer sees any read past the items.
TEST(OmfLineItems, ShortRunsAtTheEndOfTheBytesAreExact)
{
    for (std::uint32_t lastCount = 1; lastCount <= 8; ++lastCount) {
        SCOPED_TRACE(lastCount);
        std::vector<std::uint8_t> bytes;
        std::vector<LineItemRun> runs;
        std::vector<LineEntry> want;
        for (std::uint32_t r = 0; r < 3; ++r) {
            const std::vector<Item> items =
                rising(r == 2 ? lastCount : 5, std::uint16_t(0x100 + 0x40 * r));
            runs.push_back({bytes.size(), std::uint32_t(items.size()), r + 1});
            for (std::size_t i = 0; i < items.size(); ++i) {
                const std::uint16_t next = i + 1 < items.size() ? items[i + 1].offset
                                                                : items[i].offset;
                want.push_back({items[i].line, items[i].offset,
                                std::uint32_t(next - items[i].offset), r + 1});
            }
            const std::vector<std::uint8_t> b = bytesOf(items);
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        std::vector<LineEntry> got, replaced;
        EXPECT_TRUE(writeLineRuns(runs, bytes, nullptr, got, replaced));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const LineEntry &g = got[i], &w = want[i];
            ASSERT_TRUE(g.line == w.line && g.address == w.address && g.size == w.size
                        && g.names == w.names)
                << i;
        }
    }
}
