#pragma once

#include "debug/memory_spaces.h"

#include <cstdint>
#include <string>

namespace qm::views {

// The watch window's display type codes.
namespace watch_type {
inline constexpr int None = 0;
inline constexpr int Bit = 1;
inline constexpr int SignedChar = 2;
inline constexpr int UnsignedChar = 3;
inline constexpr int Int = 4;
inline constexpr int UnsignedInt = 5;
inline constexpr int Long = 8;
inline constexpr int UnsignedLong = 9;
inline constexpr int Float = 13;
inline constexpr int Short = 14;
inline constexpr int UnsignedShort = 15;
inline constexpr int Sbit = 16;
inline constexpr int Sfr = 17;
inline constexpr int Sfr16 = 18;
inline constexpr int FirstStructured = 20;
inline constexpr int BitFieldBit = 38; ///< one bit of a bit field, inside an expansion
} // namespace watch_type

// The target memory spaces a watch reads and writes, by the debug engine's codes (a space's
// write code is its read code + 1).
namespace watch_space {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t CodeRead = debug::space::Code;
inline constexpr std::uint8_t CodeWrite = debug::space::Code + 1;
inline constexpr std::uint8_t DataRead = debug::space::InternalRam;
inline constexpr std::uint8_t DataWrite = debug::space::InternalRam + 1;
inline constexpr std::uint8_t XdataRead = debug::space::Xdata;
inline constexpr std::uint8_t XdataWrite = debug::space::Xdata + 1;
} // namespace watch_space

/// Bytes of a scalar type code; a bit counts 1 here, any unknown code 0.
int TypeSize(int typeCode);
bool IsSignedType(int typeCode);

// The mapping operations. A mapping that finds no space sets `message` (when given) to the
// text the user is told, and answers 0 (or -1 for a generic tag).
std::uint8_t MemoryClassToReadSpace(int memoryClass, std::string *message = nullptr);
std::uint8_t MemoryClassToWriteSpace(int memoryClass, std::string *message = nullptr);
int PointerSpaceToMemoryClass(int pointerSpace, std::string *message = nullptr);
int MemoryClassToPointerSpace(int memoryClass, std::string *message = nullptr);
std::uint8_t PointerSpaceToReadSpace(int pointerSpace, std::string *message = nullptr);
std::uint8_t PointerSpaceToWriteSpace(int pointerSpace, std::string *message = nullptr);
int GenericTagToReadSpace(int tag, std::string *message = nullptr);
int GenericTagToMemoryClass(int tag);

/// Tool-chain vendors whose compilers store multi-byte values low byte first: Dunfield (3),
/// SDCC (5), and HI-TECH (4) in PRO mode.
bool lowByteFirst(int vendor, bool proMode);
void ReverseBytes(std::uint8_t *buffer, int length);

/// The last address of the space a read or write code names (0xFF for internal RAM).
std::uint32_t spaceEnd(std::uint8_t space);

} // namespace qm::views
