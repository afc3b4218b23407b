#include "sim/family_table.h"

namespace qm::sim {

namespace {

// The JTAG row keeps its breakpoints in indirect registers, the C2 row in SFR pairs. The C2
// row's debug logic saves PSCTL and SFRs 0xB7 and 0xA9 on a halt, because it uses them itself.
// The paged rows keep the core SFRs and the ports on every page (the choice is ours), the C2
// row also its breakpoint, xdata and lock SFRs, since the debug logic reaches them from any page.
constexpr std::array<FamilyRow, 5> kFamilies{{
    {.code = 0,
     .name = "JTAG family 0",
     .iface = DebugInterface::Jtag,
     .codeSize = 0x8080,
     .reservedStart = 0x7E00,
     .reservedEnd = 0x8000,
     .lockWrite = 0x7DFE,
     .lockRead = 0x7DFF,
     .debugFlagSfr = 0x97},
    {.code = 5,
     .derivative = 0x30,
     .name = "JTAG family 5 (SFR pages)",
     .iface = DebugInterface::Jtag,
     .codeSize = 0x10000,
     .reservedStart = 0xFE00,
     .reservedEnd = 0x10000,
     .lockWrite = 0xFDFE,
     .lockRead = 0xFDFF,
     .lowerHalfLock = 0x7FFF,
     .debugFlagSfr = 0xB6,
     .scratchSize = 128,
     .savedSfrs = {{{0x84, 0x29}, {0x8F, 0x33}}},
     .watchEnable = 0x2B,
     .watchControl = 0x2D,
     .sfrPageRegister = 0x84,
     .allPageSfrs = {0x80, 0x81, 0x82, 0x83, 0x84, 0x87, 0x88, 0x90, 0xA0, 0xA8, 0xB0, 0xB8,
                     0xD0, 0xE0, 0xF0, 0xF8}},
    // A paged C2 row with the RTC interface's SFRs on page 0 free for a peripheral model; its
    // xdata port sits on every page, away from them.
    {.code = 12,
     .derivative = 0x67,
     .name = "C2 family 12 (SFR pages)",
     .iface = DebugInterface::C2,
     .codeSize = 0x8000,
     .reservedStart = 0x7E00,
     .reservedEnd = 0x8000,
     .lockWrite = 0x7DFF,
     .lockRead = 0x7DFF,
     .xramSize = 2048,
     .xadrl = 0xC6,
     .xadrh = 0xC7,
     .xdataPort = 0xC5,
     .breakpointLowSfrs = {0x85, 0xAB, 0xCE, 0xD2},
     .savedSfrs = {{{0xA9, 0x33}}},
     .lockSfrComplemented = false,
     .sfrPageRegister = 0xA7,
     .allPageSfrs = {0x80, 0x81, 0x82, 0x83, 0x87, 0x88, 0x90, 0xA0, 0xA8, 0xB0, 0xB8, 0xD0,
                     0xE0, 0xF0, 0xF8, 0xB5, 0xC5, 0xC6, 0xC7, 0x85, 0x86, 0xCE, 0xCF, 0xD2,
                     0xD3}},
    {.code = 15,
     .derivative = 0x5A,
     .name = "C2 family 15 (SFR pages)",
     .iface = DebugInterface::C2,
     .codeSize = 0x10000,
     .reservedStart = 0xFC00,
     .reservedEnd = 0x10000,
     .lockWrite = 0xFBFF,
     .lockRead = 0xFBFF,
     .xramSize = 4096,
     .xadrl = 0xC6,
     .xadrh = 0xC7,
     .xdataPort = 0xC5,
     .scratchSize = 128,
     .breakpointLowSfrs = {0xCC, 0xCE, 0xD4, 0xD6},
     .breakpointControl = 0xE5,
     .breakpointControlPage = 1,
     .savedSfrs = {{{0x8F, 0x29}, {0xB7, 0x2A}, {0xA9, 0x2B}, {0xBF, 0x2C}}},
     .lockSfr = 0xB4,
     .sfrPageRegister = 0xBF,
     .allPageSfrs = {0x80, 0x81, 0x82, 0x83, 0x87, 0x88, 0x90, 0xA0, 0xA8, 0xB0, 0xB8, 0xD0,
                     0xE0, 0xF0, 0xF8, 0xB5, 0xC5, 0xC6, 0xC7, 0xCC, 0xCD, 0xCE, 0xCF, 0xD4,
                     0xD5, 0xD6, 0xD7}},
    {.code = 20,
     .derivative = 0x50,
     .name = "C2 family 20",
     .iface = DebugInterface::C2,
     .codeSize = 0x4000,
     .reservedStart = 0x3E00,
     .reservedEnd = 0x4000,
     .lockWrite = 0x3DFF,
     .lockRead = 0x3DFF,
     .xramSize = 512,
     .breakpointLowSfrs = {0x85, 0xAB, 0xCE, 0xD2},
     .savedSfrs = {{{0x8F, 0x29}, {0xB7, 0x2A}, {0xA9, 0x2B}}}},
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
