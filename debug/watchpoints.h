#pragma once

#include "adapter/status_codes.h"
#include "devices/target_device_record.h"

#include <cstdint>
#include <memory>
#include <span>

namespace qm::debug {

using adapter::AdapterStatus;

struct WatchpointNode
{
    std::unique_ptr<WatchpointNode> next;
    uint32_t address = 0;    ///< the SFR (0x80-0xFF) or data-RAM address the user named
    uint32_t page = 256;     ///< SFR page, 256 unpaged
    uint32_t comparatorAddress = 0;
    uint32_t value = 0;
    uint32_t mask = 0;
    uint32_t active = 1;
    uint32_t kind = 0;       ///< 0 SFR, 1 data RAM
    uint32_t spaceFlag = 0;  ///< 0 when the address is mapped to a debug copy
    uint32_t compareOp = 0;  ///< 0 equal, 1 not equal
    uint32_t all = 0;        ///< 1 "all expressions", 0 "any"
    uint32_t slot = 0;
};

// One watchpoint as the dialog defines it (the arguments of AddWatchpoint).
struct WatchpointRequest
{
    std::uint32_t kind = 0;
    std::uint32_t address = 0;
    std::uint32_t page = 256;
    std::uint32_t compareOp = 0;
    std::uint32_t value = 0;
    std::uint32_t mask = 0;
    std::uint32_t all = 0;
    std::uint32_t slot = 0;

    friend bool operator==(const WatchpointRequest &, const WatchpointRequest &) = default;
};

// The watchpoint dialog's bases and "all expressions" choice, kept between its openings.
struct WatchpointDialogSettings
{
    bool valueBinary = false;
    bool maskBinary = false;
    bool ramHex = false;
    bool all = false;
};

// What the watchpoints need of the debug engine: the data-RAM shadow through which the debug
// registers are written, paged SFR access, the page snapshot and data-memory reads.
class WatchpointContext
{
public:
    virtual ~WatchpointContext() = default;
    virtual uint8_t &shadow(uint8_t address) = 0;
    // Writes `count` shadow bytes from `address` to the target (halted only).
    virtual AdapterStatus writeShadow(uint8_t address, uint32_t count) = 0;
    virtual bool connected() const = 0;
    virtual AdapterStatus readSfr(uint8_t sfr, uint16_t page, uint8_t &value) = 0;
    virtual AdapterStatus writeSfr(uint8_t sfr, uint16_t page, uint8_t value) = 0;
    // The byte of a page's register snapshot, read once per halt.
    virtual AdapterStatus snapshotSfr(uint8_t sfr, uint16_t page, uint8_t &value) = 0;
    // Internal data memory (space 18), the program's values.
    virtual AdapterStatus readData(uint8_t address, uint32_t count, uint8_t *out) = 0;
};

// The halt copies of two core SFR entries the mapping needs (0 when the family has none).
struct WatchCopyEntries
{
    uint8_t e4 = 0;
    uint8_t e10 = 0;
};

// The four data watchpoint comparators of the debug logic: the list, its mapping onto the debug
// copies of registers that are saved while halted, and their programming.
class WatchpointList
{
public:
    static constexpr int MaxWatchpoints = 4;

    /// The device is read at each use (not owned), so a device loaded later counts.
    WatchpointList(WatchpointContext &context, const devices::TargetDeviceRecord &device,
                   const devices::DeviceState &state, WatchCopyEntries copies = {});
    ~WatchpointList();

    bool AddWatchpoint(uint32_t kind, uint32_t address, uint32_t page, uint32_t compareOp,
                       uint32_t value, uint32_t mask, uint32_t all, uint32_t slot);
    void DeleteAllWatchpoints();
    /// The list becomes `requests`, on or off as `enabled` says; nothing is programmed yet.
    void ReplaceWatchpoints(std::span<const WatchpointRequest> requests, bool enabled);
    const WatchpointNode *GetWatchpointList() const { return m_first.get(); }
    int count() const { return m_count; }

    AdapterStatus ProgramWatchpoints();
    AdapterStatus ProgramWatchpointsOrWarn();
    void ClearWatchpointSlots();
    AdapterStatus SelectWatchpointPage(int comparator, uint32_t page);
    /// Reads the node's byte (the halt snapshot for an SFR) and compares it.
    bool IsWatchpointMatched(const WatchpointNode &node) const;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // The control-byte value for c watchpoints (no arm bit).
    static uint8_t controlByte(int count, bool all, uint8_t dsrVersion);

private:
    uint32_t mapAddress(uint32_t kind, uint32_t address, uint32_t page) const;
    uint8_t slotBase(int n) const;
    uint8_t blockStart() const { return map().watchSlot3; }
    uint16_t family() const { return m_device.familyCode; }
    bool pagedFamily() const { return family() >= 5 && family() <= 7; }
    const devices::HaltRegisterMap &map() const { return m_state.haltMap; }

    WatchpointContext &m_context;
    const devices::TargetDeviceRecord &m_device;
    const devices::DeviceState &m_state;
    WatchCopyEntries m_copies;
    std::unique_ptr<WatchpointNode> m_first;
    int m_count = 0;
    bool m_enabled = false;
};

} // namespace qm::debug
