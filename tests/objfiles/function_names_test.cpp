// A function's name is stored once for its symbols and lines. Short names with room in the
// tables take a shorter road than long ones, names at the file's end or tables that are full.
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

// Functions with names of every length on both sides of the short road's limit, more of them
// than the room a small file gets, one without a name, one named again, and a last one whose
// records end the file: each symbol and line names its own function and module.
TEST(FunctionNames, SymbolsAndLinesNameTheirOwnFunction)
{
    std::vector<std::string> names;
    for (unsigned round = 0; round < 3; ++round)
        for (std::size_t length = 1; length <= 40; ++length) {
            std::string name = "f" + std::to_string(names.size());
            name.resize(std::max(length, name.size()), char('a' + length % 26));
            names.push_back(name);
        }
    names.push_back("");
    names.push_back(names[5]);
    OmfBuilder b;
    b.header("prog").scope(0, "Mod.c");
    const auto function = [&](std::size_t k) {
        b.scope(2, names[k]);
        b.record(0x12, OmfBuilder::P().u8(0).u8(0).u8(1).u16(0x20).u8(0).name(
                           "v" + std::to_string(k)));
        b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(unsigned(4 * k)).u16(unsigned(k + 1)));
    };
    for (std::size_t k = 0; k < names.size(); ++k) {
        function(k);
        b.scope(5, names[k]);
    }
    names.push_back("z");
    function(names.size() - 1); // no scope end, no module end: the file stops here

    CSymFile sym;
    bool types = false;
    EXPECT_FALSE(sym.loadBytes("prog.omf", std::vector<std::uint8_t>(b.bytes().begin(),
                                                                     b.bytes().end()),
                               types));
    std::size_t index = 0, symbols = 0;
    OmfSymbolRecord s;
    while (sym.GetSymbolByIndex(index, s)) {
        const std::size_t k = std::stoul(s.name.substr(1));
        ASSERT_LT(k, names.size());
        EXPECT_EQ(s.function, names[k]) << s.name;
        EXPECT_EQ(s.module, "Mod.c") << s.name;
        ++symbols;
    }
    EXPECT_EQ(symbols, names.size());
    const SymbolTables &t = sym.tables();
    ASSERT_EQ(t.lines.size(), names.size());
    for (std::size_t l = 0; l < t.lines.size(); ++l) {
        const OmfLineRecord r = t.line(l);
        ASSERT_GE(r.line, 1u);
        ASSERT_LE(r.line, names.size());
        EXPECT_EQ(r.function, names[r.line - 1]) << "line " << r.line;
        EXPECT_EQ(r.module, "mod.c") << "line " << r.line;
    }
}

// Function scopes whose names differ in case only share their first scope: each symbol still
// names its own spelling, also after a module change between its function's records, where
// the module's name is stored between the function's and the next one's.
TEST(FunctionNames, NamesEqualButForCaseKeepTheirSpelling)
{
    struct Step
    {
        int block; // a scope record's block type, or -1 for a symbol
        const char *name;
    };
    const std::vector<Step> steps = {
        {2, "Foo"}, {-1, "a"}, {5, "Foo"},  {2, "FOO"}, {-1, "b"},  {0, "Other.c"},
        {-1, "c"},  {5, "FOO"}, {2, "FOO"}, {-1, "d"},  {5, "FOO"}, {2, "foo"},
        {-1, "e"},  {5, "foo"}, {2, "Foo"}, {-1, "f"},
    };
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"a", {"Foo", "Mod.c"}},     {"b", {"FOO", "Mod.c"}}, {"c", {"FOO", "Other.c"}},
        {"d", {"FOO", "Other.c"}}, {"e", {"foo", "Other.c"}}, {"f", {"Foo", "Other.c"}},
    };
    OmfBuilder b;
    b.header("prog").scope(0, "Mod.c");
    for (const Step &step : steps) {
        if (step.block >= 0)
            b.scope(std::uint8_t(step.block), step.name);
        else
            b.record(0x12, OmfBuilder::P().u8(0).u8(0).u8(1).u16(0x20).u8(0).name(step.name));
    }
    CSymFile sym;
    bool types = false;
    sym.loadBytes("prog.omf", std::vector<std::uint8_t>(b.bytes().begin(), b.bytes().end()),
                  types);
    std::size_t index = 0;
    OmfSymbolRecord s;
    std::map<std::string, std::pair<std::string, std::string>> read;
    while (sym.GetSymbolByIndex(index, s))
        read[s.name] = {s.function, s.module};
    EXPECT_EQ(read, expected);
}
