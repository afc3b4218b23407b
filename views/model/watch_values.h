#pragma once

#include "views/model/watch_memory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::views {

// How a page shows its values: the project's tool-chain vendor, its HI-TECH PRO mode
// and the display base (0 hexadecimal, else decimal).
struct WatchFormat
{
    int vendor = -1;
    bool proMode = true;
    int base = 1;
};

/// What a value cell shows when its bytes could not be had.
inline constexpr char UnknownValue[] = "??";

/// The value text of a scalar at `address`. Bits and sbits below 0x80 are bits of RAM at
/// 0x20 + address / 8; sbits above, sfrs and sfr16s come from the page's SFR snapshot; a
/// bit-field bit (code 38) reads `unitLength` bytes and shows bit `bitNumber`.
std::string FormatValue(WatchReader &reader, const WatchFormat &format, std::int32_t address,
                        int typeCode, std::uint8_t readSpace, int sfrPage, int unitLength = 1,
                        int bitNumber = 8);
/// The formatting alone, of bytes in memory order.
std::string formatBytes(const WatchFormat &format, int typeCode, std::vector<std::uint8_t> bytes);

/// `count` bytes from `address` as characters, up to the first zero byte.
std::string ReadString(WatchReader &reader, std::int32_t address, int count,
                       std::uint8_t readSpace);
/// The top row of an array: its address, and the quoted characters for a char array.
std::string arraySummary(WatchReader &reader, std::int32_t address, int count, bool chars,
                         std::uint8_t readSpace);

/// A byte as a value cell shows it between quotes: control bytes as '.'.
char shownChar(std::uint8_t byte);

/// A typed value for a type of `size` bytes: automatic base (0x hexadecimal, a leading 0
/// octal, else decimal), the whole trimmed text read, and the value must fit the type signed
/// or unsigned. Anything else gives none.
std::optional<std::uint32_t> parseWatchNumber(const std::string &text, int size);
/// A float typed for a float cell, as its IEEE single bit pattern.
std::optional<std::uint32_t> parseWatchFloat(const std::string &text);

} // namespace qm::views
