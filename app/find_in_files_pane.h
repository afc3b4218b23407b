#pragma once

#include "app/find_in_files_results.h"

#include <QAbstractScrollArea>

#include <string>
#include <string_view>

namespace qm::app {

// The Find in Files pane: a read-only text view that draws only the lines it shows, so that
// appending a large batch of results costs about as much as copying it. It selects, copies and
// moves its caret as a read-only text pane does.
class FindInFilesPane : public QAbstractScrollArea
{
    Q_OBJECT
public:
    /// A place in the text: a line counted from 0 and a character index in it.
    struct Position
    {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position &) const = default;
    };

    explicit FindInFilesPane(QWidget *parent = nullptr);

    void appendText(std::string_view text);
    void clear();
    int lineCount() const { return m_lines.lineCount(); }
    /// At most 2048 characters, as the jump parsers expect.
    std::string lineText(int line) const;
    /// The whole text, its lines joined by "\n".
    std::string text() const { return m_lines.text(); }

    Position anchor() const { return m_anchor; }
    Position caret() const { return m_caret; }
    /// Both ends are moved inside the text; the caret is scrolled into view.
    void setSelection(Position anchor, Position caret);
    bool hasSelection() const { return m_anchor != m_caret; }
    std::string selectedText() const;
    void copy() const;
    void selectAll();
    int lineOfSelectionStart() const { return std::min(m_anchor, m_caret).line; }
    /// The middle of the left edge of the character at `p`, in viewport coordinates.
    QPoint pointOf(Position p) const;

signals:
    void doubleClicked();
    /// The context menu's Clear Window.
    void clearWindowRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QString lineString(int line) const;
    int lineLength(int line) const { return static_cast<int>(lineString(line).size()); }
    int lineHeight() const;
    int visibleLines() const;
    int textLeft() const;
    int lineTop(int line) const;
    Position clamped(Position p) const;
    Position positionAt(const QPoint &point) const;
    void updateScrollBars();
    void ensureVisible(Position p);

    FindResultLines m_lines;
    Position m_anchor, m_caret;
    bool m_selecting = false;
};

} // namespace qm::app
