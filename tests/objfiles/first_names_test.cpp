// The hash of each name's first record, the sorted name index left to its first use, and the
// address index that lines rising by address need no list for.
#include "objfiles/symbol_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace qm::objfiles;

namespace {

// Tables of one symbol for each name and one line at each address, their indexes as a load
// leaves them; `rise`: the reader says the lines rise by address.
SymbolTables loaded(const std::vector<std::string> &names,
                    const std::vector<std::int32_t> &addresses = {}, bool rise = false)
{
    SymbolTables t;
    TableBuilder b(t);
    for (std::size_t i = 0; i < std::max(names.size(), addresses.size()); ++i) {
        if (i < names.size()) {
            OmfSymbolRecord symbol;
            symbol.name = names[i];
            b.addSymbol(symbol);
        }
        if (i < addresses.size()) {
            OmfLineRecord line;
            line.line = std::uint32_t(i + 1);
            line.address = addresses[i];
            line.module = "m.c";
            b.addLine(line);
        }
    }
    if (rise)
        b.noteLinesRise();
    b.finish(TableBuilder::Indexes::Lookups);
    return t;
}

// `count` distinct names whose hashes all start their probe at `slot` of a table of `size` slots.
std::vector<std::string> namesAtSlot(std::size_t count, std::size_t slot, std::size_t size,
                                     const std::string &prefix)
{
    std::vector<std::string> names;
    for (int i = 0; names.size() < count; ++i) {
        std::string n = prefix + std::to_string(i);
        if (FirstNameIndex::home(FirstNameIndex::hash(n), size) == slot)
            names.push_back(std::move(n));
    }
    return names;
}

// Every name's first record, and -1 for names near them that no record has.
void expectFirstRecords(const SymbolTables &t, const std::vector<std::string> &names)
{
    for (const std::string &n : names) {
        const auto first = std::find(names.begin(), names.end(), n) - names.begin();
        ASSERT_EQ(t.firstNamed(n), first) << n;
        for (const std::string &near : {n + '\0', n + 'x', n.substr(0, n.size() / 2)}) {
            if (std::find(names.begin(), names.end(), near) == names.end()) {
                EXPECT_EQ(t.firstNamed(near), -1) << n;
            }
        }
    }
}

} // namespace

// Names that share a first slot, repeated in between other names and after them: the probe
// passes the other names and the first record of each name is the one found. Past a bound on
// probe steps (names made to collide) the sorted index answers the same.
TEST(FirstNames, FirstRecordWinsAmongCollidingAndRepeatedNames)
{
    struct Case
    {
        const char *what;
        std::size_t colliding; // distinct names sharing slot 7
        std::size_t plain;     // other distinct names
        std::size_t repeats;   // each colliding name again, after the plain ones
        bool hashed;           // the hash answers (false: the build gave up)
    };
    const Case cases[] = {
        {"a dozen names on one slot among others", 12, 200, 3, true},
        {"every name on one slot", 120, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t records = c.colliding * (1 + c.repeats) + c.plain;
        const std::vector<std::string> crowd = namesAtSlot(c.colliding, 7, 2 * records, "c");
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.plain; ++i) {
            names.push_back("plain_" + std::to_string(i));
            if (i % 16 == 0 && i / 16 < crowd.size())
                names.push_back(crowd[i / 16]);
        }
        for (std::size_t i = names.size() - c.plain; i < crowd.size(); ++i)
            names.push_back(crowd[i]);
        for (std::size_t r = 0; r < c.repeats; ++r)
            names.insert(names.end(), crowd.rbegin(), crowd.rend());
        ASSERT_EQ(names.size(), records);
        const SymbolTables t = loaded(names);
        EXPECT_EQ(t.firstNames.empty(), !c.hashed);
        expectFirstRecords(t, names);
        for (const std::string &n : crowd)
            EXPECT_EQ(t.namedRange(n).size(), std::size_t(1 + c.repeats)) << n;
    }
}

// Names whose last bytes end the text are hashed without reading past it, as the same names
// elsewhere in the text are: lengths around the hash's sixteen-byte blocks.
TEST(FirstNames, NamesOfEveryLengthAtTheEndOfTheText)
{
    for (const std::size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u}) {
        SCOPED_TRACE(length);
        std::string name;
        for (std::size_t i = 0; i < length; ++i)
            name += char('a' + i % 26);
        const std::vector<std::string> names = {name, name + "_tail", name, "x", name};
        const SymbolTables t = loaded(names);
        expectFirstRecords(t, names);
        // The last record's name ends the text; its first record is the first one.
        EXPECT_EQ(t.firstNamed(std::string(name.data(), name.size())), 0);
    }
}

// Tables are copied (the cache does): a copy made before the sorted index is built builds
// its own, equal to the original's, and needs nothing of the original.
TEST(FirstNames, CopiesOfTablesWithIndexesStillToBuild)
{
    const std::vector<std::string> names = {"main", "i", "count", "i", "Main", "i", "j"};
    std::optional<SymbolTables> original(loaded(names));
    ASSERT_FALSE(original->nameIndexBuilt);
    const SymbolTables before = *original;
    EXPECT_EQ(original->symbolsNamed("i"), (std::vector<std::uint32_t>{1, 3, 5}));
    const SymbolTables after = *original;
    original.reset();
    for (const SymbolTables *t : {&before, &after}) {
        EXPECT_EQ(t->symbolsNamed("i"), (std::vector<std::uint32_t>{1, 3, 5}));
        EXPECT_EQ(t->firstFolded("MAIN"), 0);
        expectFirstRecords(*t, names);
        EXPECT_EQ(t->nameIndex, (std::vector<std::uint32_t>{4, 2, 1, 3, 5, 6, 0}));
    }
}

// The address index against its definition (the first record of each address, by address),
// whether the lines rise and need no list, repeat an address, or fall; lineAt finds each
// address's first record and nothing at an address no line has, in copies too.
TEST(FirstNames, AddressIndexForLinesThatRiseRepeatOrFall)
{
    struct Case
    {
        const char *what;
        std::vector<std::int32_t> addresses;
        bool rise; // the reader says the lines rise
    };
    const Case cases[] = {
        {"rising, said so", {0, 1, 2, 5, 9, 40}, true},
        {"one line, said so", {3}, true},
        {"no lines, said so", {}, true},
        {"rising, not said", {0, 1, 2, 5, 9, 40}, false},
        {"an address repeated", {1, 2, 2, 2, 3}, false},
        {"the last line falls", {1, 2, 3, 0}, false},
        {"falling throughout", {9, 7, 7, 3}, false},
        {"repeats that fall back", {1, 1, 2, 2, 1, 5}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SymbolTables t = loaded({}, c.addresses, c.rise);

        std::vector<std::uint32_t> expected(c.addresses.size());
        std::iota(expected.begin(), expected.end(), 0u);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t x, std::uint32_t y) {
            return c.addresses[x] < c.addresses[y];
        });
        expected.erase(std::unique(expected.begin(), expected.end(),
                                   [&](std::uint32_t x, std::uint32_t y) {
                                       return c.addresses[x] == c.addresses[y];
                                   }),
                       expected.end());
        const SymbolTables copy = t;
        for (const SymbolTables *tables : {&t, &copy}) {
            EXPECT_EQ(tables->addressIndex, expected);
            EXPECT_EQ(std::vector<std::uint32_t>(tables->addressIndex), expected);
            std::vector<std::uint32_t> walked;
            for (std::uint32_t i : tables->addressIndex)
                walked.push_back(i);
            EXPECT_EQ(walked, expected);
            for (std::int32_t a = -1; a <= 41; ++a) {
                const auto first = std::find(c.addresses.begin(), c.addresses.end(), a);
                const LineEntry *found = tables->lineAt(a);
                if (first == c.addresses.end())
                    EXPECT_EQ(found, nullptr) << a;
                else
                    EXPECT_EQ(found, &tables->lines[std::size_t(first - c.addresses.begin())])
                        << a;
            }
        }
    }
}

// The hash gives the first record of every name, as a plain search does: names crowded on one
// slot among others and repeated, names longer than a block and names that end the text; a
// crowd past the bound on probe steps makes the build give up.
TEST(FirstNames, HashFindsTheFirstRecords)
{
    const auto crowdOf = [](std::size_t count, std::size_t records) {
        std::vector<std::string> names;
        for (int i = 0; names.size() < count; ++i) {
            std::string n = "c" + std::to_string(i);
            if (FirstNameIndex::home(FirstNameIndex::hash(n), 2 * records) == 7)
                names.push_back(std::move(n));
        }
        return names;
    };
    const std::vector<std::string> crowd = crowdOf(12, 12 * 3 + 200 + 4);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 200; ++i) {
        names.push_back("plain_" + std::to_string(i));
        if (i % 16 == 0 && i / 16 < crowd.size())
            names.push_back(crowd[i / 16]);
    }
    names.insert(names.end(), crowd.rbegin(), crowd.rend());
    names.insert(names.end(), crowd.begin(), crowd.end());
    const std::string longName(40, 'q');
    names.insert(names.end(), {longName + "1", longName, longName, "i"});
    ASSERT_EQ(names.size(), 12u * 3 + 200 + 4);
    const SymbolTables t = loaded(names);

    FirstNameIndex index;
    ASSERT_TRUE(index.build(t.text, t.symbols));
    std::vector<std::string> looked = names;
    looked.insert(looked.end(), {"", "c", longName + "2", "ii", std::string(1, '\0')});
    for (const std::string &n : looked) {
        const auto at = std::find(names.begin(), names.end(), n);
        EXPECT_EQ(index.find(n, t.text, t.symbols), at == names.end() ? -1 : at - names.begin())
            << n;
    }

    const std::vector<std::string> jam = crowdOf(120, 120);
    const SymbolTables jammed = loaded(jam);
    EXPECT_FALSE(index.build(jammed.text, jammed.symbols));
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.find(jam[0], jammed.text, jammed.symbols), -1);
}

// Names of every length around a block's, repeated, the last of them ending the text, and
// names that differ from them only past a block or by a zero byte: each gives its first record.
TEST(FirstNames, NamesOfEveryLengthAroundABlock)
{
    std::vector<std::string> names;
    for (const std::size_t length : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u}) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i)
            name += char('a' + (i * 7 + length) % 26);
        names.push_back(name);
    }
    const std::size_t distinct = names.size();
    for (std::size_t i = distinct; i-- > 0;)
        names.push_back(names[i]);
    names.push_back(names[distinct - 1].substr(0, 3)); // a new name ends the text

    std::string text;
    std::vector<SymbolEntry> symbols;
    for (const std::string &n : names) {
        SymbolEntry e;
        e.name = {std::uint32_t(text.size()), std::uint32_t(n.size())};
        text += n;
        symbols.push_back(e);
    }
    std::vector<std::string> looked = names;
    for (const std::string &n : names)
        looked.insert(looked.end(), {n + 'Z', n + '\0', n.substr(n.empty() ? 0 : 1)});
    FirstNameIndex index;
    ASSERT_TRUE(index.build(text, symbols));
    for (const std::string &n : looked) {
        const auto at = std::find(names.begin(), names.end(), n);
        EXPECT_EQ(index.find(n, text, symbols), at == names.end() ? -1 : at - names.begin())
            << n;
    }
}
