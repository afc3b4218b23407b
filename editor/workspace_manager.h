#pragma once

#include "editor/model/project_nodes.h"
#include "editor/model/recent_projects.h"
#include "editor/workspace_host.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::editor_model {
class SECPersistentTreeNode;
class SECPTNFactory;
struct FramesRecord;
} // namespace qm::editor_model
namespace qm::platform {
class ProfileStore;
}

namespace qm::editor {

class EditorHost;
class SourceDocTemplate;

// The workspace manager: opens and saves projects as workspace files, with the main window,
// the document frames and the project settings, and keeps the recent projects. A file is read
// and checked whole before anything of the open project changes; a save writes through a
// temporary file, so a failure keeps the old workspace.
class CCustomWrkspcEx
{
public:
    static constexpr int kOpenProject = 43008, kSaveProject = 43009, kCloseProject = 43012,
                         kSaveProjectAs = 43013;
    static constexpr const char *kProjectDataMissing
        = "Project Data Corrupted or not found!\nProject will need to be re-generated.";
    static constexpr const char *kCloseQuestion
        = "You are about to close this project.\nDo you want to save this project?";
    static constexpr const char *kAdapterMismatch
        = "The project adapter information does not match the currently selected adapter!\n"
          "Do you want to update the project adapter information?";

    /// Every argument outlives the manager; `recent` may be null (no recent list is kept).
    CCustomWrkspcEx(WorkspaceHost &host, EditorHost &editorHost, SourceDocTemplate &documents,
                    platform::ProfileStore *recent);
    ~CCustomWrkspcEx();

    /// Opens a workspace (an empty name asks for one). 1 on success; 0 leaves the open
    /// project, its documents and its device as they were.
    int OpenWorkspaceFile(const std::string &name, bool quiet = false);
    /// Saves under the name (an empty name asks for one). 1 on success; 0 when cancelled or
    /// failed, the project then stays modified and the old file unchanged.
    int SaveWorkspaceFile(const std::string &name);
    /// The workspace dialog; false when cancelled.
    bool PromptWorkspaceFile(bool save, std::string &name);
    /// 0, kIdentityUnreadable or kIdentityOtherDevice (a tree that cannot be read is
    /// unreadable). The device of a readable identity is loaded by the open that follows.
    std::uint32_t CheckWorkspaceDevice(const std::string &path);

    // The commands.
    void OnOpenProject();
    void OnOpenRecentProject(int index);
    bool OnSaveProject();
    bool OnSaveProjectAs();
    bool OnCloseProject();

    void setRecentStore(platform::ProfileStore *store) { m_recentStore = store; }
    /// Replaces the hosts given at construction; both outlive the manager.
    void setHosts(WorkspaceHost &host, EditorHost &editorHost);
    /// One observer per role, heard in role order; it outlives every open, save and close
    /// it hears. A second one of a role replaces the first.
    void subscribe(WorkspaceRole role, WorkspaceObserver &observer);
    /// Null: projects open without the question (nothing to connect with).
    void setConnectBeforeOpenHost(ConnectBeforeOpenHost *host) { m_connectHost = host; }
    const std::string &currentName() const { return m_currentName; }
    bool isOpen() const { return m_open; }
    std::vector<std::string> recentProjects() const;
    std::vector<editor_model::RecentMenuItem> recentMenu() const;

    // The calls the frame's close and start-up make.
    bool save() { return OnSaveProject(); }
    bool saveToPath(const std::string &path);
    bool saveAs() { return OnSaveProjectAs(); }
    bool open(const std::string &path) { return OpenWorkspaceFile(path, false) == 1; }
    bool canSave() const { return true; }
    /// A close once its questions are answered: the observers clear what the project left,
    /// the record is freed, and they hear it closed. The documents stay open.
    void clearProject();

    /// The project settings from the tree (the load of an open and the reload of a save).
    void LoadProjectData(const editor_model::SECPersistentTreeNode &root,
                         const std::string &path);
    /// A project file that is missing: the search beside the workspace, then the question and
    /// the browse. False when the user did not find it (the entry is kept as stored).
    bool LocateProjectFile(std::string &path);

private:
    bool readOnlyCheck(const std::string &path, bool &saveAs);
    template<typename Call>
    void notify(Call call);
    /// The adapter question on a mismatch; the kind to select, unset while connected.
    std::optional<int> chooseAdapter(toolchain::ProjectBuildConfig &config);
    /// The device check, the open and the frame's steps after an open by the user.
    void openChecked(const std::string &path, bool fromDialog);
    /// The bars' arrangement and the tool-bar settings into the tree, and back onto the frame;
    /// a tree without them leaves the frame's bars as they are.
    void SaveDockLayout(editor_model::SECPTNFactory &factory,
                        editor_model::SECPersistentTreeNode *root);
    void LoadDockLayout(const editor_model::SECPersistentTreeNode &root);
    editor_model::FramesRecord captureFrames();
    void restoreFrames(const editor_model::FramesRecord &frames);
    bool closeAllDocuments();
    void addRecent(const std::string &path);
    void removeRecent(const std::string &path);

    WorkspaceHost *m_host;
    std::array<WorkspaceObserver *, std::size_t(WorkspaceRole::Count)> m_observers{};
    ConnectBeforeOpenHost *m_connectHost = nullptr;
    EditorHost *m_editorHost;
    SourceDocTemplate &m_documents;
    platform::ProfileStore *m_recentStore;
    std::string m_currentName;
    std::string m_workspacePath;
    bool m_open = false;
    bool m_fullLoad = true;
    bool m_saving = false; ///< a save is reading back what it wrote
    /// The identity of the opened file, written again by a save while disconnected.
    std::optional<editor_model::WorkspaceIdentity> m_fileIdentity;
};

} // namespace qm::editor
