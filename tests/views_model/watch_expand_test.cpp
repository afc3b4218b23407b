/*
 * Builds type trees by hand, places objects of those types in a fake target's memory and checks
 * the rows a watch page makes of them. Bytes go into a memory space first, then Typed::add
 * registers a symbol with its type and returns the new row, whose children are the expanded
 * members, elements or pointed-to values. The tests then refresh the book or edit a row by its
 * path, and compare the rows as one line of text or the writes that reached the target. A message
 * box has to be scripted before the call that raises it, and a pending count of 0 shows that it
 * came up.
 */
#include "objfiles/omf_records.h"
#include "objfiles/omf_type.h"
#include "views/model/watch_expand.h"
#include "views/model/watch_page.h"
#include "views/model/watch_types.h"

#include "tests/support/scripted_message_box.h"
#include "tests/views_model/fake_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace qm::views;
using namespace qm::views::watch_type;
using qm::objfiles::OmfTypeNode;
using qm::objfiles::TypeRef;

namespace {

using namespace qm::views::test;

// Type trees as the object readers build them.
TypeRef scalar(int code)
{
    return qm::objfiles::makeScalar(std::uint8_t(code));
}

TypeRef list(std::vector<std::pair<std::string, TypeRef>> items)
{
    auto node = std::make_shared<OmfTypeNode>();
    // Each member gets the same 0 as its first value, so the place of a member can't come from
    // there; it has to follow from the sizes of the members before it.
    node->code = qm::objfiles::TypeMemberList;
    for (auto &[name, type] : items)
        node->members.push_back({0, type, name});
    return node;
}

TypeRef record(std::vector<std::pair<std::string, TypeRef>> items, bool isUnion = false)
{
    auto node = std::make_shared<OmfTypeNode>();
    node->code = qm::objfiles::TypeStruct;
    node->isUnion = isUnion;
    // The members hang one level down, in a list node reached through target. A union has the same
    // shape and differs by its flag alone.
    node->target = list(std::move(items));
    return node;
}

TypeRef pointer(int attribute, int size, int space, TypeRef target)
{
    auto node = std::make_shared<OmfTypeNode>();
    node->code = qm::objfiles::TypePointer;
    // Attribute, size and space sit at indexes 1, 2 and 3. Each is cut to a byte.
    node->bytes = {1, std::uint8_t(attribute), std::uint8_t(size), std::uint8_t(space), 0};
    node->target = std::move(target);
    return node;
}

TypeRef generic(TypeRef target)
{
    // Such a pointer takes three bytes in target memory: the address, low byte first, then a tag
    // that selects the memory space. The bytes 00 12 01 mean xdata 0x1200.
    return pointer(1, 3, 0, std::move(target));
}

TypeRef array(std::vector<std::uint16_t> dimensions, TypeRef element)
{
    auto node = std::make_shared<OmfTypeNode>();
    node->code = qm::objfiles::TypeArray;
    // The size is the product of the dimensions times the element size, so {2, 3} of a one-byte
    // type takes 6 bytes.
    node->dimensions = std::move(dimensions);
    node->target = std::move(element);
    return node;
}

TypeRef bit(bool wide, int number)
{
    auto node = std::make_shared<OmfTypeNode>();
    node->code = qm::objfiles::TypeBitField;
    // wide selects a 16-bit unit instead of an 8-bit one, and number is the bit's position within
    // that unit.
    node->bytes = {0, 0, std::uint8_t(wide ? 1 : 0), std::uint8_t(number), 1};
    return node;
}

// A row and everything under it as one line: label=value(children; ...).
std::string dump(const WatchRow &row)
{
    std::string text = row.label + "=" + row.value;
    // A row without children gets no brackets, so a scalar and an object that expanded to nothing
    // look alike here.
    if (row.children.empty())
        return text;
    text += "(";
    for (std::size_t i = 0; i < row.children.size(); ++i)
        text += (i ? "; " : "") + dump(row.children[i]);
    return text + ")";
}

constexpr int Xdata = 1, Data = 2;

// A page over a fake halted target, SDCC byte order (low byte first), hexadecimal.
struct Typed
{
    Typed()
    {
        book.SetBase(0, 0);
    }
    std::vector<std::uint8_t> &data() { return memory.space(watch_space::DataRead); }
    std::vector<std::uint8_t> &xdata() { return memory.space(watch_space::XdataRead); }
    void put(std::vector<std::uint8_t> &space, std::uint32_t at, std::vector<std::uint8_t> bytes)
    {
        // There is no bounds check: at plus the number of bytes must stay within the space.
        std::copy(bytes.begin(), bytes.end(), space.begin() + at);
    }
    const WatchRow &add(const TypeRef &type, int memoryClass, std::int32_t address,
                        const std::string &name = "v")
    {
        // The record goes into the symbol table as well as the book, with the type's own code and
        // the full tree attached. The returned row lives in the page's item list, so finish with
        // the reference before adding another object.
        qm::objfiles::OmfSymbolRecord r = watchSym(name, memoryClass, address, type->code);
        r.type = type;
        symbols.table.push_back(r);
        book.addRecord(r, name, -1);
        return book.page(0).items().back().row;
    }
    FakeWatchMemory memory;
    FakeSymbols symbols;
    FakeContext context;
    // Must stay the last member: it is built from the three above, which are initialised earlier
    // and destroyed later than it.
    WatchBook book{memory, symbols, context};
};

} // namespace

TEST(WatchExpansion, TypedObjectsExpandWithTheirValues)
{
    const TypeRef u8 = scalar(UnsignedChar), i16 = scalar(Int);
    struct Case
    {
        const char *name;
        TypeRef type;
        int memoryClass;
        std::int32_t address;
        // Fills the target before the object is added.
        std::function<void(Typed &)> memory;
        const char *rows;
    };
    const auto data = [](std::uint32_t at, std::vector<std::uint8_t> bytes) {
        // Captures by copy, because at and bytes are gone by the time the returned function runs.
        return [=](Typed &t) { t.put(t.data(), at, bytes); };
    };
    // Members are packed with no gaps. The union takes 2 bytes, so the z after it is read at 0x32.
    // The 2 by 3 array takes 6, which puts its z at 0x36, although rows appear for the first
    // dimension alone. The bit fields f0 and f1 share byte 0x30, where 0x02 gives 0 and 1, and c
    // follows at 0x31. The 16-bit unit 01 02 is 0x0201 with the low byte first, so bits 0 and 9
    // are set and bit 8 is clear.
    const Case cases[] = {
        {"a structure", record({{"a", i16}, {"c", u8}}), Data, 0x30,
         data(0x30, {0x34, 0x12, 0x41}), "v={...}(a=0x1234; c=0x41 'A')"},
        {"a union's members all read at its address", record({{"i", i16}, {"b", u8}}, true),
         Data, 0x30, data(0x30, {0x34, 0x12}), "v={...}(i=0x1234; b=0x34 '4')"},
        {"a member after a union starts past its largest member",
         record({{"u", record({{"i", i16}, {"b", u8}}, true)}, {"z", u8}}), Data, 0x30,
         data(0x30, {1, 2, 0x5A}), "v={...}(u={...}(i=0x0201; b=0x01 '.'); z=0x5a 'Z')"},
        {"an array of structures", array({2}, record({{"x", u8}, {"y", u8}})), Data, 0x30,
         data(0x30, {0x31, 0x32, 0x33, 0x34}),
         "v=0x30(v[0]={...}(x=0x31 '1'; y=0x32 '2'); v[1]={...}(x=0x33 '3'; y=0x34 '4'))"},
        {"a two-dimensional array is stepped over whole",
         record({{"m", array({2, 3}, u8)}, {"z", u8}}), Data, 0x30,
         data(0x30, {'a', 'b', 0, 0, 0, 0, 'z'}),
         "v={...}(m=0x30 \"ab\"(m[0]=0x61 'a'; m[1]=0x62 'b'); z=0x7a 'z')"},
        {"a pointer to int", pointer(0, 1, 4, i16), Data, 0x30,
         [](Typed &t) { t.put(t.data(), 0x30, {0x40}); t.put(t.data(), 0x40, {0x78, 0x56}); },
         "v=0x0040(*v=0x5678)"},
        {"generic tag 0 reads data", generic(u8), Data, 0x30,
         [](Typed &t) { t.put(t.data(), 0x30, {0x50, 0, 0}); t.data()[0x50] = 0x11; },
         "v=0x0050(*v=0x11 '.')"},
        {"generic tag 1 reads xdata", generic(u8), Data, 0x30,
         [](Typed &t) { t.put(t.data(), 0x30, {0x00, 0x12, 1}); t.xdata()[0x1200] = 0x22; },
         "v=0x1200(*v=0x22 '\"')"},
        {"generic tag 254 reads xdata", generic(u8), Data, 0x30,
         [](Typed &t) { t.put(t.data(), 0x30, {0x01, 0x12, 254}); t.xdata()[0x1201] = 0x23; },
         "v=0x1201(*v=0x23 '#')"},
        {"generic tag 255 reads code", generic(u8), Data, 0x30,
         [](Typed &t) {
             // Address 0x0102, low byte first, then the tag.
             t.put(t.data(), 0x30, {0x02, 0x01, 255});
             t.memory.space(watch_space::CodeRead)[0x0102] = 0x24;
         },
         "v=0x0102(*v=0x24 '$')"},
        {"generic tag 7 reads nothing", generic(u8), Data, 0x30, data(0x30, {0x50, 0, 7}),
         "v=Unable to update v(*v=?\?)"},
        {"an array of generic pointers", array({2}, generic(u8)), Xdata, 0x100,
         [](Typed &t) {
             // Two pointers of three bytes each: 0x0010 with tag 0 leads to data, 0x0020 with tag
             // 1 to xdata. The space of a pointed-to value comes from the tag, not from where the
             // array itself lies.
             t.put(t.xdata(), 0x100, {0x10, 0, 0, 0x20, 0, 1});
             t.data()[0x10] = 0x31;
             t.xdata()[0x20] = 0x32;
         },
         "v=0x100(v[0]=0x0010(*v[0]=0x31 '1'); v[1]=0x0020(*v[1]=0x32 '2'))"},
        {"a pointer to a structure", generic(record({{"a", u8}, {"b", u8}})), Data, 0x30,
         [](Typed &t) { t.put(t.data(), 0x30, {0x00, 0x02, 1}); t.put(t.xdata(), 0x200, {5, 6}); },
         "v=0x0200(*v={...}(a=0x05 '.'; b=0x06 '.'))"},
        {"8-bit bit fields, then the next member",
         record({{"f0", bit(false, 0)}, {"f1", bit(false, 1)}, {"c", u8}}), Data, 0x30,
         data(0x30, {0x02, 0x43}), "v={...}(f0=0; f1=1; c=0x43 'C')"},
        {"a 16-bit unit in the tool chain's order",
         record({{"lo", bit(true, 0)}, {"b8", bit(true, 8)}, {"b9", bit(true, 9)}}), Data,
         0x30, data(0x30, {0x01, 0x02}), "v={...}(lo=1; b8=0; b9=1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qm::test::ScriptedMessageBox boxes;
        Typed t;
        // Has to come before add, which already reads the values for the new rows.
        c.memory(t);
        // A tag that selects no space raises a box and leaves the pointed-to value as question
        // marks. The other cases must run without one.
        if (std::string(c.name) == "generic tag 7 reads nothing")
            boxes.expectOk("Unable to update v");
        t.add(c.type, c.memoryClass, c.address);
        t.book.RefreshAll();
        EXPECT_EQ(dump(t.book.page(0).items().back().row), c.rows);
        EXPECT_EQ(boxes.pending(), 0u);
    }
}

TEST(WatchExpansion, SizesAndADamagedDescriptor)
{
    const TypeRef u8 = scalar(UnsignedChar), i16 = scalar(Int);
    // A structure adds its members, 2 + 1, while a union takes its largest, here the 4 bytes of
    // the long.
    EXPECT_EQ(TypeExpander::TypeByteSize(record({{"a", i16}, {"c", u8}})), 3u);
    EXPECT_EQ(TypeExpander::TypeByteSize(record({{"a", i16}, {"l", scalar(Long)}}, true)), 4u);
    EXPECT_EQ(TypeExpander::TypeByteSize(
                  record({{"u", record({{"m", array({2, 3}, u8)}, {"c", u8}}, true)}})),
              6u)
        << "an array in a union counts all its elements";
    // f0 and f7 share one byte and w brings a 16-bit unit of its own, so 1 + 2 gives 3.
    EXPECT_EQ(TypeExpander::TypeByteSize(
                  record({{"f0", bit(false, 0)}, {"f7", bit(false, 7)}, {"w", bit(true, 3)}})),
              3u);
    EXPECT_EQ(TypeExpander::TypeByteSize(generic(u8)), 3u);

    // 60,000 ints from xdata 0x8000 would run 0x6A60 bytes past the end of xdata.
    Typed t;
    const WatchRow &row = t.add(array({60000}, i16), Xdata, 0x8000);
    // From 0x8000 to the end of xdata there are 0x8000 bytes, room for 16384 ints of two bytes.
    // Elements beyond the end of the space get no row.
    EXPECT_EQ(row.children.size(), 16384u);
    EXPECT_EQ(row.children.back().label, "v[16383]");
    const WatchRow &nested = t.add(record({{"big", array({60000}, i16)}}), Data, 0xF0);
    // The same limit holds for an array inside a structure: 0xF0 to 0xFF is 16 bytes, or 8 ints.
    EXPECT_EQ(nested.children.front().children.size(), 8u) << "data ends at 0xFF";
}

TEST(WatchExpansion, ARefreshUpdatesEveryRowInPlace)
{
    Typed t;
    const TypeRef type = record({{"a", scalar(Int)}, {"p", generic(scalar(UnsignedChar))}});
    t.put(t.data(), 0x30, {0x01, 0x00, 0x40, 0, 0});
    t.data()[0x40] = 0x41;
    t.add(type, Data, 0x30);
    // The pointer itself moves from 0x40 to 0x50, so the refresh has to follow it anew and show
    // 0x42, not the 0x41 still lying at the old address.
    t.put(t.data(), 0x30, {0x02, 0x00, 0x50, 0, 0});
    t.data()[0x50] = 0x42;
    t.book.RefreshAll();
    EXPECT_EQ(dump(t.book.page(0).items().back().row),
              "v={...}(a=0x0002; p=0x0050(*p=0x42 'B'))");
}

// Edits of rows inside typed objects: what reaches the target, or the refusal.
TEST(WatchExpansion, EditsWriteTheRowsBytes)
{
    using Write = FakeWatchMemory::Access;
    const TypeRef u8 = scalar(UnsignedChar), i16 = scalar(Int);
    struct Case
    {
        const char *name;
        TypeRef type;
        int memoryClass;
        // Child indexes from the watched row downwards. An empty path is the row itself; {0, 1} is
        // the second member of the structure a pointer leads to.
        std::vector<int> path;
        std::string text;
        std::vector<Write> writes; // empty: refused
        // Null where no box is expected, which includes text that is no number: that edit is
        // refused without a message.
        const char *box = nullptr;
    };
    // Addresses add up as in the expansion: element 2 of the two-byte unions at 0x100 lies at
    // 0x104, and writing its member b touches one byte. Editing a generic pointer replaces the two
    // address bytes and leaves the tag. Bit edits rewrite the whole unit: 0xF1 with bit 3 set
    // becomes 0xF9, and bit 9 of F1 F5 is bit 1 of the second byte, giving F1 F7. 300 is 0x12C, so
    // a one-byte member receives 0x2C.
    const Case cases[] = {
        {"a structure member", record({{"c", u8}, {"a", i16}}), Data, {1}, "0x10",
         {{0x31, {0x10, 0x00}, watch_space::DataWrite}}},
        {"a member through a pointer to xdata", generic(record({{"c", u8}, {"a", i16}})), Data,
         {0, 1}, "0x1234", {{0x201, {0x34, 0x12}, watch_space::XdataWrite}}},
        {"the value behind a pointer to int", pointer(0, 1, 4, i16), Data, {0}, "-1",
         {{0x40, {0xFF, 0xFF}, watch_space::DataWrite}}},
        {"a pointer's own address part", generic(u8), Data, {}, "0x0060",
         {{0x30, {0x60, 0x00}, watch_space::DataWrite}}},
        {"an array-of-unions element",
         array({3}, record({{"i", i16}, {"b", u8}}, true)), Xdata, {2, 1}, "7",
         {{0x104, {0x07}, watch_space::XdataWrite}}},
        {"a bit-field bit keeps its neighbours",
         record({{"f0", bit(false, 0)}, {"f3", bit(false, 3)}}), Data, {1}, "1",
         {{0x30, {0xF9}, watch_space::DataWrite}}},
        {"a bit of a 16-bit unit", record({{"b9", bit(true, 9)}}), Data, {0}, "1",
         {{0x30, {0xF1, 0xF7}, watch_space::DataWrite}}},
        // The walk finds no member under the watch's own name.
        {"a structure's own row", record({{"c", u8}}), Data, {}, "1", {},
         "Could not modify \"v\"!"},
        {"an array of structures' own row", array({2}, record({{"c", u8}})), Data, {}, "1", {},
         "Could not modify \"v\"!"},
        {"a structure's own row and text that is no number", record({{"c", u8}}), Data, {},
         "zz", {}},
        {"a nested structure's row", record({{"s", record({{"c", u8}})}}), Data, {0}, "1", {},
         "Unable to edit memory location from Watch Window."},
        {"an array's own row", array({2}, u8), Data, {}, "1", {},
         "Unable to edit memory location from Watch Window."},
        {"text that is no number", record({{"c", u8}}), Data, {0}, "12abc", {}},
        {"a number wider than its member: the low byte", record({{"c", u8}}), Data, {0}, "300",
         {{0x30, {0x2C}, watch_space::DataWrite}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qm::test::ScriptedMessageBox boxes;
        Typed t;
        // Start bytes with many bits set, so that a bit edit which lost its neighbours would show.
        t.put(t.data(), 0x30, {0xF1, 0xF5, 0x00});
        // These cases need a generic pointer at 0x30 instead: address 0x0200 with tag 1, xdata.
        if (c.name == std::string("a member through a pointer to xdata")
            || c.name == std::string("a pointer's own address part"))
            t.put(t.data(), 0x30, {0x00, 0x02, 1});
        // This pointer is one byte wide, so 0x40 is its whole value.
        if (c.name == std::string("the value behind a pointer to int"))
            t.put(t.data(), 0x30, {0x40});
        if (c.box)
            boxes.expectOk(c.box);
        t.add(c.type, c.memoryClass, c.memoryClass == Xdata ? 0x100 : 0x30);
        // Drops anything recorded while the object was added, so that the comparison sees the edit
        // alone.
        t.memory.writes.clear();
        const bool written = t.book.page(0).EditValue(0, c.path, c.text);
        // An empty list of writes marks a refusal, so the expected result follows from it.
        EXPECT_EQ(written, !c.writes.empty());
        EXPECT_EQ(t.memory.writes, c.writes);
        EXPECT_EQ(boxes.pending(), 0u);
    }
}

// Sound: a member row the last refresh showed under a pointer that now points nowhere (its tag
// changed in the RAM window, which refreshes no watch) is refused by its name, with nothing
// written. Faulty: the generic refusal that names no row.
TEST(WatchExpansion, ARowTodaysWalkLacksIsRefusedByName)
{
    qm::test::ScriptedMessageBox boxes;
    Typed t;
    t.put(t.data(), 0x30, {0x00, 0x02, 1});
    t.put(t.xdata(), 0x200, {0x41, 0x34, 0x12});
    t.add(generic(record({{"c", scalar(UnsignedChar)}, {"a", scalar(Int)}})), Data, 0x30);
    ASSERT_EQ(dump(t.book.page(0).items().back().row),
              "v=0x0200(*v={...}(c=0x41 'A'; a=0x1234))");
    // Overwrites the tag, the third byte of the pointer, and leaves the address 0x0200 alone. Tag
    // 7 selects no space. Without a refresh the page still holds the old rows, so the path {0, 1}
    // still leads to "a".
    t.data()[0x32] = 7;
    t.memory.writes.clear();
    boxes.expectOk("Could not modify \"a\"!");
    EXPECT_FALSE(t.book.page(0).EditValue(0, {0, 1}, "5"));
    EXPECT_TRUE(t.memory.writes.empty());
    EXPECT_EQ(boxes.pending(), 0u);
}
