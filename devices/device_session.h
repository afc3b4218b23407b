#pragma once

#include "devices/device_loader.h"
#include "devices/sfr_names.h"
#include "devices/target_device_record.h"
#include "devices/target_reads.h"

#include <cstdint>
#include <string>

namespace qm::devices {

/// Everything the main frame keeps about the target device, with the operations that change
/// it, so that each of the frame's device members is one call here. User-interface thread only.
class DeviceSession
{
public:
    // Creates the record with the description of family 0, derivative 0.
    explicit DeviceSession(DebugInterface debugInterface);

    TargetDeviceRecord &record() { return m_record; }
    const TargetDeviceRecord &record() const { return m_record; }
    DeviceState &state() { return m_state; }
    const DeviceState &state() const { return m_state; }

    // Fills the session's record; see loadDeviceInfo for statuses and what a failure leaves.
    std::uint32_t loadDeviceInfo(const DeviceIdentity &identity, DebugInterface debugInterface,
                                 TargetReads *reads);
    // A family picked by hand: DSR version, revision and firmware version are 0.
    std::uint32_t loadDeviceInfoFor(std::uint16_t family, std::uint8_t derivative,
                                    DebugInterface debugInterface, TargetReads *reads);

    // The part name of the chip into the frame's part-name string ("unknown" without a row).
    void setPartName(std::uint16_t family, std::uint8_t derivative);
    // The text for status-bar pane 2; the frame shows targetText() after each of these.
    void showTargetName(std::uint16_t family, std::uint8_t derivative);
    void resetTargetName();
    const std::string &targetText() const { return m_targetText; }

    // The names of the chip's SFRs; false for families without a known naming.
    bool selectSfrNameTable(std::uint16_t family, std::uint8_t derivative);
    const SfrNameTable *sfrNameTable() const { return m_sfrTable; }
    const CPagedSfrList &pagedSfrNames() const { return m_pagedSfrNames; }

private:
    TargetDeviceRecord m_record{};
    DeviceState m_state;
    std::string m_targetText;
    const SfrNameTable *m_sfrTable = nullptr;
    CPagedSfrList m_pagedSfrNames;
};

} // namespace qm::devices
