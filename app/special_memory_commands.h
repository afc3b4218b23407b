#pragma once

#include "app/command_hub.h"

#include <vector>

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::platform {
class BusyPump;
} // namespace qm::platform
namespace qm::views {
class DebugWindows;
} // namespace qm::views

class QWidget;

namespace qm::app {

// The View commands of the windows on memories outside the 8051's own spaces: the DSP's data
// memories and register windows. User-interface thread only; what it is given outlives it.
class SpecialMemoryCommands
{
public:
    struct Parts
    {
        QWidget &window;
        views::DebugWindows &windows;
        const debug::DebugSession &debug;
        const platform::BusyPump &pump;
    };

    explicit SpecialMemoryCommands(Parts parts) : m_parts(parts) { }

    void registerWith(CommandHub &hub);

    void OnDorranMemory(int memory);
    void OnDorranRegisters(int command);
    void OnVelkWindow(int command);
    /// The commands whose windows are shown, for their check marks.
    std::vector<int> visibleCommands() const;

private:
    // Either busy state: a nested pump runs, or the target runs.
    bool busy() const;

    Parts m_parts;
    HandlerToken m_handlers;
};

} // namespace qm::app
