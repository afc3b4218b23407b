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

// Starts an extended file: a 0xC8 record marks the format, then the class name table.
OmfBuilder extendedStart(bool banked)
{
    OmfBuilder b;
    b.record(0xC8, P().u8(0));
    if (banked)
        b.record(0x9C, P());
    // Class codes 128.. name these entries.
    b.record(0x82, P().u16(2).name("DATA").u16(1).name("XDATA").u16(5).name("CODE"));
    b.record(0x9A, P().u16(1).u8(0).name("C:\\Work\\Src\\Main.C").name("").u32(0)
                       .u16(2).u8(0).name("").name("util.c").u32(0));
    return b;
}

OmfBuilder::Payload debugSymbol(std::uint32_t address, unsigned cls, unsigned type,
                                const std::string &name)
{
    return P().u16(0).addr(address).u16(cls).u16(type).name(name);
}

struct Loaded
{
    qm::test::TempDir dir;
    CSymFile sym;
    bool types = false;
    bool load(const OmfBuilder &b)
    {
        return sym.LoadSymbols(dir.write("x.omf", b.bytes()).string(), types);
    }
};

} // namespace

TEST(ExtendedOmf, ScopesLinesAndSymbols)
{
    OmfBuilder b = extendedStart(false);
    b.record(0x88, P().u16(0).addr(0x1234).u16(130).u16(0).name("entry")   // class 5: code
                       .u16(0).addr(0x123456).u16(2).u16(3).name("flags"));  // data: low 8 bits
    b.record(0xD0, P().u16(0).addr(0x1A5).u16(0).u16(1).name("TI")
                       .u16(0).addr(0x99).u16(0).u16(2).name("SBUF"));
    b.record(0x8A, P().u16(3).u16(4).name("limit"));
    // function main [0x100, 0x140) with an inner block [0x110, 0x120)
    b.record(0x8E, P().u16(1).u16(0).u16(0).addr(0x100).name("main"));
    b.record(0x92, P().u16(1).u16(0).u16(10).addr(0x100).u16(12).addr(0x110));
    b.record(0x8E, P().u16(1).u16(0).u16(0).addr(0x110).name(""));
    b.record(0x92, P().u16(1).u16(0).u16(0xFFFF).addr(0x114).u32(70000).u16(13).addr(0x118));
    b.record(0x8C, debugSymbol(0x20, 2, 3, "i"));
    b.record(0x90, P().addr(0x10));
    b.record(0x8C, debugSymbol(0x21, 129, 5, "total"));
    b.record(0x92, P().u16(1).u16(0).u16(14).addr(0x120).u16(15).addr(0x120));
    b.record(0x90, P().addr(0x40));
    b.record(0x90, P().addr(0x10)); // an extra block end changes nothing
    b.record(0x94, P().u16(0).u16(0).u8(0).addr(0x100).raw("\x74\x01\x22"));
    b.record(0xC6, P());
    b.record(0x8A, P().u16(3).u16(4).name("after_end"));
    Loaded f;
    ASSERT_TRUE(f.load(b)) << f.sym.lastError();
    EXPECT_EQ(f.sym.format(), CSymFile::FormatExtended);

    OmfSymbolRecord r;
    ASSERT_TRUE(f.sym.FindSymbol("entry", r));
    EXPECT_EQ(r.address, 0x1234);
    EXPECT_EQ(r.symInfo, 0u);
    ASSERT_TRUE(f.sym.FindSymbol("flags", r));
    EXPECT_EQ(r.address, 0x56);
    EXPECT_EQ(r.symInfo, 2u);
    ASSERT_TRUE(f.sym.FindSymbol("TI", r));
    EXPECT_EQ(r.address, 0xA5);
    EXPECT_EQ(r.displayType, 16);
    ASSERT_TRUE(f.sym.FindSymbol("SBUF", r));
    EXPECT_EQ(r.displayType, 17);
    ASSERT_TRUE(f.sym.FindSymbol("limit", r));
    EXPECT_EQ(r.address, -1);
    EXPECT_FALSE(f.sym.FindSymbol("after_end", r));

    // A symbol of the inner block: the outer function's name, the inner block's lines.
    ASSERT_TRUE(f.sym.FindSymbol("i", r));
    EXPECT_EQ(r.function, "main");
    EXPECT_EQ(r.module, "Main.C");
    EXPECT_EQ(r.lineLo, 12);
    EXPECT_EQ(r.lineHi, 13);
    EXPECT_EQ(r.addrLo, 0x110);
    EXPECT_EQ(r.addrHi, 0x120);
    ASSERT_TRUE(f.sym.FindSymbol("total", r));
    EXPECT_EQ(r.symInfo, 1u); // class code 129 names the second entry, XDATA
    EXPECT_EQ(r.lineLo, 10);
    EXPECT_EQ(r.lineHi, 15);

    // 32-bit line numbers, lower-case module names, sizes within a line block.
    EXPECT_EQ(f.sym.FindLineAddress(70000, "c:/work/src/main.c"), 0x114);
    OmfLineRecord line;
    ASSERT_TRUE(f.sym.GetLineRecordAt(0x100, line));
    EXPECT_EQ(line.size, 0x10u);
    EXPECT_EQ(line.module, "main.c");
    EXPECT_EQ(line.function, "main");
    ASSERT_TRUE(f.sym.GetLineRecordAt(0x120, line));
    EXPECT_EQ(line.line, 15u);
    ASSERT_EQ(f.sym.tables().code.size(), 1u);
    EXPECT_EQ(f.sym.tables().code[0].bytes, "\x74\x01\x22");
}

TEST(ExtendedOmf, BankedAddressesAndClassResolution)
{
    for (bool banked : {false, true}) {
        SCOPED_TRACE(banked);
        OmfBuilder b = extendedStart(banked);
        b.record(0x88, P().u16(0).addr(0x28123).u16(5).u16(0).name("far")
                           .u16(0).addr(0x8123).u16(5).u16(0).name("near")
                           .u16(0).addr(0x31).u16(131).u16(0).name("missing")); // no 4th class
        b.record(0x94, P().u16(0).u16(0).u8(2).addr(0x28123).raw("\x00"));
        b.record(0xC6, P());
        Loaded f;
        ASSERT_TRUE(f.load(b)) << f.sym.lastError();
        OmfSymbolRecord r;
        ASSERT_TRUE(f.sym.FindSymbol("far", r));
        EXPECT_EQ(r.address, banked ? 0x10123 : 0x8123);
        ASSERT_TRUE(f.sym.FindSymbol("near", r));
        EXPECT_EQ(r.address, 0x8123);
        ASSERT_TRUE(f.sym.FindSymbol("missing", r));
        EXPECT_EQ(r.symInfo, 0u) << "an unknown class code keeps the previous entry's class";
        EXPECT_EQ(f.sym.tables().code[0].address, banked ? 0x10123 : 0x8123);
    }
}

TEST(ExtendedOmf, TypeTableSpansRecordsAndContinuesItsNumbering)
{
    OmfBuilder b = extendedStart(false);
    // #128 structure of size 4 whose members follow in the next records: the counter drops
    // from 4 to 2 to 0 and no further member is read.
    b.record(0x98, P().u8(0x25).u8(0).u32(4).u16(0x40).name("pair"));
    b.record(0x98, P().u8(0x20).addr(0).u16(0).u16(4).u16(0).name("a"));  // #129
    b.record(0x98, P().u8(0x20).addr(2).u16(0).u16(4).u16(0).name("b"));  // #130
    // #131 list of two members that follow in the next records (#132, #133); a list moves
    // on to the next record, so the pointer comes in a record of its own.
    b.record(0x98, P().u8(0x21).u16(2).u16(132).u16(133));
    b.record(0x98, P().u8(0x20).addr(0).u16(0).u16(4).u16(0).name("a"));  // #132
    b.record(0x98, P().u8(0x20).addr(2).u16(0).u16(4).u16(0).name("b"));  // #133
    b.record(0x98, P().u8(0x22).u8(24).u8(0).u16(0).u16(2).u16(0).u16(128)  // #134
                       .u8(0x23).u8(1).u8(0).u16(4).u32(10)                        // #135
                       .u8(0x26).u16(3).u8(2).u8(3));                              // #136
    b.record(0x8C, debugSymbol(0x30, 2, 128, "pr")
                       .raw(debugSymbol(0x34, 2, 134, "pp").bytes)
                       .raw(debugSymbol(0x36, 2, 131, "members").bytes)
                       .raw(debugSymbol(0x38, 2, 135, "arr").bytes)
                       .raw(debugSymbol(0x40, 2, 136, "bf").bytes)
                       .raw(debugSymbol(0x41, 2, 999, "unknown").bytes));
    b.record(0xC6, P());
    Loaded f;
    ASSERT_TRUE(f.load(b)) << f.sym.lastError();
    EXPECT_TRUE(f.types);
    OmfSymbolRecord r;
    ASSERT_TRUE(f.sym.FindSymbol("pr", r));
    ASSERT_TRUE(r.type);
    EXPECT_EQ(r.type->code, TypeStruct);
    EXPECT_EQ(r.type->size, 4);
    ASSERT_TRUE(f.sym.FindSymbol("pp", r));
    ASSERT_EQ(r.type->code, TypePointer);
    EXPECT_EQ(r.type->bytes[2], 3);
    EXPECT_EQ(r.type->target->code, TypeStruct);
    ASSERT_TRUE(f.sym.FindSymbol("members", r));
    ASSERT_EQ(r.type->code, TypeMemberList);
    ASSERT_EQ(r.type->members.size(), 2u);
    EXPECT_EQ(r.type->members[1].name, "b");
    EXPECT_EQ(r.type->members[1].offset, 2u);
    EXPECT_EQ(r.type->members[1].type->code, TypeMember);
    ASSERT_TRUE(f.sym.FindSymbol("arr", r));
    EXPECT_EQ(r.type->code, TypeArray);
    EXPECT_EQ(r.type->dimensions, std::vector<std::uint16_t>{10});
    ASSERT_TRUE(f.sym.FindSymbol("bf", r));
    EXPECT_EQ(r.type->code, TypeBitField);
    EXPECT_EQ(r.type->bytes[4], 3);
    ASSERT_TRUE(f.sym.FindSymbol("unknown", r));
    EXPECT_FALSE(r.type);
    EXPECT_EQ(r.displayType, 999);
}

TEST(ExtendedOmf, BadTypeDescriptorDisablesTypesButNotTheLoad)
{
    OmfBuilder b = extendedStart(false);
    b.record(0x98, P().u8(0x26).u16(3).u8(0).u8(1).u8(0x77));
    b.record(0x98, P().u8(0x26).u16(3).u8(0).u8(1));
    b.record(0x8C, debugSymbol(0x30, 2, 128, "x"));
    b.record(0xC6, P());
    Loaded f;
    ASSERT_TRUE(f.load(b)) << f.sym.lastError();
    EXPECT_FALSE(f.types);
    OmfSymbolRecord r;
    ASSERT_TRUE(f.sym.FindSymbol("x", r));
    EXPECT_FALSE(r.type);
}

// Sound: each pointer of a long chain gets a tree no deeper than the reader's bound.
// Faulty: stored subtrees were reused at any depth, so a crafted file chained its types into one
// tree thousands of nodes deep, and freeing it overflowed the stack.
TEST(ExtendedOmf, ChainedTypesStayWithinTheDepthBound)
{
    constexpr unsigned Count = 3000;
    OmfBuilder b = extendedStart(false);
    for (unsigned n = 128; n < 128 + Count; ++n) {
        const unsigned target = n == 128 ? 4 : n - 1; // #128 points to int, #n to #n-1
        b.record(0x98, P().u8(0x22).u8(24).u8(0).u16(0).u16(2).u16(0).u16(target));
    }
    for (unsigned n = 128; n < 128 + Count; n += 32)
        b.record(0x8C, debugSymbol(0x20, 2, n, std::string("s").append(std::to_string(n))));
    b.record(0xC6, P());
    Loaded f;
    ASSERT_TRUE(f.load(b)) << f.sym.lastError();
    for (unsigned n = 128; n < 128 + Count; n += 32) {
        OmfSymbolRecord r;
        ASSERT_TRUE(f.sym.FindSymbol(std::string("s").append(std::to_string(n)), r)) << n;
        ASSERT_TRUE(r.type) << n;
        EXPECT_LE(r.type->height, 70u) << n;
    }
}
