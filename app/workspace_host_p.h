#pragma once

#include "editor/workspace_host.h"

#include <string>
#include <vector>

class QMainWindow;

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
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

class BuildCommands;
class ConnectCommands;
struct IdeSettings;
class OutputControlBar;
class ProfileSection;
class ProjectWorkspaceWnd;
class WindowCommands;

// The workspace manager's side of the program: the project record through the build, the
// device and the link settings through the connection, the values that travel with a project
// to their owners, the windows and panes a load or a close clears. Everything here outlives
// it.
class FrameWorkspaceHost final : public editor::WorkspaceHost
{
public:
    struct Parts
    {
        QMainWindow &window; ///< placed, titled and searched for its tool bars
        adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        editor::DocumentManager &documents;
        toolchain::BuildManager &build;
        BuildCommands &buildCommands;
        ConnectCommands &connect;
        WindowCommands &windowCommands;
        views::DebugWindows &windows;
        views::DeviceWindows &deviceWindows;
        OutputControlBar &output;
        ProjectWorkspaceWnd &project;
        IdeSettings &settings;
        const std::string &version;
    };
    explicit FrameWorkspaceHost(Parts parts) : m_parts(parts) { }

    /// Where a closed project's tool choice is kept for the next one; null: nowhere.
    void setProfileSection(ProfileSection *section) { m_profile = section; }

    // Project values no subsystem holds a project's copy of. Watch lists are pages 1 and 2,
    // watch bases pages 0 and 1, as the workspace numbers them.
    void SetStepIncrement(int increment);
    int GetStepIncrement() const;
    void SetDisassemblyAutoView(int on);
    int GetDisassemblyAutoView() const;
    void SetPendingWatchList(const std::vector<editor_model::WatchEntry> &list, int page);
    std::vector<editor_model::WatchEntry> GetWatchList(int page) const;
    void SetWatchBase(int page, int base);
    int GetWatchBase(int page) const;
    void SetMultiDeviceJtag(const toolchain::ProjectBuildConfig &record);
    /// The symbol file's vendor and source search follow the open project; false unbinds.
    void bindSymbolContext(bool bound);

    QWidget *mainWindow() const override;
    std::vector<editor::ControlBar> controlBars() const override;
    void applyBarStyle(QWidget *bar, std::uint32_t style) override;
    toolchain::ProjectBuildConfig *buildConfig() const override;
    toolchain::ProjectBuildConfig &NewBuildConfig() override;
    void FreeBuildConfig() override;
    // False when the user cancelled (nothing is written then).
    bool QuerySaveProject() override;
    void SetProjectModified(bool modified) override;
    bool projectModified() const override;
    void setProjectName(const std::string &path) override;
    bool isConnected() const override;
    std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const override;
    bool loadDeviceFor(const editor_model::WorkspaceIdentity &identity) override;
    editor_model::ProjectFrameValues frameValues() const override;
    void applyProjectValues(const editor_model::ProjectLoadResult &values) override;
    // The project's adapter, interface and strobe go through the connection commands.
    void SelectDebugInterface(int selector) override;
    void SetC2StrobeTime(int value) override;
    int adapterKind() const override;
    bool SelectAdapter(int kind) override;
    void SetUsbPowerSetting(int power) override;
    void InitDialogFoldersFromProject() override;
    void SetFolderSyncEnabled(bool enabled) override;
    void FlushPendingWatchLists() override;
    void verifyWriteOnceDevice() override;
    void ResetSessionState() override;
    void ClearWatchWindow() override;
    void ClearExtRegWindows() override;
    void RefreshProjectTree() override;
    void UpdateConnectAndRunCommands() override;
    void ClearOutput() override;
    void ClearListOutput() override;
    // The project view and the line table, emptied when the project closes.
    void ResetProjectView() override;
    void ClearProjectTree() override;
    void ResetLineTable() override;
    // A closed project takes its breakpoints along, leaves no watchpoint armed in the chip
    // and no debug window open, but for the E2PROM and the external memory windows.
    void RemoveAllBreakpoints() override;
    void ClearWatchpointSlots() override;
    void HideDebugWindows() override;
    void FixLegacyTitle() override;
    void LoadBrowseInfo() override;
    void ApplyDebugWindowFont() override;
    int ReadPcAndShowSource() override;

private:
    Parts m_parts;
    ProfileSection *m_profile = nullptr;
    // Project values no subsystem holds yet, kept so they travel from an open to the next
    // save.
    editor_model::ProjectFrameValues m_carriedValues;
};

} // namespace qm::app
