/*
 * Starts the engineering tools, each command naming a tool and how it needs the target link.
 * Control runs from the hub's handler to an On method, then to launch(), which connects if asked,
 * runs the tool through the current EngineeringEntries and may disconnect afterwards. The built-in
 * entries open the real dialogs; setEntries() can put another set in their place without touching
 * the connection logic.
 */
#include "engineering_commands.h"

#include "adapter/adapter_connection.h"
#include "adapter/connect_road.h"
#include "adapter/gui/boot_load_dlg.h"
#include "adapter/gui/jtag_dlg.h"
#include "adapter/status_codes.h"
#include "adapter/target_link.h"
#include "debug/debug_session.h"
#include "debug/gui/c2_dlg.h"
#include "debug/gui/create_fw_dlg.h"
#include "debug/gui/dsp_config_dlg.h"
#include "debug/gui/dsr_download_dlg.h"
#include "debug/gui/raw_dlg.h"
#include "devices/device_session.h"
#include "resources/command_ids.h"

#include <QWidget>


namespace qm::app {

namespace cmd = resources::cmd;

namespace {

// The tools' own entries.
class DialogEntries final : public EngineeringEntries
{
public:
    DialogEntries(adapter::AdapterConnection &adapter, debug::DebugSession &debug,
                  adapter::ToolHost &tools)
        : m_adapter(adapter)
        , m_debug(debug)
        , m_tools(tools)
    { }

    void run(EngineeringTool tool, QWidget &parent) override
    {
        // There is no default case: a tool without an entry here falls through the switch and
        // nothing opens.
        switch (tool) {
        case EngineeringTool::FirmwareHeader:
            debug::gui::CCreateFWDlg::run(&parent);
            return;
        case EngineeringTool::DspAssembler:
            debug::gui::CDSPConfigDlg::run(m_tools, m_debug, &parent);
            return;
        case EngineeringTool::BootloaderConsole:
            adapter::runBootLoadConsole(m_adapter, &parent);
            return;
        case EngineeringTool::FirmwareConsole:
            debug::gui::Raw::run(m_tools, m_debug, &parent);
            return;
        case EngineeringTool::DsrDownload:
            runDsrDownload(parent);
            return;
        case EngineeringTool::JtagConsole:
            adapter::runJtagConsole(m_adapter, &parent);
            return;
        case EngineeringTool::C2Console:
            debug::gui::CC2Dlg::run(m_tools, m_adapter.link(), &parent);
            return;
        }
    }

private:
    void runDsrDownload(QWidget &parent)
    {
        // The download object is owned here and freed when this method returns. The dialog only
        // borrows the raw pointer and must not keep it, while the selections live on in the
        // member.
        const std::unique_ptr<debug::DsrDownload> download = m_debug.dsrDownload();
        debug::gui::CDSRdownloadDlg::run(m_dsrSelections, download.get(), &parent);
    }

    adapter::AdapterConnection &m_adapter;
    debug::DebugSession &m_debug;
    adapter::ToolHost &m_tools;
    // Kept for the program's run, as the tool shows them at its next opening.
    debug::DsrSelections m_dsrSelections;
};

} // namespace

// m_entries takes its pointer from m_dialogs, so the class must declare m_dialogs first; members
// are initialised in declaration order, not in the order of this list.
EngineeringCommands::EngineeringCommands(QWidget &window, adapter::AdapterConnection &adapter,
                                         debug::DebugSession &debug, adapter::ToolHost &tools)
    : m_window(window)
    , m_adapter(adapter)
    , m_dialogs(std::make_unique<DialogEntries>(adapter, debug, tools))
    , m_entries(m_dialogs.get())
{ }

EngineeringCommands::~EngineeringCommands() = default;

void EngineeringCommands::registerWith(CommandHub &hub)
{
    m_handlers = hub.handlerToken(&m_window);
    using Member = void (EngineeringCommands::*)();
    const std::pair<int, Member> handlers[] = {
        {cmd::FirmwareCommandConsole, &EngineeringCommands::OnFirmwareCommandDialogConnected},
        {cmd::JtagConsole, &EngineeringCommands::OnJtagConsole},
        {cmd::C2Console, &EngineeringCommands::OnC2Console},
        {cmd::DsrDownload, &EngineeringCommands::OnDsrDownload},
        {cmd::BootloaderConsole, &EngineeringCommands::OnBootloaderConsole},
        {cmd::FirmwareHeader, &EngineeringCommands::OnFirmwareHeader},
        {cmd::DspAssembler, &EngineeringCommands::OnDspAssembler},
    };
    // The member pointer is captured by value, so the handlers do not depend on the local table
    // after this method returns.
    for (const auto &[id, member] : handlers)
        m_handlers.setHandler(id, [this, member] { (this->*member)(); });
}

// The pointer is borrowed, so the given entries must stay alive until they are replaced. Null
// brings the built-in dialogs back.
void EngineeringCommands::setEntries(EngineeringEntries *entries)
{
    m_entries = entries ? entries : m_dialogs.get();
}

void EngineeringCommands::launch(EngineeringTool tool, Link link)
{
    // These tools run whatever the connection state is, and launch() leaves that state alone.
    if (link == Link::None) {
        m_entries->run(tool, m_window);
        return;
    }
    adapter::ConnectRoad *road = m_adapter.road();
    if (!road)
        return;
    // Must be read before ConnectTarget(), which would hide whether the link was already up. A
    // failed connect returns without running the tool or calling SetConnected().
    const bool wasConnected = m_adapter.isConnected();
    // The tool runs only on a target the connect road reached.
    if (adapter::failed(road->ConnectTarget()))
        return;
    m_entries->run(tool, m_window);
    // With ConnectFirstKeepIfConnected, a link that was up beforehand stays up, and one made just
    // for the tool is dropped. With ConnectFirstAlwaysDisconnect it is dropped in both cases. As
    // this follows run() directly, an entry must be done with the target before it returns.
    if (link == Link::ConnectFirstAlwaysDisconnect || !wasConnected)
        road->SetConnected(false);
}

// The one command here that leaves an existing connection in place when its tool ends.
void EngineeringCommands::OnFirmwareCommandDialogConnected()
{
    launch(EngineeringTool::FirmwareConsole, Link::ConnectFirstKeepIfConnected);
}

void EngineeringCommands::OnJtagConsole()
{
    launch(EngineeringTool::JtagConsole, Link::ConnectFirstAlwaysDisconnect);
}

void EngineeringCommands::OnC2Console()
{
    launch(EngineeringTool::C2Console, Link::ConnectFirstAlwaysDisconnect);
}

void EngineeringCommands::OnDsrDownload()
{
    launch(EngineeringTool::DsrDownload, Link::ConnectFirstAlwaysDisconnect);
}

void EngineeringCommands::OnBootloaderConsole()
{
    launch(EngineeringTool::BootloaderConsole, Link::None);
}

void EngineeringCommands::OnFirmwareHeader()
{
    launch(EngineeringTool::FirmwareHeader, Link::None);
}

void EngineeringCommands::OnDspAssembler()
{
    launch(EngineeringTool::DspAssembler, Link::None);
}

} // namespace qm::app
