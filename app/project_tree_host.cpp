/*
 * Gives the File View access to the project, the documents and the build commands.
 * connectProjectTree hands the view a host object and the command hub; from then on the view's
 * requests pass through the host. Questions are answered from the build manager and its project
 * record, while most edits go to the build commands. The host keeps no copy of the record, so an
 * answer holds for the moment of the call.
 */
#include "app/project_workspace_wnd.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/project_tree_model.h"
#include "editor/document_manager.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"

namespace qm::app {

namespace {

// The File View's operations, on the project record and the build commands.
class FrameFileViewHost final : public FileViewHost
{
public:
    explicit FrameFileViewHost(ProjectTreeParts parts) : m_parts(parts) { }

    bool openSourceFile(const std::string &path) override
    {
        return m_parts.documents.openSourceFile(path);
    }
    std::optional<std::string> findProjectFile(const std::string &path) const override
    {
        return m_parts.build.projectFile(path);
    }
    bool isFileInBuild(const std::string &path) const override
    {
        // The record is fetched anew on each call and may be null; then the file counts as not in
        // the build.
        const toolchain::ProjectBuildConfig *record = m_parts.build.record();
        return record && toolchain::IsFileInBuild(*record, path);
    }
    std::string workspacePath() const override
    {
        const toolchain::ProjectBuildConfig *record = m_parts.build.record();
        // An empty string can mean either that there is no record or that the record has no path
        // yet.
        return record ? record->workspacePath : std::string();
    }
    void refreshProjectTree() override { m_parts.buildCommands.refreshProjectTree(); }
    void addFileToBuild(const std::string &path) override
    {
        m_parts.buildCommands.addFileToBuild(path, false);
    }
    void removeFileFromBuild(const std::string &path) override
    {
        m_parts.buildCommands.removeFileFromBuild(path, false);
    }
    void removeFileFromProject(const std::string &path) override
    {
        m_parts.buildCommands.removeFileFromProject(path, false);
    }
    void addFilesToProjectDialog(const std::string &group) override
    {
        m_parts.buildCommands.AddFilesToProjectDialog(group);
    }
    void removeGroupAndRefresh(const std::string &group) override
    {
        // The group is removed on the build manager directly, so the refresh is asked for here. It
        // has to come second, or the tree would be redrawn with the group still in it.
        m_parts.build.RemoveProjectGroup(group);
        m_parts.buildCommands.refreshProjectTree();
    }
    void addGroupsToProject() override { m_parts.buildCommands.OnAddGroupsToProject(); }
    // Through the hub, so the command's rule (busy) is asked as for the menu bar's item.
    void saveProject() override { m_parts.hub.execute(resources::cmd::SaveProject); }

private:
    // Copying the struct copies references only; the four objects behind them must live as long as
    // this host.
    ProjectTreeParts m_parts;
};

} // namespace

void connectProjectTree(ProjectWorkspaceWnd &bar, ProjectTreeParts parts)
{
    bar.fileView()->setHost(std::make_unique<FrameFileViewHost>(parts));
    bar.fileView()->setCommandHub(&parts.hub);
}

} // namespace qm::app
