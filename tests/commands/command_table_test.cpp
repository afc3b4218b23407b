/*
 * Cross-checks the command, menu, tool bar and string tables, since a wrong id, chord or menu
 * reference in them still compiles. The tests only read the tables: they walk the rows and resolve
 * references through findCommand, findPopup and findString, the same lookups whose results they
 * verify. Two helpers reduce key chords and menu titles to a comparable form for the tests on
 * duplicates and key hints. Two tests also read files below QM_SOURCE_DIR, so that the icons and
 * the named ids stay in step with the tables. No test depends on another or on their order.
 */
#include "app/commands/rules.h"
#include "resources/command_table.h"
#include "resources/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace qm::resources {
namespace {

// Drops spaces and case, so the hint "Alt + R" and a key written "Alt+R" both become "alt+r".
// Other characters stay, and the order of modifiers is not normalised: "Ctrl+Shift+A" and
// "Shift+Ctrl+A" remain different.
std::string normalizedChord(std::string chord)
{
    std::string out;
    for (char c : chord) {
        if (c != ' ')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The mnemonic letter of a menu-bar title, "Deb&ug" -> 'u'.
char mnemonic(const char *text)
{
    const char *amp = std::strchr(text, '&');
    // Only the first ampersand counts. The result is 0 without an ampersand or when it ends the
    // text. The cast keeps std::tolower defined for characters with a negative char value.
    return amp && amp[1] ? char(std::tolower(static_cast<unsigned char>(amp[1]))) : 0;
}

TEST(CommandTable, IdsAreUniqueAscendingAndRangesDoNotOverlap)
{
    const auto table = commandTable();
    // Fatal, because front() below needs at least one row.
    ASSERT_FALSE(table.empty());
    std::set<std::string> names;
    for (size_t i = 0; i < table.size(); ++i) {
        const CommandRow &row = table[i];
        SCOPED_TRACE(row.id);
        EXPECT_GE(row.count, 1);
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_STRNE(row.name, "");
        if (i + 1 < table.size()) {
            // A row covers the ids from id to id + count - 1. With id 100 and count 3 it holds 100
            // to 102, so the next row may start at 103 but not at 102. Together with a count of at
            // least 1 this proves both the ascending order and the absence of overlaps.
            EXPECT_LE(row.id + row.count, table[i + 1].id);
        }
        for (int k = 0; k < row.count; ++k) {
            // Compares addresses, so each id of a range must lead back to this very row and not to
            // an equal one elsewhere.
            EXPECT_EQ(findCommand(row.id + k), &row);
        }
    }
    EXPECT_EQ(findCommand(table.front().id - 1), nullptr);
    EXPECT_EQ(findCommand(99999), nullptr);
}

TEST(CommandTable, NoChordIsBoundTwiceAndNoneShadowsAMenuMnemonic)
{
    // Frame and editor chords are live together while an editor has the focus.
    std::map<std::string, int> liveInMainWindow;
    // Dialog chords are kept apart, so a dialog may reuse a chord of the main window, while two
    // dialog rows may not share one.
    std::map<std::string, int> dialogChords;
    for (const CommandRow &row : commandTable()) {
        for (const char *key : row.keys) {
            if (!key)
                continue;
            auto &scope = row.keyScope == KeyScope::Dialog ? dialogChords : liveInMainWindow;
            // emplace leaves the first entry in place on a duplicate, so it->second still names
            // the command that took the chord earlier.
            const auto [it, fresh] = scope.emplace(normalizedChord(key), row.id);
            EXPECT_TRUE(fresh) << key << " is bound to " << it->second << " and " << row.id;
        }
    }
    for (const PopupRow &popup : popupTable()) {
        if (popup.parent != MenuId::MenuBar)
            continue;
        // A title such as "Deb&ug" reserves "alt+u", which would stop opening the menu if a
        // command took it. Popups nested deeper are skipped, as their letters work only inside an
        // open menu.
        const std::string alt = std::string("alt+") + mnemonic(popup.text);
        EXPECT_EQ(liveInMainWindow.count(alt), 0u) << popup.text << " collides with " << alt;
    }
}

// Sound: Alt plus a letter inside an open menu picks one item. Faulty: two items of the
// Project menu both took F, so the letter only moved between them. The pairs listed keep the
// letters their fixed texts give them (the letter moves between the two).
TEST(CommandTable, NoTwoItemsOfOneMenuShareAMnemonic)
{
    const std::set<std::pair<std::string, std::string>> fixedPairs = {
        {"&Refresh\tAlt + R", "&Run to Cursor"},
        {"&Step Over ", "&Step"},
        {"&Download Object File...", "&Download\tAlt + D"},
        {"&Connection Options...", "&Connect\tAlt + C"},
    };
    // The key holds the menu as well as the letter, so the same letter in two different menus is
    // no clash.
    std::map<std::pair<MenuId, char>, std::string> taken;
    const auto take = [&](const MenuPlace &place, const char *text) {
        if (!text || place.menu == MenuId::None || place.runtime || !mnemonic(text))
            return;
        const auto [it, fresh] = taken.emplace(std::pair(place.menu, mnemonic(text)), text);
        // Table order decides which text of a pair is stored first, so the pair is looked up both
        // ways round.
        const bool listed = fixedPairs.count({text, it->second})
            || fixedPairs.count({it->second, text});
        EXPECT_TRUE(fresh || listed) << text << " and " << it->second << " share their mnemonic";
    };
    for (const CommandRow &row : commandTable())
        take(row.place, row.text);
    // Submenus go into the same map as the commands, because both appear as items of one menu and
    // compete for its letters.
    for (const PopupRow &popup : popupTable())
        take(popup.place, popup.text);
}

TEST(CommandTable, KeyHintsInMenuTextsNameTheBoundKeys)
{
    for (const CommandRow &row : commandTable()) {
        if (!row.text || !std::strchr(row.text, '\t'))
            continue;
        SCOPED_TRACE(row.text);
        std::string hint = normalizedChord(std::strchr(row.text, '\t') + 1);
        std::string bound;
        for (const char *key : row.keys) {
            // Several keys are joined by a comma without a space, so the hint has to list them in
            // the order of row.keys. A hint on a row without keys fails too, since the bound text
            // is then empty.
            if (key)
                bound.append(bound.empty() ? "" : ",").append(normalizedChord(key));
        }
        EXPECT_EQ(hint, bound);
    }
}

// A command without a prompt string shows its label in the status bar and the tool tip, so the
// label reads as words: "Add to watch as unsigned char", never an identifier such as
// "WatchUnsignedChar". Register names ("abXREG_NVM_PACK") keep their own spelling.
TEST(CommandTable, LabelsShownAsPromptsAreWordsNotIdentifiers)
{
    for (const CommandRow &row : commandTable()) {
        const std::string label = row.label;
        if (row.promptId != 0 || label.find_first_of(" _") != std::string::npos)
            continue;
        for (std::size_t i = 1; i < label.size(); ++i) {
            // A small letter followed directly by a capital marks an identifier:
            // "WatchUnsignedChar" fails at "hU". Labels with a space or underscore never get here.
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(label[i - 1]))
                         && std::isupper(static_cast<unsigned char>(label[i])))
                << row.id << " " << label;
        }
    }
}

TEST(CommandTable, EveryPlaceRuleStringAndSlotExists)
{
    // RecentProject serves as the highest valid rule. An enumerator added behind it and used by a
    // row fails here until this bound moves along.
    const int lastRule = int(Rule::RecentProject);
    for (const CommandRow &row : commandTable()) {
        SCOPED_TRACE(row.id);
        EXPECT_LE(int(row.rule), lastRule);
        if (row.promptId != 0) {
            EXPECT_NE(findString(row.promptId), nullptr);
        }
        if (row.place.menu != MenuId::None) {
            EXPECT_NE(findPopup(row.place.menu), nullptr);
            // A row that spans several ids may go without a fixed text even when it has a menu
            // place.
            if (row.count == 1) {
                EXPECT_NE(row.text, nullptr);
            }
        }
        if (row.mark == Mark::None) {
            EXPECT_EQ(row.markRule, MarkRule::None);
        }
    }
    for (const ExtraPlace &extra : extraPlaces()) {
        EXPECT_NE(findCommand(extra.id), nullptr) << extra.id;
        EXPECT_NE(findPopup(extra.place.menu), nullptr) << extra.id;
    }
    for (const PopupRow &popup : popupTable()) {
        SCOPED_TRACE(popup.text);
        if (popup.parent != MenuId::None && popup.parent != MenuId::MenuBar) {
            EXPECT_NE(findPopup(popup.parent), nullptr);
        }
        if (popup.sameAs != MenuId::None) {
            EXPECT_NE(findPopup(popup.sameAs), nullptr);
        }
    }
}

TEST(CommandTable, ToolBarsHoldTableCommandsAndEveryIconIsShipped)
{
    std::set<ToolBarId> barIds;
    for (const ToolBarRow &bar : toolBarTable()) {
        SCOPED_TRACE(bar.title);
        EXPECT_TRUE(barIds.insert(bar.id).second);
        ASSERT_FALSE(bar.items.empty());
        EXPECT_NE(bar.items.front(), kSeparator);
        std::set<int> onBar;
        for (int id : bar.items) {
            if (id == kSeparator)
                continue;
            const CommandRow *row = findCommand(id);
            ASSERT_NE(row, nullptr) << id;
            // findCommand also accepts ids inside a range, so this demands that a button names the
            // first id of its row.
            EXPECT_EQ(row->id, id);
            EXPECT_NE(row->icon, Icon::None) << row->name;
            EXPECT_TRUE(onBar.insert(id).second) << row->name;
        }
    }
    EXPECT_EQ(barIds.size(), 7u);

    // A file that cannot be opened leaves the buffer empty, and then each search for an icon entry
    // below fails.
    std::ifstream qrcFile(std::string(QM_SOURCE_DIR) + "/resources/icons.qrc");
    std::stringstream qrc;
    qrc << qrcFile.rdbuf();
    const auto icons = toolBarIcons();
    ASSERT_EQ(icons.size(), size_t(Icon::Count));
    for (const char *icon : icons) {
        const std::string file = std::string("icons/") + icon + ".svg";
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::filesystem::exists(std::string(QM_SOURCE_DIR) + "/resources/" + file));
        EXPECT_NE(qrc.str().find("<file>" + file + "</file>"), std::string::npos);
    }
}

// The rows take their ids from command_ids.h; a name left there after its row went would
// compile and name nothing.
TEST(CommandTable, EveryNamedIdHasItsRow)
{
    std::ifstream header(std::string(QM_SOURCE_DIR) + "/resources/command_ids.h");
    ASSERT_TRUE(header);
    int named = 0;
    for (std::string line; std::getline(header, line);) {
        char name[128] = {};
        int id = 0;
        // The width 127 leaves room for the terminating zero in name. Lines that do not yield both
        // a name and a number, such as comments and includes, are skipped, so a declaration split
        // over two lines would not be counted.
        if (std::sscanf(line.c_str(), " inline constexpr int %127[A-Za-z0-9_] = %d;", name, &id)
            != 2)
            continue;
        ++named;
        SCOPED_TRACE(name);
        const CommandRow *row = findCommand(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, id);
        EXPECT_STREQ(row->name, name);
    }
    // The loop proves that each name has a row; equal totals prove the reverse, that no row lacks
    // its name.
    EXPECT_EQ(named, int(commandTable().size()));
}

TEST(CommandTable, CommandsGoFirstToTheObjectThatHandlesThem)
{
    const struct
    {
        int id;
        Route route;
    } cases[] = {
        {57600, Route::Application}, {57601, Route::Application}, {57664, Route::Application},
        {57606, Route::Application}, {57602, Route::Frame},       {32837, Route::Frame},
        {57603, Route::Document},    {57604, Route::Document},    {33296, Route::View},
        {33297, Route::View},        {45267, Route::View},        {32771, Route::Dialog},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const CommandRow *row = findCommand(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->route, c.route);
    }
}

TEST(StringTable, KeepsTextsByteForByte)
{
    const std::vector<int> ids = stringIds();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // is_sorted accepts equal neighbours, so this adds that no id occurs twice.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    const struct
    {
        int id;
        const char *text;
    } samples[] = {
        {62118, "Unable to erase code space.  The device is running."},
        {62003, "Target could not be reset.\r\nConfirm cable and power connections and "
                "retry.\r\n"},
        {62043, "The selected group contains files!\nAre you sure you want to remove the group "
                "and its files? "},
        {62037, "HTML help failure has occurred.\nTo manually open the help information, open "
                "the file hlp\\indexframe.htm."},
        {33268, "Go to previous location \nGo Back (Alt+Left)"},
    };
    for (const auto &sample : samples) {
        SCOPED_TRACE(sample.id);
        // Trailing spaces, double spaces and the mix of "\r\n" and "\n" belong to the texts and
        // must survive unchanged.
        EXPECT_EQ(loadString(sample.id), sample.text);
    }
    // For an unknown id findString reports null, while loadString gives an empty text that a
    // caller can use directly.
    EXPECT_EQ(findString(1), nullptr);
    EXPECT_EQ(loadString(1), "");
}

} // namespace
} // namespace qm::resources
