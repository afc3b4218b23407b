/*
 * Turns target memory into the text of a value cell, and typed text back into a bit pattern.
 * FormatValue picks a read path by type code, puts multi-byte values high byte first and passes
 * them to formatBytes, while arraySummary leans on ReadString for its characters. A read that
 * returns a negative number shows as UnknownValue. The two parsers don't touch the target and give
 * nullopt for text they refuse.
 */
#include "watch_values.h"

#include "views/model/text_p.h"
#include "views/model/watch_types.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace qm::views {

using namespace watch_type;

char shownChar(std::uint8_t byte)
{
    return (byte < 0x20 || byte == 0x7F) ? '.' : char(byte);
}

// The character goes into the text as a C string takes it: a NUL ends the text after the
// opening quote.
static std::string quoted(std::uint8_t byte)
{
    if (byte == 0)
        return " '";
    return std::string(" '") + shownChar(byte) + "'";
}

// The longest text is a float under %f: FLT_MAX has 39 digits, a point and 6 decimals, 47
// characters with a sign. `value` goes through varargs, so its type must match `format`; callers
// cast for that reason.
static std::string printed(const char *format, auto value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string formatBytes(const WatchFormat &format, int typeCode, std::vector<std::uint8_t> bytes)
{
    if (format.base == 0) {
        std::string text = "0x";
        for (std::uint8_t b : bytes) {
            text += printed("%02x", unsigned(b));
            if (typeCode == SignedChar || typeCode == UnsignedChar)
                text += quoted(b);
        }
        return text;
    }
    // The first byte ends up highest, so the input must be high byte first. FF FE gives 0xFFFE,
    // which the Int case narrows to -2 and prints as "-02".
    std::uint32_t value = 0;
    for (std::uint8_t b : bytes)
        value = value << 8 | b;
    switch (typeCode) {
    case Float:
        return printed("%f", double(std::bit_cast<float>(value)));
    case SignedChar:
        return printed("%.2d", int(std::int8_t(value))) + quoted(std::uint8_t(value));
    case Short: case Int:
        return printed("%.2d", int(std::int16_t(value)));
    case Long:
        return printed("%.2" PRId32, std::int32_t(value));
    default:
        return printed("%.2" PRIu32, value);
    }
}

static std::string bitText(std::uint32_t unit, int bit)
{
    return (unit >> bit) & 1 ? "1" : "0";
}

std::string FormatValue(WatchReader &reader, const WatchFormat &format, std::int32_t address,
                        int typeCode, std::uint8_t readSpace, int sfrPage, int unitLength,
                        int bitNumber)
{
    if (!reader.connected())
        return UnknownValue;
    const std::uint16_t page = std::uint16_t(sfrPage < 0 || sfrPage > 256 ? 256 : sfrPage);
    std::uint8_t bytes[4] = {};
    // Eight bits to a byte from 0x20 on: bit address 0x2B is bit 3 of byte 0x25.
    if (typeCode == Bit || (typeCode == Sbit && address < 0x80)) {
        if (reader.read(bytes, 0x20 + std::uint32_t(address) / 8, 1, readSpace) < 0)
            return UnknownValue;
        return bitText(bytes[0], address % 8);
    }
    if (typeCode == Sbit) {
        // Rounding down to a multiple of 8 finds the register: sbit 0xD7 is bit 7 of SFR 0xD0.
        const std::uint8_t sfr = std::uint8_t(address - address % 8);
        if (reader.readSfr(bytes, sfr, 1, page) < 0)
            return UnknownValue;
        return bitText(bytes[0], address % 8);
    }
    if (typeCode == Sfr || typeCode == Sfr16) {
        const int size = TypeSize(typeCode);
        // The range test comes before the cast to one byte, which would wrap the address. A
        // two-byte value at 0xFF would end at 0x101 and is refused.
        if (address < 0x80 || address + size > 0x100
            || reader.readSfr(bytes, std::uint8_t(address), std::uint32_t(size), page) < 0)
            return UnknownValue;
        // Swapped whatever the vendor: 34 12 in the snapshot is the value 0x1234.
        if (typeCode == Sfr16)
            ReverseBytes(bytes, 2);
        return formatBytes(format, typeCode, {bytes, bytes + size});
    }
    if (typeCode == BitFieldBit) {
        const int length = unitLength == 2 ? 2 : 1;
        if (reader.read(bytes, std::uint32_t(address), std::uint32_t(length), readSpace) < 0)
            return UnknownValue;
        std::uint32_t unit = bytes[0];
        if (length == 2) {
            // The unit is a 16-bit value in the tool chain's byte order.
            if (lowByteFirst(format.vendor, format.proMode))
                ReverseBytes(bytes, 2);
            unit = std::uint32_t(bytes[0]) << 8 | bytes[1];
        }
        // Masking keeps the shift within 0 to 15; in a one-byte unit, bits 8 to 15 read as 0.
        return bitText(unit, bitNumber & 15);
    }
    const int size = TypeSize(typeCode);
    if (size == 0 || address < 0
        || reader.read(bytes, std::uint32_t(address), std::uint32_t(size), readSpace) < 0)
        return UnknownValue;
    if (typeCode > UnsignedChar && lowByteFirst(format.vendor, format.proMode))
        ReverseBytes(bytes, size);
    return formatBytes(format, typeCode, {bytes, bytes + size});
}

std::string ReadString(WatchReader &reader, std::int32_t address, int count,
                       std::uint8_t readSpace)
{
    if (count <= 0 || address < 0)
        return {};
    std::vector<std::uint8_t> bytes(std::size_t(count), 0);
    if (reader.read(bytes.data(), std::uint32_t(address), std::uint32_t(count), readSpace) < 0)
        return UnknownValue;
    std::string text;
    for (std::uint8_t b : bytes) {
        if (b == 0)
            break;
        text += shownChar(b);
    }
    return text;
}

std::string arraySummary(WatchReader &reader, std::int32_t address, int count, bool chars,
                         std::uint8_t readSpace)
{
    std::string text = "0x" + printed("%.2x", unsigned(address));
    if (!chars)
        return text;
    if (!reader.connected())
        return text + " " + UnknownValue;
    return text + " \"" + ReadString(reader, address, count, readSpace) + "\"";
}

std::optional<std::uint32_t> parseWatchNumber(const std::string &typed, int size)
{
    const std::string text = trimmed(typed);
    if (text.empty() || size < 1 || size > 4)
        return std::nullopt;
    const bool negative = text[0] == '-';
    const std::string digits = text.substr(negative || text[0] == '+' ? 1 : 0);
    // strtoull would itself skip blanks and take a second sign, so "- 5" and "--5" have to be
    // stopped here.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), &end, 0);
    // With base 0, "08" stops at the 8 and "12z" at the z; `end` then falls short of the text's
    // end.
    if (errno == ERANGE || end != digits.c_str() + digits.size()
        || !std::isdigit(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    const int bits = size * 8;
    const unsigned long long unsignedMax = (1ull << bits) - 1;
    // For one byte, -128 passes as 0x80 and -129 is refused, while unsigned input passes up to
    // 255. The two's complement is cut to the type's width: -1 gives 0xFF.
    if (negative) {
        if (magnitude > (1ull << (bits - 1)))
            return std::nullopt;
        return std::uint32_t((~magnitude + 1) & unsignedMax);
    }
    if (magnitude > unsignedMax)
        return std::nullopt;
    return std::uint32_t(magnitude);
}

std::optional<std::uint32_t> parseWatchFloat(const std::string &typed)
{
    const std::string text = trimmed(typed);
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    // "1.5" gives 0x3FC00000; "1.5x" is refused because parsing stops before the x.
    const float value = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return std::bit_cast<std::uint32_t>(value);
}

} // namespace qm::views
