/*
 * Turns the typed settings of a memory fill into a checked range and byte value, and converts
 * typed numbers between radixes. planFill parses both addresses, picks the byte, fits the range to
 * the memory's limits and sets `ok` as its last step, so an early return leaves an error text
 * instead. Parsing and formatting of addresses go through the device record, with a flag that
 * tells code memory from the other kinds. The conversion functions return unusable text as it was
 * typed.
 */
#include "fill_request.h"

#include "devices/banked_address.h"
#include "views/model/text_p.h"

#include <cctype>
#include <cstdio>
#include <optional>

namespace qm::views {

static std::string upper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The whole text as a number in `radix`; an empty text is 0. Anything else, or a value above
// 32 bits, is no number at all.
static std::optional<std::uint32_t> parseNumber(const std::string &text, int radix)
{
    // Each character that is no digit gets the value `radix` and so fails the test below, as does
    // a digit too large for the radix: "1F" is 31 in radix 16 but no number in radix 10.
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::isxdigit(static_cast<unsigned char>(c))
                                    ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                                    : radix;
        if (digit >= radix)
            return std::nullopt;
        value = value * std::uint64_t(radix) + std::uint64_t(digit);
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

static bool parseAddressText(const devices::TargetDeviceRecord &device, const FillRequest &r,
                             const std::string &text, const char *what, std::uint32_t &value,
                             std::string &error)
{
    const std::string t = trimmed(text);
    const devices::ParsedAddress parsed
        = devices::parseAddress(device, t, r.addressRadix, r.kind == FillCode);
    if (!parsed.ok) {
        // `value` is left alone on failure. A message from the address parser goes on a second
        // line below the general one.
        error = std::string(what) + " is invalid";
        if (!parsed.message.empty())
            error += "\n" + parsed.message;
        return false;
    }
    value = parsed.value;
    return true;
}

FillPlan planFill(const FillRequest &request, const devices::TargetDeviceRecord &device)
{
    FillPlan plan;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // The || stops at the first bad address, so only one error is reported, the starting address
    // first.
    if (!parseAddressText(device, request, request.startText, "Starting address", start,
                          plan.error)
        || !parseAddressText(device, request, request.endText, "Ending address", end,
                             plan.error))
        return plan;

    switch (request.pattern) {
    case FillPattern::Ff:
        plan.value = 0xFF;
        break;
    case FillPattern::Zero:
        plan.value = 0x00;
        break;
    case FillPattern::UserByte: {
        const std::optional<std::uint32_t> byte
            = parseNumber(trimmed(request.byteText), request.byteRadix);
        // An empty byte text parses as 0 and is accepted; 256 is a number but does not fit a byte.
        if (!byte || *byte > 0xFF) {
            plan.error = request.byteRadix == 10
                             ? "The fill byte must be a decimal number from 0 to 255"
                             : "The fill byte must be a hexadecimal number from 0 to FF";
            return plan;
        }
        plan.value = *byte;
        break;
    }
    }

    // An end past the memory is cut and reported but still gives a valid plan: with a range end of
    // 0x1FF, a fill from 0x100 to 0x3FF becomes 0x100 to 0x1FF with a warning.
    if (end > request.rangeEnd) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Maximum address for memory space has been exceeded!\n"
                      "Ending fill address has been re-assigned = %04X",
                      unsigned(request.rangeEnd));
        plan.warning = text;
        end = request.rangeEnd;
    }
    // A start below the memory is raised without a warning.
    start = std::max(start, request.rangeStart);
    // Compared after both limits are applied, so a start beyond the memory is caught here: 0x300
    // is above an end cut to 0x1FF. The warning is dropped because nothing will be filled, and the
    // error shows the adjusted addresses in hexadecimal, whatever radix was typed.
    if (start > end) {
        plan.warning.clear();
        plan.error = "The starting address " + fillAddressText(device, request.kind, start, 16)
                     + " is above the ending address "
                     + fillAddressText(device, request.kind, end, 16);
        return plan;
    }
    plan.start = start;
    plan.end = end;
    plan.ok = true;
    return plan;
}

std::string fillAddressText(const devices::TargetDeviceRecord &device, int kind,
                            std::uint32_t address, int radix)
{
    return upper(devices::formatAddress(device, address, kind == FillCode, radix));
}

std::string convertAddressText(const devices::TargetDeviceRecord &device, int kind,
                               const std::string &text, int from, int to)
{
    const std::string t = trimmed(text);
    // Returns the text untrimmed, exactly as typed, when there is nothing to convert.
    if (t.empty() || from == to)
        return text;
    const devices::ParsedAddress parsed = devices::parseAddress(device, t, from, kind == FillCode);
    return parsed.ok ? fillAddressText(device, kind, parsed.value, to) : text;
}

std::string convertByteText(const std::string &text, int from, int to)
{
    const std::string t = trimmed(text);
    if (t.empty() || from == to)
        return text;
    const std::optional<std::uint32_t> value = parseNumber(t, from);
    if (!value)
        return text;
    char out[16];
    // Any target radix other than 10 gives lower-case hexadecimal: "255" becomes "ff". The byte
    // limit is not applied here but in planFill, so "300" becomes "12c".
    std::snprintf(out, sizeof out, to == 10 ? "%u" : "%x", unsigned(*value));
    return out;
}

} // namespace qm::views
