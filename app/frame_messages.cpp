/*
 * A modal message box is built from the text, icon and button set, and the call blocks until the
 * user has answered.
 */
#include "frame_messages_p.h"

#include <QMessageBox>

namespace qm::app {

FrameAnswer frameMessage(const std::string &text, FrameButtons buttons, FrameIcon icon)
{
    QMessageBox box;
    box.setWindowTitle("Quillmark IDE");
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case FrameIcon::None: break;
    case FrameIcon::Information: box.setIcon(QMessageBox::Information); break;
    case FrameIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case FrameIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case FrameIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case FrameButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case FrameButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case FrameButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Qt reports Escape as the box's escape button, so it gives No for YesNo and Cancel for
    // YesNoCancel. A box with just Ok ends in the default branch, which is also the fallback for
    // other results.
    switch (box.exec()) {
    case QMessageBox::Yes: return FrameAnswer::Yes;
    case QMessageBox::No: return FrameAnswer::No;
    case QMessageBox::Cancel: return FrameAnswer::Cancel;
    default: return FrameAnswer::Ok;
    }
}

} // namespace qm::app
