/*
 * Keeps one QProgressDialog between begin and end; outside that span step does nothing and
 * cancelled is false.
 */
#include "progress_dialog_display.h"

#include <QProgressDialog>

namespace qm::platform {

ProgressDialogDisplay::ProgressDialogDisplay(QWidget *parent)
    : m_parent(parent)
{ }

// Defined here because deleting the dialog needs the complete QProgressDialog type.
ProgressDialogDisplay::~ProgressDialogDisplay() = default;

void ProgressDialogDisplay::begin(const std::string &title, const std::string &text, int count)
{
    m_dialog = std::make_unique<QProgressDialog>(QString::fromStdString(text),
                                                 QObject::tr("Cancel"), 0, count, m_parent);
    m_dialog->setWindowTitle(QString::fromStdString(title));
    // Without this Qt would hold the dialog back until the work is expected to take a while.
    m_dialog->setMinimumDuration(0);
    m_dialog->setValue(0);
    m_dialog->show();
}

void ProgressDialogDisplay::step()
{
    if (m_dialog)
        m_dialog->setValue(m_dialog->value() + 1);
}

bool ProgressDialogDisplay::cancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

void ProgressDialogDisplay::end()
{
    m_dialog.reset();
}

} // namespace qm::platform
