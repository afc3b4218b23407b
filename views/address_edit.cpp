#include "address_edit.h"

#include <QFontDatabase>
#include <QKeyEvent>

namespace qm::views {

// No font of its own: a font set lays the text out and so loads the font, and the memory
// windows give the box theirs at once.
CAddressEdit::CAddressEdit(QWidget *parent)
    : QLineEdit(parent)
{ }

void CAddressEdit::SetDefaultFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
}

void CAddressEdit::SetLogFont(const QFont &font)
{
    setFont(font);
    update();
}

void CAddressEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit goRequested(text());
        event->accept();
        return;
    case Qt::Key_Escape:
        setCursorPosition(0);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace qm::views
