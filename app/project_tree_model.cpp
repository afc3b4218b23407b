/*
 * Decides what the File View shows and offers, and leaves the widgets to the caller. The functions
 * keep no state: the caller passes an image, a selection count, a description of the item or a
 * path, and gets back a kind, a position, menu lines or a request to carry out. An empty optional
 * means there is nothing to show or do, or that the image is not a known one.
 */
#include "app/project_tree_model.h"

#include "platform/paths.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"

namespace qm::app {

namespace cmd = qm::resources::cmd;

static constexpr int kStrAddFilesToProject = 62024;
static constexpr int kStrAddGroupsToProject = 62028;
static constexpr int kStrAddFileToGroup = 62030;
static constexpr int kStrSaveProject = 62038;
static const char kMultipleFiles[] = "Multiple files selected.";

std::optional<TreeItemKind> itemKindOfImage(int image, bool firstItem)
{
    if (firstItem)
        return TreeItemKind::Project;
    // The cast takes any int. Values between the enumerators, such as 1 or 3, match no case and
    // reach the nullopt at the end.
    switch (TreeImage(image)) {
    case TreeImage::Project:
        return TreeItemKind::Project;
    case TreeImage::FileInBuild:
    case TreeImage::FileOutOfBuild:
        return TreeItemKind::File;
    case TreeImage::Group:
        return TreeItemKind::Group;
    }
    return std::nullopt;
}

std::string fileItemText(const std::string &path)
{
    return platform::GetPathFileName(path);
}

std::size_t sortedInsertIndex(const std::vector<std::string> &siblings, const std::string &text)
{
    // The scan stops at the first sibling that sorts after the text, so the siblings must already
    // be in this order. With "a.c", "Main.c", "z.c" and the text "main.c", the first two keys are
    // not greater and the result is 2, behind the equal name. An empty list gives 0.
    const std::string key = platform::lowerAscii(text);
    std::size_t index = 0;
    while (index < siblings.size() && platform::lowerAscii(siblings[index]) <= key)
        ++index;
    return index;
}

static std::string withText(int stringId, const std::string &text)
{
    return resources::loadString(stringId) + " " + text;
}

static std::string filled(const char *format, const std::string &text)
{
    std::string out = format;
    // The text is put in as it stands, so a percent sign in a file name is not read as a format.
    // The format must contain %s: without it find returns npos and replace throws.
    out.replace(out.find("%s"), 2, text);
    return out;
}

std::vector<TreeMenuItem> singleItemMenu(const MenuSubject &s)
{
    switch (s.kind) {
    case TreeItemKind::Project:
        return {{cmd::AddFilesToProject, withText(kStrAddFilesToProject, s.text)},
                {cmd::AddGroupsToProject, withText(kStrAddGroupsToProject, s.text)},
                {},
                {cmd::SaveProject, withText(kStrSaveProject, s.text)},
                {},
                {cmd::OpenContainingFolder, "Open containing folder...", s.haveWorkspacePath}};
    case TreeItemKind::Group:
        return {{cmd::AddFileToGroup, withText(kStrAddFileToGroup, s.text)},
                {},
                {cmd::RemoveGroup, filled("Remove group %s from project", s.text)}};
    case TreeItemKind::File:
        break;
    }
    std::vector<TreeMenuItem> menu;
    // The build line offers the opposite of the file's present state. A file that does not resolve
    // gets neither build nor remove lines, which leaves Properties and a greyed folder line.
    if (s.resolves) {
        if (s.inBuild)
            menu.push_back({cmd::RemoveFromBuild, filled("Remove %s from build", s.text)});
        else
            menu.push_back({cmd::AddToBuild, filled("Add %s to build", s.text)});
        menu.push_back({});
        menu.push_back({cmd::RemoveFromProject, filled("Remove %s from project", s.text)});
        menu.push_back({});
    }
    menu.push_back({cmd::FileProperties, "Properties..."});
    menu.push_back({});
    menu.push_back({cmd::OpenContainingFolder, "Open containing folder...", s.resolves});
    return menu;
}

std::vector<TreeMenuItem> multiItemMenu(bool anyFileSelected)
{
    return {{cmd::AddToBuild, "Add to build", anyFileSelected},
            {cmd::RemoveFromBuild, "Remove from build", anyFileSelected},
            {},
            {cmd::RemoveFromProject, "Remove from project", anyFileSelected}};
}

MenuOffset keyboardMenuOffset(int clientWidth)
{
    // Integer division: a width of 203 gives x = 50.
    return {clientWidth / 4, 10};
}

std::optional<std::string> propertiesText(int selectedCount, bool singleFileResolves,
                                          const std::string &path)
{
    if (selectedCount > 1)
        return kMultipleFiles;
    // A single item that does not resolve to a file shows nothing, as does an empty selection.
    if (selectedCount == 1 && singleFileResolves)
        return path;
    return std::nullopt;
}

std::optional<FolderRequest> containingFolderRequest(int selectedCount, const MenuSubject &s,
                                                     const std::string &path)
{
    if (selectedCount > 1)
        return FolderRequest{kMultipleFiles, {}};
    // From here on exactly one item is selected and its path is not empty, so the directory part
    // is taken from a real path.
    if (selectedCount != 1 || path.empty())
        return std::nullopt;
    if (s.kind == TreeItemKind::Project)
        return FolderRequest{{}, platform::GetDirectoryPart(path)};
    if (s.kind == TreeItemKind::File && s.resolves)
        return FolderRequest{{}, platform::GetDirectoryPart(path)};
    return std::nullopt;
}

} // namespace qm::app
