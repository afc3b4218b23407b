#include "sim/family_table.h"

namespace qm::sim {

namespace {

// Both rows are unpaged parts; the C2 row keeps its breakpoints in SFR pairs, the JTAG row in
// indirect registers, so its SFR list is empty. The C2 row's debug logic also saves PSCTL and
// SFRs 0xB7 and 0xA9 on a halt, because it uses them itself.
constexpr std::array<FamilyRow, 2> kFamilies{{
    {0, "JTAG family 0", DebugInterface::Jtag, 0x8080, 512, 0x7E00, 0x8000, 0x7DFE, 0x7DFF, 16,
     0x97, 0, {0, 0, 0, 0}, {{{0, 0}, {0, 0}, {0, 0}}}},
    {20, "C2 family 20", DebugInterface::C2, 0x4000, 512, 0x3E00, 0x4000, 0x3DFF, 0x3DFF, 16, 0,
     512, {0x85, 0xAB, 0xCE, 0xD2}, {{{0x8F, 0x29}, {0xB7, 0x2A}, {0xA9, 0x2B}}}},
}};

} // namespace

std::span<const FamilyRow> families()
{
    return kFamilies;
}

const FamilyRow *findFamily(uint8_t code)
{
    for (const FamilyRow &row : kFamilies) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

} // namespace qm::sim
