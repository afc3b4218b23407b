/*
 * Looks up part numbers and family texts in two constant tables whose rows are included from
 * separate files. The exact lookups share one scan by family and derivative, and the
 * string-building functions sit on top of the optional ones, turning a miss into the unknown name.
 * The spans and views handed out refer to static tables, so they stay valid after the call.
 */
#include "devices/part_names.h"

#include <algorithm>
#include <iterator>

namespace qm::devices {

namespace {

constexpr PartNumberRow kPartNumbers[] = {
#include "part_numbers_rows.inc"
};

constexpr const char *kFamilyTexts[] = {
#include "family_texts_rows.inc"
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

std::span<const PartNumberRow> partNumberRowsOf(std::uint16_t family)
{
    const auto less = [](const PartNumberRow &row, std::uint16_t code) {
        return row.family < code;
    };
    // The binary search holds only while the rows stay sorted by family; a family without rows
    // leaves last equal to first, so the span comes out empty.
    const PartNumberRow *first =
        std::lower_bound(std::begin(kPartNumbers), std::end(kPartNumbers), family, less);
    const PartNumberRow *last = first;
    while (last != std::end(kPartNumbers) && last->family == family)
        ++last;
    return {first, last};
}

std::span<const char *const> familyTexts()
{
    return kFamilyTexts;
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
    // The optional is also empty when a row exists but is kept off the status bar, so such a
    // family 35 part leaves the old text too.
    if (!part && family == 35)
        return std::string(previous);
    return std::string(kTargetPrefix) + std::string(part.value_or(kUnknownPartName));
}

} // namespace qm::devices
