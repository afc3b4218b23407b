#pragma once

#include "adapter/status_codes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qm::adapter {
class CBoardProtocol;
} // namespace qm::adapter
namespace qm::devices {
class DeviceSession;
} // namespace qm::devices

namespace qm::debug {

using adapter::AdapterStatus;

struct BreakpointRecord
{
    std::unique_ptr<BreakpointRecord> next;
    uint32_t address = 0;
    int line = -1; ///< editor line, counted from 0; negative when unknown
    std::string file;
    bool enabled = false;
    uint32_t slot = 0;      ///< hardware slot 0-7
    uint16_t slotBit = 0;   ///< 1 << slot
};

class CBPIF;

// What the breakpoint list needs of the debug logic. Each call is one update of the target;
// the status of the adapter is returned as it came.
class BreakpointHardware
{
public:
    virtual ~BreakpointHardware() = default;
    // The whole enable mask, with the list for the address registers the C2 families program
    // together with it.
    virtual AdapterStatus programEnableMask(uint16_t mask, const CBPIF &list) = 0;
    // The address register of one slot.
    virtual AdapterStatus programSlotAddress(uint32_t slot, uint32_t address) = 0;
    // False while no target is connected: the list changes in memory only, and the connect
    // programs it.
    virtual bool targetConnected() const { return true; }
};

// The production form: `CBoardProtocol::SetHardwareBreakpoints` with a breakpoint context built
// from the list, the low address registers BPL0-3 and the SFR interface's paged write, and
// `WriteBreakpointAddressRegisters` for JTAG slots (0x100 + slot, so IR 0x90 + slot). The
// registers and the address width are read from the device at each update, so a device
// loaded later is programmed right.
class ProtocolBreakpointHardware final : public BreakpointHardware
{
public:
    using PagedWrite = std::function<AdapterStatus(uint8_t sfr, uint8_t value, uint16_t page)>;

    /// `connected` tells whether the link reaches a target; empty: always.
    ProtocolBreakpointHardware(adapter::CBoardProtocol &protocol,
                               const devices::DeviceSession &device, PagedWrite pagedWrite = {},
                               std::function<bool()> connected = {});
    AdapterStatus programEnableMask(uint16_t mask, const CBPIF &list) override;
    AdapterStatus programSlotAddress(uint32_t slot, uint32_t address) override;
    bool targetConnected() const override { return !m_connected || m_connected(); }

private:
    adapter::CBoardProtocol &m_protocol;
    const devices::DeviceSession &m_device;
    PagedWrite m_pagedWrite;
    std::function<bool()> m_connected;
};

// The user's hardware breakpoints: the list in insertion order, a comparator slot for each, and
// the enable mask last sent to the debug logic. Replaced whole on every debug-state reset.
// Failures are reported through the message-box service. User-interface thread only.
class CBPIF
{
public:
    static constexpr int SlotCount = 8;
    static constexpr AdapterStatus MaximumReached = adapter::statusCode(0x81030005);
    // An update found another update in progress.
    static constexpr AdapterStatus UpdateInProgress = adapter::status::GenericFailure;

    /// `hardware` may be null or without a connected target: then nothing is programmed and
    /// every update succeeds. Not owned.
    explicit CBPIF(BreakpointHardware *hardware = nullptr, int maximum = SlotCount);
    /// Frees the records; the target is not told.
    ~CBPIF();
    CBPIF(const CBPIF &) = delete;
    CBPIF &operator=(const CBPIF &) = delete;

    void setHardware(BreakpointHardware *hardware) { m_hardware = hardware; }
    int maximum() const { return m_maximum; }

    AdapterStatus AddBreakpoint(uint32_t address, int line, const std::string &file);
    AdapterStatus RemoveBreakpoint(uint32_t address);
    bool ToggleBreakpointAt(uint32_t address);
    AdapterStatus Enable(BreakpointRecord *record);
    AdapterStatus Disable(BreakpointRecord *record);
    bool HasBreakpoint(uint32_t address) const { return FindBreakpoint(address) != nullptr; }
    BreakpointRecord *FindBreakpoint(uint32_t address) const;
    BreakpointRecord *GetFirst() const { return m_first.get(); }
    // Releases every breakpoint on the target, then empties the list.
    void ClearAll();
    bool AnyEnabled() const;
    void ReprogramAll();
    /// Called by the connect once the chip is identified: when the list changed while no
    /// target was connected, every comparator of the chip is disabled, so what the chip kept
    /// from before cannot halt it; the list itself is then programmed by the connect's refresh.
    AdapterStatus ClearTargetIfChangedOffline();

    // The hardware steps, each one update of the debug logic.
    void AllocateSlot(BreakpointRecord *record);
    AdapterStatus EnableBreakpoint(BreakpointRecord *record);
    AdapterStatus DisableBreakpoint(BreakpointRecord *record);
    AdapterStatus SetBreakpointTarget(BreakpointRecord *record);
    AdapterStatus ReleaseBreakpoint(BreakpointRecord *record);

    int count() const { return m_count; }
    uint16_t enableMask() const { return m_enableMask; }
    uint16_t freeSlotMask() const { return m_freeSlotMask; }
    bool allDisabledToggle() const { return m_allDisabled; }
    void setAllDisabledToggle(bool on) { m_allDisabled = on; }

private:
    AdapterStatus update(const char *failureText, const std::function<AdapterStatus()> &step);
    void freeRecords();

    BreakpointHardware *m_hardware = nullptr;
    int m_maximum = SlotCount;
    std::unique_ptr<BreakpointRecord> m_first;
    int m_count = 0;
    bool m_allDisabled = false;
    uint16_t m_enableMask = 0;
    uint16_t m_freeSlotMask = 0xFF;
    bool m_busy = false;
    bool m_changedOffline = false;
};

} // namespace qm::debug
