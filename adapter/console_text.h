#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qm::adapter {

// The engineering consoles' typed bytes: up to twelve hexadecimal numbers of at most two
// digits each, "0A1B2C" as well as "0A 1B 2C". White space before a number is skipped and
// reading stops at the first character that is no hexadecimal digit; bytes not given are 0.
struct TransmitBytes
{
    static constexpr std::size_t Capacity = 12;
    std::array<std::uint8_t, Capacity> bytes{};
    std::size_t count = 0; ///< how many numbers the text gave
};
TransmitBytes parseTransmitText(const std::string &text);

/// Answer bytes as the consoles show them: two upper-case hexadecimal digits and a blank each.
std::string receiveText(std::span<const std::uint8_t> bytes);

} // namespace qm::adapter
