#include "peripheral_commands.h"

#include "adapter/adapter_connection.h"
#include "debug/debug_session.h"
#include "devices/peripheral_windows.h"
#include "resources/string_table.h"
#include "views/device_windows.h"
#include "views/session_passes.h"

#include <QMainWindow>

namespace qm::app {

PeripheralCommands::PeripheralCommands(Parts parts) : m_parts(parts) {}

void PeripheralCommands::registerWith(CommandHub &hub)
{
    m_handlers = hub.handlerToken(&m_parts.window);
    for (int command : devices::peripheralCommands())
        m_handlers.setHandler(command, [this, command] { ShowPagedSfrWindow(command); });
}

bool PeripheralCommands::targetHalted() const
{
    const debug::DebugSnapshot s = m_parts.debug.snapshot();
    return m_parts.adapter.isConnected() && !s.running && s.stepping == 0;
}

void PeripheralCommands::ShowPagedSfrWindow(int command)
{
    const std::unique_ptr<views::PeripheralPassTarget> target
        = views::commandSfrTarget(m_parts.debug);
    if (m_parts.deviceWindows.ShowPagedSfrWindow(command, *target, targetHalted()) < 0)
        m_parts.debug.OnTargetFailure(resources::loadString(62069));
}

} // namespace qm::app
