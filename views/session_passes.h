#pragma once

#include <functional>
#include <memory>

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

/// The CAN, trace, DMA0, ADC calibration and cache windows' reads and writes through the
/// session; the session outlives it.
std::shared_ptr<PeripheralTablesTarget> sessionTablesTarget(debug::DebugSession &session);

} // namespace qm::views
