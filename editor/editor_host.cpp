/*
 * Keeps numbered backups of a file by renaming: older ones move up one number, then the file
 * itself takes number 1, which frees its path for a new file.
 */
#include "editor_host.h"

#include "platform/message_box.h"
#include "platform/paths.h"

#include <filesystem>

namespace qm::editor {

std::string numberedBackupName(const std::string &path, int number)
{
    const platform::PathParts parts = platform::splitPath(path);
    return parts.drive + parts.folder + parts.name + ".#" + std::to_string(number);
}

// Moves `from` to `to`, freeing an existing `to` first; a missing `from` is skipped.
static bool replaceBackup(const std::string &from, const std::string &to)
{
    std::error_code ec;
    if (!std::filesystem::exists(from, ec))
        return true;
    if (std::filesystem::exists(to, ec)) {
        // A read-only file cannot be removed on Windows, so the attribute goes first.
        platform::SetFileReadOnly(to, false);
        if (!std::filesystem::remove(to, ec)) {
            platform::ShowMessage(to + ": Backup file cannot be created", platform::Icon::Warning,
                                  platform::Buttons::Ok);
            return false;
        }
    }
    std::filesystem::rename(from, to, ec);
    return !ec;
}

bool rotateNumberedBackups(const std::string &path, int count)
{
    // Highest number first, so that each target has already moved on: with count 3, #2 goes to #3
    // (replacing the old one), #1 to #2, then the file to #1.
    for (int k = count - 1; k >= 1; --k)
        replaceBackup(numberedBackupName(path, k), numberedBackupName(path, k + 1));
    return replaceBackup(path, numberedBackupName(path, 1));
}

bool PlainEditorHost::makeNumberedBackup(const std::string &path)
{
    return rotateNumberedBackups(path, m_backupCount);
}

} // namespace qm::editor
