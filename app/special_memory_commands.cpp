#include "special_memory_commands.h"

#include "debug/debug_session.h"
#include "platform/busy_pump.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/dorran_windows.h"
#include "views/velk_windows.h"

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
static_assert(std::size(kDorranCommands) == 2 + views::DorranWindows::kRegisterWindowCount);

// The Velk windows' commands in the windows' order: XREG, System Variables, MTP, NVM.
static constexpr int kVelkCommands[] = {cmd::VelkXregRegisters, cmd::VelkSystemVariables,
                                        cmd::VelkMtpRdata, cmd::VelkXregNvmPack};

void SpecialMemoryCommands::registerWith(CommandHub &hub)
{
    m_handlers = hub.handlerToken(&m_parts.window);
    m_handlers.setHandler(cmd::DorranXmem, [this] { OnDorranMemory(0); });
    m_handlers.setHandler(cmd::DorranYmem, [this] { OnDorranMemory(1); });
    for (std::size_t i = 2; i < std::size(kDorranCommands); ++i) {
        const int command = kDorranCommands[i];
        m_handlers.setHandler(command, [this, command] { OnDorranRegisters(command); });
    }
    for (int command : kVelkCommands)
        m_handlers.setHandler(command, [this, command] { OnVelkWindow(command); });
}

std::vector<int> SpecialMemoryCommands::visibleCommands() const
{
    std::vector<int> commands;
    if (const views::DorranWindows *d = m_parts.windows.dorran()) {
        for (int window : d->visibleWindows())
            commands.push_back(kDorranCommands[window]);
    }
    if (const views::VelkWindows *v = m_parts.windows.velk()) {
        for (int window : v->visibleWindows())
            commands.push_back(kVelkCommands[window]);
    }
    return commands;
}

void SpecialMemoryCommands::OnVelkWindow(int command)
{
    views::VelkWindows *v = m_parts.windows.velk();
    const auto *at = std::find(std::begin(kVelkCommands), std::end(kVelkCommands), command);
    const int index = int(at - std::begin(kVelkCommands));
    if (!v || index >= 4)
        return;
    if (index < 2)
        v->toggleRegisterWindow(index, busy());
    else
        v->toggleMemoryWindow(index - 2, busy());
}

bool SpecialMemoryCommands::busy() const
{
    return m_parts.pump.isBusy() || m_parts.debug.snapshot().running;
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
    if (d && index >= 0 && index < views::DorranWindows::kRegisterWindowCount)
        d->toggleRegisterWindow(index, busy());
}

} // namespace qm::app
