#include "peripheral_commands.h"

#include "adapter/adapter_connection.h"
#include "adapter/status_codes.h"
#include "app/connect_commands.h"
#include "app/ide_settings.h"
#include "debug/debug_session.h"
#include "debug/source_position.h"
#include "debug/trace_memory.h"
#include "devices/peripheral_windows.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/wait_cursor.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "views/can_reg_wnd.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/further_windows.h"
#include "views/session_passes.h"
#include "views/table_reg_wnds.h"
#include "views/trac_rec_wnd.h"
#include "views/usb_windows.h"

#include <QMainWindow>

namespace qm::app {

namespace cmd = resources::cmd;

namespace {

using platform::WaitCursor;

constexpr int kTargetFailed = 62069;

} // namespace

PeripheralCommands::PeripheralCommands(Parts parts)
    : m_parts(parts)
    , m_sfrTarget(views::sessionSfrTarget(parts.debug))
    , m_tablesTarget(views::sessionTablesTarget(parts.debug))
{
    if (views::TracRecWnd *trace = m_parts.debugWindows.peripheralTables().trace) {
        QObject::connect(trace->traceEdit(), &views::TracRecEdit::addressActivated,
                         &m_parts.window, [this](std::uint32_t a) { openTraceAddress(a); });
    }
}

PeripheralCommands::~PeripheralCommands() = default;

void PeripheralCommands::registerWith(CommandHub &hub)
{
    m_handlers = hub.handlerToken(&m_parts.window);
    for (int command : devices::peripheralCommands())
        m_handlers.setHandler(command, [this, command] { ShowPagedSfrWindow(command); });
    m_handlers.setHandler(cmd::Can0, [this] { OnToggleCan0(); });
    m_handlers.setHandler(cmd::Can0MessageRegisters, [this] { OnToggleCanMessages(); });
    m_handlers.setHandler(cmd::TraceRecords, [this] { OnToggleTraceRecords(); });
    m_handlers.setHandler(cmd::Dma0InstructionRam, [this] { OnToggleDma0InstructionRam(); });
    m_handlers.setHandler(cmd::AdcCalibration, [this] { OnToggleAdcCalibration(); });
    m_handlers.setHandler(cmd::CacheData, [this] { OnToggleCacheData(); });
    m_handlers.setHandler(cmd::ConfigureTraceRecord, [this] { OnConfigureTraceRecord(); });
    for (int command : {cmd::UsbInterruptRegisters, cmd::UsbCommonRegisters,
                        cmd::UsbEp0IndexRegisters, cmd::UsbEp1IndexRegisters,
                        cmd::UsbEp2IndexRegisters, cmd::UsbEp3IndexRegisters})
        m_handlers.setHandler(command, [this, command] { ShowUsbRegisterWindow(command); });
    for (int command : {cmd::UsbFifo0, cmd::UsbFifo1, cmd::UsbFifo2, cmd::UsbFifo3})
        m_handlers.setHandler(command, [this, command] { ShowUsbFifoWindow(command); });
    for (int command : {cmd::RtcInterface, cmd::RtcRam, cmd::Adc0CalibrationRegisters,
                        cmd::LinRegisters, cmd::DmaIndirectRegisters, cmd::PulseCounter,
                        cmd::E2promMemory, cmd::Adc0Registers, cmd::DpwmRegisters})
        m_handlers.setHandler(command, [this, command] { ShowFurtherWindow(command); });
}

bool PeripheralCommands::targetHalted() const
{
    return m_parts.debug.targetHalted();
}

bool PeripheralCommands::chipOffers(int command) const
{
    const devices::DeviceSession *device = m_parts.debug.device();
    return device && views::chipOffersCommand(device->record(), command);
}

bool PeripheralCommands::opening(views::DebugBar *w, int command)
{
    if (!w)
        return false;
    if (w->isVisible()) {
        w->hide();
        return false;
    }
    return chipOffers(command);
}

void PeripheralCommands::ShowPagedSfrWindow(int command)
{
    if (m_parts.deviceWindows.ShowPagedSfrWindow(command, *m_sfrTarget, targetHalted()) < 0)
        m_parts.connect.OnTargetFailure(kTargetFailed);
}

// A window without the USB clock shows '?' (the SFR interface said why once); an adapter or
// target that does not answer ends the session, as for every other window.
static bool endsSession(std::int32_t status)
{
    return status < 0 && status != debug::DebugWindowPass::ClockOff
           && (std::uint32_t(status) >> 24) == 0x81;
}

void PeripheralCommands::ShowUsbRegisterWindow(int command)
{
    const std::int32_t r
        = m_parts.deviceWindows.usb().ShowUsbRegisterWindow(command, targetHalted());
    if (endsSession(r))
        m_parts.connect.OnTargetFailure(kTargetFailed);
}

void PeripheralCommands::ShowUsbFifoWindow(int command)
{
    WaitCursor wait;
    const std::int32_t r = m_parts.deviceWindows.usb().ShowUsbFifoWindow(command, targetHalted());
    if (endsSession(r))
        m_parts.connect.OnTargetFailure(kTargetFailed);
}

void PeripheralCommands::OnToggleCan0()
{
    views::CANRegWnd *w = m_parts.debugWindows.peripheralTables().can;
    if (!opening(w, cmd::Can0))
        return;
    w->SetReadOnly(!targetHalted());
    if (views::RefreshCanRegisters(*w, *m_tablesTarget) < 0) {
        m_parts.connect.OnTargetFailure(kTargetFailed);
        return;
    }
    w->show();
}

void PeripheralCommands::ShowCanMsgValidNotice()
{
    if (m_parts.settings.canMsgValidDlg != 0)
        return;
    views::CCANMsgValidBitDlg dialog(&m_parts.window);
    if (platform::execModal(dialog, "CCANMsgValidBitDlg") == QDialog::Accepted)
        m_parts.settings.canMsgValidDlg = dialog.doNotShowAgain() ? 1 : 0;
}

void PeripheralCommands::OnToggleCanMessages()
{
    views::CANMsgRegWnd *w = m_parts.debugWindows.peripheralTables().messages;
    if (!opening(w, cmd::Can0MessageRegisters))
        return;
    WaitCursor wait;
    ShowCanMsgValidNotice();
    w->SetReadOnly(!targetHalted());
    if (views::RefreshCanMessages(*w, *m_tablesTarget) < 0) {
        m_parts.connect.OnTargetFailure(kTargetFailed);
        return;
    }
    w->show();
}

void PeripheralCommands::OnToggleTraceRecords()
{
    views::TracRecWnd *w = m_parts.debugWindows.peripheralTables().trace;
    if (!opening(w, cmd::TraceRecords))
        return;
    WaitCursor wait;
    // A failed read ends the command without a message and without the window.
    if (views::RefreshTraceRecords(*w, *m_tablesTarget) < 0)
        return;
    w->show();
}

// A read that failed leaves values that are not the target's: the window shows '?' until a
// read succeeds.
static void showAfterRead(views::DebugBar &w, std::int32_t status, bool halted)
{
    w.SetReadOnly(status < 0 || !halted);
    w.show();
}

void PeripheralCommands::OnToggleDma0InstructionRam()
{
    views::DMA0InstrWnd *w = m_parts.debugWindows.peripheralTables().dma;
    if (!opening(w, cmd::Dma0InstructionRam))
        return;
    WaitCursor wait;
    showAfterRead(*w, views::RefreshDma0Instructions(*w, *m_tablesTarget), targetHalted());
}

void PeripheralCommands::OnToggleAdcCalibration()
{
    views::ADC0CptWnd *w = m_parts.debugWindows.peripheralTables().adc;
    if (!opening(w, cmd::AdcCalibration))
        return;
    WaitCursor wait;
    showAfterRead(*w, views::RefreshAdcCalibration(*w, *m_tablesTarget), targetHalted());
}

void PeripheralCommands::OnToggleCacheData()
{
    views::Cache0DataWnd *w = m_parts.debugWindows.peripheralTables().cache;
    if (!opening(w, cmd::CacheData))
        return;
    bool suspendFailed = false;
    const std::int32_t r = views::RefreshCacheData(*w, *m_tablesTarget, suspendFailed);
    if (r < 0) {
        if (suspendFailed)
            platform::ShowWarning("Failed Suspend Command.\r\n" + adapter::GetErrorText(r));
        m_parts.connect.OnTargetFailure(suspendFailed ? 62112 : kTargetFailed);
        return;
    }
    w->show();
}

void PeripheralCommands::OnConfigureTraceRecord()
{
    if (!chipOffers(cmd::ConfigureTraceRecord))
        return;
    debug::PeripheralBus &bus = m_tablesTarget->bus();
    std::uint8_t before = 0;
    if (debug::ReadTraceConfiguration(bus, before) < 0) {
        m_parts.connect.OnTargetFailure(kTargetFailed);
        return;
    }
    views::TracRecConfigDlg dialog(&m_parts.window);
    dialog.setConfiguration(before);
    if (platform::execModal(dialog, "TracRecConfigDlg") != QDialog::Accepted)
        return;
    const std::uint8_t after = dialog.configuration();
    if (after != before && debug::WriteTraceConfiguration(bus, after) < 0) {
        m_parts.connect.OnTargetFailure(kTargetFailed);
        return;
    }
    adapter::ConnectRoad *road = m_parts.adapter.road();
    if (road)
        road->traceConfiguration = after;
    if (!dialog.flushRequested() && ((after ^ before) & 0xC0) == 0)
        return;
    std::int32_t r = adapter::status::NotConnected;
    {
        WaitCursor wait;
        if (road)
            r = road->ClearTraceBuffer();
    }
    if (r >= 0)
        r = m_parts.debug.windowPass().RefreshAllDebugWindows();
    if (r < 0)
        m_parts.connect.OnTargetFailure(kTargetFailed);
}

void PeripheralCommands::ShowFurtherWindow(int command)
{
    WaitCursor wait;
    // A failed read shows in the window itself ('?' until a read succeeds).
    m_parts.deviceWindows.further().toggle(command, m_parts.debug.peripheralBus(),
                                           targetHalted());
}

void PeripheralCommands::openTraceAddress(std::uint32_t address)
{
    const objfiles::CSymFile *symbols = m_parts.debug.symFile();
    if (!symbols)
        return;
    std::string file;
    const debug::SourceLookup &lookup = m_parts.debug.sourceLookup();
    const int line = debug::LineForAddress(*symbols, lookup, std::int32_t(address), file);
    if (line <= 0 || file.empty())
        return;
    m_parts.documents.goToFileLine(line - 1, debug::ResolvePcSourceFile(lookup, file));
}

} // namespace qm::app
