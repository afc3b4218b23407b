#pragma once

#include "editor/dock_layout.h"
#include "editor/model/project_nodes.h"

#include <optional>
#include <string>

class QWidget;

namespace qm::toolchain {
struct ProjectBuildConfig;
}

namespace qm::editor {

// The frame as the workspace manager sees it: the project record, the device, the windows and
// the project tree. Implemented by the main frame; editor tests use a recording fake. Each
// call is named after the frame member it reaches. The defaults do nothing, for the members
// whose subsystems do not hold that state yet.
class WorkspaceHost
{
public:
    virtual ~WorkspaceHost() = default;

    /// The main window whose placement and title the workspace keeps; null: none.
    virtual QWidget *mainWindow() const { return nullptr; }
    /// The main window's tool bars and docking windows with their ids and look words, whose
    /// arrangement the workspace keeps; `applyBarStyle` gives a restored bar its look.
    virtual std::vector<ControlBar> controlBars() const { return {}; }
    virtual void applyBarStyle(QWidget *, std::uint32_t) { }

    // The project record: null without a project; NewBuildConfig replaces it with defaults.
    virtual toolchain::ProjectBuildConfig *buildConfig() const = 0;
    virtual toolchain::ProjectBuildConfig &NewBuildConfig() = 0;
    virtual void FreeBuildConfig() = 0;

    virtual bool QuerySaveProject() { return true; }
    virtual void SetProjectModified(bool modified) = 0;
    virtual bool projectModified() const = 0;
    virtual void setProjectName(const std::string &) { }

    // The device: the connected one, and the record a workspace names while disconnected.
    virtual bool isConnected() const { return false; }
    virtual std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const
    {
        return std::nullopt;
    }
    /// Loads the device of the identity (and its windows); false keeps the old record whole.
    virtual bool loadDeviceFor(const editor_model::WorkspaceIdentity &) { return true; }

    // What travels with the project besides the record.
    virtual editor_model::ProjectFrameValues frameValues() const { return {}; }
    virtual void applyProjectValues(const editor_model::ProjectLoadResult &) { }

    // The load's link settings, in this order, after the record is read: the debug
    // interface, the C2 strobe time, the adapter (selected only while disconnected) and its
    // power, then the dialog folders.
    virtual void SelectDebugInterface(int) { }
    virtual void SetC2StrobeTime(int) { }
    /// The adapter kind selected now (2 serial, 3 USB).
    virtual int adapterKind() const { return 3; }
    virtual bool SelectAdapter(int) { return true; }
    virtual void SetUsbPowerSetting(int) { }
    virtual void InitDialogFoldersFromProject() { }
    /// Off while a save reloads what it wrote, so the remembered folders stay as they were.
    virtual void SetFolderSyncEnabled(bool) { }
    /// After a save's reload: watch lists read by the load go to the watch window, unless it
    /// has no symbols to find them in.
    virtual void FlushPendingWatchLists() { }
    /// Last of a load: a write-once part is verified while connected, then counts as
    /// downloaded with its debug information.
    virtual void verifyWriteOnceDevice() { }

    // The load's and the close's frame steps.
    virtual void ResetSessionState() { }
    virtual void ClearWatchWindow() { }
    virtual void ClearExtRegWindows() { }
    virtual void RefreshProjectTree() { }
    virtual void UpdateConnectAndRunCommands() { }
    virtual void ClearOutput() { }
    virtual void ClearListOutput() { }
    virtual void ResetProjectView() { }
    virtual void ClearProjectTree() { }
    virtual void ResetLineTable() { }
    virtual void RemoveAllBreakpoints() { }
    virtual void ClearWatchpointSlots() { }
    virtual void HideDebugWindows() { }
    // After an open by the user: the title, the browse information, the fonts, the PC.
    virtual void FixLegacyTitle() { }
    virtual void LoadBrowseInfo() { }
    virtual void ApplyDebugWindowFont() { }
    virtual int ReadPcAndShowSource() { return 0; }
};

// Open Project and Recent Projects ask this before they open anything while no target is
// connected: the Connect? question, or the remembered answer, and the connect it asks for.
// Implemented by the connection commands.
class ConnectBeforeOpenHost
{
public:
    virtual ~ConnectBeforeOpenHost() = default;
    virtual void connectBeforeOpening() = 0;
};

} // namespace qm::editor
