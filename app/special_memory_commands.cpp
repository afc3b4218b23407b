/*
 * Connects the View commands of the special memory and register windows to the window groups that
 * show them. Static tables pair command ids with window positions: registerWith() and the handlers
 * go from command to window, visibleCommands() goes back from window to command for the check
 * marks. The same object is the host of the external register views, which ask it for the
 * connection state, the bus and their menu. The host calls rely on m_hub, so until registerWith()
 * has run they report no connection and drop commands and menus.
 */
#include "special_memory_commands.h"

#include "app/commands/frame_state.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "devices/family_capabilities.h"
#include "platform/busy_pump.h"
#include "platform/gui/wait_cursor.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "views/debug_windows.h"
#include "views/dorran_windows.h"
#include "views/durnet_windows.h"
#include "views/velk_windows.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace qm::app {

namespace cmd = resources::cmd;

// The DSP windows' commands in the windows' order: the two memories, then the registers.
static constexpr int kDorranCommands[] = {
    cmd::DorranXmem,          cmd::DorranYmem,         cmd::DorranDspRegisters,
    cmd::DorranRRegisters,    cmd::DorranPRegisters,   cmd::DorranMRegisters,
    cmd::DorranNRegisters,    cmd::DorranARegisters,   cmd::DorranBpRegisters,
    cmd::DorranDssRegisters,  cmd::DorranCordicRegisters, cmd::DorranHwtxaRegisters,
    cmd::DorranAdcRegisters,
};
// The table's position is the window's index, with the two memories first. This stops the build
// when a register window is added without its command, which would shift or overrun the lookups
// below.
static_assert(std::size(kDorranCommands) == 2 + views::DorranWindows::kRegisterWindowCount);

// The Velk windows' commands in the windows' order: XREG, System Variables, MTP, NVM.
static constexpr int kVelkCommands[] = {cmd::VelkXregRegisters, cmd::VelkSystemVariables,
                                        cmd::VelkMtpRdata, cmd::VelkXregNvmPack};

// The Durnet memory windows' commands in the windows' order: Flash, Transmit, Receive.
static constexpr int kDurnetMemoryCommands[] = {cmd::DurnetFlash, cmd::DurnetTransmitBuffer,
                                                cmd::DurnetReceiveBuffer};
// registerWith() runs to kMemoryCount and indexes this table, so a shorter table would be read
// past its end.
static_assert(std::size(kDurnetMemoryCommands) == views::DurnetWindows::kMemoryCount);

// The external register views' commands in the views' order.
static constexpr int kDurnetViewCommands[] = {cmd::DurnetFullExtRegs, cmd::DurnetBasicExtRegs,
                                              cmd::DurnetCustomExtRegs, cmd::DurnetMacRegs};

// The views hold a plain pointer to this object, so it is taken back before the object goes. A
// view that has since been given another host keeps that one.
SpecialMemoryCommands::~SpecialMemoryCommands()
{
    for (views::CExternalRegViewWnd *view : m_parts.windows.externalViews()) {
        if (view && view->viewHost() == this)
            view->setHost(nullptr);
    }
}

void SpecialMemoryCommands::registerWith(CommandHub &hub)
{
    m_hub = &hub;
    m_handlers = hub.handlerToken(&m_parts.window);
    for (int memory = 0; memory < views::DurnetWindows::kMemoryCount; ++memory) {
        m_handlers.setHandler(kDurnetMemoryCommands[memory],
                              [this, memory] { OnDurnetMemory(memory); });
    }
    m_handlers.setHandler(cmd::DorranXmem, [this] { OnDorranMemory(0); });
    m_handlers.setHandler(cmd::DorranYmem, [this] { OnDorranMemory(1); });
    // Starts at 2 because the two memories have handlers of their own above. The lambda takes a
    // copy of the command, so each handler keeps its own id after the loop has moved on.
    for (std::size_t i = 2; i < std::size(kDorranCommands); ++i) {
        const int command = kDorranCommands[i];
        m_handlers.setHandler(command, [this, command] { OnDorranRegisters(command); });
    }
    for (int command : kVelkCommands)
        m_handlers.setHandler(command, [this, command] { OnVelkWindow(command); });
    for (int view = 0; view < int(std::size(kDurnetViewCommands)); ++view) {
        m_handlers.setHandler(kDurnetViewCommands[view],
                              [this, view] { OnDurnetRegisters(view); });
    }
    m_handlers.setHandler(cmd::ExternalHex, [this] { OnExternalRadix(0); });
    m_handlers.setHandler(cmd::ExternalDecimal, [this] { OnExternalRadix(1); });
    for (views::CExternalRegViewWnd *view : m_parts.windows.externalViews()) {
        if (view)
            view->setHost(this);
    }
}

// A window group may be null and then adds nothing. The window numbers a group reports are used
// directly as table positions: Dorran window 2 gives DorranDspRegisters.
std::vector<int> SpecialMemoryCommands::visibleCommands() const
{
    std::vector<int> commands;
    if (const views::DurnetWindows *d = m_parts.windows.durnet()) {
        for (int window : d->visibleMemoryWindows())
            commands.push_back(kDurnetMemoryCommands[window]);
    }
    if (const views::DorranWindows *d = m_parts.windows.dorran()) {
        for (int window : d->visibleWindows())
            commands.push_back(kDorranCommands[window]);
    }
    if (const views::VelkWindows *v = m_parts.windows.velk()) {
        for (int window : v->visibleWindows())
            commands.push_back(kVelkCommands[window]);
    }
    const auto &external = m_parts.windows.externalViews();
    for (std::size_t i = 0; i < external.size(); ++i) {
        if (external[i] && external[i]->isVisible())
            commands.push_back(kDurnetViewCommands[i]);
    }
    return commands;
}

// Only sets flags and never clears them, so the caller passes a fresh state. Both flags can end up
// set when one shown view is in hexadecimal and another in decimal.
void SpecialMemoryCommands::fillState(commands::FrameState &state) const
{
    for (const views::CExternalRegViewWnd *view : m_parts.windows.externalViews()) {
        if (!view || !view->isVisible())
            continue;
        if (view->GetRadix() == 0)
            state.externalViewHex = true;
        else
            state.externalViewDecimal = true;
    }
}

void SpecialMemoryCommands::showDurnetNote()
{
    if (!m_durnetNoteShown) {
        // Set before the message opens, so a Durnet command that arrives while the message is up
        // does not show it a second time.
        m_durnetNoteShown = true;
        platform::ShowInformation("Note: Durnet register and memory locations will not be valid "
                                  "until startup code has been executed.\nStartup code is "
                                  "located in the Examples code directory.");
    }
    // The paged data-RAM window is not built, so the controller's windows show "?" there.
    const devices::DeviceSession *device = m_parts.debug.device();
    // Checked at each Durnet command until the note has been shown: if the first command comes
    // without a connection, the note can still appear at a later one, once a part with paged RAM
    // is connected.
    if (m_pagedRamNoteShown || !device || !isConnected()
        || devices::xdataPath(device->record().familyCode) != devices::XdataPath::PagedRam)
        return;
    m_pagedRamNoteShown = true;
    platform::ShowInformation("The external memory of this part cannot be reached here: the "
                              "Durnet windows show \"?\" and their edits are not written.");
}

void SpecialMemoryCommands::OnDurnetRegisters(int index)
{
    showDurnetNote();
    views::CExternalRegViewWnd *view = m_parts.windows.externalViews()[std::size_t(index)];
    if (!view)
        return;
    platform::WaitCursor wait;
    // The file is loaded before hiding as well as before showing. When loading fails, the view
    // stays as it was, shown or hidden.
    if (view->LoadRegisterFile())
        view->setVisible(!view->isVisible());
}

void SpecialMemoryCommands::OnDurnetMemory(int memory)
{
    showDurnetNote();
    views::DurnetWindows *d = m_parts.windows.durnet();
    if (!d)
        return;
    platform::WaitCursor wait;
    d->toggleMemoryWindow(memory, busy());
}

// Hidden views are passed over and keep their own radix, so views can differ once they are shown
// again.
void SpecialMemoryCommands::OnExternalRadix(int radix)
{
    platform::WaitCursor wait;
    for (views::CExternalRegViewWnd *view : m_parts.windows.externalViews()) {
        if (view && view->isVisible()) {
            view->SetRadix(radix);
            view->Refresh();
        }
    }
}

bool SpecialMemoryCommands::isConnected() const
{
    return m_hub && m_hub->frameState().connected;
}

bool SpecialMemoryCommands::connectedIdle() const
{
    if (!m_hub)
        return false;
    // One copy of the state serves both tests, so they cannot see two different moments.
    const commands::FrameState state = m_hub->frameState();
    return state.connected && state.idle();
}

void SpecialMemoryCommands::postCommand(int id)
{
    if (m_hub)
        m_hub->post(id);
}

void SpecialMemoryCommands::showViewMenu(const QPoint &globalPos)
{
    if (!m_hub)
        return;
    QMenu *menu = m_hub->buildContextMenu(resources::MenuId::ExternalViewContext,
                                          &m_parts.window);
    if (!menu)
        return;
    // popup() returns at once, so the menu must outlive this call and cannot be deleted here. A
    // new menu is built for each request; without this attribute closed menus would pile up under
    // the window.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void SpecialMemoryCommands::OnVelkWindow(int command)
{
    views::VelkWindows *v = m_parts.windows.velk();
    const auto *at = std::find(std::begin(kVelkCommands), std::end(kVelkCommands), command);
    const int index = int(at - std::begin(kVelkCommands));
    // An unknown command makes std::find return the end, index 4, and is refused here. Indexes 0
    // and 1 are register windows; 2 and 3 become memory windows 0 and 1, so VelkMtpRdata toggles
    // memory window 0.
    if (!v || index >= 4)
        return;
    if (index < 2)
        v->toggleRegisterWindow(index, busy());
    else
        v->toggleMemoryWindow(index - 2, busy());
}

bool SpecialMemoryCommands::busy() const
{
    return m_parts.pump.isBusy() || !m_parts.debug.runStateCell().idle();
}

void SpecialMemoryCommands::OnDorranMemory(int memory)
{
    if (views::DorranWindows *d = m_parts.windows.dorran())
        d->toggleMemoryWindow(memory, busy());
}

void SpecialMemoryCommands::OnDorranRegisters(int command)
{
    views::DorranWindows *d = m_parts.windows.dorran();
    const auto *at = std::find(std::begin(kDorranCommands), std::end(kDorranCommands), command);
    const int index = int(at - std::begin(kDorranCommands)) - 2;
    // The - 2 skips the two memories: DorranDspRegisters at position 2 becomes register window 0.
    // DorranXmem would give -2 and fails the lower bound; an unknown command gives 13 - 2 = 11,
    // which equals the window count and fails the upper one.
    if (d && index >= 0 && index < views::DorranWindows::kRegisterWindowCount)
        d->toggleRegisterWindow(index, busy());
}

} // namespace qm::app
