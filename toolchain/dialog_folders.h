#pragma once

#include "toolchain/project_build_config.h"

#include <array>
#include <string>
#include <vector>

namespace qm::toolchain {

// The folder in which the user last chose a file, per kind of file, so file dialogs open there.
// Kind 0: project, source, object and build files; 1: tool programs; 2: files opened for
// download, upload and logs. An empty folder means none is remembered; other kinds are ignored.
class DialogFolders
{
public:
    std::string GetRememberedFolder(int kind) const;
    void SetRememberedFolder(const std::string &folder, int kind);

    /// After a dialog's OK: several files of a multiple selection keep the folder the dialog
    /// returned, one file its own folder.
    void RememberDialogFolder(int kind, const std::vector<std::string> &chosen,
                              const std::string &returnedFolder = {});

    /// While off, a loaded project does not change the remembered folders (the workspace save
    /// turns it off around the reload of what it wrote).
    void SetFolderSyncEnabled(bool enabled) { m_sync = enabled; }
    bool folderSyncEnabled() const { return m_sync; }

    /// At start: the last project's folder for kinds 0 and 2, when that file exists.
    void InitDialogFoldersFromLastProject(const std::string &lastProject);
    /// After a project load: its folder for kinds 0 and 2, the linker's folder for kind 1.
    void InitDialogFoldersFromProject(const ProjectBuildConfig *record);

private:
    std::array<std::string, 3> m_folders;
    bool m_sync = true;
};

} // namespace qm::toolchain
