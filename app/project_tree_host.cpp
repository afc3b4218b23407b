#include "app/project_workspace_wnd.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/project_tree_model.h"
#include "editor/document_manager.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"

namespace qm::app {

namespace {

// The File View's operations, on the frame's project record and build commands.
class FrameFileViewHost final : public FileViewHost
{
public:
    explicit FrameFileViewHost(CMainFrame &frame) : m_frame(frame) { }

    bool openSourceFile(const std::string &path) override
    {
        return m_frame.documents().openSourceFile(path);
    }
    std::optional<std::string> findProjectFile(const std::string &path) const override
    {
        return resolveTreeFile(m_frame.buildManager().record(), path);
    }
    bool isFileInBuild(const std::string &path) const override
    {
        const toolchain::ProjectBuildConfig *record = m_frame.buildManager().record();
        return record && toolchain::IsFileInBuild(*record, path);
    }
    std::string workspacePath() const override
    {
        const toolchain::ProjectBuildConfig *record = m_frame.buildManager().record();
        return record ? record->workspacePath : std::string();
    }
    void refreshProjectTree() override { m_frame.buildCommands().refreshProjectTree(); }
    void addFileToBuild(const std::string &path) override
    {
        m_frame.buildCommands().addFileToBuild(path, false);
    }
    void removeFileFromBuild(const std::string &path) override
    {
        m_frame.buildCommands().removeFileFromBuild(path, false);
    }
    void removeFileFromProject(const std::string &path) override
    {
        m_frame.buildCommands().removeFileFromProject(path, false);
    }
    void addFilesToProjectDialog(const std::string &group) override
    {
        m_frame.buildCommands().AddFilesToProjectDialog(group);
    }
    void removeGroupAndRefresh(const std::string &group) override
    {
        m_frame.buildManager().RemoveProjectGroup(group);
        m_frame.buildCommands().refreshProjectTree();
    }
    void addGroupsToProject() override { m_frame.buildCommands().OnAddGroupsToProject(); }
    // Through the hub, so the command's rule (busy) is asked as for the menu bar's item.
    void saveProject() override { m_frame.hub()->execute(resources::cmd::SaveProject); }

private:
    CMainFrame &m_frame;
};

} // namespace

void connectProjectTree(CMainFrame &frame)
{
    ProjectWorkspaceWnd *bar = frame.projectBar();
    if (!bar)
        return;
    bar->fileView()->setHost(std::make_unique<FrameFileViewHost>(frame));
    bar->fileView()->setCommandHub(frame.hub());
}

} // namespace qm::app
