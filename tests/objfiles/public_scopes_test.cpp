// A symbol outside every function takes the lines of the first function scope of its own name,
// ignoring case. SDCC writes its publics in the order of their functions, and the reader tries
// the next function scope first; publics in any other order must get the same lines.
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

struct Range
{
    int lo = -1, hi = -1;
};

// Loads the file on both record roads (the record log sends every record the general road)
// and gives each symbol's line range by its record index.
std::vector<Range> loadRanges(const std::string &bytes, bool recordLog)
{
    qm::test::TempDir dir;
    const std::string path = dir.write("publics.omf", bytes).string();
    CSymFile sym;
    ObjectContext ctx;
    ctx.recordLog = recordLog;
    sym.setContext(ctx);
    bool types = false;
    EXPECT_TRUE(sym.LoadSymbols(path, types)) << sym.lastError();
    std::vector<Range> out;
    std::size_t i = 0;
    OmfSymbolRecord s;
    while (sym.GetSymbolByIndex(i, s))
        out.push_back({s.lineLo, s.lineHi});
    return out;
}

} // namespace

TEST(PublicScopes, PublicsTakeTheLinesOfTheFirstFunctionOfTheirName)
{
    // Function k has lines 10k+1 .. 10k+3. "ALPHA" repeats "alpha" but for case.
    const std::vector<std::string> functions = {"alpha", "Beta", "ALPHA", "gamma", "delta"};
    // In function order, then past the end, back to the start, out of order, and names no
    // function has. The third "alpha" meets the second alpha scope next in line: it must
    // still take the first one's lines.
    struct Case
    {
        const char *name;
        int function; // the index of the function scope whose lines it takes, -1 for none
    };
    const Case cases[] = {
        {"alpha", 0}, {"beta", 1},  {"alpha", 0}, {"Gamma", 3}, {"zeta", -1}, {"delta", 4},
        {"ALPHA", 0}, {"gamma", 3}, {"BETA", 1},  {"alph", -1}, {"", -1},     {"delta", 4},
    };
    OmfBuilder b;
    b.header("prog").scope(0, "PROG");
    OmfBuilder::Payload publics = OmfBuilder::P().u8(1);
    for (const Case &c : cases)
        publics.u8(0).u8(2).u16(0x10).u8(0).name(c.name);
    b.record(0x12, publics);
    for (std::size_t k = 0; k < functions.size(); ++k) {
        const unsigned base = 10 * unsigned(k);
        b.scope(2, functions[k]);
        b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x100 + 8 * unsigned(k)).u16(base + 1)
                           .u8(0).u16(0x102 + 8 * unsigned(k)).u16(base + 2)
                           .u8(0).u16(0x104 + 8 * unsigned(k)).u16(base + 3));
        b.scope(5, functions[k]);
    }
    b.scope(3, "PROG").end("prog");

    for (const bool recordLog : {false, true}) {
        const std::vector<Range> ranges = loadRanges(b.bytes(), recordLog);
        ASSERT_EQ(ranges.size(), std::size(cases));
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            SCOPED_TRACE(std::string(cases[i].name) + (recordLog ? " (logged)" : ""));
            const int k = cases[i].function;
            EXPECT_EQ(ranges[i].lo, k < 0 ? -1 : 10 * k + 1);
            EXPECT_EQ(ranges[i].hi, k < 0 ? -1 : 10 * k + 3);
        }
    }
}

TEST(PublicScopes, SymbolsOfOneFunctionKeepItsLinesAcrossRecords)
{
    // Two symbol records in one function, a public record between two functions and a local
    // after the function ends: each symbol takes the lines of the scope it was read in.
    OmfBuilder b;
    b.header("prog").scope(0, "PROG");
    const auto symbols = [](std::initializer_list<const char *> names) {
        OmfBuilder::Payload p = OmfBuilder::P().u8(0);
        for (const char *n : names)
            p.u8(0).u8(1).u16(0x21).u8(0).name(n);
        return p;
    };
    b.scope(2, "first");
    b.record(0x12, symbols({"a", "b"}));
    b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x100).u16(5).u8(0).u16(0x102).u16(7));
    b.record(0x12, symbols({"c"}));
    b.scope(5, "first");
    b.record(0x12, symbols({"first", "second", "none"}));
    b.scope(2, "second");
    b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x110).u16(20).u8(0).u16(0x112).u16(24));
    b.record(0x12, symbols({"d"}));
    b.scope(5, "second");
    b.scope(3, "PROG").end("prog");

    const std::vector<Range> expected = {{5, 7},  {5, 7},  {5, 7},   {5, 7},
                                         {20, 24}, {-1, -1}, {20, 24}};
    for (const bool recordLog : {false, true}) {
        SCOPED_TRACE(recordLog ? "logged" : "plain");
        const std::vector<Range> ranges = loadRanges(b.bytes(), recordLog);
        ASSERT_EQ(ranges.size(), expected.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].lo, expected[i].lo) << "symbol " << i;
            EXPECT_EQ(ranges[i].hi, expected[i].hi) << "symbol " << i;
        }
    }
}

TEST(PublicScopes, LinesAfterAFunctionEndExtendItUntilAModuleScopeOpens)
{
    // Sound: lines after a function's end record are still its own, and lines read under a
    // module's scope belong to no function. Faulty: the module's lines stretch the function.
    OmfBuilder b;
    b.header("prog").scope(0, "PROG");
    b.scope(2, "first");
    b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x100).u16(5).u8(0).u16(0x102).u16(7));
    b.scope(5, "first");
    b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x104).u16(9));
    b.scope(3, "PROG").scope(0, "OTHER");
    b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x200).u16(30).u8(0).u16(0x202).u16(31));
    b.scope(2, "second");
    b.record(0x12, OmfBuilder::P().u8(3).u8(0).u16(0x210).u16(20).u8(0).u16(0x212).u16(24));
    b.scope(5, "second");
    b.record(0x12, OmfBuilder::P().u8(1).u8(0).u8(2).u16(0x10).u8(0).name("first")
                       .u8(0).u8(2).u16(0x20).u8(0).name("second"));
    b.scope(3, "OTHER").end("prog");

    for (const bool recordLog : {false, true}) {
        SCOPED_TRACE(recordLog ? "logged" : "plain");
        const std::vector<Range> ranges = loadRanges(b.bytes(), recordLog);
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0].lo, 5);
        EXPECT_EQ(ranges[0].hi, 9);
        EXPECT_EQ(ranges[1].lo, 20);
        EXPECT_EQ(ranges[1].hi, 24);
    }
}

TEST(PublicScopes, APublicTakesAFunctionsLinesOnlyWhenEveryByteMatches)
{
    // Names of each length the compare treats apart, each public in its function's place:
    // the name with any one byte changed meets that function scope next in line and has no
    // function; spelled as it is, it takes that one; in capitals, it comes after it.
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 40};
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789_abcdefghijklmnop";
    std::vector<std::string> publics;
    std::vector<int> functionOf; // the function whose lines each public takes, -1 for none
    const auto add = [&](const std::string &name, int function) {
        publics.push_back(name);
        functionOf.push_back(function);
    };
    for (std::size_t k = 0; k < std::size(lengths); ++k) {
        const std::string name = letters.substr(0, lengths[k]);
        for (std::size_t i = 0; i < name.size(); ++i)
            add(std::string(name).replace(i, 1, "#"), -1);
        add(name, int(k));
        std::string upper = name;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        add(upper, int(k));
    }
    OmfBuilder b;
    OmfBuilder::Payload record = OmfBuilder::P().u8(1);
    for (const std::string &name : publics)
        record.u8(0).u8(2).u16(0x10).u8(0).name(name);
    b.header("prog").scope(0, "PROG").record(0x12, record);
    for (std::size_t k = 0; k < std::size(lengths); ++k) {
        // Lines 10k+1 and 10k+3.
        const auto at = 0x100 + 8 * unsigned(k), line = 10 * unsigned(k) + 1;
        b.scope(2, letters.substr(0, lengths[k]))
            .record(0x12, OmfBuilder::P().u8(3).u8(0).u16(at).u16(line).u8(0).u16(at + 4)
                              .u16(line + 2))
            .scope(5, letters.substr(0, lengths[k]));
    }
    b.scope(3, "PROG").end("prog");

    for (const bool recordLog : {false, true}) {
        const std::vector<Range> ranges = loadRanges(b.bytes(), recordLog);
        ASSERT_EQ(ranges.size(), publics.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            SCOPED_TRACE(publics[i] + (recordLog ? " (logged)" : ""));
            const int k = functionOf[i];
            EXPECT_EQ(ranges[i].lo, k < 0 ? -1 : 10 * k + 1);
            EXPECT_EQ(ranges[i].hi, k < 0 ? -1 : 10 * k + 3);
        }
    }
}
