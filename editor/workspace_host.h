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
// call is named after the frame member it reaches. Every member is required, so a frame step
// that goes missing fails the build instead of leaving a window stale.
class WorkspaceHost
{
public:
    virtual ~WorkspaceHost() = default;

    /// The main window whose placement and title the workspace keeps; null: none.
    virtual QWidget *mainWindow() const = 0;
    /// The main window's tool bars and docking windows with their ids and look words, whose
    /// arrangement the workspace keeps; `applyBarStyle` gives a restored bar its look.
    virtual std::vector<ControlBar> controlBars() const = 0;
    virtual void applyBarStyle(QWidget *bar, std::uint32_t style) = 0;

    // The project record: null without a project; NewBuildConfig replaces it with defaults.
    virtual toolchain::ProjectBuildConfig *buildConfig() const = 0;
    virtual toolchain::ProjectBuildConfig &NewBuildConfig() = 0;
    virtual void FreeBuildConfig() = 0;

    virtual bool QuerySaveProject() = 0;
    virtual void SetProjectModified(bool modified) = 0;
    virtual bool projectModified() const = 0;
    virtual void setProjectName(const std::string &path) = 0;

    // The device: the connected one, and the record a workspace names while disconnected.
    virtual bool isConnected() const = 0;
    virtual std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const = 0;
    /// Loads the device of the identity (and its windows); false keeps the old record whole.
    virtual bool loadDeviceFor(const editor_model::WorkspaceIdentity &) = 0;

    // What travels with the project besides the record.
    virtual editor_model::ProjectFrameValues frameValues() const = 0;
    virtual void applyProjectValues(const editor_model::ProjectLoadResult &) = 0;

    // The load's link settings, in this order, after the record is read: the debug
    // interface, the C2 strobe time, the adapter (selected only while disconnected) and its
    // power, then the dialog folders.
    virtual void SelectDebugInterface(int) = 0;
    virtual void SetC2StrobeTime(int) = 0;
    /// The adapter kind selected now (2 serial, 3 USB).
    virtual int adapterKind() const = 0;
    virtual bool SelectAdapter(int) = 0;
    virtual void SetUsbPowerSetting(int) = 0;
    virtual void InitDialogFoldersFromProject() = 0;
    /// Off while a save reloads what it wrote, so the remembered folders stay as they were.
    virtual void SetFolderSyncEnabled(bool) = 0;
    /// After a save's reload: watch lists read by the load go to the watch window, unless it
    /// has no symbols to find them in.
    virtual void FlushPendingWatchLists() = 0;
    /// Last of a load: a write-once part is verified while connected, then counts as
    /// downloaded with its debug information.
    virtual void verifyWriteOnceDevice() = 0;

    // The load's and the close's frame steps.
    virtual void ResetSessionState() = 0;
    virtual void ClearWatchWindow() = 0;
    virtual void ClearExtRegWindows() = 0;
    virtual void RefreshProjectTree() = 0;
    virtual void UpdateConnectAndRunCommands() = 0;
    virtual void ClearOutput() = 0;
    virtual void ClearListOutput() = 0;
    virtual void ResetProjectView() = 0;
    virtual void ClearProjectTree() = 0;
    virtual void ResetLineTable() = 0;
    virtual void RemoveAllBreakpoints() = 0;
    virtual void ClearWatchpointSlots() = 0;
    virtual void HideDebugWindows() = 0;
    // After an open by the user: the title, the browse information, the fonts, the PC.
    virtual void FixLegacyTitle() = 0;
    virtual void LoadBrowseInfo() = 0;
    virtual void ApplyDebugWindowFont() = 0;
    virtual int ReadPcAndShowSource() = 0;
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
