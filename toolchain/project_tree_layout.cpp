/*
 * Turns a project record into plain data for drawing: root text, top-level files, then groups in
 * the order of the record's linked list. Each file's build mark is looked up as the layout is
 * made, so a layout does not follow later changes to the record.
 */
#include "project_tree_layout.h"

#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"

#include "platform/paths.h"

namespace qm::toolchain {

ProjectTreeLayout projectTreeLayout(const ProjectBuildConfig &record)
{
    ProjectTreeLayout layout;
    layout.rootText = record.workspacePath.empty()
                          ? std::string(kNewProjectName)
                          : platform::GetPathBaseName(record.workspacePath);
    for (const std::string &path : record.projectFiles)
        layout.files.push_back({path, IsFileInBuild(record, path)});
    for (const ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get()) {
        TreeGroupEntry group{g->name, g->flags, {}};
        for (const std::string &path : g->files)
            group.files.push_back({path, IsFileInBuild(record, path)});
        layout.groups.push_back(std::move(group));
    }
    return layout;
}

} // namespace qm::toolchain
