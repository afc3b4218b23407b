#pragma once

#include <string>

namespace qm::views {

// Typed texts lose the blanks and line breaks around them before they are read.
inline std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace qm::views
