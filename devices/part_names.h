#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::devices {

inline constexpr std::string_view kUnknownPartName = "unknown";
inline constexpr std::string_view kTargetPrefix = "Target: ";
// Status-bar pane 2 while no chip is identified.
inline constexpr std::string_view kGenericTargetText = "Target: Tarnexxxxx";

struct PartNumberRow
{
    std::uint16_t family;
    std::uint8_t derivative;
    const char *text;
    bool onStatusBar;  // false for the engineering samples, which the status bar calls unknown
};

// Every row, in family order; no (family, derivative) pair appears twice.
std::span<const PartNumberRow> partNumberRows();
// One family's rows in display order (empty for families without parts).
std::span<const PartNumberRow> partNumberRowsOf(std::uint16_t family);

// The family list's text for each family code 0 to 56, indexed by the code.
std::span<const char *const> familyTexts();

std::optional<std::string_view> partNumberFor(std::uint16_t family, std::uint8_t derivative);
std::optional<std::string_view> statusBarPartNumberFor(std::uint16_t family,
                                                       std::uint8_t derivative);

// The part name of a chip, or "unknown" when the table has no row.
std::string partNameFor(std::uint16_t family, std::uint8_t derivative);

/// The text of status-bar pane 2 after a connect: "Target: " and the part number, or
/// "Target: unknown". A family-35 chip without a row leaves `previous` in place.
std::string statusBarTargetText(std::uint16_t family, std::uint8_t derivative,
                                std::string_view previous);

} // namespace qm::devices
