/*
 * Plays the controller's register window on the external bus, backed by arrays that tests can
 * inspect. Most addresses are plain cells in m_regs; the ports, flash registers and strobe act
 * when accessed, using addresses written beforehand. Erasing and programming share one path: the
 * key sequence arms m_keyStep, the operation changes flash at once, and start() holds back only
 * the done bit until enough status reads have passed.
 */
#include "tests/support/peripherals/durnet_controller.h"

#include <algorithm>

namespace qm::peripherals {

DurnetController::DurnetController(sim::TargetModel &target)
{
    flash.fill(0xFF);
    // The last page carries the controller's MAC address.
    const std::uint8_t macAddress[6] = {0x00, 0x0B, 0x3C, 0x12, 0x34, 0x56};
    std::copy(std::begin(macAddress), std::end(macAddress), flash.end() - 6);
    rx.fill(0xFF);
    tx.fill(0xFF);
    target.attachXdataHook(Base, RegisterCount, *this);
}

std::uint16_t DurnetController::bufferAddress() const
{
    return std::uint16_t(m_regs[BufferAddressHigh - Base] << 8 | m_regs[BufferAddressLow - Base]);
}

void DurnetController::start(std::uint8_t doneBit)
{
    m_status = std::uint8_t(m_status & ~doneBit);
    m_pending = doneBit;
    // A count of -1 leaves the bit pending, because a status read counts down only positive
    // values.
    m_busyLeft = busyReads;
    if (busyReads == 0) {
        m_status |= doneBit;
        m_pending = 0;
    }
}

std::uint8_t DurnetController::readXdata(std::uint16_t address)
{
    switch (address) {
    case RxPort: return rx[bufferAddress() % RxSize];
    case TxPort: return tx[bufferAddress() % TxSize];
    case FlashData: {
        const std::uint8_t value = flash[m_flashAddress];
        m_flashAddress = std::uint16_t((m_flashAddress + 1) % FlashSize);
        return value;
    }
    case FlashAddressLow: return std::uint8_t(m_flashAddress);
    case FlashAddressHigh: return std::uint8_t(m_flashAddress >> 8);
    case MacStrobe: {
        // A read of the strobe latches the selected register into the data pair.
        const std::uint16_t value = mac[m_regs[MacAddress - Base] % MacRegisters];
        reg(MacDataHigh) = std::uint8_t(value >> 8);
        reg(MacDataLow) = std::uint8_t(value);
        return 0;
    }
    case Status:
        ++statusReads;
        // The read that brings the count to 0 already reports the bit: with busyReads 2 the first
        // read shows it clear, the second set.
        if (m_pending && m_busyLeft > 0 && --m_busyLeft == 0) {
            m_status |= m_pending;
            m_pending = 0;
        }
        return m_status;
    default: return reg(address);
    }
}

void DurnetController::writeXdata(std::uint16_t address, std::uint8_t value)
{
    writes.emplace_back(address, value);
    switch (address) {
    case RxPort: rx[bufferAddress() % RxSize] = value; return;
    case TxPort: tx[bufferAddress() % TxSize] = value; return;
    case FlashData: return; // the read port: a write there programs nothing
    case FlashWrite:
        reg(address) = value;
        if (m_keyStep != 2) {
            ++refusedOperations;
        } else {
            // Programming only clears bits: 0x3C over 0xF0 leaves 0x30. Unlike a read, it does not
            // move the flash address on.
            flash[m_flashAddress] &= value;
            ++bytesProgrammed;
            start(WriteDone);
        }
        m_keyStep = 0;
        return;
    case FlashKey:
        reg(address) = value;
        // Key1 leads to step 1 from any step, Key2 arms only from step 1, and any other value
        // locks again.
        m_keyStep = value == Key1 ? 1 : value == Key2 && m_keyStep == 1 ? 2 : 0;
        return;
    case FlashAddressLow:
        m_flashAddress = std::uint16_t((m_flashAddress & 0xFF00) | value) % FlashSize;
        return;
    case FlashAddressHigh:
        // The low byte is kept and the result wraps at 8 KB: 0x25 over a low byte of 0 gives
        // 0x0500.
        m_flashAddress = std::uint16_t((m_flashAddress & 0x00FF) | value << 8) % FlashSize;
        return;
    case EraseStart:
        // Without bit 0 this returns before the key state is touched, so an armed key stays armed.
        if (!(value & 1))
            return;
        if (m_keyStep != 2) {
            ++refusedOperations;
        } else {
            // Any address inside the page selects it: 0x0345 lies in page 1, which spans 0x0200 to
            // 0x03FF.
            const std::uint32_t page = m_flashAddress / PageSize;
            std::fill_n(flash.begin() + page * PageSize, PageSize, std::uint8_t(0xFF));
            erasedPages.push_back(int(page));
            start(EraseDone);
        }
        m_keyStep = 0;
        return;
    case MacStrobe:
        reg(address) = value;
        if (value & 1)
            mac[m_regs[MacAddress - Base] % MacRegisters]
                = std::uint16_t(reg(MacDataHigh) << 8 | reg(MacDataLow));
        return;
    case Status: return; // read-only
    default: reg(address) = value; return;
    }
}

} // namespace qm::peripherals
