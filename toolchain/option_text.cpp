/*
 * Finds, reads, removes and appends directives in a flag text held as one plain string.
 * findDirectiveFrom decides what counts as a whole word, and lookup, value reading and removal
 * rest on it. findValueClose decides where a value ends for both reading and removal, so the two
 * agree on its extent. Inputs stay unchanged; edits come back as new strings.
 */
#include "option_text.h"

namespace qm::toolchain {

std::size_t findBalancedClose(const std::string &text, std::size_t from)
{
    // Depth starts at 1 for the "(" before `from`: in "INCDIR(a(b)c)" from 7 it rises to 2 at 8,
    // falls to 1 at 10 and reaches 0 at 12.
    int depth = 1;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

std::size_t findValueClose(const std::string &text, std::size_t from)
{
    const std::size_t balanced = findBalancedClose(text, from);
    // "PW(7(8) DB" has no balancing ")", so the value ends at the first one and reads "7(8".
    return balanced != std::string::npos ? balanced : text.find(')', from);
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static std::size_t findDirectiveFrom(const std::string &flags, const std::string &name,
                                     std::size_t from)
{
    // find matches an empty name without advancing, and removeDirective could then go on erasing
    // nothing forever.
    if (name.empty())
        return std::string::npos;
    for (std::size_t at = flags.find(name, from); at != std::string::npos;
         at = flags.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        // A hit inside a longer word is passed over: "PL" in "XPL PL(68)" is refused at 1 and
        // accepted at 4.
        const bool startsWord = at == 0 || isBlank(flags[at - 1]);
        const bool endsWord = end == flags.size() || isBlank(flags[end]) || flags[end] == '(';
        if (startsWord && endsWord)
            return at;
    }
    return std::string::npos;
}

std::size_t findDirective(const std::string &flags, const std::string &name)
{
    return findDirectiveFrom(flags, name, 0);
}

bool hasDirective(const std::string &flags, const std::string &name)
{
    return findDirective(flags, name) != std::string::npos;
}

std::string directiveValue(const std::string &flags, const std::string &name)
{
    const std::size_t at = findDirective(flags, name);
    if (at == std::string::npos)
        return {};
    // For "PL" in "RS(256) PL(68)" the name is at 8, the "(" at 10 and the ")" at 13, which leaves
    // the two characters "68".
    const std::size_t open = at + name.size();
    if (open >= flags.size() || flags[open] != '(')
        return {};
    const std::size_t close = findValueClose(flags, open + 1);
    if (close == std::string::npos)
        return flags.substr(open + 1);
    return flags.substr(open + 1, close - open - 1);
}

std::string removeDirective(const std::string &flags, const std::string &name)
{
    std::string out = flags;
    // The search goes on after an unclosed directive, which stays.
    for (std::size_t at = findDirective(out, name); at != std::string::npos;
         at = findDirectiveFrom(out, name, at)) {
        std::size_t end = at + name.size();
        if (end < out.size() && out[end] == '(') {
            const std::size_t close = findValueClose(out, end + 1);
            if (close == std::string::npos) {
                // Moving past the name keeps the loop from finding this same directive again.
                // After an erase `at` stays, because the following text has moved up to it.
                at = end;
                continue;
            }
            end = close + 1;
        }
        if (end < out.size() && out[end] == ' ')
            ++end;
        out.erase(at, end - at);
    }
    // Removing the last directive leaves the blank that stood before it.
    while (!out.empty() && isBlank(out.back()))
        out.pop_back();
    return out;
}

std::string appendDirective(const std::string &flags, const std::string &text)
{
    if (flags.empty() || flags.back() == ' ')
        return flags + text;
    return flags + ' ' + text;
}

std::string trimmed(const std::string &text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string withDirective(const std::string &flags, const std::string &text)
{
    // A directive of the same name already in the flags is not looked for, so replacing a value
    // takes withoutDirective first.
    return trimmed(appendDirective(trimmed(flags), text));
}

std::string withoutDirective(const std::string &flags, const std::string &name)
{
    return trimmed(removeDirective(flags, name));
}

} // namespace qm::toolchain
