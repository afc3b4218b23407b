/*
 * Fills printf-style patterns from typed arguments. formatArgs walks the pattern once, copies
 * plain text, rebuilds each conversion as a spec without length modifiers, and hands that spec and
 * the next argument to printfOne. printfOne converts the argument to the type the conversion
 * letter needs before snprintf sees it, so the two agree. Text for %s is laid out by hand and does
 * not pass through the fixed buffer.
 */
#include "format.h"

#include <algorithm>
#include <cstdio>

namespace qm::platform {

static std::string printfOne(const std::string &spec, const FormatArg &arg, char conversion)
{
    char buffer[512];
    int n = -1;
    const bool integral = std::string_view("diuoxXc").find(conversion) != std::string_view::npos;
    const bool floating = std::string_view("fFeEgG").find(conversion) != std::string_view::npos;
    if (integral) {
        long long v = 0;
        // The conversion letter decides the type, so a numeric argument becomes a long long first:
        // 3.9 under %d prints 3.
        if (auto *s = std::get_if<long long>(&arg))
            v = *s;
        else if (auto *u = std::get_if<unsigned long long>(&arg))
            v = static_cast<long long>(*u);
        else if (auto *d = std::get_if<double>(&arg))
            v = static_cast<long long>(*d);
        else
            return std::get<std::string>(arg); // a text where a number was asked: shown as is
        // %c takes an int, so it must not get the ll that the other integer conversions get.
        if (conversion == 'c') {
            n = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<int>(v));
        } else {
            // The value is passed at 64 bits, so ll goes in before the letter: "%04X" becomes
            // "%04llX". A negative int is widened first, so -1 under %X prints sixteen F digits.
            const std::string full = spec.substr(0, spec.size() - 1) + "ll" + conversion;
            if (conversion == 'd' || conversion == 'i')
                n = std::snprintf(buffer, sizeof buffer, full.c_str(), v);
            else
                n = std::snprintf(buffer, sizeof buffer, full.c_str(),
                                  static_cast<unsigned long long>(v));
        }
    } else if (floating) {
        double v = 0;
        if (auto *s = std::get_if<long long>(&arg))
            v = static_cast<double>(*s);
        else if (auto *u = std::get_if<unsigned long long>(&arg))
            v = static_cast<double>(*u);
        else if (auto *d = std::get_if<double>(&arg))
            v = *d;
        else
            return std::get<std::string>(arg);
        n = std::snprintf(buffer, sizeof buffer, spec.c_str(), v);
    } else { // 's'
        std::string text;
        // Numbers under %s are written out too; a double gets six decimals, so 1.5 becomes
        // "1.500000".
        if (auto *s = std::get_if<std::string>(&arg))
            text = *s;
        else if (auto *i = std::get_if<long long>(&arg))
            text = std::to_string(*i);
        else if (auto *u = std::get_if<unsigned long long>(&arg))
            text = std::to_string(*u);
        else
            text = std::to_string(std::get<double>(arg));
        // snprintf would cut long texts at the buffer; width and precision are applied here.
        std::string out;
        std::size_t at = 1;
        bool left = false;
        // The flags are skipped, and only '-' has an effect on text: it puts the padding on the
        // right.
        while (at < spec.size() && std::string_view("-+ 0#").find(spec[at]) != std::string::npos)
            left |= spec[at++] == '-';
        std::size_t width = 0;
        while (at < spec.size() && spec[at] >= '0' && spec[at] <= '9')
            width = width * 10 + static_cast<std::size_t>(spec[at++] - '0');
        // Precision cuts before width pads: "%5.2s" with "abcd" gives "ab" with three spaces in
        // front. A dot without digits means precision 0 and leaves no text.
        if (at < spec.size() && spec[at] == '.') {
            std::size_t precision = 0;
            ++at;
            while (at < spec.size() && spec[at] >= '0' && spec[at] <= '9')
                precision = precision * 10 + static_cast<std::size_t>(spec[at++] - '0');
            if (text.size() > precision)
                text.resize(precision);
        }
        if (text.size() < width) {
            const std::string pad(width - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }
    if (n < 0)
        return {};
    // snprintf returns the length it wanted, not what it stored: for "%600d" n is 600, but the
    // buffer holds 511 characters and the closing zero.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                     sizeof buffer - 1));
}

std::string formatArgs(std::string_view pattern, std::span<const FormatArg> args)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::string spec = "%";
        const std::string_view flags = "-+ 0#";
        while (j < pattern.size() && flags.find(pattern[j]) != std::string_view::npos)
            spec += pattern[j++];
        // spec.size() counts the '%' and the flags too, so at most five width digits are taken;
        // the precision below stops once spec has ten characters.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && spec.size() < 6)
            spec += pattern[j++];
        if (j < pattern.size() && pattern[j] == '.') {
            spec += pattern[j++];
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9'
                   && spec.size() < 10)
                spec += pattern[j++];
        }
        // Length modifiers (h, l, ll, I64, z ...) say nothing here: the argument knows its type.
        while (j < pattern.size() && std::string_view("hlLqjztI64").find(pattern[j])
                                         != std::string_view::npos)
            ++j;
        if (j >= pattern.size()
            || std::string_view("diuoxXcsfFeEgG").find(pattern[j]) == std::string_view::npos) {
            // "50% (x)" takes the space as a flag, stops at '(' and writes "% "; i is then set one
            // before '(' so that the loop's ++i lands on it.
            out += pattern.substr(i, j - i); // not a conversion: shown as written
            i = j - 1;
            continue;
        }
        const char conversion = pattern[j];
        spec += conversion;
        // Arguments are used left to right, one for each conversion; "%%" and unknown sequences
        // use none, and surplus arguments are ignored.
        if (next < args.size())
            out += printfOne(spec, args[next++], conversion);
        else
            out += pattern.substr(i, j + 1 - i); // a missing argument leaves the conversion visible
        i = j;
    }
    return out;
}

} // namespace qm::platform
