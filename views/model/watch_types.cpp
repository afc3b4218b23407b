/*
 * Maps the numeric codes of display types, memory classes, pointer spaces and generic pointer tags
 * to sizes, to each other and to the memory layer's read and write spaces. A mapper that takes
 * `message` writes to it only for a code it does not know, so a caller can start with an empty
 * string and test it afterwards.
 */
#include "watch_types.h"

#include <algorithm>

namespace qm::views {

using namespace watch_type;

static const char ReadClassMessage[] = "Memory not specified.\r\nInvalid Watch Window Variable!";
static const char OtherMessage[] = "Memory not specified.\r\n Invalid Watch Window Variable.";

static void tell(std::string *message, const char *text)
{
    if (message)
        *message = text;
}

// Zero means the type has no size in this table; callers that need a byte count raise it to 1.
int TypeSize(int typeCode)
{
    switch (typeCode) {
    case Bit: case SignedChar: case UnsignedChar: case Sbit: case Sfr:
        return 1;
    case Int: case UnsignedInt: case Short: case UnsignedShort: case Sfr16:
        return 2;
    case Long: case UnsignedLong: case Float:
        return 4;
    default:
        return 0;
    }
}

bool IsSignedType(int typeCode)
{
    return typeCode == SignedChar || typeCode == Int || typeCode == Long || typeCode == Short;
}

std::uint8_t MemoryClassToReadSpace(int memoryClass, std::string *message)
{
    switch (memoryClass) {
    case 0: return watch_space::CodeRead;
    case 1: return watch_space::XdataRead;
    case 2: case 3: case 4: return watch_space::DataRead;
    default: tell(message, ReadClassMessage); return watch_space::None;
    }
}

std::uint8_t MemoryClassToWriteSpace(int memoryClass, std::string *message)
{
    switch (memoryClass) {
    case 0: return watch_space::CodeWrite;
    case 1: return watch_space::XdataWrite;
    case 2: case 3: case 4: return watch_space::DataWrite;
    default: tell(message, OtherMessage); return watch_space::None;
    }
}

int PointerSpaceToMemoryClass(int pointerSpace, std::string *message)
{
    // Pointer spaces count from 1: space 4 reads Classes[3], which is class 2. Spaces 2 and 3
    // share class 1, so the way back through MemoryClassToPointerSpace turns 3 into 2.
    static constexpr int Classes[] = {3, 1, 1, 2, 0};
    if (pointerSpace >= 1 && pointerSpace <= 5)
        return Classes[pointerSpace - 1];
    tell(message, OtherMessage);
    return 128;
}

int MemoryClassToPointerSpace(int memoryClass, std::string *message)
{
    switch (memoryClass) {
    case 0: return 5;
    case 1: return 2;
    case 2: case 4: return 4;
    case 3: return 1;
    default: tell(message, OtherMessage); return 0;
    }
}

std::uint8_t PointerSpaceToReadSpace(int pointerSpace, std::string *message)
{
    if (pointerSpace < 1 || pointerSpace > 5) {
        tell(message, ReadClassMessage);
        return watch_space::None;
    }
    return MemoryClassToReadSpace(PointerSpaceToMemoryClass(pointerSpace));
}

std::uint8_t PointerSpaceToWriteSpace(int pointerSpace, std::string *message)
{
    if (pointerSpace < 1 || pointerSpace > 5) {
        tell(message, OtherMessage);
        return watch_space::None;
    }
    return MemoryClassToWriteSpace(PointerSpaceToMemoryClass(pointerSpace));
}

int GenericTagToReadSpace(int tag, std::string *message)
{
    switch (tag) {
    case 0: return watch_space::DataRead;
    case 1: case 254: return watch_space::XdataRead;
    case 255: return watch_space::CodeRead;
    default: tell(message, OtherMessage); return -1;
    }
}

// Unlike GenericTagToReadSpace, an unknown tag reports nothing here and is taken as class 0, the
// code class.
int GenericTagToMemoryClass(int tag)
{
    switch (tag) {
    case 0: return 2;
    case 1: case 254: return 1;
    default: return 0;
    }
}

bool lowByteFirst(int vendor, bool proMode)
{
    return vendor == 3 || vendor == 5 || (vendor == 4 && proMode);
}

void ReverseBytes(std::uint8_t *buffer, int length)
{
    // A negative length becomes an empty range.
    std::reverse(buffer, buffer + std::max(length, 0));
}

// The result is the last address, inclusive, so a space's size is one more: 256 bytes for internal
// RAM. Other codes, None included, get 0xFFFF.
std::uint32_t spaceEnd(std::uint8_t space)
{
    return (space == watch_space::DataRead || space == watch_space::DataWrite) ? 0xFF : 0xFFFF;
}

} // namespace qm::views
