#pragma once

#include "app/command_hub.h"

#include <memory>

class QWidget;

namespace qm::adapter {
class AdapterConnection;
class CTerminalDlg;
class ToolHost;
} // namespace qm::adapter

namespace qm::app {

// The adapter's tools that commands open: the UART terminal (the program keeps one) and its
// own menu, and the multi-device JTAG chain. User-interface thread only.
class AdapterToolCommands
{
public:
    AdapterToolCommands(QWidget &window, adapter::AdapterConnection &adapter,
                        adapter::ToolHost &tools, CommandHub &hub);
    ~AdapterToolCommands();

    void registerWith(CommandHub &hub);

    void OnDaisytabTerminal();
    /// The multi-device JTAG chain's dialog (its key only).
    void OnMultiDeviceJtag();

    /// The terminal, once opened.
    adapter::CTerminalDlg *terminal() const { return m_terminal.get(); }
    /// The terminal's menu options, as the rules read them.
    void fillTerminalState(commands::FrameState &state) const;

private:
    void registerTerminalMenu(adapter::CTerminalDlg &terminal);

    QWidget &m_window;
    adapter::AdapterConnection &m_adapter;
    adapter::ToolHost &m_tools;
    CommandHub &m_hub;
    std::unique_ptr<adapter::CTerminalDlg> m_terminal;
    HandlerToken m_handlers;
};

} // namespace qm::app
