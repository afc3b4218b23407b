/*
 * Walks a symbol's type tree and the target's memory together and builds the watch rows.
 * ExpandType() starts a Walk, an address with its memory class, and node() passes each type to the
 * method for its kind, which adds rows and moves the walk past the object. A pointer opens a
 * second walk at its target, so its siblings keep their place. The steps must agree with
 * TypeByteSize(), or later members would be read from wrong addresses. The row count and the
 * message switch are shared by the whole expansion.
 */
#include "watch_expand.h"

#include "platform/message_box.h"
#include "views/model/watch_symbol.h"
#include "views/model/watch_types.h"

#include <algorithm>
#include <cstdio>

namespace qm::views {

using namespace watch_type;
using objfiles::OmfTypeNode;
using objfiles::TypeRef;

namespace {

// However a descriptor is damaged, one watch never makes more rows than this.
constexpr std::size_t MaxRows = 0x10000;
// Sizes stop growing here, so sums and products of damaged descriptors cannot overflow.
constexpr std::uint32_t MaxSize = 0x10000;

bool isGeneric(const OmfTypeNode &pointer)
{
    return pointer.bytes[1] == 1 || pointer.bytes[1] == 3;
}

// A generic pointer has three bytes, a tag and a 16-bit address, whatever length its descriptor
// gives.
std::uint32_t pointerSize(const OmfTypeNode &pointer)
{
    return isGeneric(pointer) ? 3 : pointer.bytes[2];
}

int unitOf(const OmfTypeNode &bitField)
{
    return bitField.bytes[2] ? 2 : 1;
}

// The mask keeps the bit inside its unit: a stored 11 stays 11 in a two-byte unit and becomes 3 in
// a one-byte unit.
int bitOf(const OmfTypeNode &bitField)
{
    return bitField.bytes[3] & (unitOf(bitField) * 8 - 1);
}

std::string hex4(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", unsigned(value & 0xFFFF));
    return text;
}

std::string firstLine(const std::string &text)
{
    // Without a line break the search gives npos, and substr() returns the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

// A member list's bit fields: the bits of one unit are listed one item each, and the unit's
// bytes are passed once, after its last listed bit.
class BitUnits
{
public:
    /// Before a bit-field item: whether it starts a new unit (the one before is then closed).
    std::uint32_t take(const OmfTypeNode &bitField)
    {
        // Bits must rise within a unit; a repeated or lower bit, or another unit size, starts the
        // next one. One-byte fields with bits 0, 3 and 1 thus take two bytes: the third field
        // closes the first unit, and the last close() counts the second.
        const int unit = unitOf(bitField), bit = bitOf(bitField);
        std::uint32_t closed = 0;
        if (m_unit && (bit <= m_lastBit || unit != m_unit))
            closed = close();
        m_unit = unit;
        m_lastBit = bit;
        return closed;
    }
    /// After an item: the bytes the unit covers once its last bit has been listed.
    std::uint32_t afterBit() { return m_lastBit == m_unit * 8 - 1 ? close() : 0; }
    // Returns 0 when no unit is open, so callers may close before each ordinary member and again
    // at the end of the list.
    std::uint32_t close()
    {
        const auto bytes = std::uint32_t(m_unit);
        m_unit = 0;
        m_lastBit = -1;
        return bytes;
    }

private:
    int m_unit = 0;
    int m_lastBit = -1;
};

// Every element of every dimension.
std::uint32_t arraySize(const OmfTypeNode &array)
{
    // The limit is applied after each dimension, in 64 bits: 300 by 300 one-byte elements come to
    // 90000 and are cut to 65536. A dimension of 0 makes the whole size 0.
    std::uint64_t total = TypeExpander::TypeByteSize(array.target);
    for (std::uint16_t d : array.dimensions)
        total = std::min<std::uint64_t>(total * d, MaxSize);
    return std::uint32_t(total);
}

} // namespace

// `value` is written only on success. Generic pointers are read at an address wrapped to 64K,
// others at the address as given.
bool ReadPointer(WatchReader &reader, const WatchFormat &format, std::uint32_t address,
                 int size, int attribute, std::uint8_t readSpace, std::uint32_t &value)
{
    const bool generic = attribute == 1 || attribute == 3;
    const int length = generic ? 3 : size;
    if (length < 1 || length > 4)
        return false;
    std::uint8_t bytes[4] = {};
    if (reader.read(bytes, generic ? address % 0x10000 : address, std::uint32_t(length),
                    readSpace)
        < 0)
        return false;
    // Puts the most significant byte first. Attribute 3 is stored reversed whatever the format
    // says; the bytes 34 12 01 become 01 12 34 and give 0x011234, tag 1 and address 0x1234.
    if (attribute == 3 || (length > 1 && lowByteFirst(format.vendor, format.proMode)))
        ReverseBytes(bytes, length);
    value = 0;
    for (int i = 0; i < length; ++i)
        value = value << 8 | bytes[i];
    return true;
}

// The format is copied, but the reader is kept by reference and must outlive the expander.
TypeExpander::TypeExpander(WatchReader &reader, const WatchFormat &format, bool messages)
    : m_reader(reader)
    , m_format(format)
    , m_messages(messages)
{}

// Recursion stops at a pointer, which counts with its own bytes only, so a structure that points
// to its own type still has a finite size. A missing type counts 0.
std::uint32_t TypeExpander::TypeByteSize(const TypeRef &type, bool inUnion)
{
    if (!type)
        return 0;
    const OmfTypeNode &t = *type;
    switch (t.code) {
    case objfiles::TypeMemberList: {
        std::uint32_t total = 0;
        BitUnits units;
        // Members of 1, 2 and 1 bytes give 4 in a structure and 2 in a union.
        const auto add = [&](std::uint32_t size) {
            total = inUnion ? std::max(total, size) : std::min(total + size, MaxSize);
        };
        for (const objfiles::OmfMemberItem &item : t.members) {
            if (!item.type)
                continue;
            if (item.type->code == objfiles::TypeBitField) {
                add(units.take(*item.type));
                add(units.afterBit());
                continue;
            }
            add(units.close());
            add(TypeByteSize(item.type));
        }
        add(units.close());
        return total;
    }
    case objfiles::TypeStruct:
        return t.target ? TypeByteSize(t.target, t.isUnion) : t.size;
    case objfiles::TypePointer:
        return pointerSize(t);
    case objfiles::TypeArray:
        return arraySize(t);
    case objfiles::TypeBitField:
        return std::uint32_t(unitOf(t));
    case objfiles::TypeMember:
        return t.members.empty() ? 0 : TypeByteSize(t.members.front().type);
    default:
        return t.code < FirstStructured ? std::uint32_t(TypeSize(t.code)) : 0;
    }
}

// The row count and the message switch carry over from one call to the next, so an expander serves
// one watch. A negative address starts the walk at 0.
WatchRow TypeExpander::ExpandType(const TypeRef &type, const std::string &name,
                                  std::int32_t address, int memoryClass)
{
    std::vector<WatchRow> rows;
    Walk walk{std::uint32_t(std::max(address, 0)), memoryClass};
    node(type, name, walk, rows);
    // A bare member list gives several rows, or none, and then needs a parent row to hold them.
    if (rows.size() == 1)
        return std::move(rows.front());
    WatchRow top{name, "{...}", std::move(rows), {}};
    return top;
}

// With messages on, the first failure opens a box and leaves the unknown mark in its row; later
// failures put their first line into the cell.
void TypeExpander::tell(const std::string &text, WatchRow &row)
{
    if (m_messages) {
        platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
        m_messages = false; // one box per watch, not one per member
        row.value = UnknownValue;
    } else {
        row.value = firstLine(text);
    }
}

// Success is read from `why` still being empty, so the caller has to pass a fresh string.
bool TypeExpander::spaceOf(int memoryClass, std::uint8_t &read, std::uint8_t &write,
                           std::string &why)
{
    read = MemoryClassToReadSpace(memoryClass, &why);
    write = MemoryClassToWriteSpace(memoryClass);
    return why.empty();
}

// The test for size 0 comes first because size - 1 would wrap around. In a space ending at 0xFF,
// two bytes at 0xFE fit and three do not.
bool TypeExpander::fits(const Walk &walk, std::uint32_t size) const
{
    std::string why;
    const std::uint8_t space = MemoryClassToReadSpace(walk.memoryClass, &why);
    return why.empty() && size >= 1 && walk.address + size - 1 <= spaceEnd(space);
}

// Leaves the walk where it is; the caller steps on. The cell becomes editable only after the space
// and range checks, so a row that failed them takes no edits.
WatchRow TypeExpander::scalar(const std::string &name, int typeCode, const Walk &walk,
                              int unitLength, int bitNumber)
{
    ++m_rows;
    WatchRow row{name, {}, {}, {}};
    std::uint8_t read = 0, write = 0;
    std::string why;
    if (!spaceOf(walk.memoryClass, read, write, why)) {
        tell(why, row);
        return row;
    }
    // A bit field needs its whole unit to be readable, and a type without a size is tested as one
    // byte.
    const int size = typeCode == BitFieldBit ? unitLength : std::max(TypeSize(typeCode), 1);
    if (!fits(walk, std::uint32_t(size))) {
        row.value = UnknownValue;
        return row;
    }
    row.value = FormatValue(m_reader, m_format, std::int32_t(walk.address), typeCode, read,
                            WatchSymbol::AllPages, unitLength, bitNumber);
    // Keeps the address and spaces the value was read with, so that an edit reaches the same
    // bytes.
    row.cell = {true, walk.address, read, write, typeCode, unitLength, bitNumber,
                WatchSymbol::AllPages};
    return row;
}

void TypeExpander::node(const TypeRef &type, const std::string &name, Walk &walk,
                        std::vector<WatchRow> &into)
{
    // The row limit also ends a chain of pointers that leads back to its own type, which would
    // otherwise be followed for as long as the pointers can be read.
    if (!type || m_rows >= MaxRows)
        return;
    const OmfTypeNode &t = *type;
    switch (t.code) {
    case objfiles::TypeStruct: {
        ++m_rows;
        WatchRow row{name, "{...}", {}, {}};
        // members() leaves a union's walk at its start, so the end is computed from here: a union
        // of 1 and 4 bytes at 0x20 moves the walk to 0x24.
        const std::uint32_t start = walk.address;
        if (t.target)
            members(*t.target, t.isUnion, walk, row.children);
        // Past the whole object, a union's largest member included.
        walk.address = start + TypeByteSize(type);
        into.push_back(std::move(row));
        return;
    }
    case objfiles::TypeMemberList:
        members(t, false, walk, into);
        return;
    case objfiles::TypePointer:
        pointer(t, name, walk, into);
        return;
    case objfiles::TypeArray:
        array(t, name, walk, into);
        return;
    case objfiles::TypeBitField:
        // The address stays put, because the next field may share the unit; members() moves on
        // when the unit closes.
        into.push_back(scalar(name, BitFieldBit, walk, unitOf(t), bitOf(t)));
        return;
    case objfiles::TypeMember:
        if (!t.members.empty())
            node(t.members.front().type, t.members.front().name, walk, into);
        return;
    default:
        // A type without a size gets no row and takes no space.
        if (t.code < FirstStructured && TypeSize(t.code) > 0) {
            into.push_back(scalar(name, t.code, walk));
            walk.address += std::uint32_t(TypeSize(t.code));
        }
        return;
    }
}

void TypeExpander::members(const OmfTypeNode &list, bool isUnion, Walk &walk,
                           std::vector<WatchRow> &into)
{
    const std::uint32_t start = walk.address;
    BitUnits units;
    // A union's members overlap, so its bit units do not move the walk.
    const auto pass = [&](std::uint32_t bytes) {
        if (!isUnion)
            walk.address += bytes;
    };
    for (const objfiles::OmfMemberItem &item : list.members) {
        if (!item.type || m_rows >= MaxRows)
            continue;
        if (item.type->code == objfiles::TypeBitField) {
            // The order matters: first step past a finished unit, then show the bit at the current
            // one, then step on if that was its last bit. At 0x20, one-byte fields with bits 0 and
            // 7 both read 0x20, and the next member starts at 0x21.
            pass(units.take(*item.type));
            node(item.type, item.name, walk, into);
            pass(units.afterBit());
            continue;
        }
        pass(units.close());
        // Every member of a union starts at the union's address.
        if (isUnion)
            walk.address = start;
        node(item.type, item.name, walk, into);
    }
    pass(units.close());
    if (isUnion)
        walk.address = start;
}

void TypeExpander::pointer(const OmfTypeNode &t, const std::string &name, Walk &walk,
                           std::vector<WatchRow> &into)
{
    ++m_rows;
    WatchRow row{name, UnknownValue, {}, {}};
    const std::uint32_t own = walk.address;
    const std::uint32_t size = pointerSize(t);
    const bool generic = isGeneric(t);
    const bool scalarTarget = t.target && t.target->code < FirstStructured;
    const std::string derefName = "*" + name;
    std::uint8_t read = 0, write = 0;
    std::string why;
    std::uint32_t value = 0;
    // The order counts: spaceOf() supplies the space that ReadPointer() reads from, and nothing is
    // read if the pointer would cross the end of its space.
    const bool readable = spaceOf(walk.memoryClass, read, write, why) && fits(walk, size)
                          && ReadPointer(m_reader, m_format, own, int(size), t.bytes[1], read,
                                         value);
    // Step past the pointer before any early return, so that the members after it keep their
    // addresses even if it cannot be read.
    walk.address = own + size;
    if (!why.empty())
        tell(why, row);
    // The pointer's own value is edited as its address part.
    if (readable && (!generic || t.bytes[1] == 1) && (generic || size <= 2)) {
        const bool lowFirst = lowByteFirst(m_format.vendor, m_format.proMode);
        // With the high byte first the tag comes first, so a generic pointer at 0x20 has its
        // address part at 0x21 and 0x22. With the low byte first the address part starts at 0x20.
        // The tag itself is never edited.
        const std::uint32_t at = generic && !lowFirst ? own + 1 : own;
        row.cell = {true, at, read, write, size == 1 ? UnsignedChar : UnsignedInt, 1, 0,
                    WatchSymbol::AllPages};
    }
    // Keeps the "*name" row of a scalar target even when there is no value for it. It moves `row`
    // away, so callers must return at once.
    const auto unknownTarget = [&] {
        if (scalarTarget)
            row.children.push_back({derefName, UnknownValue, {}, {}});
        into.push_back(std::move(row));
    };
    if (!readable || !m_reader.connected())
        return unknownTarget();
    // Class 2 stands unless a generic tag or the descriptor's own space byte names another.
    Walk target{value & 0xFFFF, 2};
    if (generic) {
        const int tag = int(value >> 16 & 0xFF);
        std::string invalid;
        if (GenericTagToReadSpace(tag, &invalid) < 0) {
            // The pointer's own cell stays empty: it points nowhere that can be read.
            const std::string text = "Unable to update " + name;
            if (m_messages) {
                platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
                m_messages = false;
                row.value.clear();
            } else {
                row.value = text;
            }
            return unknownTarget();
        }
        target.memoryClass = GenericTagToMemoryClass(tag);
    }
    // A space given in the descriptor wins over the class taken from a generic pointer's tag.
    if (t.bytes[3] != 0) {
        std::string invalid;
        const int memoryClass = PointerSpaceToMemoryClass(t.bytes[3], &invalid);
        if (!invalid.empty()) {
            tell(invalid, row);
            return unknownTarget();
        }
        target.memoryClass = memoryClass;
    }
    // Set only now that the target's memory class is settled; the returns above leave another text
    // in the cell.
    row.value = hex4(target.address);
    // scalar() gives a row even for a type without a size, where node() would give none.
    if (scalarTarget)
        row.children.push_back(scalar(derefName, t.target->code, target));
    else
        node(t.target, derefName, target, row.children);
    into.push_back(std::move(row));
}

void TypeExpander::array(const OmfTypeNode &t, const std::string &name, Walk &walk,
                         std::vector<WatchRow> &into)
{
    ++m_rows;
    WatchRow row{name, {}, {}, {}};
    const std::uint32_t start = walk.address;
    const int count = t.dimensions.empty() ? 0 : t.dimensions.front();
    const TypeRef &element = t.target;
    // At least 1, since fits() refuses size 0 and the loop must move on.
    const std::uint32_t elementSize = std::max<std::uint32_t>(TypeByteSize(element), 1);
    std::uint8_t read = 0, write = 0;
    std::string why;
    if (!spaceOf(walk.memoryClass, read, write, why)) {
        tell(why, row);
    } else {
        const bool chars = element && (element->code == SignedChar
                                       || element->code == UnsignedChar);
        // Limits the summary to the bytes left in the space: from 0xF0 in a space ending at 0xFF
        // that is 16. A start past the end gives 0.
        const auto shown = std::min<std::uint32_t>(std::uint32_t(count),
                                                   (spaceEnd(read) + 1 - std::min(start,
                                                                       spaceEnd(read) + 1)));
        row.value = arraySummary(m_reader, std::int32_t(start), int(shown), chars, read);
    }
    for (int i = 0; element && why.empty() && i < count && m_rows < MaxRows; ++i) {
        // The space ends the array, however many elements its descriptor claims.
        if (!fits(walk, elementSize))
            break;
        const std::string label = name + "[" + std::to_string(i) + "]";
        // scalar() leaves the walk alone while node() moves it, so the next element is placed from
        // this saved address in both cases.
        const std::uint32_t at = walk.address;
        if (element->code < FirstStructured)
            row.children.push_back(scalar(label, element->code, walk));
        else
            node(element, label, walk, row.children);
        walk.address = at + elementSize;
    }
    // Counted from the start, because the loop may have stopped early at the row limit or at the
    // end of the space.
    walk.address = start + arraySize(t);
    into.push_back(std::move(row));
}

} // namespace qm::views
