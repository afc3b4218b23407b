#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qm::devices {

// Sets of derivative ids and family codes, written in tables as the text of a list
// ("0x01-0x03, 0x0A", "8-14, 17", "all", "none") and parsed at compile time, so that a row reads
// like the list it stands for and a typo in a list fails the build.

struct DerivativeSet
{
    std::array<std::uint64_t, 4> bits{};

    constexpr bool contains(unsigned id) const
    {
        return id < 256 && ((bits[id >> 6] >> (id & 63)) & 1) != 0;
    }
    constexpr bool isAll() const
    {
        return bits[0] == ~0ULL && bits[1] == ~0ULL && bits[2] == ~0ULL && bits[3] == ~0ULL;
    }
};

struct FamilySet
{
    std::uint64_t bits = 0;

    constexpr bool contains(unsigned family) const
    {
        return family < 64 && ((bits >> family) & 1) != 0;
    }
};

namespace detail {

consteval void skipBlanks(std::string_view text, std::size_t &pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

// Decimal, or hexadecimal after "0x".
consteval unsigned parseListNumber(std::string_view text, std::size_t &pos)
{
    skipBlanks(text, pos);
    unsigned base = 10;
    if (pos + 1 < text.size() && text[pos] == '0'
        && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else
            break;
        value = value * base + digit;
        ++digits;
        ++pos;
    }
    if (digits == 0)
        throw "id list: a number is missing";
    return value;
}

// Calls add(first, last) for every item of the list.
template<typename Add>
consteval void parseList(std::string_view text, unsigned limit, Add add)
{
    std::size_t pos = 0;
    while (true) {
        const unsigned first = parseListNumber(text, pos);
        unsigned last = first;
        skipBlanks(text, pos);
        if (pos < text.size() && text[pos] == '-') {
            ++pos;
            last = parseListNumber(text, pos);
        }
        if (last < first || last >= limit)
            throw "id list: bad range";
        add(first, last);
        skipBlanks(text, pos);
        if (pos == text.size())
            return;
        if (text[pos] != ',')
            throw "id list: expected a comma";
        ++pos;
    }
}

} // namespace detail

consteval DerivativeSet ids(std::string_view text)
{
    DerivativeSet set;
    if (text == "none")
        return set;
    if (text == "all")
        text = "0x00-0xFF";
    detail::parseList(text, 256, [&set](unsigned first, unsigned last) {
        for (unsigned id = first; id <= last; ++id)
            set.bits[id >> 6] |= 1ULL << (id & 63);
    });
    return set;
}

consteval FamilySet families(std::string_view text)
{
    FamilySet set;
    detail::parseList(text, 64, [&set](unsigned first, unsigned last) {
        for (unsigned family = first; family <= last; ++family)
            set.bits |= 1ULL << family;
    });
    return set;
}

} // namespace qm::devices
