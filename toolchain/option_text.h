#pragma once

#include <cstddef>
#include <string>

namespace qm::toolchain {

// Directives in a tool's flag text: "SB", "PW(78)", "OT(6,Speed)". A directive is a word of the
// flags; a valued one carries its value in parentheses, which may nest ("INCDIR(C:\a (x86))").

/// The position of the ")" that balances a "(" just before `from`; npos when it is missing.
std::size_t findBalancedClose(const std::string &text, std::size_t from);
/// Where the value of a "(" just before `from` ends: the ")" that balances it, else the next
/// ")"; npos when there is none.
std::size_t findValueClose(const std::string &text, std::size_t from);

/// Where the directive starts as a whole word (bounded by the start, the end, a blank or a
/// "(" right after it); npos when absent. Case-sensitive.
std::size_t findDirective(const std::string &flags, const std::string &name);
bool hasDirective(const std::string &flags, const std::string &name);
/// The text inside the directive's parentheses, up to findValueClose (the rest of the flags
/// when no ")" follows); empty when absent or without a value.
std::string directiveValue(const std::string &flags, const std::string &name);
/// Every occurrence removed: a directive with its "(" through findValueClose, one without
/// over its own length only; one blank after it goes too. A "(" that no ")" follows leaves
/// its directive and the rest of the flags as they are.
std::string removeDirective(const std::string &flags, const std::string &name);
/// The text appended after one blank (none when the flags are empty or end in one).
std::string appendDirective(const std::string &flags, const std::string &text);
/// The trimmed flags with the text appended, trimmed again.
std::string withDirective(const std::string &flags, const std::string &text);
/// The flags with every occurrence of the directive removed, trimmed.
std::string withoutDirective(const std::string &flags, const std::string &name);
/// Leading and trailing blanks, tabs and line ends removed.
std::string trimmed(const std::string &text);

} // namespace qm::toolchain
