#pragma once

#include "app/command_hub.h"

class QMainWindow;

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::views {
class DeviceWindows;
} // namespace qm::views

namespace qm::app {

// The peripheral window commands: the chip's register windows (Periph 0-24) and the further
// windows some chips add. The parts are the frame's and outlive the set. User-interface thread
// only.
class PeripheralCommands
{
public:
    struct Parts
    {
        QMainWindow &window;
        adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        views::DeviceWindows &deviceWindows;
    };

    explicit PeripheralCommands(Parts parts);
    void registerWith(CommandHub &hub);

    /// Periph n: opens the window with its pages read, or hides it. A target that does not
    /// answer ends the session as any failed read does.
    void ShowPagedSfrWindow(int command);

private:
    // A window opened while the target is halted takes edits.
    bool targetHalted() const;

    Parts m_parts;
    HandlerToken m_handlers;
};

} // namespace qm::app
