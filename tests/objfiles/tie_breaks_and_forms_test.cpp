// Tie-breaks, orders and text forms of the object-file readers, lookups and disassembler that
// the tests of each reader leave open.
#include "objfiles/browse_info.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

OmfBuilder::Payload P()
{
    return OmfBuilder::P();
}

bool loadInMemory(CSymFile &sym, const OmfBuilder &b, bool &types)
{
    const std::string &s = b.bytes();
    return sym.loadBytes("forms.omf", std::vector<std::uint8_t>(s.begin(), s.end()), types);
}

// Public or local symbol entry of a 0x12 record (its type byte is skipped).
OmfBuilder::Payload &sym12(OmfBuilder::Payload &p, unsigned info, unsigned offset,
                           const std::string &name)
{
    return p.u8(0).u8(info).u16(offset).u8(0).name(name);
}

// Public symbol entry of a 0x22 record with a one-byte type index.
OmfBuilder::Payload &sym22(OmfBuilder::Payload &p, unsigned info, unsigned offset,
                           unsigned typeIndex, const std::string &name)
{
    return p.u8(0).u8(info).u16(offset).u8(typeIndex).name(name);
}

OmfBuilder::Payload debugSymbol(std::uint32_t address, unsigned cls, unsigned type,
                                const std::string &name)
{
    return P().u16(0).addr(address).u16(cls).u16(type).name(name);
}

} // namespace

// Sound: every operand pattern prints in the program's own form (destination first, bit
// addresses as byte.bit, page-relative 11-bit targets). Faulty: swapped or missing operands.
TEST(DisassemblyForms, OperandPatternsOfEveryFormatter)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        const char *text;
    };
    const Case cases[] = {
        {{0x86, 0x12}, "MOV\t12H,@R0"},
        {{0x76, 0x12}, "MOV\t@R0,#12H"},
        {{0x7A, 0x12}, "MOV\tR2,#12H"},
        {{0x74, 0x12}, "MOV\tA,#12H"},
        {{0xB8, 0x12, 0x34}, "CJNE\tR0,#12H,34H"},
        {{0xB4, 0x12, 0x34}, "CJNE\tA,#12H,34H"},
        {{0x10, 0x87, 0x34}, "JBC\t80.7H,34H"},
        {{0x30, 0x00, 0x34}, "JNB\t20.0H,34H"},
        {{0xA0, 0x7F}, "ORL\tC,/2F.7H"},
        {{0xB0, 0x08}, "ANL\tC,/21.0H"},
        {{0x92, 0xD5}, "MOV\tD0.5H,C"},
        {{0xA2, 0x0B}, "MOV\tC,21.3H"},
        {{0xD2, 0xF8}, "SETB\tF8.0H"},
        {{0xB2, 0x01}, "CPL\t20.1H"},
        {{0x62, 0x12}, "XRL\t12H,A"},
        {{0x43, 0x12, 0x34}, "ORL\t12H,#34H"},
        {{0x28}, "ADD\tA,R0"},
        {{0x37}, "ADDC\tA,@R1"},
        {{0x55, 0x12}, "ANL\tA,12H"},
        {{0x44, 0x12}, "ORL\tA,#12H"},
        {{0xE5, 0x12}, "MOV\tA,12H"},
        {{0xF5, 0x12}, "MOV\t12H,A"},
        {{0xC0, 0xE0}, "PUSH\tE0H"},
        {{0xD0, 0x82}, "POP\t82H"},
        {{0x80, 0x80}, "SJMP\t80H"},
        {{0x40, 0x05}, "JC\t05H"},
        {{0xE1, 0xFF}, "AJMP\t7FFH"},
        {{0x01, 0x00}, "AJMP\t000H"},
        {{0x12, 0x00, 0x0A}, "LCALL\t000AH"},
        {{0x06}, "INC\t@R0"},
        {{0x1F}, "DEC\tR7"},
        {{0x14}, "DEC\tA"},
        {{0xDF, 0xFE}, "DJNZ\tR7,FEH"},
        {{0xC8}, "XCH\tA,R0"},
        {{0x83}, "MOVC\tA,@A+PC"},
        {{0x93}, "MOVC\tA,@A+DPTR"},
        {{0xE0}, "MOVX\tA,@DPTR"},
        {{0xF0}, "MOVX\t@DPTR,A"},
        {{0xE2}, "MOVX\tA,@R0"},
        {{0xF3}, "MOVX\t@R1,A"},
        {{0xA3}, "INC\tDPTR"},
        {{0xD4}, "DA\tA"},
        {{0x84}, "DIV\tAB"},
        {{0xA4}, "MUL\tAB"},
        {{0xC4}, "SWAP\tA"},
        {{0x00}, "NOP"},
        {{0x03}, "RR\tA"},
        {{0x33}, "RLC\tA"},
        {{0xE4}, "CLR\tA"},
        {{0xC3}, "CLR\tC"},
        {{0xB3}, "CPL\tC"},
        {{0xD3}, "SETB\tC"},
        {{0xD7}, "XCHD\tA,@R1"},
        {{0xEF}, "MOV\tA,R7"},
        {{0xF6}, "MOV\t@R0,A"},
        {{0xA9, 0x12}, "MOV\tR1,12H"},
        {{0x88, 0x12}, "MOV\t12H,R0"},
        {{0x82, 0x12}, "ANL\tC,22.2H"},
        {{0x72, 0x12}, "ORL\tC,22.2H"},
        {{0x9E}, "SUBB\tA,R6"},
    };
    CDisassembly dis;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        EXPECT_EQ(dis.DisassembleOne(c.bytes.data(), c.bytes.size(), pos), c.text);
        EXPECT_EQ(pos, c.bytes.size());
        EXPECT_EQ(InstructionLength(c.bytes[0]), int(c.bytes.size()));
    }
}

// Sound: a block records each line's address, length and own bytes, and stops once count bytes
// are consumed. Faulty: a line that takes the next instruction's bytes, or one line too many.
TEST(DisassemblyForms, BlockLinesCarryTheirAddressesAndBytes)
{
    const std::uint8_t code[] = {0x85, 0x12, 0x34, 0x22, 0x75, 0x81, 0x07, 0x00};
    CDisassembly dis;
    std::vector<DisassemblyLine> lines;
    ASSERT_EQ(dis.DisassembleBlock(lines, 0x4000, code, sizeof code, 5), 3u);
    EXPECT_EQ(lines[0].address, 0x4000u);
    EXPECT_EQ(lines[1].address, 0x4003u);
    EXPECT_EQ(lines[2].address, 0x4004u);
    EXPECT_EQ(lines[1].length, 1);
    EXPECT_EQ(lines[1].text, "RET\t");
    EXPECT_EQ(lines[2].length, 3);
    EXPECT_EQ(lines[2].bytes[0], 0x75);
    EXPECT_EQ(lines[2].bytes[2], 0x07);
    EXPECT_EQ(lines[2].text, "MOV\t81H,#07H");
}

// Sound: the watch display code follows the symbol's type code, memory class and address
// (17 for a data byte in the SFR area, 1/16 for bits below and above 128). Faulty: any other.
TEST(Omf51Forms, DisplayCodeFromTypeClassAndAddress)
{
    struct Case
    {
        const char *name;
        unsigned info, offset, typeIndex;
        int display;
    };
    const Case cases[] = {
        {"sfr_byte", 2, 0x90, 3, 17},   {"sfr_plain", 2, 0x90, 0, 17},
        {"sfr_int", 2, 0x90, 4, 4},     {"low_bit", 2, 0x20, 1, 1},
        {"high_bit", 0, 0x88, 1, 16},   {"idata_char", 3, 0x90, 2, 2},
        {"bit_class", 2, 0x80, 11, 17}, {"xdata_bit", 1, 0x200, 11, 16},
        {"low_char", 2, 0x7F, 2, 2},    {"long_v", 2, 0x30, 6, 8},
    };
    OmfBuilder b;
    b.header("d").scope(0, "D");
    OmfBuilder::Payload pub = P().u8(1);
    for (const Case &c : cases)
        sym22(pub, c.info, c.offset, c.typeIndex, c.name);
    b.record(0x22, pub).end("d");
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(loadInMemory(sym, b, types)) << sym.lastError();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OmfSymbolRecord r;
        ASSERT_TRUE(sym.FindSymbol(c.name, r));
        EXPECT_EQ(r.displayType, c.display);
        EXPECT_EQ(r.symInfo, c.info);
        EXPECT_EQ(r.address, std::int32_t(c.offset));
        EXPECT_EQ(r.module, "D");
    }
}

// Sound: the generic pointer and function descriptors convert and copy as the export rules say
// (a copied pointer is kind 1 and its size follows the memory space). Faulty: raw bytes kept.
TEST(Omf51Forms, GenericPointerAndFunctionConversions)
{
    OmfBuilder::Payload t;
    t.u8(0x28).u8(0x11).u8(3).u8(5).u8(0x44).u8(0x55).u16(0x6677).u8(4); // #32 gptr -> int
    t.u8(0x28).u8(0x12).u8(3).u8(1).u8(0).u8(0).u16(0).u8(20); // #33 gptr -> unknown #20
    t.u8(0x23).u8(2).u8(32); // #34 char f(int *)
    t.u8(0x22).u8(0).u8(3); // #35 array without dims
    OmfBuilder b;
    b.header("p").scope(0, "P").record(0x20, t);
    OmfBuilder::Payload pub = P().u8(1);
    sym22(pub, 2, 0x30, 32, "gp");
    sym22(pub, 2, 0x33, 33, "gq");
    sym22(pub, 0, 0x100, 34, "fn");
    sym22(pub, 2, 0x36, 35, "arr");
    b.record(0x22, pub).end("p");
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(loadInMemory(sym, b, types)) << sym.lastError();
    EXPECT_TRUE(types);
    OmfSymbolRecord r;
    ASSERT_TRUE(sym.FindSymbol("gp", r));
    ASSERT_EQ(r.type->code, TypePointer);
    EXPECT_EQ(r.displayType, TypePointer);
    EXPECT_EQ(r.type->bytes[0], 1);
    EXPECT_EQ(r.type->bytes[1], 0x11);
    EXPECT_EQ(r.type->bytes[2], 2); // memory space 5
    EXPECT_EQ(r.type->bytes[3], 5);
    EXPECT_EQ(r.type->bytes[4], 0x44);
    EXPECT_EQ(r.type->target->code, 4);
    ASSERT_TRUE(sym.FindSymbol("gq", r));
    EXPECT_EQ(r.type->bytes[2], 1); // memory space 1
    EXPECT_EQ(r.type->target->code, 20) << "an unknown index keeps its low byte";
    ASSERT_TRUE(sym.FindSymbol("fn", r));
    ASSERT_EQ(r.type->code, TypeFunction);
    EXPECT_EQ(r.type->target->code, 2);
    ASSERT_EQ(r.type->parameter->code, TypePointer);
    EXPECT_EQ(r.type->parameter->target->code, 4);
    ASSERT_TRUE(sym.FindSymbol("arr", r));
    ASSERT_EQ(r.type->code, TypeArray);
    EXPECT_TRUE(r.type->dimensions.empty());
    EXPECT_EQ(r.type->target->code, 3);
}

// Sound: of a run of line candidates at one address only the last is kept, also across debug
// records; sizes stop at the end of a record. Faulty: the earlier line kept, or sizes that run
// into another record.
TEST(Omf51Forms, LineRunsAndSizesAcrossRecords)
{
    OmfBuilder b;
    b.header("m").scope(0, "M").scope(2, "work");
    b.record(0x12, P().u8(3).u8(0).u16(0x100).u16(1).u8(0).u16(0x108).u16(2));
    b.record(0x12, P().u8(3).u8(0).u16(0x108).u16(3).u8(0).u16(0x10C).u16(4));
    b.scope(2, "WORK");
    b.record(0x12, P().u8(3).u8(0).u16(0x110).u16(5));
    b.record(0x12, P().u8(3).u8(0).u16(0x110).u16(6).u8(0).u16(0x118).u16(7));
    b.scope(2, "other");
    b.record(0x12, P().u8(3).u8(0).u16(0x120).u16(8));
    b.end("m");
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(loadInMemory(sym, b, types)) << sym.lastError();
    struct Want
    {
        std::uint32_t line;
        std::int32_t address;
        std::uint32_t size;
        const char *function;
    };
    const Want want[] = {
        {1, 0x100, 8, "work"}, {3, 0x108, 4, "work"}, {4, 0x10C, 0, "work"},
        {6, 0x110, 8, "WORK"}, {7, 0x118, 0, "WORK"}, {8, 0x120, 0, "other"},
    };
    const auto &tables = sym.tables();
    ASSERT_EQ(tables.lines.size(), std::size(want));
    for (std::size_t i = 0; i < tables.lines.size(); ++i) {
        SCOPED_TRACE(i);
        const OmfLineRecord line = tables.line(i);
        EXPECT_EQ(line.line, want[i].line);
        EXPECT_EQ(line.address, want[i].address);
        EXPECT_EQ(line.size, want[i].size);
        EXPECT_EQ(line.function, want[i].function);
        EXPECT_EQ(line.module, "m") << "no source name: the lower-case module name";
    }
    // The bare module name answers for a path with an extension.
    EXPECT_EQ(sym.FindLineAddress(7, "C:\\Src\\M.C"), 0x118);
    // Line 2, replaced by line 3 at its address, still takes a breakpoint there.
    EXPECT_EQ(sym.FindLineAddress(2, "m.c"), 0x108);
}

// Sound: the address index keeps the first record of an address, the name indexes answer in
// record order, scope fallbacks take the last candidate without a range, and an in-range
// candidate from another module is passed over. Faulty: any other tie-break.
TEST(LookupTieBreaks, AddressNameAndScopeTieBreaks)
{
    OmfBuilder b;
    b.header("one").scope(0, "ONE");
    OmfBuilder::Payload pub = P().u8(1);
    sym12(pub, 2, 0x30, "x");
    sym12(pub, 2, 0x31, "Y");
    b.record(0x12, pub);
    b.record(0x24, P().u16(0).u8(0).name("one.c"));
    b.scope(2, "f");
    OmfBuilder::Payload loc = P().u8(0);
    sym12(loc, 2, 0x08, "x");
    b.record(0x12, loc);
    b.record(0x12, P().u8(3).u8(0).u16(0x200).u16(5).u8(0).u16(0x210).u16(9));
    b.scope(5, "f").scope(3, "ONE");
    b.scope(0, "TWO");
    OmfBuilder::Payload pub2 = P().u8(1);
    sym12(pub2, 2, 0x40, "x");
    sym12(pub2, 2, 0x41, "y");
    b.record(0x12, pub2);
    b.record(0x24, P().u16(0).u8(0).name("two.c"));
    b.record(0x12, P().u8(3).u8(0).u16(0x300).u16(1).u8(0).u16(0x301).u16(3));
    b.record(0x24, P().u16(0).u8(0).name("three.c")); // a later line at the same address
    b.record(0x12, P().u8(3).u8(0).u16(0x300).u16(2));
    b.scope(3, "TWO").end("one");
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(loadInMemory(sym, b, types)) << sym.lastError();

    // 0x300 has two records, not next to each other: the first one answers.
    std::string file;
    EXPECT_EQ(sym.FindSourceLine(0x300, file), 1);
    EXPECT_EQ(file, "two.c");

    OmfSymbolRecord r;
    ASSERT_TRUE(sym.FindSymbol("x", r));
    EXPECT_EQ(r.address, 0x30) << "first of the exact name";
    std::int32_t address = 0;
    ASSERT_TRUE(sym.FindSymbolAddress("x", address));
    EXPECT_EQ(address, 0x30);
    ASSERT_TRUE(sym.FindSymbol("y", r));
    EXPECT_EQ(r.address, 0x41) << "an exact name before a folded one";
    ASSERT_TRUE(sym.FindSymbol("Y", r));
    EXPECT_EQ(r.address, 0x31);
    EXPECT_FALSE(sym.FindSymbolAddress("X", address));

    struct ScopeCase
    {
        const char *what;
        const char *name;
        const char *module; // null: no module test
        int line;
        std::int32_t address;
    };
    const ScopeCase scopes[] = {
        {"in f, no module", "x", nullptr, 7, 0x08},
        {"in f, its module", "x", "C:\\src\\one.c", 7, 0x08},
        {"in f, another module: last fallback", "x", "two.c", 7, 0x40},
        {"outside f: last fallback", "x", nullptr, 50, 0x40},
        {"folded name inside f", "X", "ONE", 9, 0x08},
    };
    for (const ScopeCase &c : scopes) {
        SCOPED_TRACE(c.what);
        const std::string module = c.module ? c.module : "";
        ASSERT_TRUE(sym.FindSymbolInScope(c.name, c.module ? &module : nullptr, c.line, r));
        EXPECT_EQ(r.address, c.address);
    }

    struct ScopedCase
    {
        const char *what;
        const char *name;
        const char *module;
        const char *function;
        std::int32_t address;
    };
    const ScopedCase scoped[] = {
        {"own function and module", "x", "one.c", "f", 0x08},
        {"own function, other module: last other-function fallback", "x", "two.c", "f", 0x40},
        {"no function: the first without one in its module", "x", "one.c", "", 0x30},
        {"folded, empty function: the last fallback", "X", "one.c", "", 0x40},
        {"folded, own function and module", "X", "one.c", "f", 0x08},
    };
    for (const ScopedCase &c : scoped) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sym.FindScopedSymbol(c.name, c.module, c.function, r));
        EXPECT_EQ(r.address, c.address);
    }
}

// Sound: exported symbols come in the order addressed, SFR/bit, without address, debug,
// whatever the file order; class codes map to the memory class and mask the address.
// Faulty: file order, or a class that keeps too many address bits.
TEST(ExtendedOrders, SymbolOrderClassesAndMasks)
{
    OmfBuilder b;
    b.record(0xC8, P().u8(0));
    b.record(0x8C, debugSymbol(0x1FF, 3, 3, "dbg"));
    b.record(0x8A, P().u16(4).u16(0).name("noaddr"));
    b.record(0xD0, P().u16(0).addr(0x1234).u16(0).u16(1).name("bitsym"));
    b.record(0x88,
             P().u16(0)
                 .addr(0x12345678)
                 .u16(14)
                 .u16(0)
                 .name("c14")
                 .u16(0)
                 .addr(0x12345678)
                 .u16(1)
                 .u16(0)
                 .name("c1")
                 .u16(0)
                 .addr(0x12345678)
                 .u16(4)
                 .u16(0)
                 .name("c4")
                 .u16(0)
                 .addr(0x00028123)
                 .u16(67)
                 .u16(0)
                 .name("c67")
                 .u16(0)
                 .addr(0x00012345)
                 .u16(9)
                 .u16(0)
                 .name("c9"));
    b.record(0xC6, P());
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(loadInMemory(sym, b, types)) << sym.lastError();
    struct Want
    {
        const char *name;
        std::uint32_t symInfo;
        std::int32_t address;
    };
    const Want want[] = {
        {"c14", 14, 0x12345678}, {"c1", 1, 0x5678},   {"c4", 4, 0x78},   {"c67", 0, 0x8123},
        {"c9", 7, 0x2345},       {"bitsym", 7, 0x34}, {"noaddr", 4, -1}, {"dbg", 3, 0xFF},
    };
    std::size_t index = 0;
    OmfSymbolRecord r;
    for (const Want &w : want) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(sym.GetSymbolByIndex(index, r));
        EXPECT_EQ(r.name, w.name);
        EXPECT_EQ(r.symInfo, w.symInfo);
        EXPECT_EQ(r.address, w.address);
    }
    EXPECT_FALSE(sym.GetSymbolByIndex(index, r));
}

// Sound: a scope's line range is the first and the last pair in file order whose address lies
// in the scope, not the lowest and highest line; line runs at one address keep the last, also
// across line blocks. Faulty: ranges sorted by line or by address.
TEST(ExtendedOrders, ScopeLineRangeFollowsFileOrder)
{
    OmfBuilder b;
    b.record(0xC8, P().u8(0));
    b.record(0x9A, P().u16(7).u8(0).name("").name("D:\\p\\Loop.C").u32(0));
    b.record(0x8E, P().u16(7).u16(0).u16(0).addr(0x100).name("loop"));
    b.record(0x92, P().u16(7).u16(0).u16(30).addr(0x130).u16(10).addr(0x100));
    b.record(0x92, P().u16(7).u16(0).u16(20).addr(0x100).u16(40).addr(0x150).u16(25).addr(0x120));
    b.record(0x8C, debugSymbol(0x10, 2, 4, "n"));
    b.record(0x90, P().addr(0x40)); // [0x100, 0x140)
    b.record(0xC6, P());
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(loadInMemory(sym, b, types)) << sym.lastError();
    OmfSymbolRecord r;
    ASSERT_TRUE(sym.FindSymbol("n", r));
    EXPECT_EQ(r.lineLo, 30);
    EXPECT_EQ(r.lineHi, 25);
    EXPECT_EQ(r.addrLo, 0x100);
    EXPECT_EQ(r.addrHi, 0x140);
    EXPECT_EQ(r.module, "Loop.C");
    EXPECT_EQ(r.function, "loop");

    std::vector<std::pair<std::uint32_t, std::int32_t>> lines;
    for (std::size_t i = 0; i < sym.tables().lines.size(); ++i) {
        const OmfLineRecord l = sym.tables().line(i);
        lines.emplace_back(l.line, l.address);
        EXPECT_EQ(l.module, "loop.c");
    }
    // 10@0x100 is followed by 20@0x100 in the next block: only 20 is kept.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> want
        = {{30, 0x130}, {20, 0x100}, {40, 0x150}, {25, 0x120}};
    EXPECT_EQ(lines, want);
    std::string file;
    EXPECT_EQ(sym.FindSourceLine(0x100, file), 20);
}

// Sound: kind and data-type codes give the program's own texts, unknown codes their fallback
// texts. Faulty: a text that differs.
TEST(BrowseForms, KindAndDataTypeTexts)
{
    const std::pair<unsigned, const char *> kinds[]
        = {{1, "macro"},        {2, "variable"}, {4, "variable"},
           {8, "function"},     {16, "member"},  {32, "tag (union/struct)"},
           {64, "typedef"},     {128, "enum"},   {3, "Unkwown Class"},
           {0, "Unkwown Class"}};
    for (const auto &[kind, text] : kinds) {
        CBrowseTypeInfo t;
        t.kind = kind;
        EXPECT_STREQ(t.GetKindName(), text) << kind;
    }
    const std::pair<unsigned, const char *> types[] = {{0, "none"},
                                                       {1, "bit"},
                                                       {2, "char"},
                                                       {3, "unsigned char"},
                                                       {4, "int"},
                                                       {5, "unsigned int"},
                                                       {6, "long"},
                                                       {7, "unsigned long"},
                                                       {8, "float"},
                                                       {9, "Unknown Data Type"},
                                                       {10, "8-bit pointer"},
                                                       {11, "16-bit pointer"},
                                                       {12, "24-bit pointer"},
                                                       {13, "Unknown Data Type"},
                                                       {14, "array"},
                                                       {15, "struct"},
                                                       {16, "union"},
                                                       {17, "function"},
                                                       {18, "label"},
                                                       {19, "Unknown Data Type"}};
    for (const auto &[code, text] : types) {
        CBrowseTypeInfo t;
        t.dataType = code;
        EXPECT_STREQ(t.GetDataTypeName(), text) << code;
    }
}

// Sound: a symbol record keeps its type across a later name record, entries with unknown
// usage or file numbers are ignored, and a strict match needs all four type codes. Faulty: a
// symbol that loses its type, or two distinct symbols merged.
TEST(BrowseForms, CurrentSymbolAndMatchRules)
{
    OmfBuilder b;
    const auto file = [&](unsigned n, const std::string &name) {
        b.record('a', P().u32(0).u16(n).name(name));
    };
    const auto symbol = [&](const std::string &name) { b.record('b', P().u32(0).name(name)); };
    const auto type = [&](unsigned kind, unsigned second, unsigned data, unsigned fourth) {
        b.record('c', P().u16(kind).u16(second).u16(data).u16(fourth));
    };
    struct Use
    {
        unsigned usage, file, line;
    };
    const auto uses = [&](const std::vector<Use> &entries) {
        OmfBuilder::Payload p;
        p.u32(std::uint32_t(entries.size()));
        for (const Use &u : entries)
            p.u16(u.usage).u16(u.file).u32(u.line).u32(0).u32(0);
        b.record('d', p);
    };
    file(1, "main.c");
    file(2, "lib\\util.c");
    symbol("a");
    type(4, 0, 4, 0);
    uses({{2, 1, 3}, {3, 1, 99}, {1, 0, 98}, {1, 3, 97}, {6, 2, 12}});
    symbol("b"); // keeps the type of "a"
    uses({{5, 2, 7}});
    // Same definition, a different fourth code: no strict match, no loose match (both have
    // definitions), so a second symbol.
    symbol("a");
    type(4, 0, 4, 1);
    uses({{2, 1, 3}, {1, 1, 4}});
    CBrowseInfo info;
    info.Parse(reinterpret_cast<const std::uint8_t *>(b.bytes().data()), b.bytes().size());
    std::vector<CBrowseSymbol> out;
    ASSERT_TRUE(info.FindSymbol("a", out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].definition.file, "main.c");
    EXPECT_EQ(out[0].definition.line, 3);
    ASSERT_EQ(out[0].references.size(), 1u);
    EXPECT_EQ(out[0].references[0].file, "lib\\util.c");
    EXPECT_EQ(out[0].references[0].module, "main.c");
    EXPECT_EQ(out[0].references[0].line, 12);
    EXPECT_EQ(out[1].typeInfo.fourth, 1u);
    ASSERT_TRUE(info.FindSymbol("b", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].typeInfo.kind, 4u);
    EXPECT_EQ(out[0].definition.line, 7);
    EXPECT_EQ(info.GetSymbolCount(), 2u);
}
