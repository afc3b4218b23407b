#pragma once

#include "toolchain/project_tree_layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {
struct ProjectBuildConfig;
}

namespace qm::app {

// The File View's rules without widgets (the tree's contents are toolchain::projectTreeLayout):
// what an item's image means, and which context menu a selection gets.

enum class TreeItemKind { Project, Group, File };

/// Image indices; an item's normal and selected image are always the same.
enum class TreeImage { Group = 0, FileOutOfBuild = 2, Project = 4, FileInBuild = 5 };

/// The first item of the tree is the project whatever its image; nullopt for an unknown image.
std::optional<TreeItemKind> itemKindOfImage(int image, bool firstItem);

/// A file item shows name and extension only, whichever separator the path uses.
std::string fileItemText(const std::string &path);

/// Where a new item goes among siblings sorted by text: after every sibling whose text sorts
/// before or equal to it, case ignored.
std::size_t sortedInsertIndex(const std::vector<std::string> &siblings, const std::string &text);

/// One context-menu line; id 0 is a separator.
struct TreeMenuItem
{
    int id = 0;
    std::string text;
    bool enabled = true;
    bool operator==(const TreeMenuItem &) const = default;
};

/// The item a single-selection menu is built for.
struct MenuSubject
{
    TreeItemKind kind = TreeItemKind::File;
    std::string text;
    bool resolves = false;          ///< a file still in the project
    bool inBuild = false;
    bool haveWorkspacePath = false; ///< for the project item
};

std::vector<TreeMenuItem> singleItemMenu(const MenuSubject &subject);
/// Two or more selected items; greyed when no file is among them.
std::vector<TreeMenuItem> multiItemMenu(bool anyFileSelected);

/// The keyboard menu key opens the menu a quarter of the way across, 10 pixels down.
struct MenuOffset
{
    int x = 0, y = 0;
};
MenuOffset keyboardMenuOffset(int clientWidth);

/// Properties: the text to show (caption "File Name"), nullopt when nothing is shown.
std::optional<std::string> propertiesText(int selectedCount, bool singleFileResolves,
                                          const std::string &path);

/// What Open containing folder hands to the shell: the folder, never a program.
struct FolderRequest
{
    std::string message;     ///< shown instead of opening, when not empty
    std::string folder;      ///< opened when message is empty
};
/// nullopt: nothing happens (a group, or a file that no longer resolves).
std::optional<FolderRequest> containingFolderRequest(int selectedCount, const MenuSubject &subject,
                                                     const std::string &path);

} // namespace qm::app
