/*
 * Connects the adapter's tool commands to their dialogs and runs the terminal's own menu through
 * the command hub. registerWith installs the two commands that open a tool, owned by the main
 * window, while the terminal's menu commands are registered only when a terminal is created, with
 * the terminal as their owner. m_terminal is the shared state: opening fills it, and
 * fillTerminalState reads the menu options from it.
 */
#include "adapter_tool_commands.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/jtag_chain_dlg.h"
#include "adapter/gui/terminal_dlg.h"
#include "adapter/target_link.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"

#include <QMenuBar>

namespace qm::app {

namespace cmd = resources::cmd;

AdapterToolCommands::AdapterToolCommands(QWidget &window, adapter::AdapterConnection &adapter,
                                         adapter::ToolHost &tools, CommandHub &hub)
    : m_window(window)
    , m_adapter(adapter)
    , m_tools(tools)
    , m_hub(hub)
{ }

// Defaulted here because destroying the unique_ptr needs the complete CTerminalDlg, which the
// header only declares.
AdapterToolCommands::~AdapterToolCommands() = default;

void AdapterToolCommands::registerWith(CommandHub &hub)
{
    m_handlers = hub.handlerToken(&m_window);
    m_handlers.setHandler(cmd::DaisytabTerminal, [this] { OnDaisytabTerminal(); });
    m_handlers.setHandler(cmd::MultiDeviceJtag, [this] { OnMultiDeviceJtag(); });
}

void AdapterToolCommands::OnDaisytabTerminal()
{
    // Sampled before the call, which receives m_terminal and can fill it; tested afterwards, a
    // reused terminal would look new and get its menu built again.
    const bool created = !m_terminal;
    adapter::CTerminalDlg *terminal
        = adapter::openDaisytabTerminal(m_adapter.link(), m_tools, m_terminal, &m_window);
    if (created && terminal)
        registerTerminalMenu(*terminal);
}

void AdapterToolCommands::OnMultiDeviceJtag()
{
    adapter::editJtagChain(m_tools, &m_window);
}

// The terminal's menu runs through the hub like every command; its handlers go with it.
void AdapterToolCommands::registerTerminalMenu(adapter::CTerminalDlg &t)
{
    m_hub.buildDialogMenuBar(t.menuBar(), resources::MenuId::Terminal);
    m_hub.setHandler(cmd::TerminalClear, &t, [&t] { t.OnClearReceiveData(); });
    m_hub.setHandler(cmd::TerminalSaveAscii, &t, [&t] { t.OnSaveAsciiData(); });
    m_hub.setHandler(cmd::TerminalSaveHex, &t, [&t] { t.OnSaveHexData(); });
    m_hub.setHandler(cmd::TerminalClearSentData, &t, [&t] { t.toggleClearSentData(); });
    m_hub.setHandler(cmd::TerminalAutoSend, &t, [&t] { t.toggleAutoSend(); });
    m_hub.setHandler(cmd::TerminalBufferedSend, &t, [&t] { t.toggleBufferedSend(); });
    m_hub.setHandler(cmd::TerminalSettings, &t, [&t] { t.OnSettings(); });
    m_hub.setHandler(cmd::TerminalClose, &t, [&t] { t.close(); });
}

void AdapterToolCommands::fillTerminalState(commands::FrameState &state) const
{
    // Until a terminal exists, the caller's values in state stay as they are.
    if (!m_terminal)
        return;
    state.terminalClearSentData = m_terminal->clearSentData();
    state.terminalAutoSend = m_terminal->autoSend();
    state.terminalBufferedSend = m_terminal->bufferedSend();
}

} // namespace qm::app
