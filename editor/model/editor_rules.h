#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::editor_model {

// Line marks: bit n of a line's mask set means the line carries mark kind n.
using LineMarks = std::uint32_t;

enum MarkKind : int {
    kMarkGoTo = 1,
    kMarkPc = 2,
    kMarkEnabledBreakpoint = 3,
    kMarkDisabledBreakpoint = 4,
    kMarkPcOnEnabledBreakpoint = 5,
    kMarkPcOnDisabledBreakpoint = 6,
    kMarkPendingToggle = 16,
    kMarkBookmark = 17,
};

constexpr LineMarks markBit(int kind)
{
    return LineMarks(1) << kind;
}
constexpr bool hasMark(LineMarks marks, int kind)
{
    return (marks & markBit(kind)) != 0;
}

// The execution-line and breakpoint operations move a line between kinds 2 to 6; each tests
// the kinds in a fixed order, so not every combination is covered. Kind 1 is left alone.
LineMarks withPcLineMark(LineMarks marks);
LineMarks withoutPcLineMark(LineMarks marks);
LineMarks withEnabledBreakpointMark(LineMarks marks);
LineMarks withDisabledBreakpointMark(LineMarks marks);
LineMarks withoutBreakpointMark(LineMarks marks);
/// Kinds 3, 4, 5, 6 and 2 cleared; the go-to mark stays.
LineMarks withoutDebugMarks(LineMarks marks);

/// The line a mark operation acts on: none below 0 or beyond the line count; the line count
/// itself means the last line.
std::optional<int> markLine(int line, int lineCount);

struct MarkRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const MarkRect &) const = default;
};

/// The red go-to box and the blue execution box inside a line's margin rectangle.
MarkRect goToBoxRect(const MarkRect &margin);
MarkRect executionBoxRect(const MarkRect &margin);
/// The breakpoint dot's bounding square: an odd diameter of min(w, h) - 3, offset 2 right and
/// 1 down, centred further down in a tall rectangle. None when the margin is too small.
std::optional<MarkRect> dotRect(const MarkRect &margin);

/// The word the context menu offers: the selection, unless it is empty or spans lines, then
/// the word at the caret.
std::string contextWord(const std::string &selection, const std::string &wordAtCaret);

struct EditorContextMenuTexts
{
    std::string addDefault;        ///< item 33262
    std::string addToWatch;        ///< the "Add to Watch" sub-menu
    bool addToWatchEnabled = false;
    std::string goToDefinition;    ///< item 33267
    bool goToDefinitionEnabled = false;
    std::string goToReference;     ///< item 33272
    bool goToReferenceEnabled = false;
};

/// The texts and states of the editor's context menu for a word: watching needs a connection
/// with symbols loaded, browsing needs browse information; "" and ";" offer nothing.
EditorContextMenuTexts editorContextMenuTexts(const std::string &word, bool connected,
                                              bool symbolsLoaded, bool browseLoaded);

} // namespace qm::editor_model
