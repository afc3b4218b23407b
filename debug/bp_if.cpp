/*
 * Keeps the list of hardware breakpoints in step with the comparators of the debug logic. CBPIF
 * owns the records, the free slots and the enable mask; its steps change these in memory and then
 * go through update, which makes the target call, if a target is connected, and shows failures.
 * The calls reach the adapter through BreakpointHardware, implemented here on the board protocol.
 * Adding a breakpoint takes a slot, writes the slot's address and then sends the mask, in that
 * order, so that the comparator has its address when it is switched on.
 */
#include "bp_if.h"

#include "adapter/board_protocol.h"
#include "devices/device_session.h"
#include "platform/message_box.h"
#include "platform/qm_assert.h"

#include <bit>

namespace qm::debug {

namespace st = adapter::status;

ProtocolBreakpointHardware::ProtocolBreakpointHardware(adapter::CBoardProtocol &protocol,
                                                       const devices::DeviceSession &device,
                                                       PagedWrite pagedWrite,
                                                       std::function<bool()> connected)
    : m_protocol(protocol)
    , m_device(device)
    , m_pagedWrite(std::move(pagedWrite))
    , m_connected(std::move(connected))
{ }

// The SFR page windows start in, where the address registers are written; families 39 and 53
// keep them on page 0.
static uint16_t breakpointAddressPage(uint16_t family)
{
    constexpr uint16_t Unpaged = 256;
    // The listed cases win over the range in the default: 13 is unpaged although it lies within 12
    // to 54, 14 gets page 1, and a family outside the range, such as 60, is unpaged.
    switch (family) {
    case 11:
        return 15;
    case 16:
    case 27:
    case 39:
    case 53:
        return 0;
    case 13:
    case 20:
    case 29:
    case 36:
    case 49:
        return Unpaged;
    default:
        return family >= 12 && family <= 54 ? 1 : Unpaged;
    }
}

AdapterStatus ProtocolBreakpointHardware::programEnableMask(uint16_t mask, const CBPIF &list)
{
    adapter::BreakpointContext context;
    context.addressPage = breakpointAddressPage(m_device.record().familyCode);
    context.registers = m_device.state().breakpointLowRegisters;
    context.pagedWrite = m_pagedWrite;
    // Disabled records go along too; the mask alone tells which slots are on.
    for (const BreakpointRecord *r = list.GetFirst(); r; r = r->next.get())
        context.breakpoints.push_back({r->address, uint8_t(r->slot), r->slotBit});
    return m_protocol.SetHardwareBreakpoints(mask, context);
}

AdapterStatus ProtocolBreakpointHardware::programSlotAddress(uint32_t slot, uint32_t address)
{
    // The protocol subtracts 0x70 from the register number: IR 0x90 + slot.
    const uint8_t width = m_device.record().addressWidth ? m_device.record().addressWidth : 16;
    // Slot 3 is passed as 0x103, which gives 0x93.
    return m_protocol.WriteBreakpointAddressRegisters(0x100 + slot, width, address);
}

// The limit is held to 0-8 so that each record AddBreakpoint accepts finds a free bit in the 8-bit
// slot mask.
CBPIF::CBPIF(BreakpointHardware *hardware, int maximum)
    : m_hardware(hardware)
    , m_maximum(maximum < 0 ? 0 : (maximum > SlotCount ? SlotCount : maximum))
{ }

CBPIF::~CBPIF()
{
    freeRecords();
}

void CBPIF::freeRecords()
{
    // Unlink iteratively: a long list must not recurse through the destructors.
    while (m_first)
        m_first = std::move(m_first->next);
    m_count = 0;
}

AdapterStatus CBPIF::update(const char *failureText,
                            const std::function<AdapterStatus()> &step)
{
    // Refused, never waited for: a wait would pump inside the update that holds the flag.
    QM_ASSERT(!m_busy, return UpdateInProgress);
    m_busy = true;
    // Without a target the list is kept in memory; the connect programs it.
    const bool offline = m_hardware && !m_hardware->targetConnected();
    // Stays set until ClearTargetIfChangedOffline has cleared the chip; a list without hardware
    // does not set it.
    m_changedOffline = m_changedOffline || offline;
    const AdapterStatus r = m_hardware && !offline ? step() : st::Ok;
    // Cleared before the warning, so an update started while the box is open is not refused.
    m_busy = false;
    if (r < 0)
        platform::ShowWarning(std::string(failureText) + adapter::GetErrorText(r));
    return r;
}

// Does not look for the address in the list: a second call with the same one adds a second record
// with a slot of its own. ToggleBreakpointAt looks first.
AdapterStatus CBPIF::AddBreakpoint(uint32_t address, int line, const std::string &file)
{
    if (m_count >= m_maximum) {
        platform::ShowWarning("Maximum number of breakpoints reached.\r\nNo more may be added.");
        return MaximumReached;
    }
    auto record = std::make_unique<BreakpointRecord>();
    record->address = address;
    record->enabled = true;
    record->line = line;
    record->file = file;
    BreakpointRecord *r = record.get();
    std::unique_ptr<BreakpointRecord> *tail = &m_first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = std::move(record);
    AllocateSlot(r);
    ++m_count;
    const AdapterStatus s = SetBreakpointTarget(r);
    if (s < 0)
        return s; // the record stays, enabled in memory but not programmed
    return EnableBreakpoint(r);
}

AdapterStatus CBPIF::RemoveBreakpoint(uint32_t address)
{
    for (std::unique_ptr<BreakpointRecord> *p = &m_first; *p; p = &(*p)->next) {
        if ((*p)->address != address)
            continue;
        // Done while the record is still linked, because its slot bit is needed. The record is
        // dropped even when the target update fails, and that status is not passed on.
        ReleaseBreakpoint(p->get());
        --m_count;
        *p = std::move((*p)->next);
        return st::Ok;
    }
    return st::Ok;
}

bool CBPIF::ToggleBreakpointAt(uint32_t address)
{
    if (HasBreakpoint(address))
        return RemoveBreakpoint(address) >= 0;
    return AddBreakpoint(address, -1, std::string()) >= 0;
}

AdapterStatus CBPIF::Enable(BreakpointRecord *record)
{
    QM_ASSERT(record, return st::InvalidArgument);
    const AdapterStatus r = EnableBreakpoint(record);
    if (r >= 0)
        record->enabled = true;
    return r;
}

AdapterStatus CBPIF::Disable(BreakpointRecord *record)
{
    QM_ASSERT(record, return st::InvalidArgument);
    const AdapterStatus r = DisableBreakpoint(record);
    if (r >= 0)
        record->enabled = false;
    return r;
}

BreakpointRecord *CBPIF::FindBreakpoint(uint32_t address) const
{
    for (BreakpointRecord *r = m_first.get(); r; r = r->next.get()) {
        if (r->address == address)
            return r;
    }
    return nullptr;
}

void CBPIF::ClearAll()
{
    // Bounded by the list, not the device's maximum, so a list made for a bigger chip is
    // emptied too; a removal always shortens the list.
    while (m_first)
        ToggleBreakpointAt(m_first->address);
}

bool CBPIF::AnyEnabled() const
{
    for (const BreakpointRecord *r = m_first.get(); r; r = r->next.get()) {
        if (r->enabled)
            return true;
    }
    return false;
}

// Writes the addresses of disabled records too, so that a later Enable needs only the mask. A
// failure does not end the loop.
void CBPIF::ReprogramAll()
{
    for (BreakpointRecord *r = m_first.get(); r; r = r->next.get()) {
        SetBreakpointTarget(r);
        if (r->enabled)
            EnableBreakpoint(r);
    }
}

AdapterStatus CBPIF::ClearTargetIfChangedOffline()
{
    // The connection is tested here although update tests it too: offline, update returns Ok
    // without sending, and the flag would be dropped with the chip still uncleared.
    if (!m_changedOffline || !m_hardware || !m_hardware->targetConnected())
        return st::Ok;
    const AdapterStatus r = update("Unable to remove breakpoint:\r\n", [&] {
        // Sends 0 but leaves m_enableMask alone, so the list can be programmed from it afterwards.
        return m_hardware->programEnableMask(0, *this);
    });
    if (r >= 0)
        m_changedOffline = false;
    return r;
}

void CBPIF::AllocateSlot(BreakpointRecord *record)
{
    if ((m_freeSlotMask & 0xFF) == 0)
        return;
    // Takes the lowest free slot: a mask of 0xFA gives n = 1 and slot bit 0x02, and leaves 0xF8.
    const int n = std::countr_zero(unsigned(m_freeSlotMask & 0xFF));
    record->slot = uint32_t(n);
    record->slotBit = uint16_t(1u << n);
    m_freeSlotMask = uint16_t(m_freeSlotMask & ~record->slotBit);
    m_enableMask = uint16_t(m_enableMask | record->slotBit);
}

AdapterStatus CBPIF::EnableBreakpoint(BreakpointRecord *record)
{
    // The new state is set first because programEnableMask is given it; when the send fails, the
    // state found on entry is put back.
    const uint16_t oldMask = m_enableMask;
    const bool oldEnabled = record->enabled;
    m_enableMask = uint16_t(m_enableMask | record->slotBit);
    record->enabled = true;
    const AdapterStatus r = update("Unable to enable breakpoint:\r\n", [&] {
        return m_hardware->programEnableMask(m_enableMask, *this);
    });
    if (r < 0) {
        m_enableMask = oldMask;
        record->enabled = oldEnabled;
    }
    return r;
}

AdapterStatus CBPIF::DisableBreakpoint(BreakpointRecord *record)
{
    // The slot stays taken and its address register is not touched, so enabling again is a mask
    // update only.
    m_enableMask = uint16_t(m_enableMask & ~record->slotBit);
    record->enabled = false;
    return update("Unable to disable breakpoint:\r\n", [&] {
        return m_hardware->programEnableMask(m_enableMask, *this);
    });
}

AdapterStatus CBPIF::SetBreakpointTarget(BreakpointRecord *record)
{
    return update("Failed Setting BreakPoint Target.\r\n", [&] {
        return m_hardware->programSlotAddress(record->slot, record->address);
    });
}

AdapterStatus CBPIF::ReleaseBreakpoint(BreakpointRecord *record)
{
    m_enableMask = uint16_t(m_enableMask & ~record->slotBit);
    m_freeSlotMask = uint16_t(m_freeSlotMask | record->slotBit);
    return update("Unable to remove breakpoint:\r\n", [&] {
        return m_hardware->programEnableMask(m_enableMask, *this);
    });
}

} // namespace qm::debug
