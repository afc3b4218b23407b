#pragma once

#include "views/model/ext_reg_view.h"
#include "views/model/watch_memory.h"

#include <functional>
#include <memory>

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug

namespace qm::views {

class DebugWindows;
class DeviceWindows;
class PeripheralPassTarget;
class PeripheralTablesTarget;

// Sets the session's refresh and write-back orders to the windows' slots, reading and writing
// through the session. The session rebuilds its memory spaces and flash engine for each device
// record, and the chip's windows come and go with each identification, so every call looks
// them up afresh (`chip` finds the windows; null: none).
void bindSessionPasses(DebugWindows &windows, std::function<DeviceWindows *()> chip,
                       debug::DebugSession &session);

/// The peripheral windows' reads and writes through the session: each page once in a pass, anew
/// outside one; the session outlives it.
std::shared_ptr<PeripheralPassTarget> sessionSfrTarget(debug::DebugSession &session);

// The external register views' bus: external data and paged SFRs through the session's
// peripheral bus, which answers "not connected" while there is no road.
class SessionExtRegBus final : public ExtRegBus
{
public:
    explicit SessionExtRegBus(debug::DebugSession &session) : m_session(session) { }
    Status readXdata(std::uint32_t address, std::uint8_t *buffer, std::uint32_t count) override;
    Status writeXdata(std::uint32_t address, const std::uint8_t *data,
                      std::uint32_t count) override;
    Status readSfr(std::uint8_t address, std::uint8_t &value, std::uint16_t page) override;
    Status writeSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page) override;

private:
    debug::DebugSession &m_session;
};

// The watch window's target memory through the session; connected as the adapter says. Both
// outlive it.
class SessionWatchMemory final : public WatchMemory
{
public:
    SessionWatchMemory(debug::DebugSession &session, const adapter::AdapterConnection &adapter)
        : m_session(session)
        , m_adapter(adapter)
    { }
    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space) override;
    std::int32_t write(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                       std::uint8_t space) override;
    bool connected() const override;
    std::int32_t commit(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                        std::uint8_t space) override;
    std::int32_t readSfrSnapshot(std::uint8_t *destination, std::uint8_t sfr,
                                 std::uint32_t length, std::uint16_t page) override;
    void setPassCache(bool on) override;

private:
    debug::DebugSession &m_session;
    const adapter::AdapterConnection &m_adapter;
};

// The chip's windows' roads to the session: the USB windows' target, the FIFO grids' memory
// (the debug windows'), and the session's memory spaces report the FIFOs to them. Once, when
// the frame creates `chip`; both outlive the session's use of them.
void bindDeviceWindows(DeviceWindows &chip, DebugWindows &windows, debug::DebugSession &session);

/// The CAN, trace, DMA0, ADC calibration and cache windows' reads and writes through the
/// session; the session outlives it.
std::shared_ptr<PeripheralTablesTarget> sessionTablesTarget(debug::DebugSession &session);

} // namespace qm::views
