/*
 * Shows a source document in a Scintilla editor, draws its line marks in the margin and answers
 * the edit, search, bookmark and print commands. GoToLine, SelectLine and changeMarks first pass
 * their line through markLine and do nothing when it yields no line. A mark change reads the
 * line's bits with marksAt, lets a rule function compute the new set and has setMarks write the
 * difference. applyLanguage feeds the lexer made in the constructor and then rebuilds the mark
 * images, as the line height may have changed. Breakpoint toggling and the context menu are handed
 * to the host.
 */
#include "zed_view.h"

#include "editor/child_frame.h"
#include "editor/editor_host.h"
#include "editor/find_dialogs.h"
#include "editor/get_lang_dialog.h"
#include "editor/print_support.h"
#include "editor/model/lang_config.h"
#include "editor/zed_doc.h"
#include "editor/zed_lexer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

namespace qm::editor {

using namespace editor_model;

namespace {

constexpr int kMarginWidth = 16;
// Markers 1-6 are the mark kinds the margin shows.
constexpr int kMarkerMask = 0x7E;
constexpr int kBookmarkMask = 1 << kMarkBookmark;

// MarkRect's right and bottom lie just outside the rectangle, while a QRect built from two points
// includes both corners, hence the minus one: left 0 and right 16 give a last column of 15 and a
// width of 16.
QRect toQRect(const MarkRect &r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void drawBox(QPainter &p, const MarkRect &r, const QColor &fill)
{
    p.setPen(Qt::black);
    p.setBrush(fill);
    p.drawRoundedRect(toQRect(r), 3, 3);
}

void drawDot(QPainter &p, const MarkRect &margin, const QColor &colour)
{
    const std::optional<MarkRect> dot = dotRect(margin);
    if (!dot)
        return;
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawEllipse(toQRect(*dot));
}

} // namespace

// Sizes below 1 are raised to 1, because QPainter cannot paint on a null image. A kind without a
// case comes back fully transparent. For the two combined kinds the dot is painted first, so the
// execution box covers it where they overlap.
QImage markImage(int kind, int width, int height)
{
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const MarkRect margin{0, 0, width, height};
    const QColor execution(0, 0, 225), enabled(200, 0, 0), disabled(150, 150, 150);
    switch (kind) {
    case kMarkGoTo: drawBox(p, goToBoxRect(margin), QColor(255, 0, 0)); break;
    case kMarkPc: drawBox(p, executionBoxRect(margin), execution); break;
    case kMarkEnabledBreakpoint: drawDot(p, margin, enabled); break;
    case kMarkDisabledBreakpoint: drawDot(p, margin, disabled); break;
    case kMarkPcOnEnabledBreakpoint:
        drawDot(p, margin, enabled);
        drawBox(p, executionBoxRect(margin), execution);
        break;
    case kMarkPcOnDisabledBreakpoint:
        drawDot(p, margin, disabled);
        drawBox(p, executionBoxRect(margin), execution);
        break;
    default: break;
    }
    return image;
}

CZedView::CZedView(CZedDoc &document, EditorHost &host, QWidget *parent)
    : QsciScintilla(parent)
    , m_doc(document)
    , m_host(host)
{
    // The lexer goes in while the view's own text is still empty: given to a view that
    // already shows a large text, it would colour all of it at once.
    m_lexer = new CZedLexer(nullptr, this);
    setLexer(m_lexer);
    setDocument(document.document());
    setUtf8(document.isUtf8());
    setMarginType(0, QsciScintilla::NumberMargin);
    // Width 0 keeps the line number margin hidden. The marker margin gets its width before
    // defineMarkers runs, because the mark images are sized from it.
    setMarginWidth(0, 0);
    setMarginType(kMarkerMargin, QsciScintilla::SymbolMargin);
    setMarginWidth(kMarkerMargin, kMarginWidth);
    setMarginMarkerMask(kMarkerMargin, kMarkerMask | kBookmarkMask);
    setMarginSensitivity(kMarkerMargin, true);
    setFolding(QsciScintilla::NoFoldStyle);
    defineMarkers();
    // With the view as context object the connection ends when the view does, so a document that
    // lives on does not call into a destroyed view.
    connect(&m_doc, &CZedDoc::modifiedChanged, this, [this] { m_doc.UpdateModifiedTitle(); });
    connect(this, &QsciScintilla::cursorPositionChanged, this, &CZedView::caretMoved);
}

// Jumps call this after moving the caret. cursorPositionChanged is forwarded to the same signal,
// so a listener may hear of one jump twice and must cope with a repeated place.
void CZedView::reportCaret()
{
    // The engine tells of the caret only when it next paints; a jump is shown at once.
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    emit caretMoved(line, index);
}

CZedView::~CZedView()
{
    // The lexer is a child of the view and is deleted by QObject's destructor, when the editor
    // part of the view is already gone. Detaching it here separates the two while both are still
    // whole.
    setLexer(nullptr);
}

MarkRect CZedView::markRect() const
{
    const int height = std::max(1, textHeight(0));
    return MarkRect{0, 0, marginWidth(kMarkerMargin), height};
}

// Defining a marker again changes only its picture; the lines that carry it keep it. That is why
// this can be repeated after a font change.
void CZedView::defineMarkers()
{
    const MarkRect r = markRect();
    for (int kind = kMarkGoTo; kind <= kMarkPcOnDisabledBreakpoint; ++kind)
        markerDefine(markImage(kind, r.right, r.bottom), kind);
    markerDefine(QsciScintilla::Bookmark, kMarkBookmark);
    setMarkerBackgroundColor(QColor(0, 160, 160), kMarkBookmark);
}

void CZedView::applyLanguage(const SECEditLangConfig *config)
{
    m_lexer->setConfig(config);
    // The styles take the definition's colours and font; the text is coloured again as far
    // as it is shown, the rest when it comes into view.
    const int groups = config ? static_cast<int>(config->groups().size()) : 1;
    // The last style is that of the last group: 40 groups end at group 39, which is style 47. An
    // empty definition still sets up style 0, and 255 is the highest style number Scintilla has.
    // Styles without a description are passed over in the loop.
    const int lastStyle = std::min(255, CZedLexer::styleOfGroup(std::max(0, groups - 1)));
    for (int style = 0; style <= lastStyle; ++style) {
        if (m_lexer->description(style).isEmpty())
            continue;
        m_lexer->setColor(m_lexer->defaultColor(style), style);
        m_lexer->setPaper(m_lexer->defaultPaper(style), style);
        m_lexer->setFont(m_lexer->defaultFont(style), style);
    }
    // Clearing marks the whole text as styled; styling restarts at the top.
    SendScintilla(SCI_CLEARDOCUMENTSTYLE);
    SendScintilla(SCI_STARTSTYLING, 0ul, 0l);
    if (config) {
        // These options are set from a definition only; with a null config they stay as they were.
        // A tab size of 0 becomes 1 and one of 100 becomes 32.
        setTabWidth(std::clamp(config->tabSize(), 1, 32));
        setIndentationsUseTabs(config->replaceTabs() == 0);
        setAutoIndent(config->autoIndent() != 0);
        setWhitespaceVisibility(config->showWhitespace() ? WsVisible : WsInvisible);
    }
    // The line height follows the font, and the mark images the line height.
    defineMarkers();
}

LineMarks CZedView::marksAt(int line) const
{
    // Only bits 0 to 6 are kept from the editor's marker mask, so markers with higher numbers do
    // not get into the rule functions.
    return static_cast<LineMarks>(markersAtLine(line)) & (kMarkerMask | 1u);
}

// Writes only what differs. Scintilla stores a marker again when it is added twice, and a single
// delete would then leave one copy behind. With kinds 1 and 3 present and 3 and 5 wanted, marker 1
// is deleted, 5 is added and 3 is not touched. The line is not checked here, so callers pass one
// that exists.
void CZedView::setMarks(int line, LineMarks marks)
{
    const LineMarks old = marksAt(line);
    for (int kind = kMarkGoTo; kind <= kMarkPcOnDisabledBreakpoint; ++kind) {
        const bool want = hasMark(marks, kind), have = hasMark(old, kind);
        if (want && !have)
            markerAdd(line, kind);
        else if (!want && have)
            markerDelete(line, kind);
    }
}

// Shared path of the breakpoint methods and ClearPcLineMark: the change function sees the line's
// whole set of marks and returns the whole new set, so it can swap a combined kind for a single
// one.
void CZedView::changeMarks(int line, LineMarks (*change)(LineMarks))
{
    const std::optional<int> target = markLine(line, lines());
    if (target)
        setMarks(*target, change(marksAt(*target)));
}

// The go-to mark is added to the marks already on the line. Marks from earlier errors stay on
// their lines until ClearMarkOnAllLines is called with kMarkGoTo.
void CZedView::MarkErrorLine(int line)
{
    const std::optional<int> target = markLine(line, lines());
    if (!target)
        return;
    setMarks(*target, marksAt(*target) | markBit(kMarkGoTo));
    GoToLine(*target);
}

void CZedView::GoToLine(int line)
{
    const std::optional<int> target = markLine(line, lines());
    if (!target)
        return;
    setCursorPosition(*target, 0);
    ensureLineVisible(*target);
    reportCaret();
}

int CZedView::GetCaretLine() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

void CZedView::SelectLine(int line)
{
    const std::optional<int> target = markLine(line, lines());
    if (!target)
        return;
    // The caret stays at the line's start, so the line is the one the status bar names.
    if (*target + 1 < lines())
        setSelection(*target + 1, 0, *target, 0);
    else
        setSelection(*target, 0, *target, std::max(1, lineLength(*target)));
    reportCaret();
}

// The range check matters because markerDeleteAll takes -1 to mean every marker, which would
// remove the bookmarks as well.
void CZedView::ClearMarkOnAllLines(int kind)
{
    if (kind >= kMarkGoTo && kind <= kMarkPcOnDisabledBreakpoint)
        markerDeleteAll(kind);
}

// Removes breakpoint and execution marks only; the go-to mark and the bookmarks stay.
void CZedView::ClearAllMarks()
{
    for (int kind : {kMarkEnabledBreakpoint, kMarkDisabledBreakpoint,
                     kMarkPcOnEnabledBreakpoint, kMarkPcOnDisabledBreakpoint, kMarkPc})
        markerDeleteAll(kind);
}

// Changes the given line alone. A line marked earlier keeps its execution mark until
// ClearPcLineMark or ClearAllMarks removes it, so a caller that moves the mark clears the old line
// itself.
void CZedView::SetPcLineMark(int line)
{
    const std::optional<int> target = markLine(line, lines());
    if (!target)
        return;
    setMarks(*target, withPcLineMark(marksAt(*target)));
    GoToLine(*target);
}

void CZedView::ClearPcLineMark(int line)
{
    changeMarks(line, withoutPcLineMark);
}

void CZedView::AddEnabledBreakpointMark(int line)
{
    changeMarks(line, withEnabledBreakpointMark);
}

void CZedView::AddDisabledBreakpointMark(int line)
{
    changeMarks(line, withDisabledBreakpointMark);
}

void CZedView::RemoveBreakpointMark(int line)
{
    changeMarks(line, withoutBreakpointMark);
}

bool CZedView::IsBufferModified() const
{
    return m_doc.IsModified();
}

void CZedView::OnSelectLanguage()
{
    CGetLangDlg dialog(m_languages ? m_languages->GetLanguageNames() : std::vector<std::string>{},
                       window());
    if (dialog.DoModal() == CGetLangDlg::kOk && dialog.language() != m_doc.language())
        m_doc.setLanguage(dialog.language());
}

// The handlers capture the view, so they must be dropped before it is destroyed. They read m_find
// and m_printing when they run, not when the list is built, so both may be set later; while either
// is null its commands do nothing.
std::vector<std::pair<int, std::function<void()>>> CZedView::commandHandlers()
{
    enum : int {
        CloseFile = 57602, Save = 57603, SaveAs = 57604, Copy = 57634, Cut = 57635,
        Find = 57636, Paste = 57637, Replace = 57641, SelectAll = 57642, Undo = 57643,
        Redo = 57644, FindNext = 33296, FindPrevious = 33297, ToggleBookmark = 45267,
        NextBookmark = 45300, PreviousBookmark = 45333, RemoveBookmark = 45366, Print = 57607,
        PrintDirect = 57608, PrintPreview = 57609, SelectLanguage = 32914,
    };
    auto print = [this](bool askFirst) {
        return [this, askFirst] {
            if (m_printing)
                m_printing->OnFilePrint(*this, askFirst);
        };
    };
    auto bookmarkJump = [this](bool forward) {
        return [this, forward] {
            const int line = GetCaretLine();
            int found = forward ? markerFindNext(line + 1, kBookmarkMask)
                                : markerFindPrevious(line - 1, kBookmarkMask);
            // Past the last one the search starts again at the other end.
            if (found < 0)
                found = forward ? markerFindNext(0, kBookmarkMask)
                                : markerFindPrevious(lines() - 1, kBookmarkMask);
            if (found >= 0)
                GoToLine(found);
        };
    };
    auto findDialog = [this](bool replace) {
        return [this, replace] {
            if (!m_find)
                return;
            CFindReplaceDlg dialog(*this, *m_find, replace, window());
            dialog.DoModal();
            // The dialog can replace text, so the title is brought up to date once it closes.
            m_doc.UpdateModifiedTitle();
        };
    };
    auto findAgain = [this](bool forward) {
        return [this, forward] {
            if (m_find)
                findInView(*this, *m_find, forward);
        };
    };
    auto edit = [this](void (QsciScintilla::*action)()) {
        return [this, action] {
            (this->*action)();
            m_doc.UpdateModifiedTitle();
        };
    };
    return {
        {Save, [this] { m_doc.OnFileSave(); }},
        {SaveAs, [this] { m_doc.OnFileSaveAs(); }},
        {CloseFile,
         [this] {
             // Closes the nearest enclosing child frame rather than the view itself; a view
             // outside such a frame ignores the command.
             for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                 if (auto *frame = qobject_cast<CChildFrame *>(w)) {
                     frame->close();
                     return;
                 }
             }
         }},
        {SelectLanguage, [this] { OnSelectLanguage(); }},
        {Copy, [this] { copy(); }},
        {Cut, edit(&QsciScintilla::cut)},
        {Paste, edit(&QsciScintilla::paste)},
        {SelectAll, [this] { selectAll(); }},
        {Undo, edit(&QsciScintilla::undo)},
        {Redo, edit(&QsciScintilla::redo)},
        {Find, findDialog(false)},
        {Replace, findDialog(true)},
        {FindNext, findAgain(true)},
        {FindPrevious, findAgain(false)},
        {ToggleBookmark,
         [this] {
             const int line = GetCaretLine();
             if (markersAtLine(line) & kBookmarkMask)
                 markerDelete(line, kMarkBookmark);
             else
                 markerAdd(line, kMarkBookmark);
         }},
        {NextBookmark, bookmarkJump(true)},
        {PreviousBookmark, bookmarkJump(false)},
        {RemoveBookmark, [this] { markerDelete(GetCaretLine(), kMarkBookmark); }},
        {Print, print(true)},
        {PrintDirect, print(false)},
        {PrintPreview,
         [this] {
             if (m_printing)
                 m_printing->OnFilePrintPreview(*this);
         }},
    };
}

void CZedView::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint point = viewport()->mapFrom(this, event->pos());
    // The base class handler is not called, so Scintilla's built-in edit menu does not appear next
    // to the host's.
    OnRButtonUp(point, event->globalPos());
    event->accept();
}

// The order matters: moving the caret drops the old selection, so the selected text read
// afterwards is text the click fell on. Both ends count as inside: with a selection from 10 to 20,
// a click at 20 keeps it and one at 21 moves the caret. The record is stored before the menu
// opens, so it already describes this click when an entry is chosen.
void CZedView::OnRButtonUp(const QPoint &point, const QPoint &globalPoint)
{
    const long position = SendScintilla(SCI_POSITIONFROMPOINT, point.x(), point.y());
    const bool selectionAtPoint = hasSelectedText()
        && position >= SendScintilla(SCI_GETSELECTIONSTART)
        && position <= SendScintilla(SCI_GETSELECTIONEND);
    // A click inside the selection keeps it, as the word to offer.
    if (!selectionAtPoint)
        SendScintilla(SCI_GOTOPOS, position);
    int line = 0, column = 0;
    lineIndexFromPosition(int(position), &line, &column);
    const std::string word = contextWord(selectedText().toStdString(),
                                         wordAtLineIndex(line, column).toStdString());
    EditorContextRecord record;
    record.watchWord = word;
    record.browseWord = word;
    record.line = line;
    record.path = m_doc.pathName();
    record.caretLine = line;
    record.caretColumn = column;
    // The whole line: a long line is not cut.
    record.lineText = text(line).toStdString();
    m_host.storeContextRecord(record);
    m_host.showContextMenu(editorContextMenuTexts(word, m_host.isConnected(),
                                                  m_host.symbolsLoaded(), m_host.browseLoaded()),
                           globalPoint.x(), globalPoint.y());
}

bool CZedView::event(QEvent *event)
{
    // A held F9 repeats its key press; taking the repeats here keeps them from the shortcut
    // that toggles the breakpoint, so one press toggles once.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F9 && key->isAutoRepeat()) {
            // Accepting the override makes Qt deliver the repeat as an ordinary key press instead
            // of a shortcut, and keyPressEvent then swallows it. The first press is not accepted
            // here, so a matching shortcut can still take it.
            event->accept();
            return true;
        }
    }
    return QsciScintilla::event(event);
}

// F9 together with a modifier goes on to the editor like other keys. The title is updated after
// the base class has handled the key, when any change to the text has been made.
void CZedView::keyPressEvent(QKeyEvent *event)
{
    // F9 toggles the caret line's breakpoint once per press, however long it is held.
    if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            m_host.postCommand(kToggleBreakpointCommand);
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
    m_doc.UpdateModifiedTitle();
}

void CZedView::keyReleaseEvent(QKeyEvent *event)
{
    QsciScintilla::keyReleaseEvent(event);
    m_doc.UpdateModifiedTitle();
}

} // namespace qm::editor
