/*
 * Draws the text of a MaskBuffer as a grid of equal character cells and turns keys and mouse input
 * into calls on that buffer. The buffer holds text, colours, caret and selection, while the widget
 * holds the scroll position and two flags for work put off while it is hidden. Input changes the
 * buffer first, then syncView() fits the scroll bar to it and asks for a repaint. Code that
 * changes the buffer directly has to call syncView() itself.
 */
#include "mask_edit.h"

#include "views/common_control.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace qm::views {

// Tab and Backtab give the same key, so the direction is carried by the Shift flag that
// keyPressEvent() passes along. Letters and digits come out as Other and reach the buffer through
// OnChar() instead.
MaskKey maskKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return MaskKey::Backspace;
    case Qt::Key_Delete: return MaskKey::Delete;
    case Qt::Key_Left: return MaskKey::Left;
    case Qt::Key_Right: return MaskKey::Right;
    case Qt::Key_Up: return MaskKey::Up;
    case Qt::Key_Down: return MaskKey::Down;
    case Qt::Key_Home: return MaskKey::Home;
    case Qt::Key_End: return MaskKey::End;
    case Qt::Key_PageUp: return MaskKey::PageUp;
    case Qt::Key_PageDown: return MaskKey::PageDown;
    case Qt::Key_Insert: return MaskKey::Insert;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return MaskKey::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return MaskKey::Enter;
    case Qt::Key_Escape: return MaskKey::Escape;
    default: return MaskKey::Other;
    }
}

// Red is in the lowest byte: 0xC8B4A0 gives red 160, green 180, blue 200. Bits above the low 24
// are ignored.
QColor toQColor(Colour colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

CMaskEdit::CMaskEdit(QWidget *parent, std::unique_ptr<MaskBuffer> buffer)
    : QAbstractScrollArea(parent)
    , m_buffer(std::move(buffer))
{
    // Never a proportional fallback: the cells must line up in columns.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The viewport is the receiver of this connection, which lets CMemEdit drop it with
    // bar->disconnect(viewport()).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
}

CMaskEdit::~CMaskEdit() = default;

int CMaskEdit::SetText(const std::string &maskSource)
{
    const int result = m_buffer->SetText(maskSource);
    syncView();
    return result;
}

int CMaskEdit::cellWidth() const
{
    // At least 1, because positionAt() divides by it; lineHeight() is held above zero for the same
    // reason.
    return std::max(fontMetrics().horizontalAdvance(QLatin1Char('0')), 1);
}

int CMaskEdit::lineHeight() const
{
    return std::max(fontMetrics().height() + fontMetrics().leading(), 1);
}

int CMaskEdit::visibleLines() const
{
    // A line cut off at the bottom does not count: 105 px at 20 px a line gives 5. A viewport
    // lower than one line still gives 1.
    return std::max(viewport()->height() / lineHeight(), 1);
}

int CMaskEdit::firstLine() const
{
    // The bar counts text lines, not pixels. CMemEdit, whose bar counts addresses, overrides this
    // with 0.
    return verticalScrollBar()->value();
}

int CMaskEdit::positionAt(const QPoint &point) const
{
    const int line = firstLine() + std::max(point.y(), 0) / lineHeight();
    // A click lands on the cell under it, not between cells: cells are overwritten.
    const int column = std::max(point.x(), 0) / cellWidth();
    return m_buffer->positionOf(line, column);
}

QRect CMaskEdit::cellRect(int pos) const
{
    // The reverse of positionAt(). A line scrolled off above gets a negative top.
    const int line = m_buffer->lineOf(pos);
    const int column = pos - m_buffer->lineStart(line);
    return QRect(column * cellWidth(), (line - firstLine()) * lineHeight(), cellWidth(),
                 lineHeight());
}

void CMaskEdit::ApplyFont(const QFont &font)
{
    QFont fixed = font;
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    setFont(fixed);
    syncView();
}

void CMaskEdit::syncView()
{
    // The scroll range counts lines of the font: a hidden edit has it set at its show.
    if (!isVisible()) {
        // showEvent() makes up for this call once the edit is visible.
        m_syncPending = true;
        return;
    }
    m_syncPending = false;
    const int lines = m_buffer->lineCount();
    // The range is set before the value, since the bar clamps its value to the range. For 50 lines
    // with 10 visible it is 0 to 40.
    verticalScrollBar()->setRange(0, std::max(lines - visibleLines(), 0));
    verticalScrollBar()->setPageStep(visibleLines());
    const int caretLine = m_buffer->lineOf(m_buffer->caret());
    if (caretLine < verticalScrollBar()->value())
        verticalScrollBar()->setValue(caretLine);
    else if (caretLine >= verticalScrollBar()->value() + visibleLines())
        verticalScrollBar()->setValue(caretLine - visibleLines() + 1);
    viewport()->update();
}

void CMaskEdit::layOutWhenShown()
{
    // Start-up makes every debug window hidden; most are never opened in a session, so their
    // rows are built when they are first shown (or first read).
    m_layoutPending = true;
    if (isVisible())
        ensureLaidOut();
}

void CMaskEdit::ensureLaidOut()
{
    if (!m_layoutPending)
        return;
    // Cleared before the call, so a layout requested from inside layOut() is not wiped out
    // afterwards.
    m_layoutPending = false;
    layOut();
}

void CMaskEdit::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // The layout comes before the sync, which needs the final line count. Qt already reports the
    // widget as visible here, so neither is put off again.
    ensureLaidOut();
    if (m_syncPending)
        syncView();
}

void CMaskEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const std::string &text = m_buffer->display();
    const int cw = cellWidth();
    const int lh = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int selStart = m_buffer->selectionStart();
    const int selEnd = m_buffer->selectionEnd();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const int first = firstLine();
    // One line more than fits, so that a partly visible bottom line is painted too.
    const int last = first + viewport()->height() / lh + 1;
    int line = 0, column = 0;
    // Lines have no fixed length, so the walk starts at position 0 and merely counts through the
    // lines above the view.
    for (int pos = 0; pos < int(text.size()) && line <= last; ++pos) {
        const char c = text[std::size_t(pos)];
        if (line >= first) {
            const QRect cell(column * cw, (line - first) * lh, cw, lh);
            const bool selected = pos >= selStart && pos < selEnd;
            // Filled before the character test, so selected spaces and line ends are highlighted
            // as well.
            if (selected)
                painter.fillRect(cell, highlight);
            if (c != '\n' && c != ' ') {
                // Each character is placed by its own cell, so rounding in the font's advances
                // cannot shift later columns.
                painter.setPen(selected ? highlightText : toQColor(m_buffer->colourAt(pos)));
                painter.drawText(cell.left(), cell.top() + ascent, QString(QLatin1Char(c)));
            }
        }
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    // The caret is a 2 px bar at the left edge of its cell, drawn only with the focus and without
    // a selection.
    if (hasFocus() && selStart == selEnd) {
        const QRect caret = cellRect(m_buffer->caret());
        painter.fillRect(QRect(caret.left(), caret.top(), 2, lh), palette().color(QPalette::Text));
    }
}

void CMaskEdit::beepOnRefusal(int refusalsBefore)
{
    // The buffer's count is compared with the one taken before the input, so several refusals in
    // one key press beep once.
    if (m_buffer->refusals() != refusalsBefore)
        QApplication::beep();
}

void CMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // Tested before the buffer sees the key, so copying changes neither text nor caret.
    if (IsCopyKey(*event)) {
        CopySelectionToClipboard(m_buffer->CopyText());
        event->accept();
        return;
    }
    const int refusals = m_buffer->refusals();
    // A copy of the text, compared at the end to tell an edit from a mere caret move.
    const std::string before = m_buffer->display();
    m_buffer->OnKeyDown(maskKeyOf(event->key()), event->modifiers() & Qt::ShiftModifier,
                        visibleLines());
    // No Ctrl or Alt chord reaches the typing rule: Ctrl+V and Ctrl+X type nothing.
    const QString text = event->text();
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && text.size() == 1) {
        const char16_t c = text.at(0).unicode();
        // Printable ASCII is typed, and a character such as 0xE9 beeps. Control codes below 0x20,
        // like Return's 0x0D, do neither, as their keys went through OnKeyDown().
        if (c >= 0x20 && c <= 0x7E)
            m_buffer->OnChar(char(c));
        else if (c > 0x7E)
            QApplication::beep();
    }
    beepOnRefusal(refusals);
    event->accept();
    syncView();
    // Sent after the view is in step. Typing a character over an equal one leaves the text the
    // same and sends nothing.
    if (before != m_buffer->display())
        emit edited();
}

void CMaskEdit::clickAt(const QPoint &point)
{
    // Virtual because CMemEdit finds the clicked cell from its visible rows instead.
    m_buffer->OnLButtonDown(positionAt(point));
}

void CMaskEdit::mousePressEvent(QMouseEvent *event)
{
    // Any button takes the focus, but only the left one moves the caret.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        clickAt(event->position().toPoint());
    syncView();
}

void CMaskEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The fixed end of the drag is the selection end away from the caret. With selection 4 to 9
    // and the caret at 4 that is 9, so dragging to 12 passes 9 and 12. With no selection both ends
    // are the clicked position.
    m_buffer->setSelection(m_buffer->selectionStart() == m_buffer->caret()
                               ? m_buffer->selectionEnd()
                               : m_buffer->selectionStart(),
                           positionAt(event->position().toPoint()));
    viewport()->update();
}

void CMaskEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this in place of the second press, so a fast second click still places the caret.
    mousePressEvent(event);
}

void CMaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The debug edits have no context menu.
    event->accept();
}

void CMaskEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes how many lines fit, and with it the scroll range.
    syncView();
}

void CMaskEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret is painted only while the edit has the focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void CMaskEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace qm::views
