/*
 * Runs the commands that open and close the target connection, and keeps the adapter settings, the
 * project build record and the menus in step with it. Connecting goes through ToggleConnect,
 * whether it starts from a command, from opening a project or from a hardware reset. It hands the
 * debug session a small host object that leads back to IdentifyPeripherals, which fits windows and
 * menus to the chip. The options dialog and a loaded project apply their values through the same
 * three setters, which update the build record if one exists and mark the project modified when a
 * value changed.
 */
#include "connect_commands.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/connect_dlg.h"
#include "adapter/gui/jtag_chain_dlg.h"
#include "adapter/link_state.h"
#include "adapter/status_codes.h"
#include "adapter/wire/adapter_wire.h"
#include "app/ide_settings.h"
#include "app/string_messages.h"
#include "debug/debug_session.h"
#include "debug/source_breakpoints.h"
#include "devices/debug_menu_plan.h"
#include "devices/device_session.h"
#include "devices/peripheral_windows.h"
#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/periph_wnd.h"

#include <QMainWindow>

#include <algorithm>

namespace qm::app {

namespace cmd = resources::cmd;

// The workspace manager calls back into this object through connectBeforeOpening, so the object
// must not be destroyed while the manager can still use the pointer.
ConnectCommands::ConnectCommands(Parts parts, CommandHub &hub)
    : m_parts(parts)
    , m_hub(&hub)
{
    // The frame's teardown ends the documents, and with them the manager, before this.
    m_parts.documents.workspaceManager().setConnectBeforeOpenHost(this);
}

// Subscribes to the project callbacks further down and installs the command handlers. The handlers
// capture this, so none may run once the object is gone; the token that carries them is therefore
// kept as a member.
void ConnectCommands::registerWith(CommandHub &hub)
{
    m_parts.documents.workspaceManager().subscribe(editor::WorkspaceRole::Connection, *this);
    m_handlers = hub.handlerToken(&m_parts.window);
    m_handlers.setHandler(cmd::Connect, [this] { OnConnect(); });
    m_handlers.setHandler(cmd::Disconnect, [this] { OnDisconnect(); });
    m_handlers.setHandler(cmd::ReconnectWithoutDownload,
                          [this] { OnReconnectWithoutDownload(); });
    m_handlers.setHandler(cmd::SystemSfrs, [this] { OnToggleSystemSfrs(); });
    m_handlers.setHandler(cmd::StandardDebugMode, [this] { OnDebugMode(false); });
    m_handlers.setHandler(cmd::OnlineDebugMode, [this] { OnDebugMode(true); });
    m_handlers.setHandler(cmd::ConnectBeforeOpen, [this] { OnConnectBeforeOpen(); });
    m_handlers.setHandler(cmd::ConnectionOptions, [this] { OnConnectionOptions(); });
}

namespace {
// Connect's part outside the session: the chip's windows and menus.
class ChipWindowsConnectHost final : public debug::ConnectHost
{
public:
    // Keeps a bare reference and lives on the stack of ToggleConnect, so it is valid for the
    // length of one Connect call and must not be stored.
    explicit ChipWindowsConnectHost(ConnectCommands &commands) : m_commands(commands) {}
    void deviceIdentified(const devices::TargetDeviceRecord &record) override
    {
        m_commands.IdentifyPeripherals(record);
    }

private:
    ConnectCommands &m_commands;
};
} // namespace

// Disconnects when connected, connects otherwise. Returns 0 after a disconnect and the connect
// status otherwise, where a negative value means failure. A caller that wants a fresh connection
// must first make sure the adapter no longer counts as connected.
int ConnectCommands::ToggleConnect()
{
    // Debugging a modified file is allowed until the next Connect or build.
    m_parts.debug.setAllowModifiedDebug(false);
    if (m_parts.adapter.isConnected()) {
        OnDisconnect();
        m_parts.debug.AfterConnectToggle();
        return 0;
    }
    ChipWindowsConnectHost host(*this);
    const debug::ConnectResult result
        = m_parts.debug.Connect(m_parts.settings.zindleDebugMode == 1, host);
    // A good status alone is not enough; the adapter must also report the connection. A failed
    // attempt keeps the count, so AskHardwareReset does not offer the reset again and again.
    if (result.status >= 0 && m_parts.adapter.isConnected())
        m_hardwareResetAsks = 0;
    // An unreadable program counter takes precedence over an unknown device, so one attempt gives
    // at most one of these two reports.
    if (result.pcUnreadable)
        OnTargetFailure(62069);
    else if (result.status == adapter::status::UnknownDevice)
        ShowMessageId(61929);
    m_parts.debug.AfterConnectToggle();
    return result.status;
}

void ConnectCommands::OnConnect()
{
    ToggleConnect();
}

// Works as a toggle: an open connection is closed, and the check below then ends the handler. From
// the disconnected state it connects and adopts the program already in the target.
void ConnectCommands::OnReconnectWithoutDownload()
{
    if (m_parts.adapter.isConnected()) {
        OnDisconnect();
    } else {
        ToggleConnect();
        m_parts.debugWindows.RebuildWatchWindow();
    }
    if (!m_parts.adapter.isConnected())
        return;
    // No download happens on this path, so the session has to be told to treat the target's
    // program as the downloaded one.
    m_parts.debug.takeProgramAsDownloaded();
    m_parts.debug.ReadPcAndShowSource();
}

// Prefers the window that shows the program counter and falls back to the chip's first window; a
// chip with neither gets no action.
void ConnectCommands::OnToggleSystemSfrs()
{
    views::DeviceWindows &chip = m_parts.deviceWindows;
    views::PeriphWnd *wnd = chip.programCounterWindow();
    if (!wnd)
        wnd = chip.window(0);
    if (!wnd)
        return;
    // Through the window's own View command, so it reads as that command reads.
    const auto commands = devices::peripheralCommands();
    // Searches backwards from window to command: the first peripheral command that yields this
    // same window object is the one to execute.
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [&](int c) { return chip.windowForCommand(c) == wnd; });
    if (it == commands.end() || !m_hub->execute(*it))
        return;
    // The command may just have hidden the window; the program counter is filled in when it ended
    // up visible.
    if (wnd->isVisible())
        wnd->SetProgramCounter(std::uint32_t(m_parts.debug.pc()));
}

// The setting is stored as well as applied, because ToggleConnect and ApplyZindleDebugMode read it
// again at the next connect.
void ConnectCommands::OnDebugMode(bool online)
{
    m_parts.settings.zindleDebugMode = online ? 1 : 0;
    m_parts.debug.SetDebugMode(online);
}

// The link goes down before the session is told. ToggleConnect makes its AfterConnectToggle call
// itself once this returns.
void ConnectCommands::OnDisconnect()
{
    m_parts.adapter.disconnect();
    m_parts.debug.OnDisconnected();
}

// Fills the dialog from the current settings and link state, and applies the result on acceptance.
// Cancel returns before any chosen value is used.
void ConnectCommands::OnConnectionOptions()
{
    adapter::ConnectOptions preset;
    adapter::TargetLink &l = m_parts.adapter.link();
    const adapter::AdapterSettings &settings = m_parts.adapter.settings();
    preset.adapterKind = static_cast<std::uint32_t>(settings.adapterKind);
    preset.comPort = settings.serialPort;
    preset.baud = l.board.baudRate();
    preset.debugInterface = static_cast<std::uint8_t>(settings.debugInterface);
    // The flag is the inverse of a number: usbPower 0 means power stays on after disconnect. On
    // acceptance it is written back as 0 for on and 8 for off.
    preset.powerAfterDisconnect = settings.usbPower == 0;
    preset.strobeTime = l.state.c2StrobeTime;
    // Comes before the serial number is read; settings is a reference, so the next line picks up
    // any change this call makes.
    m_parts.adapter.selectSavedUsbAdapter();
    preset.selectedAdapter = settings.rememberedSerial;
    m_parts.adapter.enumerateUsbAdapters(preset);

    // The preset is moved into the dialog and must not be read below this line; the results come
    // from dialog.options().
    adapter::CConnectDlg dialog(std::move(preset), &m_parts.window);
    dialog.enumerateAdapters = [this](adapter::ConnectOptions &o) {
        m_parts.adapter.enumerateUsbAdapters(o);
    };
    QObject::connect(&dialog, &adapter::CConnectDlg::jtagChainRequested, &dialog,
                     [this, &dialog] { adapter::editJtagChain(m_parts.tools, &dialog); });
    if (platform::execModal(dialog, "CConnectDlg") != QDialog::Accepted)
        return;
    const adapter::ConnectOptions &chosen = dialog.options();
    // Port, baud rate and product id belong to one kind of adapter, so they are skipped when the
    // kind is refused. Power, interface and strobe time are applied either way. SelectAdapter goes
    // first because it may still have to close a serial connection on the old port.
    if (SelectAdapter(static_cast<int>(chosen.adapterKind))) {
        if (chosen.adapterKind == wire::AdapterKindSerial) {
            m_parts.adapter.selectSerialPort(chosen.comPort);
            l.board.SetBaudRate(chosen.baud);
            l.SetAdapterProductId(wire::PidUsbDebugAdapter);
        } else {
            l.SetAdapterProductId(chosen.selectedProductId);
            m_parts.adapter.openUsbAdapter(chosen.selectedAdapter);
        }
    }
    m_parts.adapter.setUsbPower(chosen.powerAfterDisconnect ? 0 : 8);
    // May reconnect at once when a connection is open, so the adapter and its port have to be
    // chosen by now.
    SelectDebugInterface(chosen.debugInterface);
    SetC2StrobeTime(chosen.strobeTime);
}

void ConnectCommands::OnConnectBeforeOpen()
{
    m_parts.settings.connectBeforeOpening = m_parts.settings.connectBeforeOpening ? 0 : 1;
}

// The answer is stored even if it is not to be remembered, as it also decides this opening. Yes
// with remember leaves connectBeforeOpening 1 and showConnectBeforeDlg 0, so later openings
// connect without asking. A failed connect is reported to the user, but the caller gets no result.
void ConnectCommands::connectBeforeOpening()
{
    IdeSettings &settings = m_parts.settings;
    if (settings.showConnectBeforeDlg) {
        adapter::CConnectBeforeDlg dialog(&m_parts.window);
        const bool yes = platform::execModal(dialog, "CConnectBeforeDlg") == QDialog::Accepted;
        settings.connectBeforeOpening = yes ? 1 : 0;
        settings.showConnectBeforeDlg = dialog.remember() ? 0 : 1;
    }
    if (!settings.connectBeforeOpening)
        return;
    const int status = ToggleConnect();
    if (status < 0)
        platform::ShowWarning("Failed to connect.\n" + adapter::GetErrorText(status));
}

// A refused kind is stored as -1 and leaves the build record as it was. The check works on the
// unsigned value, so a kind of -1 reaches it as 4294967295.
bool ConnectCommands::SelectAdapter(int kind)
{
    if (!adapter::IsValidAdapterType(static_cast<uint32_t>(kind))) {
        m_parts.adapter.setAdapterKind(-1);
        platform::ShowMessage("Adapter selection is not available.");
        return false;
    }
    // Reads the old kind, so it must come before setAdapterKind. An open serial connection is
    // closed here even when serial is chosen again, and it is not reopened.
    if (m_parts.adapter.settings().adapterKind == wire::AdapterKindSerial
        && m_parts.adapter.isConnected())
        ToggleConnect();
    m_parts.adapter.setAdapterKind(kind);
    if (toolchain::ProjectBuildConfig *record = m_parts.build.record()) {
        // Compared first so that choosing the same adapter again does not mark the project as
        // modified.
        if (record->adapterKind != kind) {
            record->adapterKind = static_cast<uint8_t>(kind);
            m_parts.documents.setProjectModified(true);
        }
    }
    return true;
}

// While disconnected the choice is just stored. With an open connection a different interface
// forces a reconnect, and the same one changes nothing on the link. The build record keeps the raw
// selector, not the converted enum value.
void ConnectCommands::SelectDebugInterface(int selector)
{
    const devices::DebugInterface wanted = devices::debugInterfaceOf(selector);
    if (!m_parts.adapter.isConnected()) {
        m_parts.adapter.setDebugInterface(wanted);
    } else if (wanted != m_parts.adapter.settings().debugInterface) {
        ShowMessageId(62052, platform::Icon::Information);
        // The Connect command toggles. If the link still counted as connected, the execute below
        // would disconnect instead of connecting over the new interface.
        m_parts.adapter.road()->SetConnected(false);
        m_parts.adapter.setDebugInterface(wanted);
        m_parts.debug.UpdateConnectAndRunCommands();
        m_hub->execute(cmd::Connect);
    }
    if (toolchain::ProjectBuildConfig *record = m_parts.build.record()) {
        if (record->debugInterface != selector) {
            record->debugInterface = static_cast<uint8_t>(selector);
            m_parts.documents.setProjectModified(true);
        }
    }
}

// The value should lie within 0 to 255, because both the adapter and the record receive it cut to
// eight bits: 300 would arrive as 44.
void ConnectCommands::SetC2StrobeTime(int value)
{
    m_parts.adapter.setC2StrobeTime(static_cast<uint8_t>(value));
    if (toolchain::ProjectBuildConfig *record = m_parts.build.record()) {
        if (record->c2StrobeTime != value) {
            record->c2StrobeTime = static_cast<uint8_t>(value);
            m_parts.documents.setProjectModified(true);
        }
    }
}

// --- the chip's windows and menus ---

int ConnectCommands::IdentifyPeripherals(const devices::TargetDeviceRecord &record)
{
    views::sizeMemoryWindows(m_parts.debugWindows, record);
    // A chip without a matching window set is reported, but the remaining setup and the menus are
    // still carried out for it.
    if (!m_parts.deviceWindows.select(record.familyCode, record.derivativeId))
        platform::ShowMessage("Peripheral Identification Error!");
    views::applyPeripheralSetup(m_parts.debugWindows.peripheralTables(), record);
    ApplyZindleDebugMode();
    return BuildDebugWindowsMenu(record);
}

void ConnectCommands::ApplyZindleDebugMode()
{
    // Without a plan the toolbar stays as it is; otherwise the button of one debug mode gives way
    // to the other's.
    if (const auto plan = m_parts.debug.ApplyDeviceDebugMode(m_parts.settings.zindleDebugMode == 1))
        m_hub->swapToolBarButton(resources::ToolBarId::Configure, plan->fromCommand,
                                 plan->toCommand);
}

// Removes `id` from `menu`, remembering where it stood; puts it back there when `shown`.
static void showMenuEntry(CommandHub &hub, std::map<int, int> &positions,
                          resources::MenuId menu, int id, bool shown)
{
    if (!shown) {
        // An entry that is already gone gives a negative position, and the remembered one is kept.
        // If it stood at 3 and two chips in a row lack it, it still returns to 3.
        const int at = hub.removeMenuCommand(menu, id);
        if (at >= 0)
            positions[id] = at;
        return;
    }
    const auto it = positions.find(id);
    hub.insertMenuCommand(menu, it == positions.end() ? -1 : it->second, id);
}

// Takes out what an earlier chip may have added before inserting this chip's entries, so repeated
// connects do not pile them up. Returns 0 without touching anything when one of the needed menus
// is missing, otherwise 1.
int ConnectCommands::BuildDebugWindowsMenu(const devices::TargetDeviceRecord &record)
{
    using resources::MenuId;
    const MenuId menus[]
        = {MenuId::View, MenuId::Tools, MenuId::Options, MenuId::DebugWindows, MenuId::Peripherals};
    for (MenuId needed : menus) {
        if (!m_hub->menu(needed))
            return 0;
    }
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
    // The place of the removed entry is where the plan's tools go, one after another: removed from
    // 6, two tools land at 6 and 7. If the entry was absent, they start at 4.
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
    // Counts positions in the Debug Windows menu, so it relies on the optional entries above
    // having been settled already; adding or removing one of them later would shift the rest.
    int at = FurtherEntriesPosition;
    for (const devices::MenuEntry &e : plan.debugWindows)
        m_hub->insertMenuCommand(MenuId::DebugWindows, at++, e.command,
                                 QString::fromStdString(e.text));
    // The USB pop-ups come from the table whole; entries beyond the chip's endpoints go.
    const auto placePopup = [this](MenuId id, const devices::MenuPopup &wanted,
                                   std::initializer_list<int> candidates) {
        if (!m_hub->insertMenuPopup(id))
            return;
        // Prunes by comparing with the plan: if it lists 33194 and 33195, the FIFO candidates
        // 33196 and 33197 are removed.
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
        if (popup.title == "USB FIFOs")
            placePopup(MenuId::UsbFifos, popup, {33194, 33195, 33196, 33197});
        else
            placePopup(MenuId::UsbRegisters, popup, {33190, 33191});
    }
    for (const devices::MenuPopup &popup : plan.boardPopups) {
        // Titles are matched as text, and one that is neither of the first two falls through to
        // Velk. A new board pop-up needs its own branch here.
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

// Offers the reset once: the first call raises the count to 1 and asks, the next returns 0
// silently. A successful connect or OnTargetFailure sets the count back. Returns 1 when the target
// is connected again afterwards.
int ConnectCommands::AskHardwareReset()
{
    if (++m_hardwareResetAsks >= 2)
        return 0;
    if (platform::ShowMessage("To recover from the previous errors it is recommended that the "
                              "hardware be reset.\nDo you want to reset now?",
                              platform::Icon::Warning, platform::Buttons::OkCancel)
        != platform::Answer::Ok)
        return 0;
    // Makes ToggleConnect take its connect branch; otherwise it would merely close the connection.
    m_parts.adapter.road()->SetConnected(false);
    return ToggleConnect() >= 0 && m_parts.adapter.isConnected() ? 1 : 0;
}

void ConnectCommands::OnTargetFailure(int stringId)
{
    // 62112 stands for no message.
    const bool silent = stringId == 0 || stringId == 62112;
    m_hardwareResetAsks = 0;
    // The session learns of the failure even in the silent case, where it gets an empty text.
    m_parts.debug.OnTargetFailure(silent ? std::string() : resources::loadString(stringId));
}

// --- the project's life ---

void ConnectCommands::projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step)
{
    const toolchain::ProjectBuildConfig &record = load.record;
    // The load arrives in separate steps, and each call handles the part that belongs to its step;
    // other steps are ignored.
    switch (step) {
    case editor::LoadStep::Values:
        // A missing or invalid port leaves the current one in place.
        if (load.result.serialPort && IdeSettings::validSerialPort(*load.result.serialPort))
            m_parts.adapter.setSerialPort(*load.result.serialPort);
        break;
    case editor::LoadStep::Link:
        SelectDebugInterface(record.debugInterface);
        SetC2StrobeTime(record.c2StrobeTime);
        break;
    case editor::LoadStep::Adapter:
        if (load.selectAdapter)
            SelectAdapter(*load.selectAdapter);
        m_parts.adapter.setUsbPower(record.usbAdapterPower);
        break;
    default: break;
    }
}

// Adds just the port and the adapter's serial number. Adapter kind, interface and strobe time were
// written to the build record when they were selected.
void ConnectCommands::projectSaving(editor_model::ProjectFrameValues &values)
{
    const adapter::AdapterSettings &link = m_parts.adapter.settings();
    values.serialPort = link.serialPort;
    values.adapterSerial = link.rememberedSerial;
}

void ConnectCommands::projectClosed()
{
    // Hides the chip's windows but leaves the target connection as it is.
    m_parts.deviceWindows.hideAll();
}

} // namespace qm::app
