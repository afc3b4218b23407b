#include "objfiles/browse_info.h"

#include "omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

// Browse records are framed like object records; their fields sit at fixed offsets from the
// record start, so the builder pads to them. It adds a checksum the reader ignores.
struct Browse
{
    OmfBuilder b;
    Browse &file(unsigned number, const std::string &name)
    {
        b.record('a', OmfBuilder::P().u32(0).u16(number).name(name));
        return *this;
    }
    Browse &symbol(const std::string &name)
    {
        b.record('b', OmfBuilder::P().u32(0).name(name));
        return *this;
    }
    Browse &type(unsigned kind, unsigned dataType)
    {
        b.record('c', OmfBuilder::P().u16(kind).u16(0).u16(dataType).u16(0));
        return *this;
    }
    struct Use
    {
        unsigned usage, file, line;
    };
    Browse &uses(const std::vector<Use> &entries)
    {
        OmfBuilder::Payload p;
        p.u32(std::uint32_t(entries.size()));
        for (const Use &u : entries)
            p.u16(u.usage).u16(u.file).u32(u.line).u32(0).u32(0);
        b.record('d', p);
        return *this;
    }
    std::vector<CBrowseSymbol> load(CBrowseInfo &info, const std::string &name)
    {
        info.Parse(reinterpret_cast<const std::uint8_t *>(b.bytes().data()), b.bytes().size());
        std::vector<CBrowseSymbol> out;
        info.FindSymbols(name, out);
        return out;
    }
};

} // namespace

TEST(BrowseInfo, MergesReferencesAndFillsLateDefinitions)
{
    Browse br;
    br.file(1, "main.c").file(2, "C:\\inc\\defs.h");
    // Same name and type twice: one symbol, references joined without repeats.
    br.symbol("count").type(4, 4).uses({{2, 1, 10}, {1, 1, 20}});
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
    ASSERT_TRUE(info.FindSymbols("limit", limit));
    ASSERT_EQ(limit.size(), 1u);
    EXPECT_EQ(limit[0].definition.line, 3);
    EXPECT_EQ(limit[0].references.size(), 1u);

    std::vector<CBrowseSymbol> f;
    ASSERT_TRUE(info.FindSymbols("f", f));
    ASSERT_EQ(f.size(), 2u);
    // The references before the second definition go with the first one.
    EXPECT_EQ(f[0].definition.line, 50);
    EXPECT_EQ(f[0].references.size(), 2u);
    EXPECT_EQ(f[1].definition.line, 60);
    EXPECT_TRUE(f[1].references.empty());
    EXPECT_EQ(info.GetSymbolCount(), 3u);
    EXPECT_FALSE(info.FindSymbols("COUNT", f));
    EXPECT_TRUE(f.empty());
}

TEST(BrowseInfo, ModulesRestartTheFileTable)
{
    Browse br;
    br.file(1, "a.c").symbol("go").type(8, 17).uses({{2, 1, 5}});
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
    EXPECT_TRUE(a.IsSameFileAndLine(b));
    EXPECT_FALSE(a.IsSameFileAndLine(c));
    EXPECT_TRUE(a.PrecedesInSameFile(c));
    EXPECT_FALSE(c.PrecedesInSameFile(a));
    EXPECT_TRUE(CBrowseLocation().IsEmpty());

    // A 'd' record that claims a million entries holds one; a cut-off record ends parsing.
    Browse br;
    br.file(1, "x.c").symbol("v").type(4, 2);
    OmfBuilder::Payload p;
    p.u32(1000000).u16(2).u16(1).u32(3).u32(0).u32(0);
    br.b.record('d', p);
    br.b.rawBytes(std::string("d\xff\x7f\x01", 4));
    CBrowseInfo info;
    const auto v = br.load(info, "v");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].definition.line, 3);

    qm::test::TempDir dir;
    EXPECT_FALSE(info.Load(dir.file("none.obj").string()));
    EXPECT_EQ(info.GetSymbolCount(), 0u);
    EXPECT_TRUE(info.Load(dir.write("plain.obj", "no browse records here").string()));
    EXPECT_EQ(info.GetSymbolCount(), 0u);
}
