/*
 * Models the mailbox as a small state machine over its SFRs. The order of the two address writes
 * decides whether the data and status accesses that follow reach memory or a register, and m_rdata
 * and m_mdata hold the value in between. A started access loads a busy count, which status reads
 * count down, and is logged or counted for the test.
 */
#include "tests/support/peripherals/dsp_mailbox.h"

namespace qm::peripherals {

namespace {
constexpr std::uint8_t kYBit = 0x40, kWriteBit = 0x80, kHighBits = 0x3F;
} // namespace

DspMailbox::DspMailbox(sim::TargetModel &target)
{
    for (std::uint8_t sfr : {MStatSfr, MAddrSfr, MDataSfr, RStatSfr, RAddrSfr, RDataSfr})
        target.attachSfrHook(sfr, Page, *this);
}

std::uint16_t &DspMailbox::word()
{
    // Addresses past 1023 wrap. With m_raddr 0x43 and m_maddr 0x05 this is word 0x305 of ymem.
    const std::size_t w = std::size_t((m_raddr & kHighBits) << 8 | m_maddr) % Words;
    return (m_raddr & kYBit) ? ymem[w] : xmem[w];
}

std::uint8_t DspMailbox::readSfr(std::uint8_t address, std::uint8_t)
{
    switch (address) {
    case MStatSfr:
        if (memoryStuck)
            return 1;
        if (m_mstatBusy > 0) {
            --m_mstatBusy;
            return 1;
        }
        return 0;
    case RStatSfr:
        if (m_rstatBusy > 0) {
            --m_rstatBusy;
            return 1;
        }
        return 0;
    case MAddrSfr:
        return m_maddr;
    case RAddrSfr:
        return m_raddr;
    case RDataSfr:
        return m_rdata;
    case MDataSfr:
        return m_mdata;
    default:
        return 0;
    }
}

void DspMailbox::writeSfr(std::uint8_t address, std::uint8_t, std::uint8_t value)
{
    switch (address) {
    case MAddrSfr:
        m_maddr = value;
        m_memorySelected = true;
        break;
    case RAddrSfr:
        m_raddr = value;
        // The selection is used up here, so each memory access needs the low address written again
        // before the high one.
        m_memoryAccess = m_memorySelected;
        m_memorySelected = false;
        break;
    case MStatSfr:
        if (m_memoryAccess && value == 1 && !(m_raddr & kWriteBit)) {
            const std::uint16_t w = word();
            m_rdata = std::uint8_t(w >> 8);
            m_mdata = std::uint8_t(w);
            ++memoryReads;
            m_mstatBusy = busyReads;
        }
        break;
    case RDataSfr:
        m_rdata = value;
        // For a memory write this only latches the high byte; the word is stored when the low byte
        // arrives.
        if (!m_memoryAccess) {
            registers[m_raddr & 0x7F] = value;
            registerWrites.push_back({std::uint8_t(m_raddr & 0x7F), value});
            m_rstatBusy = busyReads;
        }
        break;
    case MDataSfr:
        m_mdata = value;
        if (m_memoryAccess && (m_raddr & kWriteBit)) {
            word() = std::uint16_t(m_rdata << 8 | m_mdata);
            // The log keeps the full 14-bit address: a write to 0x400 is stored in word 0 but
            // recorded as 0x400.
            memoryWrites.push_back({bool(m_raddr & kYBit),
                                    std::uint16_t((m_raddr & kHighBits) << 8 | m_maddr),
                                    word()});
            m_mstatBusy = busyReads;
        }
        break;
    case RStatSfr:
        if (!m_memoryAccess && value == 0) {
            m_rdata = registers[m_raddr & 0x7F];
            ++registerReads;
            m_rstatBusy = busyReads;
        }
        break;
    default:
        break;
    }
}

} // namespace qm::peripherals
