#pragma once

#include <string>
#include <variant>
#include <vector>

namespace qm::toolchain {

// The scan the tools' message formats were written for: "%s" takes a word, "%d" a decimal
// number (the rest of its word stays for the next field). It stops at the first field that does
// not convert; numbers saturate instead of overflowing.
using ScanField = std::variant<std::string, long long>;
std::vector<ScanField> scanFields(const std::string &text, const std::string &format);

/// The word or number of a field; empty or 0 when it is missing or of the other kind.
std::string wordAt(const std::vector<ScanField> &fields, std::size_t index);
long long numberAt(const std::vector<ScanField> &fields, std::size_t index);

std::string trimSpace(const std::string &s);
/// The word without its first and last character.
std::string innerOf(const std::string &word);
/// A decimal number at the start of the text (after blanks), as atoi reads it.
long long leadingNumber(const std::string &text);

} // namespace qm::toolchain
