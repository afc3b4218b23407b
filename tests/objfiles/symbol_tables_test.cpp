#include "objfiles/symbol_tables.h"

#include "objfiles/common_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qm::objfiles;

namespace {

// The order every index must have: by key, equal keys in record order.
template <typename Key> std::vector<std::uint32_t> reference(std::size_t n, Key key)
{
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return order;
}

// Tables of one symbol for each name, with every index built.
SymbolTables tablesOf(const std::vector<std::string> &names)
{
    SymbolTables t;
    TableBuilder b(t);
    for (const std::string &n : names) {
        OmfSymbolRecord r;
        r.name = n;
        b.addSymbol(r);
    }
    b.finish();
    return t;
}

} // namespace

// Names that share long prefixes, differ only in case or by a trailing zero byte, repeat, or
// are empty: the indexes must order them exactly as a plain stable sort of the text would.
TEST(SymbolTables, IndexesOrderLikeAStableSortOfTheNames)
{
    const std::string nul("ab\0", 3);
    std::vector<std::string> names = {
        "main",
        "Main",
        "MAIN",
        "main",
        "",
        "ab",
        nul,
        "a",
        "ab",
        nul,
        "\xff\x01",
        "\x01",
        "very_long_shared_prefix_one",
        "very_long_shared_prefix",
        "very_long_shared_prefix_One",
        "very_long_shared_prefiX_one",
        "very_long_shared_prefix_one",
        "sixteen_chars_xx",
        "sixteen_chars_xy",
        "sixteen_chars_x",
        "sixteen_chars_xx\x01",
    };
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        std::string s;
        const int length = int(rng() % 24);
        for (int c = 0; c < length; ++c)
            s += "aAbB_z0\xe4"[rng() % 8];
        names.push_back(s);
    }
    SymbolTables t;
    TableBuilder b(t);
    for (const std::string &n : names) {
        OmfSymbolRecord r;
        r.name = n;
        r.module = "m.c";
        b.addSymbol(r);
    }
    // Lines out of address order, in three modules, with repeated addresses.
    const char *modules[] = {"zeta.c", "alpha.c", "", "mid.c"};
    std::vector<std::int32_t> addresses;
    for (int i = 0; i < 300; ++i) {
        OmfLineRecord r;
        r.line = std::uint32_t(i);
        r.address = std::int32_t(rng() % 120);
        r.module = modules[rng() % 4];
        r.function = std::string(i % 2 ? "f" : "");
        addresses.push_back(r.address);
        b.addLine(r);
    }
    b.finish();

    ASSERT_EQ(t.symbols.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(t.symbol(i).name, names[i]);
    EXPECT_EQ(t.nameIndex, reference(names.size(), [&](std::uint32_t i) { return names[i]; }));
    EXPECT_EQ(t.foldedIndex,
              reference(names.size(), [&](std::uint32_t i) { return toUpper(names[i]); }));
    EXPECT_EQ(t.fileIndex,
              reference(t.lines.size(), [&](std::uint32_t i) { return t.line(i).module; }));

    std::vector<std::uint32_t> firstAt
        = reference(addresses.size(), [&](std::uint32_t i) { return addresses[i]; });
    firstAt.erase(
        std::unique(firstAt.begin(), firstAt.end(),
                    [&](std::uint32_t x, std::uint32_t y) {
                        return addresses[x] == addresses[y];
                    }),
        firstAt.end());
    EXPECT_EQ(t.addressIndex, firstAt);

    // Lookups return every record of a key in record order.
    EXPECT_EQ(t.symbolsNamed("main"), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(t.symbolsFolded("MAIN"), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(t.symbolsNamed(nul), (std::vector<std::uint32_t>{6, 9}));
    EXPECT_EQ(t.symbolsNamed("very_long_shared_prefix_one"), (std::vector<std::uint32_t>{12, 16}));
    EXPECT_TRUE(t.symbolsNamed("very_long_shared_prefix_on").empty());
    for (std::uint32_t i : t.linesOfModule("alpha.c"))
        EXPECT_EQ(t.line(i).module, "alpha.c");
}

// The folded index may reuse the name order only where folding changes no comparison: names
// equal but for case must stay in record order, and '_' sorts after letters once they are
// upper-cased. Each set is checked against a stable sort, with the first-record lookups.
TEST(SymbolTables, FoldedOrderAndFirstRecordLookups)
{
    const std::vector<std::vector<std::string>> sets = {
        {"delta", "alpha", "charlie", "bravo"}, // lower case only: the name order holds
        {"ab", "AB", "aB", "Ab"},               // equal once folded: record order decides
        {"a_b", "aab", "a_a", "aZ"},            // '_' against letters changes places
        {"x", "i", "i", "X", "i"},
    };
    for (const auto &names : sets) {
        SCOPED_TRACE(names.front());
        const SymbolTables t = tablesOf(names);
        EXPECT_EQ(t.foldedIndex,
                  reference(names.size(), [&](std::uint32_t i) { return toUpper(names[i]); }));
        for (const std::string &n : names) {
            const auto first = std::find(names.begin(), names.end(), n) - names.begin();
            EXPECT_EQ(t.firstNamed(n), first);
            const auto folded = std::find_if(names.begin(), names.end(), [&](const auto &m) {
                return toUpper(m) == toUpper(n);
            }) - names.begin();
            EXPECT_EQ(t.firstFolded(toUpper(n)), folded);
            EXPECT_EQ(t.namedRange(n).size(),
                      std::size_t(std::count(names.begin(), names.end(), n)));
        }
        EXPECT_EQ(t.firstNamed("missing"), -1);
        EXPECT_TRUE(t.namedRange("missing").empty());
    }
}

// Sets shaped to reach each way the name sort decides: long shared prefixes, names past
// sixteen bytes, zero and high bytes, sets whose varying bytes outgrow one number, and one
// name held by hundreds of records. Both indexes must match a plain stable sort.
TEST(SymbolTables, NameOrderHoldsForEveryShapeOfName)
{
    std::mt19937 rng(11);
    const auto randomName = [&](std::string_view alphabet, int longest) {
        std::string s;
        const int length = int(rng() % unsigned(longest + 1));
        for (int c = 0; c < length; ++c)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    struct Set
    {
        const char *what;
        std::vector<std::string> names;
    };
    std::vector<Set> sets(6);
    sets[0].what = "numbered after a prefix longer than sixteen bytes, each three times";
    for (int i = 0; i < 900; ++i)
        sets[0].names.push_back("a_rather_long_shared_prefix_" + std::to_string(i * 7 % 300));
    sets[1].what = "zero, high and letter bytes";
    for (int i = 0; i < 600; ++i)
        sets[1].names.push_back(randomName(std::string("\0\x7f\x80\xff" "aZ_", 7), 20));
    sets[2].what = "every byte value at every place, pairs sharing twelve bytes";
    for (int i = 0; i < 400; ++i) {
        std::string s = randomName(everyByte, 24);
        sets[2].names.push_back(s);
        if (s.size() > 12)
            sets[2].names.push_back(s.substr(0, 12) + randomName(everyByte, 12));
    }
    sets[3].what = "one local name among a few others";
    for (int i = 0; i < 500; ++i)
        sets[3].names.push_back(i % 50 == 7 ? std::string("i\0", 2) : i % 50 == 9 ? "h\xff" : "i");
    sets[3].names.push_back("");
    sets[4].what = "sixteen bytes alike, then an end, a zero byte or more";
    for (int i = 0; i < 120; ++i) {
        const char *tails[] = {"", "g", "\x01", "gg", "G"};
        sets[4].names.push_back(std::string("0123456789abcdef") + tails[i % 5]
                                + (i % 3 == 1 ? std::string(1, '\0') : std::string()));
    }
    sets[5].what = "numbered names in record order, then one local name many times";
    for (const char *prefix : {"f", "g"}) {
        for (int i = 0; i < 1500; ++i)
            sets[5].names.push_back(prefix + std::to_string(i));
    }
    sets[5].names.insert(sets[5].names.end(), 700, "i");
    sets[5].names.push_back("main");
    for (const Set &set : sets) {
        SCOPED_TRACE(set.what);
        const std::vector<std::string> &names = set.names;
        const SymbolTables t = tablesOf(names);
        EXPECT_EQ(t.nameIndex, reference(names.size(), [&](std::uint32_t i) { return names[i]; }));
        EXPECT_EQ(t.foldedIndex,
                  reference(names.size(), [&](std::uint32_t i) { return toUpper(names[i]); }));
        for (std::size_t i = 0; i < names.size(); i += 7) {
            const auto first = std::find(names.begin(), names.end(), names[i]) - names.begin();
            EXPECT_EQ(t.firstNamed(names[i]), first);
        }
    }
}

// The hash index grows past its first size, finds every name it holds and nothing else.
TEST(SymbolTables, NameHashIndexFindsWhatItHolds)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("name_" + std::to_string(i));
    const auto nameOf = [&](std::uint32_t i) { return std::string_view(names[i]); };
    NameHashIndex exact, folded(true);
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        exact.insert(i, names[i]);
        folded.insert(i, names[i]);
    }
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(exact.find(names[i], nameOf), i);
        EXPECT_EQ(folded.find(toUpper(names[i]), nameOf), i);
    }
    EXPECT_EQ(exact.find("NAME_7", nameOf), -1);
    EXPECT_EQ(exact.find("name_1000", nameOf), -1);
    exact.clear();
    EXPECT_EQ(exact.find("name_7", nameOf), -1);
}

// A hash index moved from or into still holds what it should, and takes new names.
TEST(SymbolTables, NameHashIndexMovedKeepsItsNames)
{
    const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta"};
    const auto nameOf = [&](std::uint32_t i) { return std::string_view(names[i]); };
    NameHashIndex from(true);
    from.insert(0, names[0]);
    from.insert(1, names[1]);
    NameHashIndex to(std::move(from));
    EXPECT_EQ(to.find("ALPHA", nameOf), 0);
    EXPECT_EQ(from.findOrInsert(2, names[2], nameOf), -1);
    EXPECT_EQ(from.find("gamma", nameOf), 2);
    EXPECT_EQ(from.find("alpha", nameOf), -1);
    NameHashIndex assigned;
    assigned = std::move(to);
    EXPECT_EQ(assigned.findOrInsert(3, "BETA", nameOf), 1);
    EXPECT_EQ(to.findOrInsert(3, names[3], nameOf), -1);
    EXPECT_EQ(to.find("delta", nameOf), 3);
}

// A load leaves the folded and file indexes to their first lookup: what that lookup builds
// is what a full build gives, and each symbol keeps its own type, shared or not.
TEST(SymbolTables, IndexesLeftToTheFirstLookupMatchAFullBuild)
{
    const TypeRef shared = makeScalar(4), own = makeScalar(7);
    const std::vector<std::string> names = {"b_x", "B_X", "aZ", "a_b", "count", "COUNT", "aab"};
    const char *modules[] = {"z.c", "a.c", "m.c"};
    SymbolTables full, lazy;
    for (SymbolTables *t : {&full, &lazy}) {
        TableBuilder b(*t);
        for (std::size_t i = 0; i < names.size(); ++i) {
            OmfSymbolRecord r;
            r.name = names[i];
            r.type = i == 3 ? own : i % 2 ? shared : TypeRef();
            b.addSymbol(r);
        }
        for (std::uint32_t i = 0; i < 30; ++i) {
            OmfLineRecord r;
            r.line = i;
            r.address = std::int32_t(i * 7 % 11);
            r.module = modules[i % 3];
            b.addLine(r);
        }
        b.finish(t == &full ? TableBuilder::Indexes::All : TableBuilder::Indexes::Lookups);
    }
    EXPECT_EQ(lazy.firstFolded("COUNT"), 4);
    EXPECT_EQ(lazy.foldedIndex, full.foldedIndex);
    EXPECT_EQ(lazy.symbolsFolded("B_X"), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(lazy.linesOfModule("m.c"), full.linesOfModule("m.c"));
    EXPECT_EQ(lazy.fileIndex, full.fileIndex);
    EXPECT_EQ(lazy.addressIndex, full.addressIndex);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(lazy.symbol(i).type, i == 3 ? own : i % 2 ? shared : TypeRef()) << names[i];
}
