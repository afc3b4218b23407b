#pragma once

#include "editor/workspace_host.h"

#include <string>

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
} // namespace qm::views

namespace qm::app {

class BuildCommands;
class ConnectCommands;
struct IdeSettings;
class OutputControlBar;
class ProfileSection;
class ProjectWorkspaceWnd;

// The workspace manager's side of the program: the main window and its bars, the project
// record through the build, the modified flag through the documents, the device through the
// connection. As an observer it keeps the frame's own part of a project's life: the project
// name, the title, the version a save writes. Everything here outlives it.
class FrameWorkspaceHost final : public editor::WorkspaceHost, public editor::WorkspaceObserver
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
        views::DebugWindows &windows;
        OutputControlBar &output;
        ProjectWorkspaceWnd &project;
        IdeSettings &settings;
        const std::string &version;
    };
    explicit FrameWorkspaceHost(Parts parts) : m_parts(parts) { }

    /// Where a closed project's tool choice is kept for the next one; null: nowhere.
    void setProfileSection(ProfileSection *section) { m_profile = section; }
    /// A title from before the rename takes the new name, and the project counts as changed.
    void FixLegacyTitle();

    QWidget *mainWindow() const override;
    std::vector<editor::ControlBar> controlBars() const override;
    void applyBarStyle(QWidget *bar, std::uint32_t style) override;
    toolchain::ProjectBuildConfig *buildConfig() const override;
    toolchain::ProjectBuildConfig &NewBuildConfig() override;
    void FreeBuildConfig() override;
    bool QuerySaveProject() override;
    void SetProjectModified(bool modified) override;
    bool projectModified() const override;
    bool isConnected() const override;
    std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const override;
    bool loadDeviceFor(const editor_model::WorkspaceIdentity &identity) override;
    int adapterKind() const override;

    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override;
    void projectSaving(editor_model::ProjectFrameValues &values) override;
    void projectOpened(bool fromDialog) override;

private:
    Parts m_parts;
    ProfileSection *m_profile = nullptr;
};

} // namespace qm::app
