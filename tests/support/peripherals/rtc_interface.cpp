/*
 * Keeps the clock interface's state in public members and maps three SFRs onto it. read and write
 * do the work and tell the caller whether the SFR belongs to the interface. The SfrHook overrides
 * pass on to them and turn an unowned SFR into 0 on reads and a dropped value on writes.
 */
#include "rtc_interface.h"

namespace qm::peripherals {

RtcInterface::RtcInterface(sim::TargetModel &target)
{
    for (std::uint8_t sfr : {AddressSfr, DataSfr, ControlSfr})
        target.attachSfrHook(sfr, 0, *this);
}

std::optional<std::uint8_t> RtcInterface::read(std::uint8_t sfr)
{
    switch (sfr) {
    case AddressSfr:
        // Bit 7 is masked on the way out only; the stored address keeps it, since the data read
        // tests it.
        return std::uint8_t(stuckBusy ? address | 0x80 : address & 0x7F);
    case DataSfr:
        // Reads stream the RAM only with the access request; writes always do.
        if (ram15 && (address & 0x1F) == 15 && (address & 0x80))
            return ram[regs[14]++ & 63];
        return regs[(address & 0x1F) % regs.size()];
    case ControlSfr:
        return control;
    default:
        return std::nullopt;
    }
}

bool RtcInterface::write(std::uint8_t sfr, std::uint8_t value)
{
    switch (sfr) {
    case AddressSfr:
        address = value;
        return true;
    case DataSfr:
        // regs[14] counts on past 63 while the RAM index uses its low six bits, so 64 reaches
        // ram[0] again.
        if (ram15 && (address & 0x1F) == 15)
            ram[regs[14]++ & 63] = value;
        else
            regs[(address & 0x1F) % regs.size()] = value;
        return true;
    case ControlSfr:
        control = value;
        return true;
    default:
        return false;
    }
}

std::uint8_t RtcInterface::readSfr(std::uint8_t address, std::uint8_t)
{
    return read(address).value_or(0);
}

void RtcInterface::writeSfr(std::uint8_t address, std::uint8_t, std::uint8_t value)
{
    write(address, value);
}

} // namespace qm::peripherals
