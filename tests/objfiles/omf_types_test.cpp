#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

OmfBuilder::Payload P()
{
    return OmfBuilder::P();
}

// Loads an OMF-51 file whose type definition record holds `types` (descriptors from #32) and
// whose 0x22 record gives one public data symbol per (name, type index).
struct TypedFile
{
    qm::test::TempDir dir;
    CSymFile sym;
    bool hasTypes = false;

    bool load(const OmfBuilder::Payload &types,
              const std::vector<std::pair<std::string, unsigned>> &symbols,
              const OmfBuilder::Payload *inlineRecord = nullptr)
    {
        OmfBuilder b;
        b.header("t").scope(0, "T").record(0x20, types);
        OmfBuilder::Payload pub = P().u8(1);
        for (const auto &[name, index] : symbols) {
            pub.u8(0).u8(2).u16(0x30);
            if (index > 0xFE)
                pub.u8(0x1F).u16(index);
            else
                pub.u8(index);
            pub.name(name);
        }
        b.record(0x22, pub);
        if (inlineRecord)
            b.record(0x42, *inlineRecord);
        b.scope(3, "T").end("t");
        return sym.LoadSymbols(dir.write("t.omf", b.bytes()).string(), hasTypes);
    }

    TypeRef type(const std::string &name)
    {
        OmfSymbolRecord rec;
        EXPECT_TRUE(sym.FindSymbol(name, rec)) << name;
        return rec.type;
    }
};

} // namespace

TEST(OmfTypes, TypeDefinitionRecordBuildsStructuresUnionsAndPointers)
{
    OmfBuilder::Payload t;
    t.u8(0x24).u8(0).name("union u_tag");      // #32 type name holding "union"
    t.u8(0x24).u8(0).name("UNION U_TAG");      // #33 only in capitals
    t.u8(0x20).u16(2)                          // #34 member list
        .u16(0).u8(4).name("x")                //   int x at 0
        .u16(2).u8(2).name("c");               //   char c at 2
    t.u8(0x25).u16(3).u8(34).u8(32);           // #35 union
    t.u8(0x25).u16(3).u8(34).u8(33);           // #36 structure
    t.u8(0x21).u8(2);                          // #37 pointer to char
    t.u8(0x21).u8(0x1F).u16(0x1234);           // #38 pointer to an unknown index, 3 bytes
    t.u8(0x22).u8(2).u16(4).u16(8).u8(35);     // #39 array [4][8] of the union
    t.u8(0x26).u8(4).u8(3).u8(5);              // #40 bit field
    t.u8(0x27).u8(5).u8(2).u8(2);              // #41 memory-space pointer to int
    TypedFile f;
    ASSERT_TRUE(f.load(t, {{"u", 35}, {"s", 36}, {"p", 37}, {"q", 38}, {"a", 39}, {"bits", 40},
                           {"sp", 41}, {"plain", 4}}))
        << f.sym.lastError();
    EXPECT_TRUE(f.hasTypes);

    const TypeRef u = f.type("u");
    ASSERT_EQ(u->code, TypeStruct);
    EXPECT_TRUE(u->isUnion);
    EXPECT_EQ(u->size, 3);
    ASSERT_TRUE(u->target);
    ASSERT_EQ(u->target->code, TypeMemberList);
    ASSERT_EQ(u->target->members.size(), 2u);
    EXPECT_EQ(u->target->members[1].name, "c");
    EXPECT_EQ(u->target->members[1].offset, 2u);
    EXPECT_EQ(u->target->members[0].type->code, 4);
    EXPECT_FALSE(f.type("s")->isUnion);

    const TypeRef p = f.type("p");
    ASSERT_EQ(p->code, TypePointer);
    EXPECT_EQ(p->bytes[0], 1);
    EXPECT_EQ(p->bytes[2], 1);
    EXPECT_EQ(p->bytes[3], 0);
    EXPECT_EQ(p->target->code, 2);
    EXPECT_EQ(f.type("q")->target->code, 0x34); // low byte of the unknown index

    const TypeRef a = f.type("a");
    ASSERT_EQ(a->code, TypeArray);
    EXPECT_EQ(a->dimensions, (std::vector<std::uint16_t>{4, 8}));
    EXPECT_EQ(a->target, u) << "one descriptor gives one shared node";

    const TypeRef bits = f.type("bits");
    EXPECT_EQ(bits->code, TypeBitField);
    EXPECT_EQ(bits->bytes[3], 3);
    EXPECT_EQ(bits->bytes[4], 5);
    const TypeRef sp = f.type("sp");
    EXPECT_EQ(sp->bytes[3], 2);
    EXPECT_EQ(sp->bytes[2], 2); // memory space 2 makes a two-byte pointer on export

    OmfSymbolRecord plain;
    ASSERT_TRUE(f.sym.FindSymbol("plain", plain));
    EXPECT_EQ(plain.type->code, 0) << "a scalar keeps its information in displayType";
    EXPECT_EQ(plain.displayType, 4);
}

TEST(OmfTypes, StructureThatPointsToItselfGivesAFiniteTree)
{
    // struct node { struct node *next; int v; };  list #32, pointer #33, structure #34
    OmfBuilder::Payload t;
    t.u8(0x20).u16(2).u16(0).u8(33).name("next").u16(3).u8(4).name("v");
    t.u8(0x21).u8(34);
    t.u8(0x25).u16(5).u8(32).u8(0);
    TypedFile f;
    ASSERT_TRUE(f.load(t, {{"head", 34}, {"cursor", 33}})) << f.sym.lastError();
    const TypeRef head = f.type("head");
    ASSERT_EQ(head->code, TypeStruct);
    EXPECT_LT(countTypeNodes(head), 10u);
    const TypeRef next = head->target->members[0].type;
    ASSERT_EQ(next->code, TypePointer);
    EXPECT_EQ(next->target->code, TypeStruct);
    EXPECT_EQ(next->target->size, 5);
    EXPECT_LT(countTypeNodes(f.type("cursor")), 10u);
}

TEST(OmfTypes, InlineDescriptorsOfTypedSymbols)
{
    // record 0x42, public symbols with inline types: struct { int a[3]; bits:2 at 1 } and a
    // pointer to char.
    OmfBuilder::Payload r = P().u8(1);
    r.u8(0).u8(2).u16(0x40)
        .u8(0x25).u16(7)
        .u8(0x20).u16(2)
        .u16(0).u8(0x22).u8(1).u16(3).u8(4).name("a")
        .u16(6).u8(0x26).u8(3).u8(1).u8(2).name("flags")
        .name("rec");
    r.u8(0).u8(2).u16(0x50).u8(0x21).u8(0).u8(3).u8(5).u8(0).u8(2).name("gp");
    TypedFile f;
    ASSERT_TRUE(f.load(P(), {}, &r)) << f.sym.lastError();
    const TypeRef rec = f.type("rec");
    ASSERT_EQ(rec->code, TypeStruct);
    EXPECT_EQ(rec->size, 7);
    ASSERT_EQ(rec->target->members.size(), 2u);
    EXPECT_EQ(rec->target->members[0].type->code, TypeArray);
    EXPECT_EQ(rec->target->members[0].type->dimensions, std::vector<std::uint16_t>{3});
    EXPECT_EQ(rec->target->members[0].type->target->code, 4);
    EXPECT_EQ(rec->target->members[1].type->bytes[4], 2);
    EXPECT_EQ(rec->target->members[1].offset, 6u);
    const TypeRef gp = f.type("gp");
    EXPECT_EQ(gp->code, TypePointer);
    EXPECT_EQ(gp->bytes[3], 5);
    EXPECT_EQ(gp->bytes[2], 2);
    EXPECT_EQ(gp->target->code, 2);
}

TEST(OmfTypes, CachedTreesOutliveLaterLoads)
{
    OmfBuilder::Payload t;
    t.u8(0x20).u16(1).u16(0).u8(4).name("x");
    t.u8(0x25).u16(2).u8(32).u8(0);
    TypedFile f;
    f.sym.setCacheEnabled(true);
    ASSERT_TRUE(f.load(t, {{"s", 33}}));
    const std::string a = f.dir.file("t.omf").string();
    const std::string b = f.dir.write("b.omf", OmfBuilder().header("b").end("b").bytes()).string();
    OmfSymbolRecord kept;
    ASSERT_TRUE(f.sym.FindSymbol("s", kept));
    bool types = false;
    ASSERT_TRUE(f.sym.LoadSymbols(b, types));
    f.sym.ClearCache();
    // The copied record's tree is still whole after the tables that gave it are gone.
    ASSERT_TRUE(kept.type);
    EXPECT_EQ(kept.type->target->members[0].name, "x");
}

TEST(OmfTypes, TypeLogNamesDescriptorsAndConversions)
{
    OmfBuilder::Payload t;
    t.u8(0x20).u16(1).u16(0).u8(4).name("x");
    t.u8(0x25).u16(2).u8(32).u8(0);
    TypedFile f;
    ObjectContext ctx;
    ctx.typeLog = true;
    f.sym.setContext(ctx);
    ASSERT_TRUE(f.load(t, {{"s", 33}}));
    const std::string log = qm::test::readFile(f.dir.file("t.log"));
    for (const char *line : {"TI#32:List, 1 Comp\n",
                             "List Item 0: offset:0000, List TIVal:4, name:x\n",
                             "TI#33:Struct, sz:0002, member TI:32, tagname TI:0\n",
                             "Converted struct (TI#33) : sz:0002, TD:20\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
}

// Sound: each pointer of a long chain gets a tree no deeper than the reader's bound.
// Faulty: stored subtrees were reused at any depth, so chained types joined into one tree
// thousands of nodes deep, and freeing or walking it overflowed the stack.
TEST(OmfTypes, ChainedTypesStayWithinTheDepthBound)
{
    constexpr unsigned Count = 3000;
    OmfBuilder::Payload t;
    t.u8(0x21).u8(4); // #32 pointer to int
    for (unsigned n = 33; n < 32 + Count; ++n) {
        t.u8(0x21);
        if (n - 1 > 0xFE)
            t.u8(0x1F).u16(n - 1);
        else
            t.u8(n - 1);
    }
    std::vector<std::pair<std::string, unsigned>> symbols;
    for (unsigned n = 32; n < 32 + Count; n += 32)
        symbols.push_back({std::string("s").append(std::to_string(n)), n});
    TypedFile f;
    ASSERT_TRUE(f.load(t, symbols)) << f.sym.lastError();
    for (const auto &[name, index] : symbols) {
        const TypeRef type = f.type(name);
        ASSERT_TRUE(type) << name;
        EXPECT_LE(type->height, 70u) << name;
    }
}
