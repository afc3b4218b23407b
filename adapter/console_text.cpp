/*
 * Converts between the text of the consoles and bytes, one function for each direction, with no
 * state and no error report: unreadable input just ends the parse early, and count tells how far
 * it came.
 */
#include "console_text.h"

namespace qm::adapter {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

TransmitBytes parseTransmitText(const std::string &text)
{
    TransmitBytes out;
    std::size_t at = 0;
    while (out.count < TransmitBytes::Capacity) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        if (at >= text.size() || hexDigit(text[at]) < 0)
            break;
        int value = hexDigit(text[at++]);
        // A second digit is taken whenever one follows directly, so "ABC" gives AB and 0C. "0x12"
        // gives a single 0, because the x ends the reading.
        if (at < text.size() && hexDigit(text[at]) >= 0)
            value = value * 16 + hexDigit(text[at++]);
        out.bytes[out.count++] = static_cast<std::uint8_t>(value);
    }
    return out;
}

std::string receiveText(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
        text += ' ';
    }
    return text;
}

} // namespace qm::adapter
