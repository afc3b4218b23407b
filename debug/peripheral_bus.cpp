/*
 * Passes register, USB, JTAG, halt and external RAM requests on to the objects held in m_roads,
 * which may each be null. A request whose object is absent returns NotConnected and leaves its
 * output arguments untouched; otherwise the callee's status comes back unchanged. Calls through
 * sfrif and memory are guarded by the pointer alone, while those that go straight to the protocol
 * or the connect road also need a connected link.
 */
#include "debug/peripheral_bus.h"

#include "adapter/board_protocol.h"
#include "adapter/connect_road.h"
#include "adapter/link_state.h"
#include "debug/memory_spaces.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"

namespace qm::debug {

using adapter::status::NotConnected;

int TargetPeripheralBus::family() const
{
    // Without a device the result is -1, so callers must handle that before using it as a family
    // code.
    return m_roads.device ? int(m_roads.device->record().familyCode) : -1;
}

bool TargetPeripheralBus::isC2() const
{
    // False also covers a missing link, so it does not by itself mean that a JTAG target is
    // present.
    return m_roads.link && m_roads.link->isC2();
}

AdapterStatus TargetPeripheralBus::readSfr(std::uint8_t address, std::uint8_t &value,
                                           std::uint16_t page)
{
    return m_roads.sfrif ? m_roads.sfrif->ReadSfr(address, value, page) : NotConnected;
}

AdapterStatus TargetPeripheralBus::writeSfr(std::uint8_t address, std::uint8_t value,
                                            std::uint16_t page)
{
    return m_roads.sfrif ? m_roads.sfrif->WriteSfr(address, value, page) : NotConnected;
}

AdapterStatus TargetPeripheralBus::getSfrPage(std::uint16_t &page)
{
    return m_roads.sfrif ? m_roads.sfrif->GetSfrPage(page) : NotConnected;
}

AdapterStatus TargetPeripheralBus::setSfrPage(std::uint16_t page)
{
    return m_roads.sfrif ? m_roads.sfrif->SetSfrPage(page) : NotConnected;
}

// The protocol's low-level commands do not look at the connected flag, so the bus does.
static bool linked(const TargetPeripheralBus::Roads &r)
{
    // The link pointer is tested before its flag is read, so the order matters. The test runs anew
    // on each call, which lets a link dropped between two calls be noticed.
    return r.protocol && r.link && r.link->connected;
}

AdapterStatus TargetPeripheralBus::readSfrC2(std::uint8_t address, std::uint8_t &value)
{
    // Goes straight to the protocol instead of through sfrif as readSfr does, and no page is
    // passed along.
    return linked(m_roads) ? m_roads.protocol->C2ReadSfr(address, &value) : NotConnected;
}

AdapterStatus TargetPeripheralBus::writeSfrC2(std::uint8_t address, std::uint8_t value)
{
    return linked(m_roads) ? m_roads.protocol->C2WriteSfr(address, value) : NotConnected;
}

AdapterStatus TargetPeripheralBus::getSfrPageC2(std::uint16_t &page)
{
    // Despite the C2 in its name this goes through sfrif, so linked() is not consulted here,
    // unlike in readSfrC2.
    return m_roads.sfrif ? m_roads.sfrif->GetSfrPageC2(page) : NotConnected;
}

AdapterStatus TargetPeripheralBus::setSfrPageC2(std::uint16_t page)
{
    return m_roads.sfrif ? m_roads.sfrif->SetSfrPageC2(page) : NotConnected;
}

AdapterStatus TargetPeripheralBus::readUsbRegisters(std::span<std::uint8_t> registers,
                                                    std::uint8_t first, std::uint8_t count,
                                                    std::uint8_t index)
{
    if (!m_roads.sfrif)
        return NotConnected;
    // The span and the three numbers go on as given, so the rules for their range are those of
    // ReadUsbRegisters.
    return m_roads.sfrif->ReadUsbRegisters(registers, first, count, index);
}

AdapterStatus TargetPeripheralBus::writeUsbRegisters(std::span<std::uint8_t> registers,
                                                     std::uint8_t first, std::uint8_t count,
                                                     std::uint8_t index)
{
    if (!m_roads.sfrif)
        return NotConnected;
    return m_roads.sfrif->WriteUsbRegisters(registers, first, count, index);
}

AdapterStatus TargetPeripheralBus::readJtagIndirect(std::uint8_t ir, std::uint8_t bits,
                                                    std::uint32_t &value)
{
    // The interface type is not checked here: choosing between the JTAG and the C2 calls, for
    // instance by isC2(), is up to the caller.
    return linked(m_roads) ? m_roads.protocol->JtagReadIndirect(ir, bits, &value) : NotConnected;
}

AdapterStatus TargetPeripheralBus::writeJtagIndirect(std::uint8_t ir, std::uint8_t bits,
                                                     std::uint32_t value)
{
    return linked(m_roads) ? m_roads.protocol->JtagWriteIndirect(ir, bits, value) : NotConnected;
}

AdapterStatus TargetPeripheralBus::jtagRunControl(std::uint8_t state, std::uint8_t argument)
{
    return linked(m_roads) ? m_roads.protocol->JtagRunControl(state, argument) : NotConnected;
}

AdapterStatus TargetPeripheralBus::jtagWriteDsrPort(std::uint32_t value)
{
    return linked(m_roads) ? m_roads.protocol->JtagWriteDsrPort(value) : NotConnected;
}

AdapterStatus TargetPeripheralBus::haltTarget(std::uint8_t argument)
{
    // linked() does not fit here because it also demands the protocol object, while halting goes
    // through the connect road.
    if (!m_roads.connectRoad || !m_roads.link || !m_roads.link->connected)
        return NotConnected;
    return m_roads.connectRoad->HaltTarget(argument);
}

// The count comes before the address, and both have the same type, so swapped arguments would
// compile without an error. The buffer must have room for count bytes.
AdapterStatus TargetPeripheralBus::readXdata(std::uint32_t count, std::uint32_t address,
                                             std::uint8_t *buffer)
{
    return m_roads.memory ? m_roads.memory->ReadXdataMemory(count, address, buffer)
                          : NotConnected;
}

AdapterStatus TargetPeripheralBus::writeXdata(std::uint32_t count, std::uint32_t address,
                                              const std::uint8_t *data)
{
    return m_roads.memory ? m_roads.memory->WriteXdataMemory(count, address, data)
                          : NotConnected;
}

} // namespace qm::debug
