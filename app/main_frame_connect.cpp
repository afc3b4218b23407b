// The frame's connection commands: Connect and Disconnect, the adapter selectors and the
// forwarders to the debug session's status bar, command swaps and PC line.

#include "app/main_frame.h"
#include "editor/model/editor_rules.h"
#include "editor/zed_view.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/connect_dlg.h"
#include "adapter/wire/adapter_wire.h"
#include "adapter/link_state.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/command_line.h"
#include "app/run_control_host_p.h"
#include "app/session_display_host_p.h"
#include "app/string_messages.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "platform/gui/modal_dialog.h"
#include "platform/hid_library.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "devices/debug_menu_plan.h"
#include "devices/peripheral_windows.h"
#include "objfiles/sym_file.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"

#include <QLabel>

#include <algorithm>

namespace qm::app {

namespace cmd = resources::cmd;

// --- the session's display ---

void CMainFrame::SessionDisplayHost::setStatusPane(int index, const std::string &text)
{
    // An index outside the panes gives no label, and the text is then dropped.
    if (QLabel *pane = m_frame.statusPane(index))
        pane->setText(QString::fromStdString(text));
}

// The commands' own rows give the texts: Stop takes Go's place in the bars and the Debug menu,
// Stop Stepping takes Multiple Step's on the bars.
void CMainFrame::SessionDisplayHost::runStateChanged(const debug::RunStateCell &cell)
{
    // The hub can still be null here. The early return leaves both remembered flags as they were,
    // so a state that comes before the hub exists doesn't count as shown and is compared afresh on
    // the next report.
    CommandHub *hub = m_frame.hub();
    if (!hub)
        return;
    // The cell may report many times with nothing new to show, so the hub is asked for a swap only
    // when the answer differs from the one last put up.
    if (cell.offersStop() != m_stopShown) {
        m_stopShown = cell.offersStop();
        hub->showOneOf(cmd::Go, cmd::Stop, m_stopShown);
    }
    if (cell.offersStopStepping() != m_stopSteppingShown) {
        m_stopSteppingShown = cell.offersStopStepping();
        hub->showOneOf(cmd::MultipleStep, cmd::StopStepping, m_stopSteppingShown,
                       CommandHub::SwapIn::ToolBars);
    }
}

// True puts Disconnect in Connect's place, false puts Connect back. Unlike the run state, nothing
// is remembered here, so each call reaches the hub.
void CMainFrame::SessionDisplayHost::showDisconnectCommand(bool shown)
{
    if (CommandHub *hub = m_frame.hub())
        hub->showOneOf(cmd::Connect, cmd::Disconnect, shown);
}

void CMainFrame::SessionDisplayHost::appendBuildOutput(const std::string &text)
{
    // The output bar must exist by the time the session writes, as its pointer is used unchecked.
    // The append also brings the Build tab to the front.
    m_frame.outputBar()->appendBuildText(text);
}

// Takes the execution mark off every line of the view that carries one.
static void clearPcMarks(editor::CZedView &view)
{
    // The marked line isn't recorded anywhere here, so the whole view is scanned. A line whose
    // marks stay equal without the PC mark carries none and is left alone.
    for (int line = 0; line < view.lines(); ++line) {
        const editor_model::LineMarks marks = view.marksAt(line);
        if (editor_model::withoutPcLineMark(marks) != marks)
            view.ClearPcLineMark(line);
    }
}

void CMainFrame::SessionDisplayHost::showPcLine(const std::string &file, int line)
{
    // The line table counts from 1, the editor from 0.
    m_frame.documents().goToFileLine(line - 1, file);
    // Asked for after the jump, since the jump may have made another view the active one.
    editor::CZedView *view = m_frame.documents().activeView();
    if (!view)
        return;
    // The jump selects the PC's line; the mark goes where the selection starts.
    int from = -1, fromIndex = 0, to = 0, toIndex = 0;
    view->getSelection(&from, &fromIndex, &to, &toIndex);
    // Has to come before the new mark is set: it strips the whole view and would take the new mark
    // away too.
    clearPcMarks(*view);
    if (from >= 0)
        view->SetPcLineMark(from);
}

// Works on the active view alone and does nothing when no document is open.
void CMainFrame::SessionDisplayHost::clearPcMark()
{
    if (editor::CZedView *view = m_frame.documents().activeView())
        clearPcMarks(*view);
}

// --- wiring ---

void CMainFrame::wireConnection()
{
    // Both objects are made before the rest: the session is handed the display twice, as its
    // connection display and as the observer of its run state, and the peripheral handlers
    // registered at the end call the device windows. The session, the adapter, the documents and
    // the hub must exist already.
    m_sessionDisplay = std::make_unique<SessionDisplayHost>(*this);
    m_deviceWindows = std::make_unique<views::DeviceWindows>(*this);
    m_debug->attachConnection(*m_adapter, *m_sessionDisplay);
    m_debug->runStateCell().setObserver(m_sessionDisplay.get());
    // Source lines and history entries are found as the project finds its files.
    m_documents->setPathResolver(
        [this](const std::string &hint, const std::string &name, std::string &out) {
            return m_build->ResolveSourcePath(hint, name, out);
        });
    // Turns the build manager's true-or-false answer with an output string into an optional, where
    // an empty value means that the project has no such file.
    m_debug->sourceLookup().findProjectFile
        = [this](const std::string &name) -> std::optional<std::string> {
        std::string path;
        if (m_build->FindProjectFile(name, path))
            return path;
        return std::nullopt;
    };
    registerConnectHandlers();
}

void CMainFrame::registerConnectHandlers()
{
    m_hub->setHandler(cmd::Connect, [this] { OnConnect(); });
    m_hub->setHandler(cmd::Disconnect, [this] { OnDisconnect(); });
    m_hub->setHandler(cmd::ConnectBeforeOpen, [this] { OnConnectBeforeOpen(); });
    m_hub->setHandler(cmd::ConnectionOptions, [this] { OnConnectionOptions(); });
    for (int command : devices::peripheralCommands()) {
        // Each handler keeps its own copy of the command id. Whether the chip is connected and
        // halted is worked out when the command is given, not when the handler is registered.
        m_hub->setHandler(command, [this, command] {
            m_deviceWindows->toggle(command, isConnected() && !m_debug->snapshot().running);
        });
    }
}

// --- commands ---

// No stepping sequence outlives a connect or a disconnect.
static void clearSteppingFlag(debug::DebugSession &session)
{
    // A session without run control has no stepping to clear.
    if (debug::RunControl *run = session.runControl())
        run->clearStepping();
}

namespace {
// The frame's part of Connect: the chip's windows and menus.
class FrameConnectHost final : public debug::ConnectHost
{
public:
    explicit FrameConnectHost(CMainFrame &frame) : m_frame(frame) {}
    void deviceIdentified(const devices::TargetDeviceRecord &record) override
    {
        // The menu builder's result is dropped, so a missing menu doesn't make the connect fail.
        m_frame.IdentifyPeripherals(record);
    }

private:
    CMainFrame &m_frame;
};
} // namespace

// Goes by the present state: a standing connection is ended and 0 comes back, otherwise a connect
// is tried and its status comes back. Negative means failure. Callers that need a connection also
// ask isConnected(), since a status of 0 or more is returned by a disconnect as well.
int CMainFrame::ToggleConnect()
{
    // Debugging a modified file is allowed until the next Connect or build.
    m_debug->options().allowModifiedDebug = false;
    if (isConnected()) {
        OnDisconnect();
        finishToggle();
        return 0;
    }
    // The host lives on this stack frame, so it is there for the length of the Connect call and no
    // longer.
    FrameConnectHost host(*this);
    const debug::ConnectResult result = m_debug->Connect(m_settings.zindleDebugMode == 1, host);
    // A connect that took hold makes the next run of errors eligible for the hardware reset
    // question again.
    if (result.status >= 0 && isConnected())
        m_hardwareResetAsks = 0;
    // An unreadable PC is dealt with first and counts as a target failure, which the session is
    // told of. An unknown device just gets a message.
    if (result.pcUnreadable)
        OnTargetFailure(62069);
    else if (result.status == adapter::status::UnknownDevice)
        ShowMessageId(61929);
    finishToggle();
    return result.status;
}

// Both ways end alike: the panes, the breakpoint marks and slots, no stepping sequence.
void CMainFrame::finishToggle()
{
    UpdateStatusBar(0);
    // Breakpoints set before the connect go into the connected chip's slots.
    m_debug->breakpoints()->RefreshBreakpoints();
    clearSteppingFlag(*m_debug);
}

void CMainFrame::OnConnect()
{
    ToggleConnect();
}

void CMainFrame::OnDisconnect()
{
    // The adapter is taken down first, and the session is told once that is done.
    m_adapter->disconnect();
    m_debug->OnDisconnected();
}

// Fills a preset from the adapter settings and the link, lets the dialog work on it, and applies
// the choices after OK. Cancel returns before any of the setters at the end has run.
void CMainFrame::OnConnectionOptions()
{
    adapter::ConnectOptions preset;
    adapter::TargetLink &l = *link();
    const adapter::AdapterSettings &settings = m_adapter->settings();
    preset.adapterKind = static_cast<std::uint32_t>(settings.adapterKind);
    preset.comPort = settings.serialPort;
    preset.baud = l.board.baudRate();
    preset.debugInterface = static_cast<std::uint8_t>(settings.debugInterface);
    preset.powerAfterDisconnect = settings.usbPower == 0;
    preset.strobeTime = l.state.c2StrobeTime;
    SelectSavedUsbAdapter();
    preset.selectedAdapter = settings.rememberedSerial;
    m_adapter->enumerateUsbAdapters(preset);

    // The preset is moved into the dialog, so from here on the choices are read from
    // dialog.options(). The callback lets the dialog fill its adapter list again in the same way
    // as the first time.
    adapter::CConnectDlg dialog(std::move(preset), this);
    dialog.enumerateAdapters = [this](adapter::ConnectOptions &o) {
        m_adapter->enumerateUsbAdapters(o);
    };
    if (platform::execModal(dialog, "CConnectDlg") != QDialog::Accepted)
        return;
    const adapter::ConnectOptions &chosen = dialog.options();
    // The kind goes first because SelectAdapter ends a live serial connection, which must happen
    // before the port is changed. If the kind is refused, the port and product id stay as they
    // are, while power, interface and strobe time are still applied.
    if (SelectAdapter(static_cast<int>(chosen.adapterKind))) {
        if (chosen.adapterKind == wire::AdapterKindSerial) {
            m_adapter->selectSerialPort(chosen.comPort);
            l.board.SetBaudRate(chosen.baud);
            l.SetAdapterProductId(wire::PidUsbDebugAdapter);
        } else {
            l.SetAdapterProductId(chosen.selectedProductId);
            m_adapter->openUsbAdapter(chosen.selectedAdapter);
        }
    }
    // Stored the other way round: 0 when power stays on after the disconnect, 8 when it doesn't.
    // The preset above reads it back by comparing with 0.
    m_adapter->setUsbPower(chosen.powerAfterDisconnect ? 0 : 8);
    // On a live connection a changed interface reconnects at once, so the adapter and its power
    // setting are in place before this call.
    SelectDebugInterface(chosen.debugInterface);
    SetC2StrobeTime(chosen.strobeTime);
}

void CMainFrame::OnConnectBeforeOpen()
{
    // Kept as a number in the settings: 0 becomes 1, and any other value becomes 0.
    m_settings.connectBeforeOpening = m_settings.connectBeforeOpening ? 0 : 1;
}

bool CMainFrame::SelectAdapter(int kind)
{
    // An invalid kind is stored as -1 in the adapter settings, and the project record keeps its
    // old kind.
    if (!adapter::IsValidAdapterType(static_cast<uint32_t>(kind))) {
        m_adapter->setAdapterKind(-1);
        platform::ShowMessage("Adapter selection is not available.");
        return false;
    }
    // The kind in force until now decides, so this has to run before the new kind is stored. As a
    // connection stands, the toggle can only end it. This happens even when serial is chosen
    // again.
    if (m_adapter->settings().adapterKind == wire::AdapterKindSerial && isConnected())
        ToggleConnect();
    m_adapter->setAdapterKind(kind);
    if (toolchain::ProjectBuildConfig *record = buildConfig()) {
        // The record is touched only on a real difference, so choosing the same adapter again
        // doesn't mark the project as modified. With no project open there is no record and only
        // the adapter settings change.
        if (record->adapterKind != kind) {
            record->adapterKind = static_cast<uint8_t>(kind);
            SetProjectModified(true);
        }
    }
    return true;
}

// Without a connection the interface is just stored. With one, a different interface means a
// reconnect, and the same interface leaves the connection alone. Either way the project record
// follows.
void CMainFrame::SelectDebugInterface(int selector)
{
    const devices::DebugInterface wanted = devices::debugInterfaceOf(selector);
    if (!isConnected()) {
        m_adapter->setDebugInterface(wanted);
    } else if (wanted != m_adapter->settings().debugInterface) {
        ShowMessageId(62052, platform::Icon::Information);
        // The flag is cleared so that the Connect command below really connects. ToggleConnect
        // goes by the connection state and would otherwise take the disconnect branch.
        m_adapter->road()->SetConnected(false);
        m_adapter->setDebugInterface(wanted);
        m_debug->UpdateConnectAndRunCommands();
        m_hub->execute(cmd::Connect);
    }
    if (toolchain::ProjectBuildConfig *record = buildConfig()) {
        // The record holds the selector as it was given, cut to a byte, and not the interface it
        // maps to. The comparison is therefore with the selector as well.
        if (record->debugInterface != selector) {
            record->debugInterface = static_cast<uint8_t>(selector);
            SetProjectModified(true);
        }
    }
}

// The value must lie within 0 to 255, because both the link and the record take it as a byte. The
// link has it at once, connected or not.
void CMainFrame::SetC2StrobeTime(int value)
{
    link()->state.c2StrobeTime = static_cast<uint8_t>(value);
    if (toolchain::ProjectBuildConfig *record = buildConfig()) {
        if (record->c2StrobeTime != value) {
            record->c2StrobeTime = static_cast<uint8_t>(value);
            SetProjectModified(true);
        }
    }
}

// --- the start-up switches ---

bool CMainFrame::ParseCommandLineOptions(const CommandLineOptions &options)
{
    // Having no HID library object skips the check, and a negative result gives a warning without
    // stopping the start-up.
    if (const std::shared_ptr<platform::HidLibrary> hid = platform::hidLibrary();
        hid && hid->check() < 0) {
        platform::ShowMessage("Outdated version of Quenlib.DLL found in IDEfiles directory!\nUSB "
                              "Debug Adapter selection will be disabled.",
                              platform::Icon::Warning);
    }
    // A project path wins over all the switches below: port, interface, adapter, object file and
    // download are then not looked at.
    if (!options.projectPath.empty()) {
        OpenWorkspaceFile(options.projectPath);
        FixLegacyTitle();
        return true;
    }
    // For the port and the adapter kind 0 means that the switch wasn't given. The interface uses a
    // negative number for that, since 0 is a selector there.
    if (options.port != 0 && options.port != m_adapter->settings().serialPort)
        m_adapter->selectSerialPort(options.port);
    if (options.debugInterface >= 0)
        SelectDebugInterface(options.debugInterface);
    if (options.adapterKind != 0 && options.adapterKind != m_adapter->settings().adapterKind)
        SelectAdapter(options.adapterKind);
    if (options.objectPath.empty())
        return false;
    std::unique_ptr<toolchain::ProjectBuildConfig> record = m_buildCommands->newBuildConfig(true);
    record->outputFile = options.objectPath;
    setBuildConfig(std::move(record));
    if (options.download) {
        // Nobody may be there to answer: a needed firmware update runs without asking.
        m_adapter->setSilent(true);
        // Silence covers the connect alone and is lifted again before the download starts.
        const int connected = ToggleConnect();
        m_adapter->setSilent(false);
        // The download needs a status that isn't negative, a connection that really stands, and a
        // download road in the session.
        if (connected >= 0 && isConnected() && m_debug->downloadRoad())
            m_debug->downloadRoad()->DownloadProjectFile();
    }
    // True says that a record was made for the object file, whether or not the connect and the
    // download worked.
    return true;
}

// --- the chip's windows and menus ---

int CMainFrame::IdentifyPeripherals(const devices::TargetDeviceRecord &record)
{
    // Fits the windows, the symbol cache and the menus to the chip just identified. A chip the
    // device windows can't select gives a message, but the debug mode and the menus are still set
    // up after it.
    views::sizeMemoryWindows(*m_windows, record);
    const devices::PeripheralSetup setup
        = devices::peripheralSetupFor(record.familyCode, record.derivativeId);
    if (objfiles::CSymFile *symbols = m_debug->symFile())
        symbols->setCacheEnabled(setup.symbolCache);
    if (!m_deviceWindows->select(record.familyCode, record.derivativeId))
        platform::ShowMessage("Peripheral Identification Error!");
    ApplyZindleDebugMode();
    return BuildDebugWindowsMenu(record);
}

void CMainFrame::DestroyPeripheralWindows()
{
    m_deviceWindows->DestroyPeripheralWindows();
}

void CMainFrame::ApplyZindleDebugMode()
{
    // A plan comes back only when the tool bar button has to change, otherwise the bar stays as it
    // is.
    if (const auto plan = m_debug->ApplyDeviceDebugMode(m_settings.zindleDebugMode == 1))
        m_hub->swapToolBarButton(resources::ToolBarId::Configure, plan->fromCommand,
                                 plan->toCommand);
}

// Removes `id` from `menu`, remembering where it stood; puts it back there when `shown`.
static void showMenuEntry(CommandHub &hub, std::map<int, int> &positions,
                          resources::MenuId menu, int id, bool shown)
{
    // A negative result means the entry wasn't in the menu, and the remembered place must then
    // survive. An entry removed from place 5 and hidden again for the next chip gives a negative
    // number the second time, yet still returns to place 5 when a later chip shows it.
    if (!shown) {
        const int at = hub.removeMenuCommand(menu, id);
        if (at >= 0)
            positions[id] = at;
        return;
    }
    const auto it = positions.find(id);
    hub.insertMenuCommand(menu, it == positions.end() ? -1 : it->second, id);
}

int CMainFrame::BuildDebugWindowsMenu(const devices::TargetDeviceRecord &record)
{
    using resources::MenuId;
    // All menus are checked before the first change, so a result of 0 leaves them untouched and
    // not half rebuilt.
    for (MenuId needed :
         {MenuId::View, MenuId::Tools, MenuId::Options, MenuId::DebugWindows, MenuId::Peripherals}) {
        if (!m_hub->menu(needed))
            return 0;
    }
    // What the previous chip put in is taken out first, otherwise entries would pile up with every
    // connect.
    for (MenuId popup : {MenuId::Durnet, MenuId::Dorran, MenuId::Velk, MenuId::UsbRegisters,
                         MenuId::UsbFifos})
        m_hub->removeMenuPopup(popup);
    const devices::DebugMenuPlan plan = devices::debugMenuPlan(record);
    showMenuEntry(*m_hub, m_removedMenuPositions, MenuId::DebugWindows, cmd::ExternalMemory,
                  plan.externalMemory);
    showMenuEntry(*m_hub, m_removedMenuPositions, MenuId::DebugWindows, cmd::ScratchPad,
                  plan.scratchPad);
    showMenuEntry(*m_hub, m_removedMenuPositions, MenuId::DebugWindows, devices::kStackCommand,
                  plan.stack);

    for (int id : devices::removablePeripheralCommands())
        m_hub->removeMenuCommand(MenuId::Peripherals, id);
    for (int id : devices::removableDebugWindowCommands())
        m_hub->removeMenuCommand(MenuId::DebugWindows, id);
    // The place of the trace command is kept for the Tools entries added near the end, with 4 as
    // the fallback when the command isn't there. If it stood at 6, the new entries go to 6, 7 and
    // so on.
    int tracePosition
        = m_hub->removeMenuCommand(MenuId::Tools, devices::kConfigureTraceRecordCommand);
    if (tracePosition < 0)
        tracePosition = 4;
    m_hub->removeMenuCommand(MenuId::Options, devices::kSuspendCan0Command);

    m_hub->clearMenu(MenuId::Peripherals);
    for (const devices::MenuEntry &e : plan.peripherals)
        m_hub->insertMenuCommand(MenuId::Peripherals, -1, e.command,
                                 QString::fromStdString(e.text));
    constexpr int FurtherEntriesPosition = 10;
    // Counting up keeps the plan's order: the entries land at 10, 11, 12. A fixed place would put
    // each new one ahead of the one before.
    int at = FurtherEntriesPosition;
    for (const devices::MenuEntry &e : plan.debugWindows)
        m_hub->insertMenuCommand(MenuId::DebugWindows, at++, e.command,
                                 QString::fromStdString(e.text));
    // The USB pop-ups come from the table whole; entries beyond the chip's endpoints go.
    const auto placePopup = [this](MenuId id, const devices::MenuPopup &wanted,
                                   std::initializer_list<int> candidates) {
        if (!m_hub->insertMenuPopup(id))
            return;
        // Only the candidates are checked against the plan. If a FIFO pop-up lists 33194 and
        // 33195, then 33196 and 33197 are removed.
        for (int command : candidates) {
            const bool listed = std::any_of(wanted.items.begin(), wanted.items.end(),
                                            [command](const devices::MenuEntry &e) {
                                                return e.command == command;
                                            });
            if (!listed)
                m_hub->removeMenuCommand(id, command);
        }
    };
    for (const devices::MenuPopup &popup : plan.debugWindowPopups) {
        // The title picks the pop-up, so the text must match exactly; any other title is treated
        // as the USB registers.
        if (popup.title == "USB FIFOs")
            placePopup(MenuId::UsbFifos, popup, {33194, 33195, 33196, 33197});
        else
            placePopup(MenuId::UsbRegisters, popup, {33190, 33191});
    }
    for (const devices::MenuPopup &popup : plan.boardPopups) {
        // Any title other than the first two falls through to Velk, so a new board needs its own
        // case here.
        const MenuId id = popup.title == "Durnet" ? MenuId::Durnet
            : popup.title == "Dorran"             ? MenuId::Dorran
                                                  : MenuId::Velk;
        m_hub->insertMenuPopup(id);
    }
    for (const devices::MenuEntry &e : plan.tools)
        m_hub->insertMenuCommand(MenuId::Tools, tracePosition++, e.command);
    for (const devices::MenuEntry &e : plan.options)
        m_hub->insertMenuCommand(MenuId::Options, -1, e.command);
    return 1;
}

bool CMainFrame::CheckSourceUnchanged()
{
    editor::CZedView *view = m_documents->activeView();
    // Looks at the buffer of the active view alone. No view, an unmodified buffer or the
    // permission to debug modified files all let the run go on.
    if (m_debug->options().allowModifiedDebug || !view || !view->IsBufferModified())
        return true;
    ShowMessageId(61924, platform::Icon::Warning);
    // The session forgets the download, as the code in the chip no longer stands for the text in
    // the editor.
    m_debug->clearDownloaded();
    // The marks no longer match the code; the breakpoints themselves stay.
    view->ClearAllMarks();
    return false;
}

bool WindowRunHost::checkSourceUnchanged()
{
    return m_frame.CheckSourceUnchanged();
}

void WindowRunHost::applyDeviceDebugMode()
{
    m_frame.ApplyZindleDebugMode();
}

int CMainFrame::AskHardwareReset()
{
    // The first call counts to 1 and asks; a second one counts to 2 and returns 0 without asking,
    // whatever the first answer was. A successful connect or a reported target failure sets the
    // count back to 0.
    if (++m_hardwareResetAsks >= 2)
        return 0;
    if (platform::ShowMessage("To recover from the previous errors it is recommended that the "
                              "hardware be reset.\nDo you want to reset now?",
                              platform::Icon::Warning, platform::Buttons::OkCancel)
        != platform::Answer::Ok)
        return 0;
    // Clearing the flag makes the toggle connect afresh. With the flag still set it would merely
    // disconnect.
    m_adapter->road()->SetConnected(false);
    return ToggleConnect() >= 0 && isConnected() ? 1 : 0;
}

// --- forwarders ---

int CMainFrame::UpdateStatusBar(int readSfrPage)
{
    return m_debug->UpdateStatusBar(readSfrPage != 0);
}

void CMainFrame::UpdateConnectAndRunCommands()
{
    m_debug->UpdateConnectAndRunCommands();
}

int CMainFrame::ReadPcAndShowSource()
{
    return m_debug->ReadPcAndShowSource();
}

void CMainFrame::OnTargetFailure(int stringId)
{
    // 62112 stands for no message.
    const bool silent = stringId == 0 || stringId == 62112;
    // A new failure allows the hardware reset question to be asked again.
    m_hardwareResetAsks = 0;
    // A silent id still reaches the session, with an empty text, so the failure is handled even
    // though nothing is said.
    m_debug->OnTargetFailure(silent ? std::string() : resources::loadString(stringId));
}

void CMainFrame::ClearPcMark()
{
    m_sessionDisplay->clearPcMark();
}

} // namespace qm::app
