/*
 * Builds small object files byte by byte, loads them through CSymFile with the type log on, and
 * checks the text written for each type descriptor. The table drives everything: a row's build
 * function makes the file, and its expected text must turn up in the log unbroken. Inline rows put
 * a descriptor inside a 0x42 record, while extended rows give each descriptor or member a 0x98
 * record. The test body writes the bytes to a fresh folder, loads them and reads the log that
 * appears beside the input.
 */
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

OmfBuilder::Payload P()
{
    return OmfBuilder::P();
}

// An OMF-51 file whose 0x42 record holds one public symbol typed by `inlineType`.
OmfBuilder inlineFile(const OmfBuilder::Payload &inlineType)
{
    // The descriptor bytes stand in front of the name "v", so a reader that takes too few or too
    // many of them also misreads the name. The scope records 0 and 3 carry the same name and must
    // enclose the symbol record.
    OmfBuilder b;
    b.header("t").scope(0, "T");
    b.record(0x42, P().u8(1).u8(0).u8(2).u16(0x30).raw(inlineType.bytes).name("v"));
    b.scope(3, "T").end("t");
    return b;
}

// An extended file holding the given types records.
OmfBuilder extendedFile(const std::vector<OmfBuilder::Payload> &typeRecords)
{
    // The order of the records matters: the first descriptor is logged as TI#128 and later ones
    // count up from there, which the rows rely on when they name an index.
    OmfBuilder b;
    b.record(0xC8, P().u8(0));
    for (const auto &r : typeRecords)
        b.record(0x98, r);
    b.record(0xC6, P());
    return b;
}

// Extended member descriptor: offset, member type index, name.
OmfBuilder::Payload member(unsigned offset, unsigned type, const std::string &name)
{
    return P().u8(0x20).addr(offset).u16(0).u16(type).u16(0).name(name);
}

// One row of the table. The build step is a function, so the file is made when the row runs and
// under that row's trace.
struct TypeLogCase
{
    const char *what;
    std::function<OmfBuilder()> build;
    const char *expected; // must appear in the log as one run of text
    // Set where the expected line needs the record log as well as the type log.
    bool recordLog = false;
};

const TypeLogCase kCases[] = {
    {"inline pointer", [] { return inlineFile(P().u8(0x21).u8(1).u8(2).u8(3).u8(4).u8(0x04)); },
     "Ptr(21), Attr:01,SZ:02,MSp:03,pSpec:04,TDid04\n"},
    {"inline array",
     [] { return inlineFile(P().u8(0x22).u8(2).u16(3).u16(5).u8(0x02)); },
     "Array(22), Dims:02, Dim:0, Val(0003), Dim:1, Val(0005),  DTid:02\n"},
    {"inline function", [] { return inlineFile(P().u8(0x23).u8(0x04).u8(0x02)); },
     "Function(23),Ret TI:0004,Parm TI:0002\n"},
    // Nested lines come before the line of the descriptor that holds them.
    {"inline structure of a list with a bit field",
     [] {
         // The structure holds a list of two components: x at offset 0 with type 04, and f at
         // offset 2 with an inline 0x26 descriptor. Its bytes 1, 2, 3 come out as Base, Offset and
         // Width, ahead of the line for item 1.
         return inlineFile(P().u8(0x25).u16(3).u8(0x20).u16(2)
                               .u16(0).u8(0x04).name("x")
                               .u16(2).u8(0x26).u8(1).u8(2).u8(3).name("f"));
     },
     "List(20),N Comp:0002\n"
     "List Item 0: offset:0000, List Type:0004, name:x\n"
     "Bit(26), Base:01, Offset:02, Width:03\n"
     "List Item 1: offset:0002, List Type:0026, name:f\n"
     "Struct(25), sz:0003, TD:20\n"},
    {"unknown debug items kind: no line end of its own",
     [] {
         // The payload is four bytes, the kind 07 and three zeros, and the expected length is 3.
         OmfBuilder b;
         b.header("t").record(0x12, P().u8(7).u8(0).u8(0).u8(0)).end("t");
         return b;
     },
     "Unimplemented- 3 len DebugRec: deftyp = 07", true},
    {"extended pointer: no line end of its own",
     [] {
         // Two descriptors share one types record here. Each still gets its own index, 128 and
         // 129, and with no line end after the pointer the second text follows directly on "TI:4".
         return extendedFile({P().u8(0x22).u8(24).u8(0).u16(0).u16(2).u16(0).u16(4)
                                  .u8(0x26).u16(3).u8(0).u8(1)});
     },
     "TI#128:Pointer,(22) TI:4TI#129:Bit(26), Base:03, Offset:00, Width:01\n"},
    {"extended array",
     [] { return extendedFile({P().u8(0x23).u8(2).u8(0).u16(4).u32(3).u32(5)}); },
     "TI#128:Array, Dims:02, Dim:0, Val(0003), Dim:1, Val(0005),  TI:4\n"},
    {"extended function",
     [] { return extendedFile({P().u8(0x24).raw(std::string(19, '\0')).u16(0).u16(4).u16(2)}); },
     "TI#128:Function, Ret TI:4,Parm TI:2\n"},
    {"extended structure with its members",
     [] {
         return extendedFile({P().u8(0x25).u8(0).u32(4).u16(0x40).name("pair"),
                              member(0, 4, "a"), member(2, 4, "b")});
     },
     "TI#128:Struct, sz:0004, member TI:64, tagname TI:0\n"
     "List Item 0: offset:0000, List TIVal:4, name:a\n"
     "List Item 1: offset:0002, List TIVal:4, name:b\n"},
    {"extended list with its members",
     [] {
         // The list names its components by index: it is 128 itself, so the two member records
         // after it are 129 and 130.
         return extendedFile({P().u8(0x21).u16(2).u16(129).u16(130), member(0, 4, "a"),
                              member(2, 2, "b")});
     },
     "TI#128:List, 2 Comp\n"
     "List Item 0: offset:0000, List TIVal:4, name:a\n"
     "List Item 1: offset:0002, List TIVal:2, name:b\n"},
    // A member belongs to its structure's list: it has no kind line of its own.
    {"extended failure removes every descriptor read",
     [] {
         // The pointer, structure and member take indexes 128 to 130 before the kind 0x77 makes
         // the types fail. The load as a whole still has to succeed, since the test body asserts
         // it for this row too.
         return extendedFile({P().u8(0x22).u8(16).u8(0).u16(0).u16(1).u16(0).u16(3),
                              P().u8(0x25).u8(0).u32(2).u16(0x40).name("s"),
                              member(0, 4, "a"), P().u8(0x77)});
     },
     "Removing TypeDef Record\n"
     "Removing TypeDescript:22, index:128\nPointer Removed\n"
     "Removing TypeDescript:25, index:129\nStruct Removed\n"
     "Removing TypeDescript:20, index:130\n"},
};

} // namespace

TEST(TypeLog, WritesEveryDescriptorLine)
{
    for (const TypeLogCase &tc : kCases) {
        SCOPED_TRACE(tc.what);
        // A new folder for each row keeps one row's log from satisfying the next.
        qm::test::TempDir dir;
        CSymFile sym;
        ObjectContext ctx;
        ctx.typeLog = true;
        ctx.recordLog = tc.recordLog;
        sym.setContext(ctx);
        bool types = false;
        ASSERT_TRUE(sym.LoadSymbols(dir.write("t.omf", tc.build().bytes()).string(), types))
            << sym.lastError();
        // The CSymFile is still alive here, so the log text must have reached the disk by the time
        // LoadSymbols returns.
        const std::string log = qm::test::readFile(dir.file("t.log"));
        EXPECT_NE(log.find(tc.expected), std::string::npos) << "in\n" << log;
    }
}
