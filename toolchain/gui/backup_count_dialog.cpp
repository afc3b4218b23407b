/*
 * Asks for a count and hands it back in a public field that starts with the caller's value. The
 * field changes only when valid text is accepted, so Cancel keeps the old count.
 */
#include "backup_count_dialog.h"

#include "platform/message_box.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace qm::toolchain {

CBackupNum::CBackupNum(uint32_t count, QWidget *parent)
    : QDialog(parent)
    , backupCount(count)
{
    setObjectName("BackupCountDialog");
    setWindowTitle(tr("Enter the number of backup files"));
    // Wide enough for the whole caption beside the title bar's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
    m_count = new QLineEdit(QString::number(count), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBackupNum::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBackupNum::reject);
    auto *form = new QFormLayout(this);
    form->addRow(tr("Backup files:"), m_count);
    form->addRow(buttons);
}

void CBackupNum::accept()
{
    bool ok = false;
    // Blanks around the number are dropped, so " 5 " gives 5. Empty text, letters, -1 and values
    // too large for the type clear ok.
    const uint value = m_count->text().trimmed().toUInt(&ok);
    if (!ok) {
        platform::ShowMessage("Please enter a positive integer.", platform::Icon::Warning,
                              platform::Buttons::Ok);
        m_count->setFocus();
        // Returning without QDialog::accept() keeps the dialog open, with the focus back in the
        // edit.
        return;
    }
    backupCount = value;
    QDialog::accept();
}

} // namespace qm::toolchain
