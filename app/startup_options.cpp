/*
 * Turns the program's arguments into start-up options in one pass from left to right. switchAt()
 * decides whether an argument starts a switch and how many arguments its "=" uses;
 * parseCommandLine() then collects the value, asking switchAt() again so that a value never
 * swallows the next switch. Malformed or out-of-range values raise no error and leave the
 * defaults.
 */
#include "startup_options.h"

#include <cctype>
#include <set>

namespace qm::app {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string &text)
{
    std::size_t from = 0, to = text.size();
    // The cast matters: std::isspace is undefined for negative values, which bytes above 127 have
    // where char is signed.
    while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
        --to;
    return text.substr(from, to - from);
}

std::string withoutLeadingBlanks(const std::string &text)
{
    std::size_t from = 0;
    while (from < text.size() && isBlank(text[from]))
        ++from;
    return text.substr(from);
}

struct SwitchToken
{
    char letter = 0;   // 0: not a switch
    int items = 1;     // arguments the switch and its "=" take
    std::string rest;  // what follows the "=" in its argument
};

SwitchToken switchAt(const std::vector<std::string> &args, std::size_t i)
{
    const std::string &item = args[i];
    SwitchToken token;
    if (item.size() < 2 || item[0] != '/')
        return token;
    const char letter = char(std::tolower(static_cast<unsigned char>(item[1])));
    if (letter == 'd') {
        if (item.size() == 2)
            token.letter = 'd';
        return token;
    }
    if (std::string("opcai").find(letter) == std::string::npos)
        return token;
    const std::string after = withoutLeadingBlanks(item.substr(2));
    if (!after.empty()) {
        if (after[0] == '=') {
            token.letter = letter;
            token.rest = after.substr(1);
        }
        return token;
    }
    // Covers a "=" that stands in the next argument: "/c" followed by "=2" gives two items and the
    // rest "2". Without a "=" there, "/c" counts as an ordinary item.
    if (i + 1 < args.size()) {
        const std::string next = withoutLeadingBlanks(args[i + 1]);
        if (!next.empty() && next[0] == '=') {
            token.letter = letter;
            token.items = 2;
            token.rest = next.substr(1);
        }
    }
    return token;
}

} // namespace

CommandLineOptions parseCommandLine(const std::vector<std::string> &args)
{
    CommandLineOptions options;
    std::set<char> seen;
    std::size_t i = 0;
    while (i < args.size()) {
        const SwitchToken token = switchAt(args, i);
        if (token.letter == 0) {
            options.otherItems.push_back(args[i]);
            ++i;
            continue;
        }
        i += std::size_t(token.items);
        if (token.letter == 'd') {
            options.download = true;
            continue;
        }
        std::string value = withoutLeadingBlanks(token.rest);
        if (token.letter == 'o' || token.letter == 'p') {
            // A path split at its blanks is put together again: "/o=my" and "file.omf" give "my
            // file.omf".
            while (i < args.size() && switchAt(args, i).letter == 0)
                value += " " + args[i++];
            value = trimmed(value);
        } else if (value.empty() && i < args.size() && switchAt(args, i).letter == 0) {
            value = withoutLeadingBlanks(args[i++]);
        }
        // The letter is recorded before the value is tested, so an empty or invalid first
        // occurrence still counts: "/c=9" followed by "/c=2" leaves the port at 0. A repeated
        // switch has its value consumed above, so it does not land in otherItems.
        if (!seen.insert(token.letter).second || value.empty())
            continue;
        const char first = value[0];
        switch (token.letter) {
        case 'o': options.objectPath = value; break;
        case 'p': options.projectPath = value; break;
        case 'c':
            if (first >= '1' && first <= '4')
                options.port = first - '0';
            break;
        case 'a':
            if (first >= '1' && first <= '3')
                options.adapterKind = first - '0';
            break;
        case 'i':
            if (std::tolower(static_cast<unsigned char>(first)) == 'j')
                options.debugInterface = 0;
            else if (std::tolower(static_cast<unsigned char>(first)) == 'c')
                options.debugInterface = 1;
            break;
        default: break;
        }
    }
    return options;
}

} // namespace qm::app
