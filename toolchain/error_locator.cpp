#include "error_locator.h"

#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include "platform/paths.h"

#include <climits>
#include <variant>
#include <vector>

namespace qm::toolchain {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

using Field = std::variant<std::string, long long>;

// The scan the tools' formats were written for: "%s" takes a word, "%d" a decimal number (the
// rest of its word stays for the next field). It stops at the first field that does not
// convert; numbers saturate instead of overflowing.
std::vector<Field> scanFields(const std::string &text, const std::string &format)
{
    std::vector<Field> out;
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
            value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (text[p] - '0');
            ++p;
        }
        out.emplace_back(negative ? -value : value);
        at = p;
    }
    return out;
}

std::string wordAt(const std::vector<Field> &fields, std::size_t index)
{
    if (index >= fields.size())
        return {};
    if (const auto *s = std::get_if<std::string>(&fields[index]))
        return *s;
    return {};
}

long long numberAt(const std::vector<Field> &fields, std::size_t index)
{
    if (index >= fields.size())
        return 0;
    if (const auto *n = std::get_if<long long>(&fields[index]))
        return *n;
    return 0;
}

std::string trim(const std::string &s)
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

// A decimal number at the start of the text (after blanks), as atoi reads it.
long long leadingNumber(const std::string &text)
{
    const auto fields = scanFields(text, "%d");
    return numberAt(fields, 0);
}

std::optional<BuildErrorLocation> parseKeilLike(int vendor, const std::string &line)
{
    std::size_t at = line.find("ERROR");
    if (const std::size_t warning = line.find("WARNING"); warning != std::string::npos)
        at = warning;
    if (at == std::string::npos)
        return std::nullopt;
    const bool assembler = line.find("ERROR #A") != std::string::npos;
    const auto fields
        = scanFields(line.substr(at), assembler ? "%s %s %s %s %s %s %d" : "%s %s %s %s %d %s %s");
    if (fields.empty())
        return std::nullopt;
    BuildErrorLocation loc;
    loc.file = wordAt(fields, assembler ? 4 : 6);
    loc.line = numberAt(fields, assembler ? 6 : 4);
    if (vendor == kVendorKeil && !loc.file.empty()) {
        // The file stands between "(" and "," or ends in ":".
        if (loc.file.find('(') != std::string::npos)
            loc.file.erase(0, 1);
        if (!loc.file.empty())
            loc.file.pop_back();
    }
    return loc;
}

std::optional<BuildErrorLocation> parseTasking(const std::string &clicked, const std::string &above,
                                               const std::string &upwardFile)
{
    const std::string source
        = !clicked.empty() && (clicked[0] == 'E' || clicked[0] == 'W') ? above : clicked;
    const std::string line = trim(source);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    BuildErrorLocation loc;
    if (line.find("line #") != std::string::npos) {
        const auto fields = scanFields(line.substr(0, colon), "%s %s %s %s %s %s");
        if (fields.empty())
            return std::nullopt;
        loc.file = innerOf(wordAt(fields, 3));
        loc.line = leadingNumber(innerOf(wordAt(fields, 5)));
    } else {
        const auto fields = scanFields(line, "%d %s %s %s %s %s");
        if (fields.empty())
            return std::nullopt;
        loc.line = numberAt(fields, 0);
        loc.file = upwardFile;
    }
    return loc;
}

std::optional<BuildErrorLocation> parseDunfield(const std::string &clicked,
                                                const std::string &above)
{
    auto between = [](const std::string &s) -> std::string {
        const std::size_t open = s.find('(');
        const std::size_t close = s.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {};
        return s.substr(open + 1, close - open - 1);
    };
    auto wordFrom = [](const std::string &s, std::size_t at) -> std::string {
        while (at < s.size() && s[at] == ' ')
            ++at;
        std::size_t end = at;
        while (end < s.size() && s[end] != ' ')
            ++end;
        return at < s.size() ? s.substr(at, end - at) : std::string();
    };
    BuildErrorLocation loc;
    if (clicked.find("** ERROR ** -") != std::string::npos) {
        loc.file = between(clicked);
        std::size_t blanks = 0, at = 0;
        for (; at < above.size() && blanks < 11; ++at) {
            if (above[at] == ' ')
                ++blanks;
        }
        loc.line = blanks == 11 ? leadingNumber(wordFrom(above, at - 1)) : 0;
    } else if (clicked.find("** Line") != std::string::npos) {
        loc.file = between(clicked);
        const std::size_t close = clicked.find(')');
        loc.line = close == std::string::npos ? 0 : leadingNumber(wordFrom(clicked, close + 8));
    } else if (clicked.find("):") != std::string::npos && clicked.find('(') != std::string::npos) {
        const std::size_t open = clicked.find('(');
        loc.file = clicked.substr(0, open);
        loc.line = leadingNumber(between(clicked.substr(open)));
    } else {
        return std::nullopt;
    }
    return loc;
}

std::optional<BuildErrorLocation> parseHiTech(const std::string &clicked)
{
    const auto fields = scanFields(clicked, "%s %s %s %d");
    if (fields.empty())
        return std::nullopt;
    BuildErrorLocation loc;
    std::string file = trim(wordAt(fields, 2));
    for (char c : file) {
        if (c != ':')
            loc.file += c;
    }
    loc.line = numberAt(fields, 3);
    return loc;
}

std::optional<BuildErrorLocation> parseSdcc(const std::string &clicked)
{
    // A drive letter's colon is passed over: the name ends at the first colon past position 1
    // of what is left after dropping leading characters.
    std::size_t dropped = 0;
    std::size_t colon = clicked.find(':');
    while (colon != std::string::npos && colon - dropped <= 1) {
        ++dropped;
        colon = clicked.find(':', dropped);
    }
    if (colon == std::string::npos)
        return std::nullopt;
    const std::size_t next = clicked.find(':', colon + 1);
    if (next == std::string::npos)
        return std::nullopt;
    BuildErrorLocation loc;
    loc.file = clicked.substr(0, colon);
    loc.line = leadingNumber(clicked.substr(colon + 1, next - colon - 1));
    return loc;
}

} // namespace

std::optional<BuildErrorLocation> parseBuildErrorLine(int vendor, const std::string &clicked,
                                                      const std::string &above,
                                                      const std::string &upwardFile)
{
    switch (vendor) {
    case kVendorDunfield: return parseDunfield(clicked, above);
    case kVendorHiTech: return parseHiTech(clicked);
    case kVendorSdcc: return parseSdcc(clicked);
    case kVendorIar: return std::nullopt;
    case kVendorTasking: return parseTasking(clicked, above, upwardFile);
    default: return parseKeilLike(vendor, clicked);
    }
}

LocateResult LocateBuildError(const ProjectBuildConfig *record, const std::string &activeDocument,
                              const std::string &clicked, const std::string &above,
                              const std::string &upwardFile)
{
    const int vendor = record ? record->toolChainType : kVendorNone;
    LocateResult result;
    const auto loc = parseBuildErrorLine(vendor, clicked, above, upwardFile);
    if (!loc)
        return result;
    result.line = loc->line;
    const bool ownLocator = vendor >= kVendorDunfield && vendor <= kVendorSdcc;
    if (loc->file.empty()) {
        if (vendor == kVendorTasking)
            result.action = LocateResult::Action::MarkActive;
        else if (!ownLocator)
            result.action = LocateResult::Action::ScanFailed;
        return result;
    }
    if (vendor == kVendorDunfield && loc->line <= 0) {
        // Without a line number only the active document can be meant.
    } else if (std::string path; FindProjectFile(record, loc->file, path)) {
        result.action = LocateResult::Action::Open;
        result.path = platform::toNativePath(path);
        return result;
    }
    if (!activeDocument.empty()
        && platform::lowerAscii(activeDocument) == platform::lowerAscii(loc->file))
        result.action = LocateResult::Action::MarkActive;
    return result;
}

} // namespace qm::toolchain
