#pragma once

#include "app/command_hub.h"

#include <memory>

class QWidget;

namespace qm::adapter {
class AdapterConnection;
class ToolHost;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug

namespace qm::app {

/// The engineering dialogs the hidden keys name.
enum class EngineeringTool {
    FirmwareConsole,
    JtagConsole,
    C2Console,
    DsrDownload,
    BootloaderConsole,
    FirmwareHeader,
    DspAssembler,
};

/// Runs one engineering dialog modally over `parent`; the program's form calls each tool's own
/// entry, a test records the call. User-interface thread only.
class EngineeringEntries
{
public:
    virtual ~EngineeringEntries() = default;
    virtual void run(EngineeringTool tool, QWidget &parent) = 0;
};

// The launchers of the engineering dialogs. The command table disables them, so the keys do
// nothing in the program; a launcher called in code connects first where its tool talks to the
// target and disconnects after as the tool needs. User-interface thread only.
class EngineeringCommands
{
public:
    /// Every reference must outlive the set.
    EngineeringCommands(QWidget &window, adapter::AdapterConnection &adapter,
                        debug::DebugSession &debug, adapter::ToolHost &tools);
    ~EngineeringCommands();

    void registerWith(CommandHub &hub);
    /// Tests run the launchers against entries of their own; null puts the dialogs back.
    void setEntries(EngineeringEntries *entries);

    void OnFirmwareCommandDialogConnected();
    void OnJtagConsole();
    void OnC2Console();
    void OnDsrDownload();
    void OnBootloaderConsole();
    void OnFirmwareHeader();
    void OnDspAssembler();

private:
    enum class Link { None, ConnectFirstKeepIfConnected, ConnectFirstAlwaysDisconnect };
    void launch(EngineeringTool tool, Link link);

    QWidget &m_window;
    adapter::AdapterConnection &m_adapter;
    std::unique_ptr<EngineeringEntries> m_dialogs;
    EngineeringEntries *m_entries;
    HandlerToken m_handlers;
};

} // namespace qm::app
