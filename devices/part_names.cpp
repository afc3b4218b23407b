#include "devices/part_names.h"

namespace qm::devices {

namespace {

constexpr PartNumberRow kPartNumbers[] = {
#include "part_number_rows.inc"
};

const PartNumberRow *findRow(std::uint16_t family, std::uint8_t derivative)
{
    for (const PartNumberRow &row : kPartNumbers) {
        if (row.family == family && row.derivative == derivative)
            return &row;
    }
    return nullptr;
}

} // namespace

std::span<const PartNumberRow> partNumberRows()
{
    return kPartNumbers;
}

std::optional<std::string_view> partNumberFor(std::uint16_t family, std::uint8_t derivative)
{
    if (const PartNumberRow *row = findRow(family, derivative))
        return std::string_view(row->text);
    return std::nullopt;
}

std::optional<std::string_view> statusBarPartNumberFor(std::uint16_t family,
                                                       std::uint8_t derivative)
{
    const PartNumberRow *row = findRow(family, derivative);
    if (row && row->onStatusBar)
        return std::string_view(row->text);
    return std::nullopt;
}

std::string partNameFor(std::uint16_t family, std::uint8_t derivative)
{
    return std::string(partNumberFor(family, derivative).value_or(kUnknownPartName));
}

std::string statusBarTargetText(std::uint16_t family, std::uint8_t derivative,
                                std::string_view previous)
{
    const std::optional<std::string_view> part = statusBarPartNumberFor(family, derivative);
    if (!part && family == 35)
        return std::string(previous);
    return std::string(kTargetPrefix) + std::string(part.value_or(kUnknownPartName));
}

} // namespace qm::devices
