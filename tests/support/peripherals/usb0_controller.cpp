/*
 * Plays the part of a USB controller for a simulated 8051-type target: the constructor hooks
 * itself into the model's SFR and xdata accesses, and the hooks serve them from plain arrays. An
 * indirect read goes in two steps: a write to AdrSfr with bit 7 set fills m_latch through
 * readRegister, and a read of DatSfr then returns that latch.
 */
#include "tests/support/peripherals/usb0_controller.h"

namespace qm::peripherals {

Usb0Controller::Usb0Controller(sim::TargetModel &target)
{
    // The debugger reaches these through the C2 SFR commands whatever page is current.
    for (std::uint8_t sfr : {AdrSfr, DatSfr, ClockSfr})
        target.attachSfrHook(sfr, sim::TargetModel::kEveryPage, *this);
    target.attachXdataHook(FifoBase, FifoSize, *this);
}

std::uint8_t &Usb0Controller::reg(std::uint8_t number, int endpoint)
{
    // Six bits select the register, so 0x4E reaches register 14.
    number &= 0x3F;
    if (perEndpoint(number))
        return m_endpoint[size_t(endpoint & (Endpoints - 1))][number];
    return m_common[number];
}

std::uint8_t Usb0Controller::readRegister(std::uint8_t number)
{
    // reg() masks the INDEX value to two bits, so an index of 5 picks endpoint 1.
    std::uint8_t &cell = reg(number, m_common[IndexRegister]);
    const std::uint8_t value = cell;
    if (isFlagRegister(number) && !(m_common[FreezeRegister] & 0x80))
        cell = 0;
    return value;
}

std::uint8_t Usb0Controller::readSfr(std::uint8_t address, std::uint8_t)
{
    switch (address) {
    case AdrSfr:
        // With busyReads at 2, two reads show bit 7 and the third gives the bare address. The
        // latch is already loaded by then.
        if (m_busyLeft > 0) {
            --m_busyLeft;
            return std::uint8_t(m_address | 0x80);
        }
        return m_address;
    case DatSfr:
        return m_latch;
    default:
        return clockRunning ? std::uint8_t(m_clock & 0x7F) : m_clock;
    }
}

void Usb0Controller::writeSfr(std::uint8_t address, std::uint8_t, std::uint8_t value)
{
    switch (address) {
    case AdrSfr:
        m_address = value & 0x3F;
        if (value & 0x80) {
            m_latch = readRegister(m_address);
            m_busyLeft = busyReads;
        }
        break;
    case DatSfr:
        reg(m_address, m_common[IndexRegister]) = value;
        // The value is stored before the listener runs, so the listener already sees the flags
        // frozen.
        if (m_address == FreezeRegister && (value & 0x80) && freezeListener)
            freezeListener->frozen();
        break;
    default:
        m_clock = value;
        break;
    }
}

std::uint8_t Usb0Controller::readXdata(std::uint16_t address)
{
    return m_fifo[size_t(address - FifoBase) % FifoSize];
}

void Usb0Controller::writeXdata(std::uint16_t address, std::uint8_t value)
{
    m_fifo[size_t(address - FifoBase) % FifoSize] = value;
}

} // namespace qm::peripherals
