/*
 * Keeps one remembered folder per kind of file, written both by file dialogs and by project loads,
 * so the latest write wins. Dialog results pass through SetRememberedFolder and its range check,
 * while the project functions write fixed slots directly.
 */
#include "dialog_folders.h"

#include "platform/paths.h"

#include <filesystem>

namespace qm::toolchain {

std::string DialogFolders::GetRememberedFolder(int kind) const
{
    return kind >= 0 && kind < static_cast<int>(m_folders.size()) ? m_folders[kind] : std::string();
}

void DialogFolders::SetRememberedFolder(const std::string &folder, int kind)
{
    if (kind >= 0 && kind < static_cast<int>(m_folders.size()))
        m_folders[kind] = folder;
}

void DialogFolders::RememberDialogFolder(int kind, const std::vector<std::string> &chosen,
                                         const std::string &returnedFolder)
{
    // One chosen file ignores returnedFolder; several files without a returned folder fall back to
    // the first file's folder. An empty selection keeps what was remembered.
    if (chosen.size() > 1 && !returnedFolder.empty())
        SetRememberedFolder(returnedFolder, kind);
    else if (!chosen.empty())
        SetRememberedFolder(platform::GetDirectoryPart(chosen.front()), kind);
}

void DialogFolders::InitDialogFoldersFromLastProject(const std::string &lastProject)
{
    std::error_code ec;
    if (lastProject.empty() || platform::hasDriveLetter(lastProject)
        || !std::filesystem::is_regular_file(platform::toNativePath(lastProject), ec))
        return;
    const std::string folder = platform::GetDirectoryPart(lastProject);
    m_folders[0] = folder;
    m_folders[2] = folder;
}

void DialogFolders::InitDialogFoldersFromProject(const ProjectBuildConfig *record)
{
    // With syncing off or no record, all three folders stay as they are.
    if (!m_sync || !record)
        return;
    const std::string folder = platform::GetDirectoryPart(record->workspacePath);
    m_folders[0] = folder;
    m_folders[2] = folder;
    m_folders[1] = platform::GetDirectoryPart(record->linkerPath);
}

} // namespace qm::toolchain
