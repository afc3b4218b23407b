/*
 * Runs the watch model against fakes: memory, symbols and context feed a WatchBook, and the tests
 * check the rows it shows and the accesses it makes. Raw bytes become text through WatchReader and
 * FormatValue; edits go the other way, from text through EditValue to recorded writes. Watches
 * enter by AddWatch or RestoreWatchList, which look names up in the fake symbol table. The table
 * must therefore be filled first, and message boxes scripted before the call that raises them.
 */
#include "objfiles/omf_records.h"
#include "views/model/watch_page.h"
#include "views/model/watch_types.h"

#include "tests/views_model/fake_watch.h"

#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace qm::views;
using qm::objfiles::OmfSymbolRecord;
using qm::platform::Answer;

namespace {

using namespace qm::views::test;

// The class picks the memory: below, classes 2, 3 and 4 are written through space 19 and class 1
// through space 23, while 5 and 6 give an error text.
OmfSymbolRecord sym(const std::string &name, int memoryClass, std::int32_t address, int type,
                    const std::string &function = {})
{
    return watchSym(name, memoryClass, address, type, function);
}

// The fakes are declared before the book because members are initialised in declaration order and
// the book is built from them. The book sees later changes to them, so a test can fill the symbol
// table after construction.
struct Fixture
{
    FakeWatchMemory memory;
    FakeSymbols symbols;
    FakeContext context;
    WatchBook book{memory, symbols, context};

    WatchPage &page() { return book.page(0); }
    // Lists the first page from the top row down. page() counts from 0, while GetWatchList and
    // RestoreWatchList call the same page 1.
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (const WatchItem &item : page().items())
            out.push_back(item.row.label);
        return out;
    }
};

} // namespace

// Vendor and pro set the byte order: vendor 0 reads 12 34 as 0x1234, vendor 5 takes the low byte
// first, and vendor 4 does so only with pro. Base 0 gives hex and base 1 decimal with at least two
// digits, so 0xFB as a signed char is -5 and shows as -05.
TEST(WatchValues, FormatValueTable)
{
    using namespace watch_type;
    struct Case
    {
        int type;
        std::vector<std::uint8_t> bytes; // in memory at 0x30 (SFRs at 0x90)
        int vendor;
        bool pro;
        int base;
        std::int32_t address;
        std::string text;
    };
    // Sfr16 takes the low byte first even for vendor 0. An Sbit address names a register and a
    // bit: 0x93 is bit 3 of 0x90, so 0x08 gives 1, while 0x92 is bit 2 and gives 0.
    const Case cases[] = {
        {SignedChar, {0xFB}, 5, true, 1, 0x30, "-05 '\xfb'"},
        {UnsignedChar, {0xFB}, 5, true, 1, 0x30, "251"},
        {UnsignedChar, {0x41}, 5, true, 0, 0x30, "0x41 'A'"},
        {UnsignedChar, {0x07}, 5, true, 0, 0x30, "0x07 '.'"},
        {SignedChar, {0x7F}, 5, true, 1, 0x30, "127 '.'"},
        {SignedChar, {0x00}, 5, true, 1, 0x30, "00 '"}, // the NUL ends the text
        {UnsignedChar, {0x00}, 5, true, 0, 0x30, "0x00 '"},
        {Int, {0x12, 0x34}, 0, true, 0, 0x30, "0x1234"},
        {Int, {0x34, 0x12}, 5, true, 0, 0x30, "0x1234"},
        {Int, {0xFF, 0xFE}, 0, true, 1, 0x30, "-02"},
        {Int, {0x12, 0x34}, 4, false, 0, 0x30, "0x1234"},
        {Int, {0x34, 0x12}, 4, true, 0, 0x30, "0x1234"},
        {UnsignedLong, {0x78, 0x56, 0x34, 0x12}, 5, true, 1, 0x30, "305419896"},
        {Long, {0xFF, 0xFF, 0xFF, 0xFF}, 5, true, 1, 0x30, "-01"},
        {Float, {0x00, 0x00, 0xC0, 0x3F}, 5, true, 1, 0x30, "1.500000"},
        {Sfr16, {0x34, 0x12}, 0, true, 0, 0x90, "0x1234"},
        {Sfr, {0x5A}, 0, true, 1, 0x90, "90"},
        {Sbit, {0x08}, 0, true, 1, 0x93, "1"},
        {Sbit, {0x08}, 0, true, 1, 0x92, "0"},
        {Bit, {0x04}, 0, true, 0, 0x0A, "1"}, // bit 2 of RAM byte 0x21
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        FakeWatchMemory memory;
        // The SFR array starts at 0x80, so register 0x90 has index 0x10. The Sbit cases use that
        // byte too, as their addresses name bits in it.
        if (c.address >= 0x80)
            std::copy(c.bytes.begin(), c.bytes.end(), memory.sfrs.begin() + (0x90 - 0x80));
        else if (c.type == Bit)
            memory.m_data[0x21] = c.bytes[0];
        else
            std::copy(c.bytes.begin(), c.bytes.end(), memory.m_data.begin() + c.address);
        WatchReader reader(memory);
        const WatchFormat format{c.vendor, c.pro, c.base};
        EXPECT_EQ(FormatValue(reader, format, c.address, c.type, watch_space::DataRead, 256),
                  c.text);
    }
    // A failed read and a target that is not connected show no stale bytes.
    FakeWatchMemory memory;
    WatchReader reader(memory);
    EXPECT_EQ(FormatValue(reader, {}, 0x30, Int, watch_space::None, 256), "??");
    memory.isConnected = false;
    EXPECT_EQ(FormatValue(reader, {}, 0x30, Int, watch_space::DataRead, 256), "??");
}

// Sound: scalars go on top, so a, b, c show c, b, a, and a saved list comes back in the order
// it was saved. Faulty: re-adding a stored list put compound watches at the bottom, so their
// order flipped at every save and download.
TEST(WatchPages, OrderSurvivesSaveAndRestore)
{
    Fixture f;
    f.symbols.table = {sym("a", 2, 0x30, 3), sym("b", 2, 0x31, 3), sym("c", 2, 0x32, 3),
                       sym("buf", 1, 0x100, 2)};
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(f.book.AddWatch(name, -1, -1));
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"c", "b", "a"}));

    f.book.AddWatch("buf[03]", -1, -1);
    f.book.AddWatch("b", -1, -1);
    const std::vector<std::string> shown = f.labels();
    WatchList list = *f.book.GetWatchList(1);
    // The second cycle restores the list saved after the first restore, so the saved form must be
    // stable as well as the rows.
    for (int cycle = 0; cycle < 2; ++cycle) {
        f.book.ClearAll();
        f.book.RestoreWatchList(list, 1);
        EXPECT_EQ(f.labels(), shown);
        list = *f.book.GetWatchList(1);
    }
    EXPECT_EQ(list.front().name, "buf[03]") << "stored as the reverse of the rows";
    EXPECT_FALSE(f.book.GetWatchList(2)) << "an empty page gives no list";
}

TEST(WatchPages, ArrayWatchShowsItsElementsAndCharacters)
{
    Fixture f;
    f.symbols.table = {sym("text", 2, 0x40, 2)};
    const std::string hello = "hello";
    std::copy(hello.begin(), hello.end(), f.memory.m_data.begin() + 0x40);
    // The bracketed number is the last index, not a count: 09 gives elements 0 to 9, so ten
    // children.
    ASSERT_TRUE(f.book.AddWatch("text[09][00]", -1, -1));
    const WatchRow &row = f.page().items().front().row;
    EXPECT_EQ(row.label, "text");
    EXPECT_EQ(row.value, "0x40 \"hello\"");
    ASSERT_EQ(row.children.size(), 10u);
    EXPECT_EQ(row.children[9].label, "text[9]");
    EXPECT_EQ(row.children[1].value, "101 'e'");

    // An index past the end of internal RAM stops at its last byte.
    f.symbols.table.push_back(sym("tail", 3, 0xF8, 3));
    // Only 0xF8 to 0xFF fit, which is 8 of the 100 elements asked for.
    f.book.AddWatch("tail[99]", -1, -1);
    EXPECT_EQ(f.page().items().back().row.children.size(), 8u);
}

TEST(WatchPages, MissingSymbolsAndTypes)
{
    Fixture f;
    f.symbols.table = {sym("x", 2, 0x30, 3), sym("untyped", 2, 0x31, 0)};
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Symbol \"nope\" not found! ");
    EXPECT_FALSE(f.book.AddWatch("nope", -1, -1));
    // A symbol of type 0 is found but cannot be shown, so it gets this message and no row.
    boxes.expectOk("Unable to retrieve type information");
    f.book.AddWatch("untyped", -1, -1);
    EXPECT_TRUE(f.page().items().empty());

    // A restore reports each missing watch once and keeps the others.
    WatchList stored = {{"x", "watch.c", "", 2, 0, 0x30, 3, 256},
                        {"gone", "watch.c", "", 2, 0, 0x31, 3, 256}};
    // The lookup goes by name: the stored address 0x31 belongs to another symbol in the table, yet
    // "gone" still counts as missing.
    boxes.expectOk("Symbol \"gone\" not found! ");
    f.book.RestoreWatchList(stored, 1);
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"x"}));
    EXPECT_EQ(boxes.pending(), 0u);
}

// Sound: the editor's line (from 0) is passed from 1, as the scope ranges count. Faulty: a
// local used on its function's first line was "not found".
TEST(WatchPages, EditorLineCountsFromOne)
{
    Fixture f;
    OmfSymbolRecord local = sym("i", 2, 0x30, 3, "main");
    local.lineLo = 10;
    local.lineHi = 20;
    f.symbols.table = {local};
    // The lookup must see 10, the first line of the range 10 to 20; an unchanged 9 would fall
    // outside it.
    EXPECT_TRUE(f.book.AddWatch("i", -1, 9));
    EXPECT_EQ(f.symbols.lastLine, 10);
}

TEST(WatchPages, PagedSfrAsksForItsPage)
{
    struct Case
    {
        int family;
        std::optional<int> typed;
        int asked;
        int page;
    };
    // 256 stands for no page. It results when no page is given (family 6), when the answer is out
    // of range (0x1FF) and when the family is not asked (20). Page 0 is a real answer and must not
    // be taken for a missing one.
    const Case cases[] = {{5, 0x1F, 1, 0x1F}, {6, std::nullopt, 1, 256}, {7, 0x1FF, 1, 256},
                          {18, 0, 1, 0},      {20, 0x1F, 0, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        Fixture f;
        f.context.familyCode = c.family;
        f.context.page = c.typed;
        f.symbols.table = {sym("P1", 2, 0x90, watch_type::Sfr)};
        ASSERT_TRUE(f.book.AddWatch("P1", -1, -1));
        EXPECT_EQ(f.context.pageAsked, c.asked);
        EXPECT_EQ(f.page().items().front().symbol.sfrPage, c.page);
    }
}

// Sound: a refresh shows a watch's trouble in its cell. Faulty: a box came up at every halt,
// once per bad watch, in the middle of the refresh.
TEST(WatchPages, RefreshShowsNoBoxes)
{
    Fixture f;
    f.symbols.table = {sym("odd", 6, 0x30, 3)};
    qm::test::ScriptedMessageBox boxes;
    // Unlike a missing symbol, a watch without a memory space still gets a row after its box, and
    // that row's cell carries the text.
    boxes.expectOk("Memory not specified.");
    f.book.AddWatch("odd", -1, -1);
    f.book.RefreshAll();
    EXPECT_EQ(f.page().items().front().row.value, "Memory not specified.");
    EXPECT_EQ(boxes.requests().size(), 1u);
}

TEST(WatchPages, RefreshReadsEachBlockOncePerPass)
{
    Fixture f;
    // a and b share the block at 0x00 and c lies in the next one, so four watches need three
    // reads.
    f.symbols.table = {sym("a", 2, 0x30, 4), sym("b", 2, 0x34, 4), sym("c", 2, 0x50, 3),
                       sym("code", 0, 0x100, 3)};
    for (const char *name : {"a", "b", "c", "code"})
        f.book.AddWatch(name, -1, -1);
    f.memory.m_data[0x30] = 0x34;
    f.memory.m_data[0x31] = 0x12;
    // Cleared after the adds so that only the reads of the pass count.
    f.memory.reads = 0;
    f.book.RefreshAll();
    EXPECT_EQ(f.memory.reads, 3) << "0x00-0x3F, 0x40-0x7F and one code block";
    // The first watch added is the bottom row, so back() is a: bytes 34 12, low byte first, are
    // 0x1234, or 4660.
    EXPECT_EQ(f.page().items().back().row.value, "4660") << "a refresh shows the new value";
    EXPECT_EQ(f.memory.passCache, (std::vector<bool>{true, false}));

    // Outside a pass every read goes to the target, so an edit reads what it wrote.
    f.memory.reads = 0;
    // Row 0 is "code", the last watch added; -1 means the row itself and not one of its elements.
    ASSERT_TRUE(f.page().EditValue(0, -1, "7"));
    f.book.RefreshAll();
    EXPECT_EQ(f.page().items().front().row.value, "07");
}

TEST(WatchEdits, ValueTable)
{
    using namespace watch_type;
    using Access = FakeWatchMemory::Access;
    struct Case
    {
        OmfSymbolRecord symbol;
        std::string name; // as watched
        int child;
        std::string text;
        int vendor;
        bool written;
        std::vector<Access> writes;
    };
    // Numbers are cut to the width of the type: 300 is 0x12C and leaves 0x2C, and -129 leaves
    // 0x7F. Text that is not a number as a whole, or that needs more than 32 bits, is refused
    // without a write.
    const Case cases[] = {
        {sym("n", 2, 0x30, Int), "n", -1, "0x10", 0, true, {{0x30, {0x00, 0x10}, 19}}},
        {sym("n", 2, 0x30, Int), "n", -1, "0x10", 5, true, {{0x30, {0x10, 0x00}, 19}}},
        {sym("n", 2, 0x30, Int), "n", -1, "0", 5, true, {{0x30, {0x00, 0x00}, 19}}},
        {sym("n", 2, 0x30, Int), "n", -1, " -2 ", 0, true, {{0x30, {0xFF, 0xFE}, 19}}},
        {sym("n", 2, 0x30, Int), "n", -1, "abc", 5, false, {}},
        {sym("n", 2, 0x30, Int), "n", -1, "09", 5, false, {}},
        {sym("n", 2, 0x30, Int), "n", -1, "12abc", 5, false, {}},
        {sym("n", 2, 0x30, Int), "n", -1, "", 5, false, {}},
        {sym("c", 2, 0x30, UnsignedChar), "c", -1, "300", 5, true, {{0x30, {0x2C}, 19}}},
        {sym("n", 2, 0x30, Int), "n", -1, "0x12345", 5, true, {{0x30, {0x45, 0x23}, 19}}},
        {sym("n", 2, 0x30, Int), "n", -1, "0x100000000", 5, false, {}},
        {sym("c", 2, 0x30, UnsignedChar), "c", -1, "-1", 5, true, {{0x30, {0xFF}, 19}}},
        {sym("c", 2, 0x30, SignedChar), "c", -1, "-129", 5, true, {{0x30, {0x7F}, 19}}},
        {sym("f", 1, 0x200, Float), "f", -1, "1.5", 0, true, {{0x200, {0x3F, 0xC0, 0, 0}, 23}}},
        {sym("flag", 4, 0x0A, Bit), "flag", -1, "1", 5, true, {{0x21, {0x05}, 19}}},
        {sym("flag", 4, 0x0A, Bit), "flag", -1, "256", 5, true, {{0x21, {0x05}, 19}}},
        {sym("flag", 4, 0x0A, Bit), "flag[03]", 2, "1", 5, true, {{0x21, {0x11}, 19}}},
        {sym("buf", 1, 0x100, UnsignedChar), "buf[03]", 2, "0x7", 5, true, {{0x102, {7}, 23}}},
        {sym("buf", 1, 0x100, UnsignedChar), "buf[03]", -1, "1", 5, false, {}},
        {sym("P1", 2, 0x90, Sfr), "P1", -1, "1", 5, false, {}},
        {sym("last", 3, 0xFF, UnsignedChar), "last", -1, "1", 5, true, {{0xFF, {1}, 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " <- " + c.text);
        Fixture f;
        f.context.vendorCode = c.vendor;
        // A bit is written as part of its byte, so this neighbour must survive. Bit 0x0A is bit 2
        // of byte 0x21, and 0x01 with 0x04 gives 0x05. Element 2 of flag[03] is bit 0x0C, which
        // gives 0x11. The text 256 sets the bit although its low byte is 0.
        f.memory.m_data[0x21] = 0x01; // a neighbour of the bit at 0x0A
        f.symbols.table = {c.symbol};
        qm::test::ScriptedMessageBox boxes;
        if (c.name == "P1")
            boxes.expectOk("Modifying SFR variables from the Watch Window is currently");
        if (c.name == "buf[03]" && c.child < 0)
            boxes.expectOk("Unable to edit memory location from Watch Window.");
        ASSERT_TRUE(f.book.AddWatch(c.name, -1, -1));
        EXPECT_EQ(f.page().EditValue(0, c.child, c.text), c.written);
        EXPECT_EQ(f.memory.writes, c.writes);
        // The writes list holds the edited byte alone, while the commit also carries the byte
        // after it. 0xFF has no byte after it in its space, so its commit stays at one.
        if (c.written && c.name == "last") {
            EXPECT_EQ(f.memory.commits.front().bytes.size(), 1u) << "the space's last byte";
        }
        if (c.written && c.name == "c") {
            EXPECT_EQ(f.memory.commits.front().bytes.size(), 2u) << "with the byte after it";
        }
    }
}

// Sound: an edit counts as written only when the target took it, and only while the target
// is connected and halted. Faulty: a refused write looked written.
TEST(WatchEdits, RefusedWritesAndRunningTargetsFail)
{
    Fixture f;
    f.symbols.table = {sym("n", 2, 0x30, watch_type::Int)};
    ASSERT_TRUE(f.book.AddWatch("n", -1, -1));
    f.memory.refuseWrites = true;
    EXPECT_FALSE(f.page().EditValue(0, -1, "5"));
    f.memory.refuseWrites = false;
    f.context.idle = false;
    EXPECT_FALSE(f.page().EditValue(0, -1, "5"));
    // The one entry is the refused attempt, which did reach the memory; the edit on a target that
    // is not idle stops before that.
    EXPECT_EQ(f.memory.writes.size(), 1u);
}

// Memory classes, pointer spaces and generic tags are separate numberings: class 3 becomes pointer
// space 1, and pointer space 5 becomes class 0. Passing one kind of number to another kind's
// function would pick the wrong memory.
TEST(WatchTypes, MappingTables)
{
    std::string message;
    EXPECT_EQ(MemoryClassToReadSpace(3), watch_space::DataRead);
    EXPECT_EQ(MemoryClassToWriteSpace(1), watch_space::XdataWrite);
    EXPECT_EQ(MemoryClassToReadSpace(5, &message), watch_space::None);
    EXPECT_EQ(message, "Memory not specified.\r\nInvalid Watch Window Variable!");
    EXPECT_EQ(PointerSpaceToMemoryClass(5), 0);
    EXPECT_EQ(PointerSpaceToReadSpace(4), watch_space::DataRead);
    EXPECT_EQ(MemoryClassToPointerSpace(3), 1);
    EXPECT_EQ(GenericTagToReadSpace(254), watch_space::XdataRead);
    EXPECT_EQ(GenericTagToReadSpace(7, &message), -1);
    EXPECT_EQ(GenericTagToMemoryClass(255), 0);
}
