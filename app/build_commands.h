#pragma once

#include "app/command_hub.h"
#include "editor/workspace_host.h"
#include "toolchain/build_host.h"
#include "toolchain/project_record.h"
#include "toolchain/user_tools.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMainWindow;

namespace qm::adapter {
class AdapterConnection;
class CResetDlg;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::platform {
class BusyPump;
} // namespace qm::platform
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class ConnectCommands;
struct IdeSettings;
class OutputControlBar;
class ProjectWorkspaceWnd;

// The build and project commands, and the build road's host: Build-pane lines to the output
// window, the save pass through the documents, the tool-bar swap through the hub, the busy
// pump. The set owns the build it hosts, so the host outlives every call of the build. Around
// each build command the record is made on demand, the tree refreshed, and a close put off
// until the command has ended. User-interface thread only.
class BuildCommands : public toolchain::BuildHost,
                      public toolchain::UserToolRunner::Host,
                      private editor::WorkspaceObserver
{
public:
    /// Everything here outlives the set.
    struct Parts
    {
        QMainWindow &window; ///< owns the dialogs; closed again after a put-off close
        platform::BusyPump &pump;
        adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        editor::DocumentManager &documents;
        CommandHub &hub;
        OutputControlBar &output;
        ProjectWorkspaceWnd &project;
        IdeSettings &settings;
        const std::string &helpFile;
        const std::string &programFolder;
    };
    explicit BuildCommands(Parts parts);
    ~BuildCommands() override;

    toolchain::BuildManager &build() const { return *m_build; }

    /// The build and project commands go to the hub. New Project and the import choose the
    /// debug interface through the connection commands. The set follows the project's life
    /// from here on: the build's part of a load and a close, the tree and the panes.
    void registerWith(CommandHub &hub, ConnectCommands &connect);

    void OnBuildMake();
    void OnRebuildAll();
    void OnAssembleCompile();
    void OnStopBuild();
    /// File Backup Setting: the count of numbered backups the build keeps.
    void OnFileBackupSetting();
    void OnAddFilesToProject() { AddFilesToProjectDialog({}); }
    /// Add Files to Project: the chosen files join the group (the top level for an empty name).
    void AddFilesToProjectDialog(const std::string &group);
    /// Add Groups to Project: the project groups dialog.
    void OnAddGroupsToProject();
    /// Target Build Configuration: the record's defaults, the dialog, and the values back.
    void OnTargetBuildConfiguration();
    void OnFileBuildConfiguration() { defineBuildFiles(false); }
    bool runToMainOption() const;
    /// Tool Chain Integration: the project's tool chain and the presets; OK writes the new
    /// vendor's templates into the record.
    void toolChainIntegration();
    /// Add/Remove User Tool: the user tools dialog; OK stores the list.
    void editUserTools();
    /// The Tools menu's user tool `index`.
    void runUserTool(int index);
    /// The Project Build Definition dialog on the record's lists; true after OK.
    bool defineBuildFiles(bool fromConfiguration) override;

    /// Closes the project: asks whether to save it and each changed document first; false
    /// when the user cancelled or a save failed, and then nothing is closed.
    bool CloseProject();
    /// New Project: closes the project, then the New dialog on its Project tab.
    void OnNewProject();
    /// The New dialog and what follows it: the file opened or added, the project set up.
    void NewFileOrProject(bool startOnProjectTab);
    /// Closes every open document of that file (case ignored); a changed one is asked about
    /// and stays open on Cancel.
    void closeDocumentsOfFile(const std::string &path);

    /// A Build-pane double-click: opens and marks the line the message names.
    void locateBuildError(const std::string &line, const std::string &above,
                          const std::string &upwardFile);
    void refreshProjectTree();

    // The project record: made on first need from the frame's settings and remembered tools.
    toolchain::ProjectBuildConfig &buildConfig();
    std::unique_ptr<toolchain::ProjectBuildConfig> newBuildConfig(bool withDefaults);
    // The record's file operations with the frame's follow-ups: the tree and the modified flag.
    int addFileToGroup(const std::string &group, const std::string &path, std::uint32_t flags);
    int addFileToBuild(const std::string &path, bool refresh);
    void removeFileFromBuild(const std::string &path, bool refresh);
    int removeFileFromProject(const std::string &path, bool refresh);

    /// The frame is asked to close: while a build command runs, its tool's process group is
    /// ended and the close is asked again once the command has ended. True when put off.
    bool deferCloseWhileBuilding();

    // BuildHost
    void appendBuildOutput(const std::string &text) override;
    void clearBuildOutput() override;
    void clearListOutput() override;
    void loadListOutput(const std::string &path) override;
    void appendToolOutput(const std::string &text) override;
    void clearToolOutput() override;
    // UserToolRunner::Host
    void userToolEnded() override;
    void showToolOutput(int line) override;
    bool saveOpenDocumentsForBuild() override;
    void downloadProjectFile() override;
    void showStopBuildButton() override;
    void restoreCompileButton() override;
    void markProjectModified() override;
    void markBuildDefined() override;
    void toolStepStarted() override;
    std::optional<std::string> activeDocumentPath() override;
    /// The chip's part name while connected; when its record names none, the part-number
    /// text a project import set ("none" until then).
    std::string connectedPartName() override;
    void setPartNumberText(const std::string &text) { m_partNumberText = text; }
    const std::string &partNumberText() const { return m_partNumberText; }
    /// Builds the project a ".wsx" file describes; 1 when one was built. A refused file says
    /// why and leaves the open project as it was.
    int ImportProjectXml(const std::string &path);
    bool browseOutputFile(std::string &path) override;
    void loadBrowseInfo() override;
    void showWaitDialog(const std::string &title, const std::string &text) override;
    void closeWaitDialog() override;
    void pumpMessages() override;
    /// The tool step's wait dialog while it is up.
    adapter::CResetDlg *waitDialog() const { return m_waitDialog.get(); }

private:
    void projectOpening(const editor::ProjectOpening &opening) override;
    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override;
    void projectSaving(editor_model::ProjectFrameValues &values) override;
    void projectOpened(bool fromDialog) override;
    void projectClosing() override;

    /// Runs one build command with the record in place; the tree shows what it changed.
    void runCommand(const std::function<void()> &command);
    toolchain::FrameSettings frameSettings() const;
    toolchain::RememberedTools rememberedTools() const;
    void keepRememberedTools(const toolchain::RememberedTools &tools);
    void showUserToolsInMenu();

    Parts m_parts;
    ConnectCommands *m_connect = nullptr;
    HandlerToken m_handlers;
    bool m_closeAfterBuild = false;
    std::string m_partNumberText = "none";
    std::unique_ptr<adapter::CResetDlg> m_waitDialog;
    // Last, so the build ends before anything it calls back into.
    std::unique_ptr<toolchain::BuildManager> m_build;
};

} // namespace qm::app
