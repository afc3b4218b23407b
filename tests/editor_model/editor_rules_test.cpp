/*
 * Checks editor decisions that can be made without a window: which marks a line carries, where
 * they are drawn in the margin, what the context menu says, and how recent projects are listed.
 * Most tests are tables that run one function over many inputs and name the failing row through
 * SCOPED_TRACE. The recent list lives in a ProfileStore in a temporary folder, so its test also
 * looks at the stored entries. The last test builds small workspace trees and compares the device
 * named in them with a connected one.
 */
#include "editor/model/editor_rules.h"
#include "editor/model/recent_projects.h"
#include "platform/profile_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm::editor_model;

namespace {

// Builds a set with one bit for each mark number, so the order of the list does not matter.
LineMarks kinds(std::initializer_list<int> list)
{
    LineMarks marks = 0;
    for (int k : list)
        marks |= markBit(k);
    return marks;
}

} // namespace

// As the table shows, 2 is the program counter, 3 and 4 are an enabled and a disabled breakpoint,
// and 5 and 6 are those two joined with the counter. Setting the counter on {3} gives {5}, and
// clearing it gives {3} again. Mark 1 belongs to none of these and must come through each
// operation.
TEST(MarkRules, EachOperationFromEachStartSet)
{
    using Op = std::function<LineMarks(LineMarks)>;
    const std::vector<LineMarks> starts = {kinds({}),  kinds({2}), kinds({3}), kinds({4}),
                                           kinds({5}), kinds({6}), kinds({1, 3})};
    // expected holds one result for each entry of starts, in the same order. A new start set needs
    // a value in every row, or expected[i] reads past the end.
    struct Row { const char *name; Op op; std::vector<LineMarks> expected; };
    // A line that already has the joined mark gets the single mark beside it: {5} becomes {5, 2}
    // or {5, 3}. Changing the breakpoint's kind swaps the joined mark instead, so enabling {6}
    // gives {5}.
    const Row rows[] = {
        {"SetPcLineMark", withPcLineMark,
         {kinds({2}), kinds({2}), kinds({5}), kinds({6}), kinds({5, 2}), kinds({6, 2}),
          kinds({1, 5})}},
        {"ClearPcLineMark", withoutPcLineMark,
         {kinds({}), kinds({}), kinds({3}), kinds({4}), kinds({3}), kinds({4}), kinds({1, 3})}},
        {"AddEnabledBreakpointMark", withEnabledBreakpointMark,
         {kinds({3}), kinds({5}), kinds({3}), kinds({3}), kinds({5, 3}), kinds({5}),
          kinds({1, 3})}},
        {"AddDisabledBreakpointMark", withDisabledBreakpointMark,
         {kinds({4}), kinds({6}), kinds({4}), kinds({4}), kinds({6}), kinds({6, 4}),
          kinds({1, 4})}},
        {"RemoveBreakpointMark", withoutBreakpointMark,
         {kinds({}), kinds({2}), kinds({}), kinds({}), kinds({2}), kinds({2}), kinds({1})}},
        {"ClearAllMarks", withoutDebugMarks,
         {kinds({}), kinds({}), kinds({}), kinds({}), kinds({}), kinds({}), kinds({1})}},
    };
    for (const Row &row : rows) {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            SCOPED_TRACE(std::string(row.name) + " from start " + std::to_string(i));
            EXPECT_EQ(row.op(starts[i]), row.expected[i]);
        }
    }
}

TEST(MarkRules, LineRangeAndFigures)
{
    // Lines come in counted from 1 and go out counted from 0, so 10 of 10 gives 9. Zero is
    // accepted as well and gives the first line.
    EXPECT_EQ(markLine(-1, 10), std::nullopt);
    EXPECT_EQ(markLine(0, 10), 0);
    EXPECT_EQ(markLine(10, 10), 9);
    EXPECT_EQ(markLine(11, 10), std::nullopt);

    const MarkRect margin{0, 0, 12, 16};
    // The side is the margin width less 3, plus 1 if that is even: 12 gives 9, 15 gives 12 and so
    // 13, and 3 gives 0 and so 1. A width of 2 would leave -1, and there is no dot.
    EXPECT_EQ(dotRect(margin), (MarkRect{2, 3, 11, 12})); // 9 across, 2 right, 1 + 2 down
    EXPECT_EQ(dotRect({10, 20, 26, 36}), (MarkRect{12, 21, 25, 34})); // square: 13, not moved
    EXPECT_EQ(dotRect({0, 0, 15, 16}), (MarkRect{2, 1, 15, 14}));     // 12 even, so 13
    EXPECT_EQ(dotRect({0, 0, 3, 16}), (MarkRect{2, 7, 3, 8}));
    EXPECT_EQ(dotRect({0, 0, 2, 16}), std::nullopt);
    // Both boxes share the top, right and bottom edges; only the left edge differs, 1 against 3.
    EXPECT_EQ(goToBoxRect(margin), (MarkRect{1, 4, 11, 12}));
    EXPECT_EQ(executionBoxRect(margin), (MarkRect{3, 4, 11, 12}));
}

TEST(EditorRules, ContextMenuTexts)
{
    // The first text is used when it is not empty and has no line break; otherwise the second one
    // is.
    EXPECT_EQ(contextWord("", "count"), "count");
    EXPECT_EQ(contextWord("a\r\nb", "count"), "count");
    EXPECT_EQ(contextWord("buf[2]", "buf"), "buf[2]");

    // watch needs both a connection and symbols, while go follows browse, as the second row shows.
    // An empty word or ";" turns both off even with all three flags set, and the texts then name
    // no word.
    struct Case { const char *word; bool connected, symbols, browse; bool watch, go; };
    const Case cases[] = {
        {"count", true, true, true, true, true},   {"count", true, false, true, false, true},
        {"count", false, true, false, false, false}, {";", true, true, true, false, false},
        {"", true, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const auto t = editorContextMenuTexts(c.word, c.connected, c.symbols, c.browse);
        EXPECT_EQ(t.addToWatchEnabled, c.watch);
        EXPECT_EQ(t.addToWatch, c.watch ? "Add count to Watch" : "Add to Watch");
        EXPECT_EQ(t.addDefault, c.watch ? "Add count to Watch as Default Type"
                                        : "Add to Watch as Default Type");
        EXPECT_EQ(t.goToDefinitionEnabled, c.go);
        EXPECT_EQ(t.goToDefinition, c.go ? "Go to Definition of count" : "Go to Definition of");
        EXPECT_EQ(t.goToReference, c.go ? "Go to Reference to count" : "Go to Reference to");
    }
}

TEST(RecentProjects, ListAndMenu)
{
    qm::test::TempDir dir;
    qm::platform::ProfileStore store(dir.path(), "Software\\Quillmark\\IDE");
    RecentProjectList recent(store);
    // An empty list still gives one item, disabled, under the first command id.
    EXPECT_EQ(recentProjectsMenu(recent.read(), ""),
              std::vector<RecentMenuItem>({{43031, "(none)", false, false}}));
    for (int i = 1; i <= 9; ++i)
        recent.add("/p/w" + std::to_string(i) + ".wsp");
    // The list is now w9 down to w2. Adding a name already in it moves it to the front without a
    // second copy: w5, w9, w8, w7, w6, w4, w3, w2.
    recent.add("/p/w5.wsp");
    const auto list = recent.read();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front(), "/p/w5.wsp");
    EXPECT_EQ(list[1], "/p/w9.wsp");
    EXPECT_EQ(list.back(), "/p/w2.wsp"); // the ninth name pushed the oldest out
    recent.remove("/p/w9.wsp");
    EXPECT_EQ(recent.read().size(), 7u);
    // Entries are numbered from 0 and close up after a removal, so w8 moves from Workspace2 to
    // Workspace1. The freed last entry must be erased, or an old name would stay in the profile.
    EXPECT_EQ(store.GetProfileString("__MRUFileList", "Workspace1"), "/p/w8.wsp");
    EXPECT_FALSE(store.hasEntry("__MRUFileList", "Workspace7"));

    const auto menu = recentProjectsMenu(recent.read(), "/p/w8.wsp");
    ASSERT_EQ(menu.size(), 7u);
    // Ids run up from 43031 with the position. The first flag marks the project that is open, the
    // second says the item is enabled.
    EXPECT_EQ(menu[0], (RecentMenuItem{43031, "&1 /p/w5.wsp", false, true}));
    EXPECT_EQ(menu[1], (RecentMenuItem{43032, "&2 /p/w8.wsp", true, true}));
}

TEST(RecentProjects, IdentityFromTheTree)
{
    // Each value sits in a child node of its own, under a key with the node's name. A null value
    // leaves the node out, while an empty string makes a node with an empty value; both must count
    // as unreadable.
    auto tree = [](const char *part, const char *family, const char *derivative) {
        auto root = std::make_unique<SECPersistentTreeNode>();
        root->Create("WorkState_v1_1");
        const std::pair<const char *, const char *> keys[] = {
            {"ProjectTarget", part}, {"hardwareId", family}, {"derivId", derivative}};
        for (const auto &[key, value] : keys) {
            if (value)
                root->factory().CreateNode(key, root.get())->SetString(key, value);
        }
        return root;
    };
    const WorkspaceIdentity f120{"C8051F120", 22, 3};
    struct Case { const char *part, *family, *derivative;
                  std::optional<WorkspaceIdentity> connected;
                  std::uint32_t code; };
    // With no device connected, only readability is checked. Part names match without regard to
    // case, and a different part or derivative is enough to give kIdentityOtherDevice.
    const Case cases[] = {
        {"C8051F120", "22", "3", std::nullopt, 0},
        {"C8051F120", "22", "3", f120, 0},
        {"c8051f120", "22", "3", f120, 0},
        {"C8051F121", "22", "3", f120, kIdentityOtherDevice},
        {"C8051F120", "22", "4", f120, kIdentityOtherDevice},
        {"C8051F120", nullptr, "3", std::nullopt, kIdentityUnreadable},
        {"", "22", "3", std::nullopt, kIdentityUnreadable},
        {"C8051F 120 B", "22", "3", std::nullopt, 0}, // a blank in the name is kept whole
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.part) + (c.connected ? " connected" : ""));
        EXPECT_EQ(checkWorkspaceIdentity(*tree(c.part, c.family, c.derivative), c.connected),
                  c.code);
    }
    EXPECT_EQ(workspaceIdentity(*tree("C8051F 120 B", "22", "3"))->partName, "C8051F 120 B");
}
