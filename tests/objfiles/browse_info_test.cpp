/*
 * Checks how browse records become symbols with a definition and references, and how those are
 * shown for a caret position. The tests write records with a small builder, load them and query by
 * name: merging comes first, then file tables per module, then damaged input. The last test skips
 * the loading and builds symbols by hand to check the list of lines and which of them is
 * preselected.
 */
#include "objfiles/browse_info.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm::objfiles;
using qm::test::Browse;
using qm::test::OmfBuilder;

// Each use is a triple of usage code, file number and line. In these records the codes 2 and 5
// give a definition, while 1 and 6 give a reference.
TEST(BrowseInfo, MergesReferencesAndFillsLateDefinitions)
{
    Browse br;
    br.file(1, "main.c").file(2, "C:\\inc\\defs.h");
    // Same name and type twice: one symbol, references joined without repeats.
    br.symbol("count").type(4, 4).uses({{2, 1, 10}, {1, 1, 20}});
    // Repeats the first two uses and adds one in file 2. The last names file 9, which was never
    // declared, so it is dropped and two references remain.
    br.symbol("count").type(4, 4).uses({{2, 1, 10}, {1, 1, 20}, {6, 2, 5}, {1, 9, 7}});
    // A declaration first (no definition), the definition later.
    br.symbol("limit").type(2, 5).uses({{1, 1, 30}});
    br.symbol("limit").type(4, 5).uses({{5, 2, 3}});
    // Two definitions in one record: committed once per definition.
    br.symbol("f").type(8, 17).uses({{1, 1, 40}, {2, 1, 50}, {1, 1, 41}, {2, 2, 60}});
    CBrowseInfo info;
    const auto count = br.load(info, "count");
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].definition.line, 10);
    EXPECT_EQ(count[0].definition.module, "main.c");
    ASSERT_EQ(count[0].references.size(), 2u);
    EXPECT_EQ(count[0].references[1].file, "C:\\inc\\defs.h");
    EXPECT_EQ(count[0].typeInfo.GetKindName(), std::string("variable"));
    EXPECT_EQ(count[0].typeInfo.GetDataTypeName(), std::string("int"));

    std::vector<CBrowseSymbol> limit;
    ASSERT_TRUE(info.FindSymbol("limit", limit));
    ASSERT_EQ(limit.size(), 1u);
    EXPECT_EQ(limit[0].definition.line, 3);
    EXPECT_EQ(limit[0].references.size(), 1u);

    std::vector<CBrowseSymbol> f;
    ASSERT_TRUE(info.FindSymbol("f", f));
    ASSERT_EQ(f.size(), 2u);
    // The references before the second definition go with the first one.
    EXPECT_EQ(f[0].definition.line, 50);
    EXPECT_EQ(f[0].references.size(), 2u);
    EXPECT_EQ(f[1].definition.line, 60);
    EXPECT_TRUE(f[1].references.empty());
    // Counts names, not entries: "f" has two entries but adds one.
    EXPECT_EQ(info.GetSymbolCount(), 3u);
    // Names are matched with case, and a failed search must empty the vector left from the
    // previous one.
    EXPECT_FALSE(info.FindSymbol("COUNT", f));
    EXPECT_TRUE(f.empty());
}

TEST(BrowseInfo, ModulesRestartTheFileTable)
{
    Browse br;
    br.file(1, "a.c").symbol("go").type(8, 17).uses({{2, 1, 5}});
    // File number 1 is used again for another module. If the old table stayed in force, both
    // definitions would point to a.c and merge into one.
    br.file(1, "b.c").symbol("go").type(8, 17).uses({{2, 1, 9}});
    CBrowseInfo info;
    const auto go = br.load(info, "go");
    ASSERT_EQ(go.size(), 2u) << "same name, different definition files";
    EXPECT_EQ(go[1].definition.file, "b.c");
    EXPECT_EQ(go[1].definition.module, "b.c");
}

TEST(BrowseInfo, LocationsAndDamagedRecords)
{
    const CBrowseLocation a{"m", "C:\\src\\MAIN.C", 10};
    const CBrowseLocation b{"n", "d:\\other\\main.c", 10};
    const CBrowseLocation c{"m", "main.c", 12};
    // Only the name after the last separator counts, without regard to case, so the different
    // drives and folders do not matter.
    EXPECT_TRUE(a.IsSameFileAndLine(b));
    EXPECT_FALSE(a.IsSameFileAndLine(c));
    EXPECT_TRUE(a.PrecedesInSameFile(c));
    EXPECT_FALSE(c.PrecedesInSameFile(a));
    EXPECT_TRUE(CBrowseLocation().IsEmpty());
    // Sound: a native caret path meets the object file's Windows path. Faulty: only a
    // backslash ended the folder, so "/src/main.c" never matched.
    const CBrowseLocation caret{"", "/home/dev/src/main.c", 10};
    EXPECT_TRUE(a.IsSameFileAndLine(caret));
    EXPECT_TRUE(caret.PrecedesInSameFile(c));

    // A 'd' record that claims a million entries holds one; a cut-off record ends parsing.
    Browse br;
    br.file(1, "x.c").symbol("v").type(4, 2);
    OmfBuilder::Payload p;
    // The count says 1000000 but the data ends after one entry. The reader has to stop at the end
    // of the record and still keep that entry.
    p.u32(1000000).u16(2).u16(1).u32(3).u32(0).u32(0);
    br.b.record('d', p);
    br.b.rawBytes(std::string("d\xff\x7f\x01", 4));
    CBrowseInfo info;
    const auto v = br.load(info, "v");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].definition.line, 3);

    qm::test::TempDir dir;
    EXPECT_FALSE(info.Load(dir.file("none.obj").string()));
    // The object still held "v" from the load above, so a failed load must clear the old symbols.
    EXPECT_EQ(info.GetSymbolCount(), 0u);
    // A file without browse records is not an error; it loads as empty.
    EXPECT_TRUE(info.Load(dir.write("plain.obj", "no browse records here").string()));
    EXPECT_EQ(info.GetSymbolCount(), 0u);
}

namespace {

// An empty `file` leaves the definition at its default, which makes a symbol that is only
// referenced.
CBrowseSymbol symbolAt(const std::string &file, int line, std::vector<CBrowseLocation> refs = {})
{
    CBrowseSymbol s;
    s.name = "go";
    s.typeInfo.kind = 8;
    s.typeInfo.dataType = 17;
    if (!file.empty())
        s.definition = {"m", file, line};
    s.references = std::move(refs);
    return s;
}

} // namespace

TEST(DefinitionList, LinesFollowTheModeAndTheCaretPicksTheLine)
{
    // The three symbols have only a reference, only a definition, and both, so each mode must
    // leave out a different one.
    const std::vector<CBrowseSymbol> symbols = {
        symbolAt("", 0, {{"m", "C:\\PROJ\\UTIL.C", 3}}),
        symbolAt("C:\\PROJ\\MAIN.C", 12),
        symbolAt("C:\\PROJ\\UTIL.C", 40, {{"m", "C:\\PROJ\\MAIN.C", 30}}),
    };
    // Mode 1 lists symbols that have a definition, and mode 0 below lists those that have
    // references.
    const std::vector<DefinitionLine> definitions = definitionLines(symbols, 1);
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions[0].text, "function(" + std::string(symbols[1].typeInfo.GetDataTypeName())
                                       + "): MAIN.C(12)");
    // This is an index into `symbols`, not into the list of lines; the two differ because symbol 0
    // was skipped.
    EXPECT_EQ(definitions[0].symbol, 1u);
    EXPECT_EQ(definitions[1].symbol, 2u);
    const std::vector<DefinitionLine> references = definitionLines(symbols, 0);
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0].symbol, 0u);
    EXPECT_EQ(references[1].symbol, 2u);

    const struct
    {
        const char *what;
        CBrowseLocation caret;
        int line;
    } cases[] = {
        {"on the second definition", {"", "/src/util.c", 40}, 1},
        {"on a use of the second", {"", "/src/main.c", 30}, 1},
        {"below the first definition", {"", "/src/main.c", 20}, 0},
        {"below the second only", {"", "/src/util.c", 41}, 1},
        {"in another file", {"", "/src/other.c", 40}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(preselectedLine(definitions, symbols, c.caret), c.line);
    }
    // With no lines there is nothing to select, and 0 would be an index out of range.
    EXPECT_EQ(preselectedLine({}, symbols, {}), -1);
}
