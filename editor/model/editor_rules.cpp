/*
 * Works out line marks, margin shapes and context menu texts from its arguments alone, without
 * keeping state. The mark functions take a mask and return the changed one. A line that has both
 * the execution mark and a breakpoint carries a single combined kind, 5 or 6, so these functions
 * swap combined and plain kinds as either half comes or goes.
 */
#include "editor/model/editor_rules.h"

#include <algorithm>

namespace qm::editor_model {

// Sets the target bit even when the source bit was clear, so callers test the source first. Other
// bits, such as the bookmark, pass through.
static LineMarks moved(LineMarks marks, int from, int to)
{
    return (marks & ~markBit(from)) | markBit(to);
}

LineMarks withPcLineMark(LineMarks marks)
{
    // A mask of 0x08 (kind 3) becomes 0x20 (kind 5). Kind 2 is set only on a line without a
    // breakpoint.
    if (hasMark(marks, kMarkEnabledBreakpoint))
        return moved(marks, kMarkEnabledBreakpoint, kMarkPcOnEnabledBreakpoint);
    if (hasMark(marks, kMarkDisabledBreakpoint))
        return moved(marks, kMarkDisabledBreakpoint, kMarkPcOnDisabledBreakpoint);
    return marks | markBit(kMarkPc);
}

// Nothing returns early here, so both combined kinds are split if both are set, and a plain kind 2
// goes too.
LineMarks withoutPcLineMark(LineMarks marks)
{
    if (hasMark(marks, kMarkPcOnEnabledBreakpoint))
        marks = moved(marks, kMarkPcOnEnabledBreakpoint, kMarkEnabledBreakpoint);
    if (hasMark(marks, kMarkPcOnDisabledBreakpoint))
        marks = moved(marks, kMarkPcOnDisabledBreakpoint, kMarkDisabledBreakpoint);
    return marks & ~markBit(kMarkPc);
}

LineMarks withEnabledBreakpointMark(LineMarks marks)
{
    // The combined kind is tested first, so switching the breakpoint on keeps the execution mark.
    if (hasMark(marks, kMarkPcOnDisabledBreakpoint))
        return moved(marks, kMarkPcOnDisabledBreakpoint, kMarkPcOnEnabledBreakpoint);
    if (hasMark(marks, kMarkDisabledBreakpoint))
        return moved(marks, kMarkDisabledBreakpoint, kMarkEnabledBreakpoint);
    if (hasMark(marks, kMarkPc))
        return moved(marks, kMarkPc, kMarkPcOnEnabledBreakpoint);
    return marks | markBit(kMarkEnabledBreakpoint);
}

LineMarks withDisabledBreakpointMark(LineMarks marks)
{
    if (hasMark(marks, kMarkPcOnEnabledBreakpoint))
        return moved(marks, kMarkPcOnEnabledBreakpoint, kMarkPcOnDisabledBreakpoint);
    if (hasMark(marks, kMarkEnabledBreakpoint))
        return moved(marks, kMarkEnabledBreakpoint, kMarkDisabledBreakpoint);
    if (hasMark(marks, kMarkPc))
        return moved(marks, kMarkPc, kMarkPcOnDisabledBreakpoint);
    return marks | markBit(kMarkDisabledBreakpoint);
}

LineMarks withoutBreakpointMark(LineMarks marks)
{
    // A combined kind falls back to kind 2: the breakpoint goes, the execution mark stays.
    if (hasMark(marks, kMarkPcOnDisabledBreakpoint))
        marks = moved(marks, kMarkPcOnDisabledBreakpoint, kMarkPc);
    if (hasMark(marks, kMarkPcOnEnabledBreakpoint))
        marks = moved(marks, kMarkPcOnEnabledBreakpoint, kMarkPc);
    return marks & ~(markBit(kMarkEnabledBreakpoint) | markBit(kMarkDisabledBreakpoint));
}

LineMarks withoutDebugMarks(LineMarks marks)
{
    for (int kind : {3, 4, 5, 6, 2})
        marks &= ~markBit(kind);
    return marks;
}

std::optional<int> markLine(int line, int lineCount)
{
    if (line < 0 || line > lineCount)
        return std::nullopt;
    if (line == lineCount)
        return std::max(0, lineCount - 1);
    return line;
}

MarkRect goToBoxRect(const MarkRect &m)
{
    return {m.left + 1, m.top + 4, m.right - 1, m.bottom - 4};
}

MarkRect executionBoxRect(const MarkRect &m)
{
    return {m.left + 3, m.top + 4, m.right - 1, m.bottom - 4};
}

// A margin 16 wide and 20 high gives d = 13, x = left + 2 and y = top + 1 + 7 / 2 - 1 = top + 3.
std::optional<MarkRect> dotRect(const MarkRect &m)
{
    const int w = m.right - m.left;
    const int h = m.bottom - m.top;
    int d = std::min(w, h) - 3;
    if (d % 2 == 0)
        ++d; // an odd diameter has a centre pixel
    // A shorter side of 3 gives 0, raised to 1 and still drawn; a side of 2 gives -1 and no dot.
    if (d <= 0)
        return std::nullopt;
    int x = m.left + 2;
    int y = m.top + 1;
    if (h > w)
        y += (h - d) / 2 - 1;
    return MarkRect{x, y, x + d, y + d};
}

std::string contextWord(const std::string &selection, const std::string &wordAtCaret)
{
    if (selection.empty() || selection.find_first_of("\r\n") != std::string::npos)
        return wordAtCaret;
    return selection;
}

EditorContextMenuTexts editorContextMenuTexts(const std::string &word, bool connected,
                                              bool symbolsLoaded, bool browseLoaded)
{
    EditorContextMenuTexts t;
    t.addDefault = "Add to Watch as Default Type";
    t.addToWatch = "Add to Watch";
    t.goToDefinition = "Go to Definition of";
    t.goToReference = "Go to Reference to";
    // Watching and browsing are decided separately, so one pair can name the word while the other
    // keeps its neutral text and stays disabled.
    const bool offered = !word.empty() && word != ";";
    if (offered && connected && symbolsLoaded) {
        t.addDefault = "Add " + word + " to Watch as Default Type";
        t.addToWatch = "Add " + word + " to Watch";
        t.addToWatchEnabled = true;
    }
    if (offered && browseLoaded) {
        t.goToDefinition += " " + word;
        t.goToDefinitionEnabled = true;
        t.goToReference += " " + word;
        t.goToReferenceEnabled = true;
    }
    return t;
}

} // namespace qm::editor_model
