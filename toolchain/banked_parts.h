#pragma once

#include <cstdint>
#include <span>

namespace qm::toolchain {

// The code-banked derivatives the linker pages offer, as (part name, banked-part code).
struct BankedPart
{
    const char *name;
    std::uint16_t code;
};

inline constexpr std::uint16_t kNotBanked = 0x7FFF;

/// The Keil linker's list: every banked part, ordered by code; two package variants share
/// the last code, so a lookup by code takes the first of them.
std::span<const BankedPart> keilBankedParts();
/// The Raisonance linker's list: the leading parts up to code 220.
std::span<const BankedPart> raisonanceBankedParts();
/// The first part of `parts` with `code`; nullptr when none has it.
const BankedPart *findBankedPart(std::span<const BankedPart> parts, std::uint16_t code);

} // namespace qm::toolchain
