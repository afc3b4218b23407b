#include "objfiles/sym_file.h"
#include "views/model/symbol_tree_model.h"

#include <gtest/gtest.h>

using namespace qm::views;
using qm::objfiles::OmfSymbolRecord;
using Kind = SymbolTreeModel::Kind;

namespace {

OmfSymbolRecord sym(const char *name, const char *module, const char *function,
                    std::uint32_t symInfo, std::int32_t address)
{
    OmfSymbolRecord r;
    r.name = name;
    r.module = module;
    r.function = function;
    r.symInfo = symInfo;
    r.address = address;
    return r;
}

SymbolTreeModel::SymbolSource sourceOf(const std::vector<OmfSymbolRecord> &table)
{
    return [&table](std::size_t &index, OmfSymbolRecord &out) {
        if (index >= table.size())
            return false;
        out = table[index++];
        return true;
    };
}

// The tree as indented text, one node a line, so a test reads its shape at a glance.
std::string outline(const SymbolTreeModel &m, int node = 0, int depth = 0)
{
    std::string text = std::string(std::size_t(depth) * 2, ' ') + m.node(node).text + "\n";
    for (int child : m.node(node).children)
        text += outline(m, child, depth + 1);
    return text;
}

TEST(SymbolTreeModel, GroupsRunsOfModulesFunctionsAndClasses)
{
    const std::vector<OmfSymbolRecord> table = {
        sym("a1", "a.c", "main", 2, 0x30),
        sym("f1", "a.c", "main", 0, 0x100),
        sym("a2", "a.c", "main", 2, 0x31),  // interleaved: still one "Data" item
        sym("g", "a.c", "", 1, 0x0),        // a function item with an empty text
        sym("b1", "B.C", "", 4, 0x08),
        sym("B2", "b.c", "", 6, 0x09),       // classes 5-7 hang under the module
        sym("r", "A.c", "isr", 0x2A, 0x0A),  // A again: a second module item
    };
    SymbolTreeModel m;
    m.FillFromSymbols("C:\\work\\blink.omf", sourceOf(table));
    EXPECT_EQ(outline(m), "C:\\work\\blink.omf\n"
                          "  a.c\n"
                          "    main\n"
                          "      Data\n"
                          "        a1, 0x0030, Data\n"
                          "        a2, 0x0031, Data\n"
                          "      Code\n"
                          "        f1, 0x0100, Code\n"
                          "    \n"
                          "      XData\n"
                          "        g, 0x0000, XData\n"
                          "  B.C\n"
                          "    Number\n"
                          "      b1, 0x0008, Number\n"
                          "    B2, 0x0009, \n"
                          "  A.c\n"
                          "    isr\n"
                          "      Data\n"
                          "        r, 0x000a, Bank 1Data\n");
    EXPECT_EQ(SymbolTreeModel::imageOf(m.node(0).kind), 1);
    EXPECT_EQ(SymbolTreeModel::imageOf(Kind::Class), 2);
    EXPECT_EQ(SymbolTreeModel::imageOf(Kind::Row), 3);
}

// Sound: the candidate's module and function come from the row's own record, with its index.
// Faulty: they were guessed from the grandparent's text, which is wrong for a row directly
// under a module or under a class item of a module.
TEST(SymbolTreeModel, CandidateComesFromTheRowsRecord)
{
    const std::vector<OmfSymbolRecord> table = {
        sym("x", "m.c", "", 2, 0x20),
        sym("y", "m.c", "", 7, 0x21),
        sym("z", "m.c", "fn", 1, 0x1234),
    };
    SymbolTreeModel m;
    m.FillFromSymbols("p.omf", sourceOf(table));
    std::vector<WatchCandidate> rows;
    for (int i = 0; i < int(m.nodes().size()); ++i) {
        if (const auto c = m.candidateAt(i))
            rows.push_back(*c);
        else
            EXPECT_NE(m.node(i).kind, Kind::Row);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "x, 0x0020, Data");
    EXPECT_EQ(rows[0].module, "m.c");
    EXPECT_EQ(rows[0].function, "");
    EXPECT_EQ(rows[1].module, "m.c");  // directly under the module item
    EXPECT_EQ(rows[1].symbolIndex, 1u);
    EXPECT_EQ(rows[2].function, "fn");
    EXPECT_EQ(rows[2].symbolIndex, 2u);
    EXPECT_EQ(rows[2].typeOverride, -1);
    EXPECT_FALSE(m.candidateAt(0));
    EXPECT_FALSE(m.candidateAt(999));
}

TEST(SymbolTreeModel, EmptyStatesAndTheBlinkFixture)
{
    SymbolTreeModel m;
    EXPECT_EQ(outline(m), "No Symbol Information\n");
    EXPECT_EQ(SymbolTreeModel::imageOf(m.node(0).kind), 0);
    const std::vector<OmfSymbolRecord> none;
    m.FillFromSymbols("empty.omf", sourceOf(none));
    EXPECT_EQ(outline(m), "empty.omf\n");

    qm::objfiles::CSymFile symbols;
    bool hasTypes = false;
    ASSERT_TRUE(symbols.LoadSymbols(QM_FIXTURES_DIR "/objfiles/blink.omf", hasTypes));
    m.FillFromSymbols("blink.omf", symbols);
    std::size_t rows = 0;
    std::size_t index = 0;
    OmfSymbolRecord record;
    while (symbols.GetSymbolByIndex(index, record))
        ++rows;
    ASSERT_GT(rows, 0u);
    std::size_t shown = 0;
    for (int i = 0; i < int(m.nodes().size()); ++i) {
        const auto c = m.candidateAt(i);
        if (!c)
            continue;
        ASSERT_EQ(c->symbolIndex, shown);  // rows in table order, each with its index
        std::size_t at = shown;
        ASSERT_TRUE(symbols.GetSymbolByIndex(at, record));
        EXPECT_EQ(c->text, SymbolTreeModel::rowText(record));
        ++shown;
    }
    EXPECT_EQ(shown, rows);
    EXPECT_FALSE(m.node(0).children.empty());
}

} // namespace
