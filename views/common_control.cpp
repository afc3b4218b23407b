/*
 * Recognises the copy key and fills the clipboard.
 */
#include "common_control.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace qm::views {

bool IsCopyKey(const QKeyEvent &event)
{
    // Alt is excluded because AltGr can arrive as Ctrl+Alt.
    return event.key() == Qt::Key_C && (event.modifiers() & Qt::ControlModifier)
           && !(event.modifiers() & Qt::AltModifier);
}

void CopySelectionToClipboard(const std::string &text)
{
    // Each byte becomes one Latin-1 character, and the explicit length keeps embedded NULs.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

} // namespace qm::views
