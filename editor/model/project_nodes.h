#pragma once

#include "editor/model/persistent_tree.h"
#include "platform/result.h"
#include "toolchain/project_build_config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::editor_model {

// The project settings as root children of the workspace tree, both ways, without questions
// to the user and without looking at the disk: the workspace manager runs the file search and
// the frame calls around these.

/// The device a workspace was made for ("ProjectTarget", "hardwareId", "derivId").
struct WorkspaceIdentity
{
    std::string partName;
    std::uint16_t familyCode = 0;
    std::uint8_t derivativeId = 0;
    bool operator==(const WorkspaceIdentity &) const = default;
};

/// One watch-list entry as the workspace carries it.
struct WatchEntry
{
    std::string name, module, function;
    int type = 0;
    int page = 0;
    bool operator==(const WatchEntry &) const = default;
};

/// The main frame's values that travel with the project.
struct ProjectFrameValues
{
    /// Written when set: the connected device, or else the identity the opened file carried,
    /// so a save while disconnected keeps it.
    std::optional<WorkspaceIdentity> identity;
    int serialPort = 1;
    int stepIncrement = 1;
    int disassemblyAutoView = 0;
    std::array<int, 2> watchBase{};
    std::array<std::vector<WatchEntry>, 2> watchLists;
    int hitechPro = 0;
    std::string adapterSerial;
    std::string version;
};

/// What a load hands to the frame. Values whose node is missing stay unset, so the frame keeps
/// its own.
struct ProjectLoadResult
{
    std::optional<WorkspaceIdentity> identity; ///< all three keys present
    std::optional<int> serialPort, stepIncrement, disassemblyAutoView;
    std::array<std::optional<int>, 2> watchBase;
    std::array<std::vector<WatchEntry>, 2> watchLists;
    int hitechPro = 0;
    std::optional<bool> projectBuildDefined;
    /// Step of the old-workspace conversion: the project had no files and took its documents.
    bool converted = false;
    bool modified = false;
};

inline constexpr const char *kFirstGroupDefaultName = "New_Project";
inline constexpr const char *kFirstGroupName = "Project Files";
inline constexpr std::size_t kFlagPieceLength = 254;
inline constexpr std::size_t kFlagFieldLength = 8191;

/// The text in nodes key, key1, key2, ... of 254 characters each; false when a node cannot be
/// added (a sibling of that name exists).
bool WriteFlagString(SECPTNFactory &factory, SECPersistentTreeNode *parent,
                     const std::string &key, const std::string &text);
/// The pieces joined and cut to 8,191 characters; empty when node `key` is missing.
void ReadFlagString(const SECPersistentTreeNode &parent, const std::string &key,
                    std::string &destination);

/// `path` relative to `folder`, written native; unchanged on another drive.
std::string MakeWorkspaceRelative(const std::string &path, const std::string &folder);
/// A stored path made absolute: one without a drive letter or a leading "/" is joined to
/// `folder`; found on disk ignoring case where it exists.
std::string ResolveWorkspacePath(const std::string &path, const std::string &folder);
/// A stored path of something a build writes (an object, the output), made absolute as
/// written: whether it exists changes with each build, and so would its spelling on disk.
std::string ResolveWorkspaceOutputPath(const std::string &path, const std::string &folder);
enum class LocateResult { Found, FoundBesideWorkspace, Missing };
/// The search before the question of a missing project file: the path as it is (found ignoring
/// case), else its file name in the workspace folder, which replaces `path` (the project is then
/// modified). `path` is left as stored when the file is missing, so the entry is kept.
LocateResult locateProjectFileWithoutAsking(std::string &path, const std::string &workspacePath);

/// The drive and folder of the workspace file.
std::string workspaceFolder(const std::string &workspacePath);

/// A name the file can carry as a group: not empty, not one of the project's own root children,
/// not equal to another group ignoring case, no "]", CR, LF, end marker or edge blanks.
/// The message names the group and the reason. `except` is a group being renamed.
Status checkProjectGroupName(const std::string &name, const toolchain::ProjectBuildConfig &config,
                             const toolchain::ProjectGroup *except = nullptr);

/// Adds the project nodes (every setting, the lists, the groups, the close node) to `root`.
/// Renames a first group "New_Project" to "Project Files". Refuses, adding nothing useful,
/// when a group or value cannot be carried; the caller then writes nothing.
Status saveProjectNodes(SECPTNFactory &factory, SECPersistentTreeNode *root,
                        const std::string &workspacePath, toolchain::ProjectBuildConfig &config,
                        const ProjectFrameValues &frame);

/// Fills a fresh record (defaults already in it) from the tree. Paths come back resolved
/// against the workspace folder; the caller checks they exist.
ProjectLoadResult loadProjectNodes(const SECPersistentTreeNode &root,
                                   const std::string &workspacePath,
                                   toolchain::ProjectBuildConfig &config);

/// The identity keys of a parsed tree, when all three are there and not empty.
std::optional<WorkspaceIdentity> workspaceIdentity(const SECPersistentTreeNode &root);

/// The library-file rules of a load: SDCC drops object files; HI-TECH PRO turns an object file
/// without its assembly source into its ".p1" intermediate. Only the extension counts.
std::vector<std::string> applyLibraryFileRules(const std::vector<std::string> &libraryFiles,
                                               int toolChainType, bool hitechPro,
                                               const std::vector<std::string> &assemblyFiles);

} // namespace qm::editor_model
