/*
 * Turns the text of a register definition file into labelled addresses and script lines, and
 * splits a script line into a command with its numbers. parseExtRegDefinition walks the lines once
 * in two states: settings and register lines first, then script text from the "PreRead" line to
 * the end. Settings take effect as they are met, so the order of the lines matters. Addresses
 * outside external data become entries in `problems` while the reading goes on. splitScriptLine
 * keeps no state between calls, and the parser itself uses it to look for a "ReadData" line.
 */
#include "ext_reg_file.h"

#include <algorithm>
#include <cctype>

namespace qm::views {

// The offset text of a register line is read up to this many characters.
static constexpr std::size_t kOffsetTextLimit = 27;
// A hexadecimal script number is read up to this many digits after its "x".
static constexpr std::size_t kScriptHexDigits = 7;
// Registers are reached in the 64 KiB external data space.
static constexpr std::uint64_t kLastXdataAddress = 0xFFFF;

static char lower(char c)
{
    // The cast is needed because std::tolower is undefined for negative values, which bytes above
    // 0x7F are where char is signed.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

static bool startsWithIgnoringCase(std::string_view line, std::string_view word)
{
    // Only the start of the line is compared, so a label that begins with a setting's word is read
    // as that setting.
    if (line.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(line[i]) != lower(word[i]))
            return false;
    }
    return true;
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

static std::string withoutBlanks(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (!isBlank(c))
            out += c;
    }
    return out;
}

static int hexDigit(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u))
        return -1;
    // Digits give 0 to 9 and letters 10 to 15: 'C' becomes 'c' - 'a' + 10 = 12.
    return std::isdigit(u) ? c - '0' : std::tolower(u) - 'a' + 10;
}

// Hexadecimal digits up to the first other character, at most `limit` of them; a value past
// 32 bits stops growing, so a long text cannot overflow.
static std::uint64_t leadingHex(std::string_view text, std::size_t limit = std::string::npos)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // The cap lies above every 32-bit value, so an oversized number still fails the parser's
        // range checks instead of wrapping into a valid address.
        value = std::min<std::uint64_t>(value * 16 + std::uint64_t(digit), 0x1'0000'0000);
    }
    return value;
}

static std::string hexText(std::uint64_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The loop body runs before the test so that zero still gets a digit, "0x0".
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value);
    return "0x" + out;
}

// The pieces are views into `bytes` and must not outlive it. Empty lines stay in the list, which
// keeps the caller's count equal to the line number in the file.
static std::vector<std::string_view> splitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        // CR LF is one line end; without the skip the LF would add an empty line and shift every
        // later line number.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end still counts, while a file that ends with one gets no extra
    // empty line.
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

ExtRegDefinition parseExtRegDefinition(std::string_view bytes, const std::string &name)
{
    ExtRegDefinition def;
    bool inScript = false;
    int lineNumber = 0;
    auto problem = [&](const std::string &why) {
        def.problems.push_back(name + " line " + std::to_string(lineNumber) + ": " + why);
    };
    for (std::string_view line : splitLines(bytes)) {
        ++lineNumber;
        if (line.empty())
            continue;
        // The line must be exactly these seven characters, in either case. The flag is never
        // cleared, so text below that looks like a setting or a register is kept as script.
        if (!inScript && line.size() == 7 && startsWithIgnoringCase(line, "PreRead"))
            inScript = true;
        if (inScript) {
            def.script.emplace_back(line);
            continue;
        }
        if (startsWithIgnoringCase(line, "EMIF")) {
            // Only the last character decides: "EMIF=1" gives 1, and any other ending, a trailing
            // blank included, gives 0.
            def.accessFlag = line.back() == '1' ? 1 : 0;
        } else if (startsWithIgnoringCase(line, "INDIRECT")) {
            const char last = line.back();
            // One digit is taken, so "INDIRECT=12" gives 2; a last character that is no digit
            // gives 0.
            def.indirectNumber = last >= '0' && last <= '9' ? last - '0' : 0;
        } else if (startsWithIgnoringCase(line, "BaseAddr")) {
            const std::size_t equals = line.find('=');
            std::string text
                = withoutBlanks(equals == std::string::npos ? "" : line.substr(equals + 1));
            // Each "0x" is cut out because leadingHex would stop at the x: "= 0xF0 00" becomes
            // "0xF000", then "F000". Without an equals sign the text is empty and the base is 0.
            for (std::size_t at; (at = text.find("0x")) != std::string::npos
                                 || (at = text.find("0X")) != std::string::npos;)
                text.erase(at, 2);
            const std::uint64_t base = leadingHex(text);
            if (base > kLastXdataAddress) {
                problem("the base address " + hexText(base) + " lies outside external data");
                def.baseAddress = 0;
            } else {
                // The base counts for the register lines below this one; addresses already stored
                // do not move.
                def.baseAddress = std::uint32_t(base);
            }
        } else {
            // The label ends at the first blank or TAB, whichever comes first.
            const std::size_t end = std::min(line.find(' '), line.find('\t'));
            // npos is the largest size_t, so the minimum picks whichever separator exists. With
            // neither, the whole line is the label and its offset is 0.
            const std::string_view label = line.substr(0, end);
            std::string rest;
            if (end != std::string::npos) {
                for (char c : line.substr(end))
                    rest += lower(c);
            }
            // "CTRL 0x1A" leaves " 0x1a", then "1a", an offset of 26. Text without an x is
            // hexadecimal too, so "CTRL 10" means 16.
            const std::size_t x = rest.find('x');
            std::string offsetText = withoutBlanks(x == std::string::npos ? std::string_view(rest)
                                                       : std::string_view(rest).substr(x + 1));
            offsetText.resize(std::min(offsetText.size(), kOffsetTextLimit));
            // The sum is 64 bits wide, so 0xFF00 + 0x200 = 0x10100 is seen as out of range and
            // does not wrap.
            const std::uint64_t address = def.baseAddress + leadingHex(offsetText);
            // Counted before the range check and the insertion, so refused lines and repeated
            // labels are included.
            ++def.registerLines;
            if (address > kLastXdataAddress) {
                problem("the register " + std::string(label) + " at " + hexText(address)
                        + " lies outside external data");
                continue;
            }
            def.registers.emplace(std::string(label), std::uint32_t(address));
        }
    }
    // The rows are made at the script's ReadData line: without one the file shows nothing.
    const bool readsData = std::any_of(def.script.begin(), def.script.end(),
                                       [](const std::string &line) {
                                           return splitScriptLine(line).command == "ReadData";
                                       });
    if (!def.registers.empty() && !readsData)
        def.problems.push_back(name
                               + ": the script has no ReadData line, so no register is shown");
    return def;
}

std::uint32_t parseScriptNumber(std::string_view typed)
{
    const std::string text = withoutBlanks(typed);
    const std::size_t x = std::min(text.find('x'), text.find('X'));
    // Seven hexadecimal digits fill at most 28 bits, so the cast loses nothing.
    if (x != std::string::npos)
        return std::uint32_t(leadingHex(std::string_view(text).substr(x + 1), kScriptHexDigits));
    std::uint64_t value = 0;
    for (char c : text) {
        // Reading ends at the first other character: "12ab" gives 12, and an empty text gives 0.
        if (c < '0' || c > '9')
            break;
        value = std::min<std::uint64_t>(value * 10 + std::uint64_t(c - '0'), 0xFFFFFFFF);
    }
    return std::uint32_t(value);
}

// "SetBit(0x0A, 3)" becomes the command "SetBit" with the arguments 10 and 3. The command is
// everything before the parenthesis, blanks included.
ScriptLine splitScriptLine(const std::string &line)
{
    ScriptLine out;
    const std::size_t open = line.find('(');
    out.command = line.substr(0, open);
    if (open == std::string::npos)
        return out;
    // Without a closing parenthesis the rest of the line counts as arguments.
    const std::size_t close = line.find(')', open);
    const std::string inside = withoutBlanks(
        std::string_view(line).substr(open + 1, close == std::string::npos ? std::string::npos
                                                                           : close - open - 1));
    // The loop below stores a number before it looks for the end, so without this return "()"
    // would yield one argument of 0.
    if (inside.empty())
        return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = inside.find(',', start);
        out.arguments.push_back(parseScriptNumber(
            std::string_view(inside).substr(start, comma == std::string::npos
                                                       ? std::string::npos
                                                       : comma - start)));
        if (comma == std::string::npos)
            break;
        // An empty place between commas counts as 0, which keeps later arguments in position:
        // "(4,,2)" gives 4, 0, 2.
        start = comma + 1;
    }
    return out;
}

} // namespace qm::views
