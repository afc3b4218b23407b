#pragma once

#include "views/model/mask_buffer.h"

#include <QAbstractScrollArea>

#include <memory>

namespace qm::views {

/// The key of the masked-edit table for a Qt key code.
MaskKey maskKeyOf(int qtKey);
QColor toQColor(Colour colour);

// One painted widget for every debug edit: the buffer's display text cell by cell in a
// fixed-pitch font, with per-cell colour, the caret and the selection. Keys go to the buffer's
// key table first, then, unless the key was handled, its character to the typing rule.
// Cut and Paste are not bound; Ctrl+C copies the selection's cells.
class CMaskEdit : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CMaskEdit(QWidget *parent = nullptr,
                       std::unique_ptr<MaskBuffer> buffer = std::make_unique<MaskBuffer>());
    ~CMaskEdit() override;

    MaskBuffer &buffer() { return *m_buffer; }
    const MaskBuffer &buffer() const { return *m_buffer; }
    int SetText(const std::string &maskSource);

    int cellWidth() const;
    int lineHeight() const;
    /// Whole text lines that fit the viewport.
    int visibleLines() const;
    /// The first text line drawn at the top of the viewport.
    virtual int firstLine() const;
    /// Display position under a viewport point.
    int positionAt(const QPoint &point) const;
    /// Viewport rectangle of one display position's cell.
    QRect cellRect(int pos) const;
    void ApplyFont(const QFont &font);

    /// Called after every change of the buffer from outside: repaint, scroll range.
    virtual void syncView();
    /// A layout put off while the edit was hidden, done now: for readers of a hidden edit's
    /// text.
    void ensureLaidOut();

signals:
    void edited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    /// Dragging with the left button selects from where the click put the caret.
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    /// Tab belongs to the edit (field to field), never to focus moves.
    bool focusNextPrevChild(bool next) override { return false; }

    /// After the buffer refused inputs: one beep, however many it counted.
    void beepOnRefusal(int refusalsBefore);
    virtual void clickAt(const QPoint &point);
    /// layOut() now while the edit is shown, else at its next show.
    void layOutWhenShown();
    /// Builds the buffer's text for the edit's size.
    virtual void layOut() { }

private:
    std::unique_ptr<MaskBuffer> m_buffer;
    bool m_layoutPending = false;
    bool m_syncPending = false;
};

} // namespace qm::views
