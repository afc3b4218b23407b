/*
 * Splits a line of tool output into words and numbers under a scanf-like format and gives tolerant
 * access to the result. scanFields builds the list, wordAt and numberAt read it by index, and
 * leadingNumber combines scan and access for a single number. As the list ends at the first failed
 * conversion, an index counts the conversions of the format from 0.
 */
#include "message_scan_p.h"

#include <climits>

namespace qm::toolchain {

static bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Format characters outside a "%" pair are skipped, not matched, and a kind other than "s" is read
// as a number. "12abc" under "%d%s" gives 12 and then "abc".
std::vector<ScanField> scanFields(const std::string &text, const std::string &format)
{
    std::vector<ScanField> out;
    std::size_t at = 0;
    for (std::size_t f = 0; f + 1 < format.size(); ++f) {
        if (format[f] != '%')
            continue;
        const char kind = format[++f];
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at >= text.size())
            break;
        if (kind == 's') {
            const std::size_t start = at;
            while (at < text.size() && !isSpace(text[at]))
                ++at;
            out.emplace_back(text.substr(start, at - start));
            continue;
        }
        bool negative = false;
        std::size_t p = at;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            negative = text[p++] == '-';
        if (p >= text.size() || text[p] < '0' || text[p] > '9')
            break;
        long long value = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            // At or below the bound, value * 10 + 9 still fits; above it the value sticks at
            // LLONG_MAX, whose negation is representable too.
            value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (text[p] - '0');
            ++p;
        }
        out.emplace_back(negative ? -value : value);
        at = p;
    }
    return out;
}

std::string wordAt(const std::vector<ScanField> &fields, std::size_t index)
{
    if (index >= fields.size())
        return {};
    if (const auto *s = std::get_if<std::string>(&fields[index]))
        return *s;
    return {};
}

long long numberAt(const std::vector<ScanField> &fields, std::size_t index)
{
    if (index >= fields.size())
        return 0;
    if (const auto *n = std::get_if<long long>(&fields[index]))
        return *n;
    return 0;
}

std::string trimSpace(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string innerOf(const std::string &word)
{
    return word.size() >= 2 ? word.substr(1, word.size() - 2) : std::string();
}

long long leadingNumber(const std::string &text)
{
    // Without digits the field list stays empty, and numberAt turns that into 0.
    return numberAt(scanFields(text, "%d"), 0);
}

} // namespace qm::toolchain
