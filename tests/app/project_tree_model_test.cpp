/*
 * Checks the project tree's rules as plain functions, without creating a window. Build records go
 * in and layouts come out, while item descriptions go in and menus, property texts or folder
 * requests come out. Menus are compared as lists of command ids, where 0 stands for a separator,
 * so both the order and the grouping of entries are fixed here.
 */
#include "app/project_tree_model.h"
#include "resources/command_ids.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"

#include <gtest/gtest.h>

namespace cmd = qm::resources::cmd;
using namespace qm::app;
using qm::toolchain::projectTreeLayout;
using qm::toolchain::ProjectTreeLayout;

namespace {

// Keeps separators as 0, so an expected list also pins where the gaps between entries fall.
std::vector<int> ids(const std::vector<TreeMenuItem> &menu)
{
    std::vector<int> out;
    for (const TreeMenuItem &item : menu)
        out.push_back(item.id);
    return out;
}

// Returns a pointer into the given menu, or null when the id is absent. With a temporary menu the
// pointer is good only until the end of the full expression, so use it at once and do not store
// it.
const TreeMenuItem *find(const std::vector<TreeMenuItem> &menu, int id)
{
    for (const TreeMenuItem &item : menu) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

} // namespace

TEST(ProjectTreeModel, KindFollowsImageAndTheFirstItemIsTheProject)
{
    // The first flag wins over the image: image 0 is a group, but the project when it comes first,
    // and image 7 is also the project there. Without the flag, images 1 and 3 have no kind at all.
    struct Case
    {
        int image;
        bool first;
        std::optional<TreeItemKind> kind;
    } cases[] = {
        {4, false, TreeItemKind::Project}, {0, false, TreeItemKind::Group},
        {5, false, TreeItemKind::File},    {2, false, TreeItemKind::File},
        {0, true, TreeItemKind::Project},  {1, false, std::nullopt},
        {3, false, std::nullopt},          {7, true, TreeItemKind::Project},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(itemKindOfImage(c.image, c.first), c.kind);
    }
}

TEST(ProjectTreeModel, SortedInsertionIgnoresCaseAndGoesAfterEqualTexts)
{
    // "MAIN.C" equals the entries at 1 and 2 when case is ignored, so it goes after both, at 3.
    // "ADC.C" likewise lands behind "Adc.c", at 1.
    const std::vector<std::string> siblings = {"Adc.c", "main.c", "Main.c", "uart.c"};
    struct Case
    {
        const char *text;
        std::size_t index;
    } cases[] = {{"a.c", 0}, {"ADC.C", 1}, {"b.c", 1}, {"MAIN.C", 3}, {"zz.c", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sortedInsertIndex(siblings, c.text), c.index);
    }
    EXPECT_EQ(sortedInsertIndex({}, "x"), 0u);
}

TEST(ProjectTreeModel, LayoutListsTopLevelFilesThenGroupsWithFullPaths)
{
    // A record with no workspace path still needs a root text, which is "New_Project".
    qm::toolchain::ProjectBuildConfig record;
    EXPECT_EQ(projectTreeLayout(record).rootText, "New_Project");

    record.workspacePath = "/work/proj/Blinky.wsp";
    record.projectFiles = {"/work/proj/src/main.c", "/work/proj/lib/main.c"};
    record.cFiles = {"/work/proj/lib/main.c"};
    // Neither group is created beforehand: adding a file under a new name is enough for the group
    // to appear in the layout. The backslash path also checks that the item text is cut at "\",
    // giving "UART.C".
    AddFileToGroup(record, "Drivers", "C:\\Proj\\Drv\\UART.C", 1);
    AddFileToGroup(record, "Asm", "/work/proj/start.a51", 0);

    const ProjectTreeLayout layout = projectTreeLayout(record);
    EXPECT_EQ(layout.rootText, "Blinky");
    // Files held by groups are not repeated at the top level, so only the two project files count
    // here.
    ASSERT_EQ(layout.files.size(), 2u);
    EXPECT_EQ(layout.files[0].path, "/work/proj/src/main.c");
    // The flag comes from membership in cFiles: src/main.c is absent there and lib/main.c is
    // present, although their names match.
    EXPECT_FALSE(layout.files[0].inBuild);
    EXPECT_TRUE(layout.files[1].inBuild);
    ASSERT_EQ(layout.groups.size(), 2u);
    EXPECT_EQ(layout.groups[0].name, "Drivers");
    EXPECT_EQ(layout.groups[0].flags, 1u);
    EXPECT_EQ(layout.groups[1].name, "Asm");
    EXPECT_EQ(fileItemText(layout.groups[0].files.at(0).path), "UART.C");
    EXPECT_EQ(fileItemText("/work/proj/src/main.c"), "main.c");
}

TEST(ProjectTreeModel, SingleItemMenusByKind)
{
    // The last value is haveWorkspacePath. Clearing it further down leaves the folder entry in the
    // menu but greys it.
    MenuSubject project{TreeItemKind::Project, "Blinky", false, false, true};
    const auto projectMenu = singleItemMenu(project);
    EXPECT_EQ(ids(projectMenu), (std::vector<int>{cmd::AddFilesToProject, cmd::AddGroupsToProject,
                                                  0, cmd::SaveProject, 0,
                                                  cmd::OpenContainingFolder}));
    EXPECT_EQ(projectMenu[0].text, "Add Files to project Blinky");
    EXPECT_EQ(projectMenu[1].text, "Add Groups to project Blinky");
    EXPECT_EQ(projectMenu[3].text, "Save Project Blinky");
    EXPECT_TRUE(find(projectMenu, cmd::OpenContainingFolder)->enabled);
    project.haveWorkspacePath = false;
    EXPECT_FALSE(find(singleItemMenu(project), cmd::OpenContainingFolder)->enabled);
    // Save As always asks for a name, so the tree never offers or answers it.
    EXPECT_EQ(find(projectMenu, cmd::SaveProjectAs), nullptr);

    const auto inBuild = singleItemMenu({TreeItemKind::File, "main.c", true, true});
    EXPECT_EQ(ids(inBuild), (std::vector<int>{cmd::RemoveFromBuild, 0, cmd::RemoveFromProject, 0,
                                              cmd::FileProperties, 0,
                                              cmd::OpenContainingFolder}));
    EXPECT_EQ(inBuild[0].text, "Remove main.c from build");
    EXPECT_EQ(inBuild[2].text, "Remove main.c from project");
    EXPECT_TRUE(inBuild.back().enabled);

    const auto outOfBuild = singleItemMenu({TreeItemKind::File, "a.asm", true, false});
    EXPECT_EQ(outOfBuild[0], (TreeMenuItem{cmd::AddToBuild, "Add a.asm to build", true}));

    // Compared with the rows above, the first flag is now false too. The build and project entries
    // disappear, and the folder entry stays but is disabled.
    const auto gone = singleItemMenu({TreeItemKind::File, "old.c", false, false});
    EXPECT_EQ(ids(gone), (std::vector<int>{cmd::FileProperties, 0, cmd::OpenContainingFolder}));
    EXPECT_FALSE(gone.back().enabled);

    const auto group = singleItemMenu({TreeItemKind::Group, "Drivers"});
    // The empty braces are a separator, equal to a default-built item. The entries leave out the
    // enabled value, so the comparison relies on its default as well.
    EXPECT_EQ(group, (std::vector<TreeMenuItem>{{cmd::AddFileToGroup, "Add file to group Drivers"},
                                                {},
                                                {cmd::RemoveGroup,
                                                 "Remove group Drivers from project"}}));
}

TEST(ProjectTreeModel, MultiSelectionMenuIsGreyedWithoutFiles)
{
    for (bool anyFile : {true, false}) {
        SCOPED_TRACE(anyFile);
        const auto menu = multiItemMenu(anyFile);
        EXPECT_EQ(ids(menu), (std::vector<int>{cmd::AddToBuild, cmd::RemoveFromBuild, 0,
                                               cmd::RemoveFromProject}));
        for (const TreeMenuItem &item : menu) {
            // Separators are skipped because their enabled state is not part of the rule.
            if (item.id) {
                EXPECT_EQ(item.enabled, anyFile) << item.text;
            }
        }
    }
}

TEST(ProjectTreeModel, PropertiesAndContainingFolder)
{
    // The count is looked at before the path: two items give the message even with an empty path,
    // while one item without a file gives nothing.
    EXPECT_EQ(propertiesText(2, false, ""), "Multiple files selected.");
    EXPECT_EQ(propertiesText(1, true, "/p/src/main.c"), "/p/src/main.c");
    EXPECT_EQ(propertiesText(1, false, ""), std::nullopt);
    EXPECT_EQ(propertiesText(0, false, ""), std::nullopt);

    const MenuSubject file{TreeItemKind::File, "main.c", true, true};
    const auto many = containingFolderRequest(3, file, "");
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(many);
    EXPECT_EQ(many->message, "Multiple files selected.");
    EXPECT_EQ(containingFolderRequest(1, file, "/p/src/main.c")->folder, "/p/src");
    const MenuSubject project{TreeItemKind::Project, "Blinky", false, false, true};
    EXPECT_EQ(containingFolderRequest(1, project, "/p/Blinky.wsp")->folder, "/p");
    // A group yields no request even with a path. Nor does a file whose flags are left at their
    // defaults, or a project whose path is empty.
    EXPECT_EQ(containingFolderRequest(1, {TreeItemKind::Group, "G"}, "x"), std::nullopt);
    EXPECT_EQ(containingFolderRequest(1, {TreeItemKind::File, "gone.c"}, "/p/gone.c"),
              std::nullopt);
    EXPECT_EQ(containingFolderRequest(1, project, ""), std::nullopt);

    EXPECT_EQ(keyboardMenuOffset(200).x, 50);
    EXPECT_EQ(keyboardMenuOffset(200).y, 10);
}
