// Line records of OMF files: the kernels that write runs of rising line items, and the export
// that takes each run through them or record by record.
#include "objfiles/omf_line_items_p.h"
#include "objfiles/sym_file.h"

#include "omf_builder.h"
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

// Both kernels write every record as its definition says and say whether the offsets rise as
// they compare them; the exact loop compares them as unsigned numbers.
TEST(OmfLineItems, KernelsWriteTheRecordsAndTellARise)
{
    std::mt19937 rng(7);
    int rising = 0, notRising = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::size_t count = rng() % 40;
        const std::vector<Item> items = randomItems(rng, count + 1);
        // Exactly the bytes read, so that a read past them shows under the address sanitizer.
        const std::vector<std::uint8_t> bytes = bytesOf(items);
        LineItemForm form;
        form.delta = std::int32_t(rng() % 3) * 0x8000 - 0x8000;
        form.names = rng();
        form.segment = items[0].segment;
        form.segmentMask = round % 2 ? 0xFF : 0;
        bool signedRise = true, unsignedRise = true;
        std::vector<LineEntry> want;
        for (std::size_t i = 0; i < count; ++i) {
            const Item &a = items[i], &b = items[i + 1];
            signedRise = signedRise && std::int16_t(b.offset) > std::int16_t(a.offset);
            unsignedRise = unsignedRise && b.offset > a.offset;
            if (form.segmentMask && a.segment != form.segment)
                signedRise = unsignedRise = false;
            want.push_back({a.line, a.offset + form.delta,
                            std::uint32_t(std::uint16_t(b.offset - a.offset)), form.names});
        }
        (signedRise ? rising : notRising)++;
        const auto same = [&](const std::vector<LineEntry> &got) {
            for (std::size_t i = 0; i < count; ++i) {
                if (got[i].line != want[i].line || got[i].address != want[i].address
                    || got[i].size != want[i].size || got[i].names != want[i].names)
                    return false;
            }
            return true;
        };
        std::vector<LineEntry> got(count + 1);
        EXPECT_EQ(writeLineItems(bytes.data(), count, form, got.data()), signedRise) << round;
        EXPECT_TRUE(!signedRise || same(got)) << round;
        const bool exact =
            form.segmentMask
                ? writeLineItemsOf<true, false>(bytes.data(), count, form, got.data())
                : writeLineItemsOf<false, false>(bytes.data(), count, form, got.data());
        EXPECT_EQ(exact, unsignedRise) << round;
        EXPECT_TRUE(!unsignedRise || same(got)) << round;
        if (wideLineItems()) {
            got.assign(count + 1, LineEntry{});
            EXPECT_EQ(writeLineItemsWide(bytes.data(), count, bytes.size(), form, got.data()),
                      signedRise)
                << round;
            EXPECT_TRUE(!signedRise || same(got)) << round;
        }
    }
    EXPECT_GT(rising, 1000);
    EXPECT_GT(notRising, 1000);
}

// Runs of every length, mostly short, whose offsets now and then repeat, fall or go across
// the top bit, with and without banks, written with the kernels of either kind: the records
// and whether the addresses rise are those of the definition, record by record. The items lie
// in bytes of their exact size, the last run at their end, so that a read past them shows
// under the address sanitizer.
TEST(OmfLineItems, WriterGivesTheRecordsOfTheirDefinitionWithEitherKernel)
{
    std::array<LineBank, 256> banks;
    for (unsigned id = 0; id < 256; ++id) {
        const unsigned bank = id >= 16 ? id - 16 : id;
        banks[id] = id == 0 ? LineBank{0, 0xFFFF}
                            : LineBank{std::int32_t(bank * 0x8000), 0x7FFF};
    }
    std::mt19937 rng(11);
    int rising = 0, notRising = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const bool banked = round % 3 == 0;
        std::vector<std::uint8_t> bytes;
        std::vector<LineItemRun> runs;
        std::vector<Item> all = randomItems(rng, 1 + rng() % 300);
        for (std::size_t i = 0; i < all.size();) {
            const std::size_t n = std::min<std::size_t>(
                all.size() - i, rng() % 10 == 0 ? rng() % 40 : rng() % 9);
            bytes.resize(bytes.size() + rng() % 4); // a record's framing between runs
            runs.push_back({bytes.size(), std::uint32_t(n), std::uint32_t(rng())});
            const std::vector<std::uint8_t> b =
                bytesOf({all.begin() + std::ptrdiff_t(i), all.begin() + std::ptrdiff_t(i + n)});
            bytes.insert(bytes.end(), b.begin(), b.end());
            i += n;
        }
        std::vector<LineEntry> want;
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
                    want.back() = e;
                    continue;
                }
                rises = rises && e.address > last;
                want.push_back(e);
                last = e.address;
            }
        }
        (rises ? rising : notRising)++;
        for (const bool wide : {false, true}) {
            if (wide && !wideLineItems())
                continue;
            SCOPED_TRACE(wide ? "wide" : "one by one");
            std::vector<LineEntry> got(3, LineEntry{1, 2, 3, 4}); // lines already there stay
            EXPECT_EQ(writeLineRuns(runs, bytes, banked ? &banks : nullptr, got, wide), rises);
            ASSERT_EQ(got.size(), 3 + want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                const LineEntry &g = got[i];
                const LineEntry &w = i < 3 ? LineEntry{1, 2, 3, 4} : want[i - 3];
                ASSERT_TRUE(g.line == w.line && g.address == w.address && g.size == w.size
                            && g.names == w.names)
                    << i;
            }
        }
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

// The sum of one field of 16-byte entries, as the line and code exports size their room by:
// every field, counts that leave a rest after the wide steps, fields near the top of their
// range, whose sum needs more than 32 bits, with and without the wide kernel.
TEST(OmfLineItems, SumOfFieldAddsTheFieldOfEveryEntry)
{
    std::mt19937 rng(5);
    for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 64u, 1001u}) {
        SCOPED_TRACE(count);
        std::vector<std::array<std::uint32_t, 4>> entries(count);
        std::array<std::size_t, 4> want{};
        for (std::array<std::uint32_t, 4> &e : entries) {
            for (std::size_t f = 0; f < 4; ++f) {
                e[f] = rng() % 2 ? 0xFFFFFFF0u + rng() % 16 : rng() % 1000;
                want[f] += e[f];
            }
        }
        for (const bool wide : {false, true}) {
            if (wide && !wideLineItems())
                continue;
            EXPECT_EQ(sumOfField<1>(entries.data(), count, wide), want[1]) << wide;
            EXPECT_EQ(sumOfField<2>(entries.data(), count, wide), want[2]) << wide;
        }
    }
}

// Short runs written into the tables' lines, whose room is just the runs' items and the
// writer's slack: the pairs a short run is written in reach past its records, at the end of
// the room past the items, which the address sanitizer sees if the slack is too small. The
// file goes on after the items, as a file's records do, so that the pairs are taken.
TEST(OmfLineItems, ShortRunsAtTheEndOfTheRoomStayInIt)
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
        bytes.resize(bytes.size() + 64);
        for (const bool wide : {false, true}) {
            if (wide && !wideLineItems())
                continue;
            SCOPED_TRACE(wide ? "wide" : "one by one");
            LineList got;
            EXPECT_TRUE(writeLineRuns(runs, bytes, nullptr, got, wide));
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                const LineEntry &g = got[i], &w = want[i];
                ASSERT_TRUE(g.line == w.line && g.address == w.address && g.size == w.size
                            && g.names == w.names)
                    << i;
            }
        }
    }
}
