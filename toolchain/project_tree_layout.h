#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::toolchain {

struct ProjectBuildConfig;

// The project tree as the record describes it, for whoever draws it. Files carry their full
// paths, so two files of one name in different folders stay apart.

struct TreeFileEntry
{
    std::string path;
    bool inBuild = false;
};

struct TreeGroupEntry
{
    std::string name;
    uint32_t flags = 0; ///< bit 0: collapsed; the group's files are shown with the same flags
    std::vector<TreeFileEntry> files;
};

struct ProjectTreeLayout
{
    std::string rootText; ///< the workspace file's name without folder and extension
    std::vector<TreeFileEntry> files; ///< the top-level files
    std::vector<TreeGroupEntry> groups; ///< in list order
};

inline constexpr uint32_t GroupCollapsed = 1;
/// The name an unsaved project goes by.
inline constexpr const char *kNewProjectName = "New_Project";

/// An empty workspace path shows as "New_Project".
ProjectTreeLayout projectTreeLayout(const ProjectBuildConfig &record);

} // namespace qm::toolchain
