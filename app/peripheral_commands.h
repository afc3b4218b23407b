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
class DeviceWindows;
class PeripheralPassTarget;
class PeripheralTablesTarget;
} // namespace qm::views

namespace qm::app {

class ConnectCommands;
struct IdeSettings;

// The peripheral window commands: the chip's register windows (Periph 0-24), the CAN0, CAN0
// message, trace, DMA0 instruction, ADC calibration and cache windows, Configure Trace Record,
// the USB register and FIFO windows, and the windows of the registers some chips keep behind
// index SFRs (RTC, LIN, E2PROM, DMA indirect...). A shown window hides without reading; a
// hidden one reads the target, then shows. Outside the passes every page a command needs is
// read anew, once. The parts are the frame's and outlive the set. User-interface thread only.
class PeripheralCommands
{
public:
    struct Parts
    {
        QMainWindow &window;
        adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        views::DebugWindows &debugWindows;
        views::DeviceWindows &deviceWindows;
        editor::DocumentManager &documents;
        IdeSettings &settings;
        ConnectCommands &connect;
    };

    explicit PeripheralCommands(Parts parts);
    ~PeripheralCommands();

    void registerWith(CommandHub &hub);

    /// Periph n: opens the window with its pages read, or hides it. A target that does not
    /// answer ends the session as any failed read does.
    void ShowPagedSfrWindow(int command);
    void OnToggleCan0();
    void OnToggleCanMessages();
    void OnToggleTraceRecords();
    void OnToggleDma0InstructionRam();
    void OnToggleAdcCalibration();
    void OnToggleCacheData();
    void OnConfigureTraceRecord();
    /// The USB Interrupt, Common and EP0-EP3 Index Registers commands.
    void ShowUsbRegisterWindow(int command);
    /// FIFO 0-3.
    void ShowUsbFifoWindow(int command);
    /// RTC Interface, RTC RAM, ADC0 Calibration Registers, LIN, DMA Indirect, Pulse Counter,
    /// E2PROM, ADC0 and DPWM: a shown window hides; a hidden one is read while the target is
    /// halted, then shows ('?' after a failed read). A chip without the window does nothing.
    void ShowFurtherWindow(int command);
    /// Before the message window shows: the note on valid bits, unless declined before.
    void ShowCanMsgValidNotice();
    /// A double-clicked trace entry: its source line opens.
    void openTraceAddress(std::uint32_t address);

private:
    // Connected and neither running nor stepping: a window opened now takes edits.
    bool targetHalted() const;
    // The chip's menus offer the command (commands run from code too).
    bool chipOffers(int command) const;
    // A shown window hides; true when a hidden one is to be read and shown.
    bool opening(views::DebugBar *w, int command);

    Parts m_parts;
    std::shared_ptr<views::PeripheralPassTarget> m_sfrTarget;
    std::shared_ptr<views::PeripheralTablesTarget> m_tablesTarget;
    HandlerToken m_handlers;
};

} // namespace qm::app
