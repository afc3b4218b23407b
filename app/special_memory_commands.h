#pragma once

#include "app/command_hub.h"
#include "views/external_reg_view_wnd.h"
#include "views/session_passes.h"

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

namespace qm::commands {
struct FrameState;
} // namespace qm::commands

namespace qm::app {

// The View commands of the windows on memories outside the 8051's own spaces: the DSP's data
// memories and register windows, the Velk arrays, and the external register views and memory
// windows of the Durnet controller. User-interface thread only; what it is given outlives it.
class SpecialMemoryCommands final : private views::ExternalRegViewHost
{
public:
    struct Parts
    {
        QWidget &window;
        views::DebugWindows &windows;
        debug::DebugSession &debug;
        const platform::BusyPump &pump;
    };

    explicit SpecialMemoryCommands(Parts parts) : m_parts(parts), m_externalBus(parts.debug) { }
    ~SpecialMemoryCommands();

    /// Also makes this the external register views' host.
    void registerWith(CommandHub &hub);
    /// The Hex and Decimal marks of the external register views' menu.
    void fillState(commands::FrameState &state) const;

    void OnDorranMemory(int memory);
    void OnDorranRegisters(int command);
    void OnVelkWindow(int command);
    /// 1555-1558: the view's file is read anew; when it loaded, the view shows or hides.
    void OnDurnetRegisters(int view);
    /// 1559-1561 (the DurnetWindows order: Flash, Transmit, Receive): the memory window shows
    /// or hides, after the Durnet note.
    void OnDurnetMemory(int memory);
    /// 33224 Hex (0) / 33225 Decimal (1): every shown external register view, read again.
    void OnExternalRadix(int radix);
    /// The commands whose windows are shown, for their check marks.
    std::vector<int> visibleCommands() const;

private:
    // Either busy state: a nested pump runs, or the target runs.
    bool busy() const;
    // The note the Durnet commands show once per run, before the first of them.
    void showDurnetNote();

    bool isConnected() const override;
    bool connectedIdle() const override;
    views::ExtRegBus *bus() override { return &m_externalBus; }
    void postCommand(int id) override;
    void showViewMenu(const QPoint &globalPos) override;

    Parts m_parts;
    CommandHub *m_hub = nullptr;
    HandlerToken m_handlers;
    views::SessionExtRegBus m_externalBus;
    bool m_durnetNoteShown = false;
    bool m_pagedRamNoteShown = false;
};

} // namespace qm::app
