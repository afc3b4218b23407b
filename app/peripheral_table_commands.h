#pragma once

#include "app/command_hub.h"

#include <cstdint>
#include <memory>

class QMainWindow;

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::views {
class DebugBar;
class DebugWindows;
class PeripheralTablesTarget;
} // namespace qm::views

namespace qm::app {

class ConnectCommands;
struct IdeSettings;

// The View commands of the CAN0, CAN0 message, trace, DMA0 instruction, ADC calibration and
// cache windows, and Configure Trace Record. A shown window hides; a hidden one reads the
// target once, then shows. User-interface thread only.
class PeripheralTableCommands
{
public:
    struct Parts
    {
        QMainWindow &window;
        adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        views::DebugWindows &debugWindows;
        editor::DocumentManager &documents;
        IdeSettings &settings;
        ConnectCommands &connect;
    };

    explicit PeripheralTableCommands(Parts parts);
    ~PeripheralTableCommands();

    void registerWith(CommandHub &hub);

    void OnToggleCan0();
    void OnToggleCanMessages();
    void OnToggleTraceRecords();
    void OnToggleDma0InstructionRam();
    void OnToggleAdcCalibration();
    void OnToggleCacheData();
    void OnConfigureTraceRecord();
    /// Before the message window shows: the note on valid bits, unless declined before.
    void ShowCanMsgValidNotice();
    /// A double-clicked trace entry: its source line opens.
    void openTraceAddress(std::uint32_t address);

private:
    bool targetHalted() const;
    // The chip's menus offer the command (commands run from code too).
    bool chipOffers(int command) const;
    // A shown window hides; true when a hidden one is to be read and shown.
    bool opening(views::DebugBar *w, int command);

    Parts m_parts;
    std::shared_ptr<views::PeripheralTablesTarget> m_target;
    HandlerToken m_handlers;
};

} // namespace qm::app
