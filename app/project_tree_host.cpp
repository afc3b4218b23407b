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

void connectProjectTree(CMainFrame &frame)
{
    ProjectWorkspaceWnd *bar = frame.projectBar();
    if (!bar)
        return;
    FileViewHost host;
    host.openSourceFile = [&frame](const std::string &path) {
        return frame.documents().openSourceFile(path);
    };
    host.findProjectFile = [&frame](const std::string &path) {
        return resolveTreeFile(frame.buildManager().record(), path);
    };
    host.isFileInBuild = [&frame](const std::string &path) {
        const toolchain::ProjectBuildConfig *record = frame.buildManager().record();
        return record && toolchain::IsFileInBuild(*record, path);
    };
    host.workspacePath = [&frame] {
        const toolchain::ProjectBuildConfig *record = frame.buildManager().record();
        return record ? record->workspacePath : std::string();
    };
    host.refreshProjectTree = [&frame] { frame.buildCommands().refreshProjectTree(); };
    host.addFileToBuild = [&frame](const std::string &path) {
        frame.buildCommands().addFileToBuild(path, false);
    };
    host.removeFileFromBuild = [&frame](const std::string &path) {
        frame.buildCommands().removeFileFromBuild(path, false);
    };
    host.removeFileFromProject = [&frame](const std::string &path) {
        frame.buildCommands().removeFileFromProject(path, false);
    };
    host.addFilesToProjectDialog = [&frame](const std::string &group) {
        frame.buildCommands().AddFilesToProjectDialog(group);
    };
    host.removeGroupAndRefresh = [&frame](const std::string &group) {
        frame.buildManager().RemoveProjectGroup(group);
        frame.buildCommands().refreshProjectTree();
    };
    // Through the hub, so the command's rule (busy) is asked as for the menu bar's item.
    host.addGroupsToProject = [&frame] { frame.buildCommands().OnAddGroupsToProject(); };
    host.saveProject = [&frame] { frame.hub()->execute(resources::cmd::SaveProject); };
    bar->fileView()->setHost(std::move(host));
    bar->fileView()->setCommandHub(frame.hub());
}

} // namespace qm::app
