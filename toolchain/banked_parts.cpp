/*
 * Keeps one static table of part names and codes, of which the two linker lists are views, so the
 * spans and the pointers found in them stay valid while the program runs.
 */
#include "banked_parts.h"

#include <algorithm>
#include <array>

namespace qm::toolchain {

namespace {

constexpr std::array<BankedPart, 33> kParts{{
    {"Tarne12B20", 72}, {"Tarne12B21", 73}, {"Tarne12B22", 74}, {"Tarne12B23", 75},
    {"Tarne12B24", 76}, {"Tarne12B25", 77}, {"Tarne12B26", 78}, {"Tarne12B27", 79},
    {"Tarne13B01", 107}, {"Tarne13B02", 108},
    {"Tarne17B01", 208}, {"Tarne17B02", 209}, {"Tarne17B03", 210}, {"Tarne17B04", 211},
    {"Tarne17B05", 212}, {"Tarne17B06", 213}, {"Tarne17B07", 214}, {"Tarne17B08", 215},
    {"Tarne17B09", 216}, {"Tarne17B10", 217}, {"Tarne17B11", 218}, {"Tarne17B12", 219},
    {"Tarne17B13", 220},
    {"Tarne22B01", 221}, {"Tarne22B02", 222}, {"Tarne22B03", 223}, {"Tarne22B04", 224},
    {"Tarne22B05", 225}, {"Tarne22B06", 226}, {"Tarne22B07", 227}, {"Tarne22B08", 228},
    {"Tarne22B09", 229}, {"Tarne22B09-GQ", 229},
}};

// Counts the leading rows up to code 220: 8 + 2 + 13 = 23. A row added or removed among them moves
// the cut, so this number must change with it.
constexpr std::size_t kRaisonanceCount = 23;

} // namespace

std::span<const BankedPart> keilBankedParts()
{
    return kParts;
}

std::span<const BankedPart> raisonanceBankedParts()
{
    return std::span<const BankedPart>(kParts).first(kRaisonanceCount);
}

const BankedPart *findBankedPart(std::span<const BankedPart> parts, std::uint16_t code)
{
    const auto it = std::ranges::find(parts, code, &BankedPart::code);
    return it == parts.end() ? nullptr : &*it;
}

} // namespace qm::toolchain
