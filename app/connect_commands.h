#pragma once

#include "app/command_hub.h"
#include "editor/workspace_host.h"

#include <map>

class QMainWindow;

namespace qm::adapter {
class AdapterConnection;
class ToolHost;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::devices {
struct TargetDeviceRecord;
} // namespace qm::devices
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain
namespace qm::views {
class DebugWindows;
class DeviceWindows;
} // namespace qm::views

namespace qm::app {

struct IdeSettings;

// The connection commands: Connect and Disconnect, the connection options and the adapter,
// interface and strobe selectors that the project records, and the chip's windows and menus
// after an identification. They reach the adapter connection and the debug session, the
// debug and peripheral windows, the project record and its modified flag, the hub's menus and
// the program settings the debug mode lives in. User-interface thread only.
class ConnectCommands final : public editor::ConnectBeforeOpenHost,
                              private editor::WorkspaceObserver
{
public:
    struct Parts
    {
        QMainWindow &window;
        adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        views::DebugWindows &debugWindows;
        views::DeviceWindows &deviceWindows;
        editor::DocumentManager &documents;
        toolchain::BuildManager &build;
        IdeSettings &settings;
        /// The chain values of Connection Options' JTAG Chain Configuration.
        adapter::ToolHost &tools;
    };

    /// The hub's menus are edited for each identified chip, also before registerWith.
    /// Also asks the workspace manager to come here before it opens a project.
    ConnectCommands(Parts parts, CommandHub &hub);

    /// Also the peripheral windows' View commands, and the link settings that travel with a
    /// project.
    void registerWith(CommandHub &hub);

    /// Connects, or disconnects a connected target; the connect status (0 after a disconnect).
    int ToggleConnect();
    void OnConnect();
    void OnDisconnect();
    // Reconnect without Download: a connected target is disconnected; otherwise it connects,
    // and the program it holds counts as downloaded, its PC line shown.
    void OnReconnectWithoutDownload();
    // Family 14's standard and online debug modes: the setting, the tool-bar button and, when
    // connected and idle, bit 1 of SFR 0xB9.
    void OnDebugMode(bool online);
    // "8052 SFRs": the chip's window that shows the program counter (else its first window),
    // through its View command, with the PC filled in.
    void OnToggleSystemSfrs();
    void OnConnectionOptions();
    void OnConnectBeforeOpen();
    // Before a project opens while disconnected: with "Show Connect Before Dlg" on, the
    // Connect? question (its answer and its check box remembered); else the remembered
    // answer. A failed connect is said, and the open goes on.
    void connectBeforeOpening() override;
    bool SelectAdapter(int kind);
    void SelectDebugInterface(int selector);
    void SetC2StrobeTime(int value);

    // The chip's windows and menus after a connect (or a workspace naming its device): 1 when
    // the menus were rebuilt, 0 when a menu they need is missing.
    int IdentifyPeripherals(const devices::TargetDeviceRecord &record);
    int BuildDebugWindowsMenu(const devices::TargetDeviceRecord &record);
    // Family 14: the debug-mode button and bit 1 of SFR 0xB9 follow the debug-mode setting.
    void ApplyZindleDebugMode();
    // After repeated flash-cache errors: asks once between two connects whether to reset the
    // hardware; 1 when the user chose it and the reconnect succeeded.
    int AskHardwareReset();
    // The common recovery after a lost target: the string-table message (0 or 62112 for
    // none), the PC mark off, the link closed.
    void OnTargetFailure(int stringId);

private:
    // The project's link settings: the port with its values, the interface and strobe time,
    // then the adapter and its power; a closed project hides the chip's windows.
    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override;
    void projectSaving(editor_model::ProjectFrameValues &values) override;
    void projectClosed() override;

    Parts m_parts;
    CommandHub *m_hub;
    HandlerToken m_handlers;
    // Where the device menus had the entries a chip may remove, so another chip can put them
    // back in place.
    std::map<int, int> m_removedMenuPositions;
    int m_hardwareResetAsks = 0;
};

} // namespace qm::app
