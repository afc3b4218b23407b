#pragma once

#include "editor/model/editor_rules.h"

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm::editor_model {
class LanguageRegistry;
class SECEditLangConfig;
}

namespace qm::editor {

class CZedDoc;
class CZedLexer;
class EditorHost;
class EditorPrinting;
struct FindState;

// A view of a source document. The text, the undo history and the line marks are the
// document's; the view draws the marks (kinds 1-6 are markers 1-6), colours with its own lexer
// and forwards F9 to the frame's breakpoint command. Lines count from 0.
class CZedView : public QsciScintilla
{
    Q_OBJECT
public:
    static constexpr int kMarkerMargin = 1;
    static constexpr int kToggleBreakpointCommand = 32883;

    CZedView(CZedDoc &document, EditorHost &host, QWidget *parent = nullptr);
    ~CZedView() override;

    CZedDoc &GetDocument() const { return m_doc; }
    /// Colours with `config` (null: plain text) and applies its tab, indent and white-space
    /// options; called again when the definition changes.
    void applyLanguage(const editor_model::SECEditLangConfig *config);
    CZedLexer *zedLexer() const { return m_lexer; }
    /// The last search that Find, Replace, F3 and Shift+F3 share (outlives the view).
    void setFindState(editor::FindState *state) { m_find = state; }
    /// The printer the print commands share (outlives the view).
    void setPrinting(EditorPrinting *printing) { m_printing = printing; }
    /// The languages Select Language offers (outlive the view).
    void setLanguages(const editor_model::LanguageRegistry *languages) { m_languages = languages; }
    /// Select Language: the document takes the chosen language when it differs.
    void OnSelectLanguage();

    void MarkErrorLine(int line);
    void GoToLine(int line);
    int GetCaretLine() const;
    void SelectLine(int line);
    void ClearMarkOnAllLines(int kind);
    void ClearAllMarks();
    void SetPcLineMark(int line);
    void ClearPcLineMark(int line);
    void AddEnabledBreakpointMark(int line);
    void AddDisabledBreakpointMark(int line);
    void RemoveBreakpointMark(int line);
    bool IsBufferModified() const;

    /// The mark kinds of a line as a bit mask (bit n: kind n).
    editor_model::LineMarks marksAt(int line) const;
    void setMarks(int line, editor_model::LineMarks marks);

    /// The commands this view answers while it has the focus, by command id; the frame hands
    /// them to its command hub with the view as their owner.
    std::vector<std::pair<int, std::function<void()>>> commandHandlers();

    /// The context menu at a point of the text area (viewport coordinates): the caret moves
    /// there, the record is stored, then the menu shows.
    void OnRButtonUp(const QPoint &point, const QPoint &globalPoint);

    /// The margin rectangle the mark images are drawn for.
    editor_model::MarkRect markRect() const;
    /// Emits caretMoved with the caret's place now.
    void reportCaret();

signals:
    /// The caret moved, by the user or by a jump; line and column from 0.
    void caretMoved(int line, int column);

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void defineMarkers();
    void changeMarks(int line, editor_model::LineMarks (*change)(editor_model::LineMarks));

    CZedDoc &m_doc;
    EditorHost &m_host;
    CZedLexer *m_lexer = nullptr;
    editor::FindState *m_find = nullptr;
    EditorPrinting *m_printing = nullptr;
    const editor_model::LanguageRegistry *m_languages = nullptr;
};

/// The image of mark kind 1-6 for a margin of `width` x `height` pixels.
QImage markImage(int kind, int width, int height);

} // namespace qm::editor
