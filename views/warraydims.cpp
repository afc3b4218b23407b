/*
 * Asks for one row index and hands it back when it is a whole number from 0 to the given last
 * index. ask() runs the dialog, OnOK() checks the text and stores the number, and rowIndex() is
 * read after acceptance; a cancelled dialog gives no value.
 */
#include "warraydims.h"

#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace qm::views {

Warraydims::Warraydims(int lastIndex, QWidget *parent)
    : QDialog(parent)
    , m_lastIndex(lastIndex)
{
    setWindowTitle(tr("Specify Array Dimensions"));
    auto *layout = new QFormLayout(this);
    m_rowEdit = new QLineEdit("0", this);
    m_rowEdit->setObjectName("1228");
    layout->addRow(tr("Row Index:"), m_rowEdit);
    // The column index is kept hidden: nothing reads it.
    m_columnEdit = new QLineEdit("0", this);
    m_columnEdit->setObjectName("1494");
    m_columnEdit->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &Warraydims::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_rowEdit->selectAll();
    m_rowEdit->setFocus();
}

void Warraydims::OnOK()
{
    bool ok = false;
    const int row = m_rowEdit->text().trimmed().toInt(&ok, 10);
    // toInt leaves ok false for empty text, for text that is not decimal and for a number too
    // large for int. With a last index of 7, "7" passes, while "8", "-1" and "" bring the message.
    if (!ok || row < 0 || row > m_lastIndex) {
        platform::ShowMessage("The row index must be from 0 to " + std::to_string(m_lastIndex)
                                  + ".",
                              platform::Icon::Warning);
        return;
    }
    m_row = row;
    accept();
}

std::optional<int> Warraydims::ask(int lastIndex, QWidget *parent)
{
    Warraydims dialog(lastIndex, parent);
    if (platform::execModal(dialog, "Warraydims") != QDialog::Accepted)
        return std::nullopt;
    return dialog.rowIndex();
}

} // namespace qm::views
