/*
 * Draws the result lines in a scroll area of its own, laying out a line only when it is painted or
 * measured. The text is stored as bytes and decoded for each use; a position is a line and a
 * column in the decoded string. The vertical scroll bar counts lines and the horizontal one
 * pixels, and drawing and hit testing both start from their values. Mouse and keyboard work out a
 * new anchor and caret and pass them to setSelection, which limits them to the text, scrolls the
 * caret into view and repaints.
 */
#include "find_in_files_pane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace qm::app {

namespace {

// As a text pane's document margin, so the text sits where it did.
constexpr int kMargin = 4;
// Counted in decoded characters, not bytes; it limits what lineText returns, while drawing and
// copying use the whole line.
constexpr int kMaxLineChars = 2048;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// One line laid out for drawing and for the x of a character.
struct LineLayout
{
    LineLayout(const QString &text, const QFont &font)
        : layout(text, font)
    {
        layout.beginLayout();
        // One line is created and given no width, so the text is not wrapped and a stored line
        // takes one row.
        line = layout.createLine();
        layout.endLayout();
    }
    QTextLayout layout;
    // Refers to data inside the layout, so it is valid only as long as the layout beside it.
    QTextLine line;
};

} // namespace

FindInFilesPane::FindInFilesPane(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateScrollBars();
}

void FindInFilesPane::appendText(std::string_view text)
{
    // New text changes the scroll range but moves neither the caret nor the view, so a reader is
    // not pulled away while results come in.
    m_lines.append(text);
    updateScrollBars();
    viewport()->update();
}

void FindInFilesPane::clear()
{
    m_lines.clear();
    // The old positions may lie beyond the emptied text, so both go back to the start.
    m_anchor = m_caret = {};
    updateScrollBars();
    viewport()->update();
}

QString FindInFilesPane::lineString(int line) const
{
    const std::string_view bytes = m_lines.line(line);
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FindInFilesPane::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    return lineString(line).left(kMaxLineChars).toLocal8Bit().toStdString();
}

FindInFilesPane::Position FindInFilesPane::clamped(Position p) const
{
    // Needs at least one line, as the upper bound would otherwise be below 0. The line is limited
    // first because the column's limit depends on it: column 25 on a line of 10 characters becomes
    // 10.
    p.line = std::clamp(p.line, 0, lineCount() - 1);
    p.column = std::clamp(p.column, 0, lineLength(p.line));
    return p;
}

void FindInFilesPane::setSelection(Position anchor, Position caret)
{
    m_anchor = clamped(anchor);
    m_caret = clamped(caret);
    ensureVisible(m_caret);
    viewport()->update();
}

std::string FindInFilesPane::selectedText() const
{
    // The caret may lie before the anchor after a backward drag, so the two are put in order
    // first.
    const Position from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    QString out;
    for (int line = from.line; line <= to.line; ++line) {
        const QString text = lineString(line);
        const int start = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : int(text.size());
        out += text.mid(start, end - start);
        if (line != to.line)
            out += QLatin1Char('\n');
    }
    return out.toLocal8Bit().toStdString();
}

void FindInFilesPane::copy() const
{
    // With nothing selected the clipboard keeps its content.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(selectedText()));
}

void FindInFilesPane::selectAll()
{
    const int last = lineCount() - 1;
    setSelection({0, 0}, {last, lineLength(last)});
}

int FindInFilesPane::lineHeight() const
{
    // At least 1, because other methods divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int FindInFilesPane::visibleLines() const
{
    // Counts whole rows only: a viewport 104 pixels high with rows of 20 gives (104 - 4) / 20 = 5.
    // The minimum of 1 keeps Page Up and Page Down moving in a very low pane.
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

int FindInFilesPane::textLeft() const
{
    return kMargin - horizontalScrollBar()->value();
}

int FindInFilesPane::lineTop(int line) const
{
    return kMargin + (line - verticalScrollBar()->value()) * lineHeight();
}

QPoint FindInFilesPane::pointOf(Position p) const
{
    p = clamped(p);
    const LineLayout laid(lineString(p.line), font());
    // The middle of the row is returned, so that positionAt leads back to the same line.
    return QPoint(textLeft() + int(laid.line.cursorToX(p.column)),
                  lineTop(p.line) + lineHeight() / 2);
}

FindInFilesPane::Position FindInFilesPane::positionAt(const QPoint &point) const
{
    const int offset = point.y() - kMargin;
    // Division rounds toward zero, so -5 / 20 would still mean the first visible line. The
    // explicit -1 picks the line above it, which lets a drag over the upper edge scroll the text.
    const int line = std::clamp(verticalScrollBar()->value()
                                    + (offset < 0 ? -1 : offset / lineHeight()),
                                0, lineCount() - 1);
    const LineLayout laid(lineString(line), font());
    return {line, laid.line.xToCursor(point.x() - textLeft())};
}

void FindInFilesPane::updateScrollBars()
{
    const int page = visibleLines();
    // When all lines fit, the range is 0 to 0 and there is nothing to scroll.
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    // The lines are of a fixed-pitch font: the longest in bytes is about the widest.
    const qint64 widest = qint64(m_lines.longestLine()) * fontMetrics().horizontalAdvance('x');
    const int width = viewport()->width();
    // Computed in 64 bits, since a very long line times the character width can exceed an int. A
    // text 5000 pixels wide in a viewport of 800 gives 5000 + 8 - 800 = 4208.
    horizontalScrollBar()->setRange(
        0, int(std::clamp<qint64>(widest + 2 * kMargin - width, 0, 1 << 30)));
    horizontalScrollBar()->setPageStep(std::max(1, width));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().horizontalAdvance('x')));
}

void FindInFilesPane::ensureVisible(Position p)
{
    QScrollBar *vertical = verticalScrollBar();
    if (p.line < vertical->value())
        vertical->setValue(p.line);
    else if (p.line >= vertical->value() + visibleLines())
        vertical->setValue(p.line - visibleLines() + 1);
    const LineLayout laid(lineString(p.line), font());
    // Measured from the left edge of the unscrolled content, so it can be compared with the bar's
    // value directly.
    const int x = int(laid.line.cursorToX(p.column)) + kMargin;
    QScrollBar *horizontal = horizontalScrollBar();
    if (x < horizontal->value() + kMargin)
        horizontal->setValue(x - kMargin);
    else if (x > horizontal->value() + viewport()->width() - kMargin)
        horizontal->setValue(x - viewport()->width() + kMargin);
}

void FindInFilesPane::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const Position from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    const int first = verticalScrollBar()->value();
    // Goes past the whole rows so that a row cut off by the lower edge is drawn too.
    const int last = std::min(lineCount() - 1, first + visibleLines() + 1);
    for (int line = first; line <= last; ++line) {
        const QString text = lineString(line);
        const LineLayout laid(text, font());
        QList<QTextLayout::FormatRange> selection;
        if (from != to && line >= from.line && line <= to.line) {
            QTextLayout::FormatRange range;
            // Lines between the two ends are marked in full. On a single line from column 3 to 7
            // the start is 3 and the length 4.
            range.start = line == from.line ? from.column : 0;
            range.length = (line == to.line ? to.column : int(text.size())) - range.start;
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selection.append(range);
        }
        const QPointF at(textLeft(), lineTop(line));
        laid.layout.draw(&painter, at, selection);
        if (line == m_caret.line && hasFocus())
            laid.layout.drawCursor(&painter, at, m_caret.column);
    }
}

void FindInFilesPane::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The number of visible rows and the horizontal range both depend on the viewport's size.
    updateScrollBars();
}

void FindInFilesPane::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Row height and character width come from the font, so the ranges have to be computed again.
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

void FindInFilesPane::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn only with the focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void FindInFilesPane::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void FindInFilesPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Position at = positionAt(event->position().toPoint());
    // With Shift the old anchor stays and the selection is extended to the click; otherwise both
    // ends meet there.
    setSelection(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
    m_selecting = true;
}

void FindInFilesPane::mouseMoveEvent(QMouseEvent *event)
{
    // The anchor stays where the press put it; only the caret follows the pointer.
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        setSelection(m_anchor, positionAt(event->position().toPoint()));
}

void FindInFilesPane::mouseReleaseEvent(QMouseEvent *event)
{
    m_selecting = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void FindInFilesPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer is selected, as a text pane does, then the jump is asked for.
    const Position at = positionAt(event->position().toPoint());
    const QString text = lineString(at.line);
    // The range grows both ways from the click: in "foo(bar" column 5 gives 4 to 7, the word
    // "bar".
    int start = at.column, end = at.column;
    while (start > 0 && isWordCharacter(text[start - 1]))
        --start;
    while (end < text.size() && isWordCharacter(text[end]))
        ++end;
    // Away from a word the single character after the click is selected; at the end of the line
    // the selection stays empty.
    if (start == end && end < text.size())
        ++end;
    // Set before the signal, so that a receiver finds the caret on the clicked line.
    setSelection({at.line, start}, {at.line, end});
    // Moves with the button still held must not change the selected word.
    m_selecting = false;
    emit doubleClicked();
}

void FindInFilesPane::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int last = lineCount() - 1;
    Position p = m_caret;
    switch (event->key()) {
    // At the start of a line the caret goes to the end of the line before; Right does the reverse
    // at the end of a line.
    case Qt::Key_Left:
        if (p.column > 0)
            --p.column;
        else if (p.line > 0)
            p = {p.line - 1, lineLength(p.line - 1)};
        break;
    case Qt::Key_Right:
        if (p.column < lineLength(p.line))
            ++p.column;
        else if (p.line < last)
            p = {p.line + 1, 0};
        break;
    // The column is kept here and limited in setSelection: from column 40 to a line of 12
    // characters the caret lands at 12, and the 40 is not remembered.
    case Qt::Key_Up: p.line = std::max(0, p.line - 1); break;
    case Qt::Key_Down: p.line = std::min(last, p.line + 1); break;
    case Qt::Key_PageUp: p.line = std::max(0, p.line - visibleLines()); break;
    case Qt::Key_PageDown: p.line = std::min(last, p.line + visibleLines()); break;
    case Qt::Key_Home: p = control ? Position{} : Position{p.line, 0}; break;
    case Qt::Key_End:
        p.line = control ? last : p.line;
        p.column = lineLength(p.line);
        break;
    default:
        // Other keys go on to the window, as a read-only text pane lets them.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    setSelection(event->modifiers() & Qt::ShiftModifier ? m_anchor : p, p);
}

void FindInFilesPane::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu;
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &FindInFilesPane::copy);
    copyAction->setEnabled(hasSelection());
    menu.addAction(tr("Select All"), this, &FindInFilesPane::selectAll);
    menu.addSeparator();
    // Only asks for clearing through a signal; the pane does not empty itself here.
    menu.addAction(tr("Clear Window"), this, &FindInFilesPane::clearWindowRequested);
    menu.exec(event->globalPos());
}

void FindInFilesPane::scrollContentsBy(int, int)
{
    // Rows are placed from the scroll bars' values at each paint, so a repaint is enough and the
    // distances are not needed.
    viewport()->update();
}

} // namespace qm::app
