/*
 * Keeps recent paths as numbered store values, builds menu items from such a list, and checks a
 * workspace tree against a connected device. Adding and removing both read the whole list, edit
 * that copy and write it back, so no list is cached between calls.
 */
#include "editor/model/recent_projects.h"

#include "editor/model/profile_file.h"
#include "platform/profile_store.h"

#include <algorithm>

namespace qm::editor_model {

static std::string valueName(int n)
{
    return "Workspace" + std::to_string(n);
}

std::vector<std::string> RecentProjectList::read() const
{
    std::vector<std::string> paths;
    for (int n = 0; n < kMaxEntries; ++n) {
        // Gaps are skipped: with only Workspace0 and Workspace2 stored, two paths come back, and
        // the next write renumbers them 0 and 1.
        if (m_store.hasEntry(kSection, valueName(n)))
            paths.push_back(m_store.GetProfileString(kSection, valueName(n)));
    }
    return paths;
}

void RecentProjectList::write(const std::vector<std::string> &paths)
{
    // Without this, going from five entries to three would leave Workspace3 and Workspace4 behind.
    m_store.removeSection(kSection);
    for (std::size_t n = 0; n < paths.size() && n < std::size_t(kMaxEntries); ++n)
        m_store.WriteProfileString(kSection, valueName(static_cast<int>(n)), paths[n]);
    m_store.sync();
}

void RecentProjectList::add(const std::string &path)
{
    std::vector<std::string> paths = read();
    // Paths compare exactly, so spellings that differ in case stay separate entries.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    if (paths.size() > std::size_t(kMaxEntries))
        paths.resize(kMaxEntries);
    write(paths);
}

void RecentProjectList::remove(const std::string &path)
{
    std::vector<std::string> paths = read();
    const auto end = std::remove(paths.begin(), paths.end(), path);
    // An unknown path leaves the store unwritten.
    if (end == paths.end())
        return;
    paths.erase(end, paths.end());
    write(paths);
}

std::vector<RecentMenuItem> recentProjectsMenu(const std::vector<std::string> &paths,
                                               const std::string &current)
{
    std::vector<RecentMenuItem> items;
    // 43039 - 43031 + 1 = 9 ids, so the number after "&" stays one digit.
    const int room = kRecentProjectLastId - kRecentProjectFirstId + 1;
    for (std::size_t i = 0; i < paths.size() && i < std::size_t(room); ++i) {
        items.push_back({kRecentProjectFirstId + static_cast<int>(i),
                         "&" + std::to_string(i + 1) + " " + paths[i],
                         !current.empty() && paths[i] == current, true});
    }
    if (items.empty())
        items.push_back({kRecentProjectFirstId, kRecentProjectsNone, false, false});
    return items;
}

std::uint32_t checkWorkspaceIdentity(const SECPersistentTreeNode &root,
                                     const std::optional<WorkspaceIdentity> &connected)
{
    const auto identity = workspaceIdentity(root);
    // An unreadable identity is reported even with no device connected; a readable one then
    // passes.
    if (!identity)
        return kIdentityUnreadable;
    if (connected
        && (connected->derivativeId != identity->derivativeId
            || connected->familyCode != identity->familyCode
            || !equalsIgnoringCase(connected->partName, identity->partName)))
        return kIdentityOtherDevice;
    return 0;
}

} // namespace qm::editor_model
