#pragma once

#include "editor/model/persistent_tree.h"
#include "editor/model/project_nodes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {
class ProfileStore;
}

namespace qm::editor_model {

// The recent workspaces, most recent first, as "Workspace%d" values of "__MRUFileList" in the
// workspace manager's own store ("Software\Quillmark\IDE").
class RecentProjectList
{
public:
    static constexpr int kMaxEntries = 8;
    static constexpr const char *kSection = "__MRUFileList";

    explicit RecentProjectList(platform::ProfileStore &store) : m_store(store) {}

    /// The values that exist, in order of their number.
    std::vector<std::string> read() const;
    /// Puts the path first (an equal entry moves), keeps eight, writes the list.
    void add(const std::string &path);
    void remove(const std::string &path);
    /// Replaces the stored list, numbering the entries from 0.
    void write(const std::vector<std::string> &paths);

private:
    platform::ProfileStore &m_store;
};

struct RecentMenuItem
{
    int id = 0;
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool operator==(const RecentMenuItem &) const = default;
};

inline constexpr int kRecentProjectFirstId = 43031;
inline constexpr int kRecentProjectLastId = 43039;
inline constexpr const char *kRecentProjectsNone = "(none)";

/// "&1 path", ... with the current workspace checked; one disabled "(none)" for an empty list.
std::vector<RecentMenuItem> recentProjectsMenu(const std::vector<std::string> &paths,
                                               const std::string &current);

// Results of the device check before a workspace opens.
inline constexpr std::uint32_t kIdentityUnreadable = 0x81050001;
inline constexpr std::uint32_t kIdentityOtherDevice = 0x81050002;

/// The three identity keys from the parsed tree (empty values count as missing), compared with
/// the connected device when there is one: 0, kIdentityUnreadable or kIdentityOtherDevice.
std::uint32_t checkWorkspaceIdentity(const SECPersistentTreeNode &root,
                                     const std::optional<WorkspaceIdentity> &connected);

} // namespace qm::editor_model
