/*
 * Prompts for an SFR page number and turns the hexadecimal text into an int from 0 to 256, with
 * ask() running the dialog and returning the number, or nothing on cancel.
 */
#include "sfr_page_num_dlg.h"

#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::views {

SfrPageNumDlg::SfrPageNumDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("SFR Page Number"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        tr("Enter SFR page number (in hex).\nSelect 'Cancel' if SFR exists on all pages."), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1514");
    layout->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK goes through OnOK rather than straight to accept(), so text that doesn't convert can keep
    // the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SfrPageNumDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SfrPageNumDlg::OnOK()
{
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty()) {
        m_page = 0;
        accept();
        return;
    }
    bool ok = false;
    // "1F" gives 31, and "1FF" gives 511, which ends as 256. Text too large for a uint fails to
    // convert, so it brings the warning and isn't clamped.
    const uint value = text.toUInt(&ok, 16);
    if (!ok) {
        platform::ShowMessage("Enter the SFR page number in hex.", platform::Icon::Warning);
        return;
    }
    // A page out of range stands for all pages.
    m_page = value > 256 ? 256 : int(value);
    accept();
}

std::optional<int> SfrPageNumDlg::ask(QWidget *parent)
{
    SfrPageNumDlg dialog(parent);
    if (platform::execModal(dialog, "SfrPageNumDlg") != QDialog::Accepted)
        return std::nullopt;
    return dialog.page();
}

} // namespace qm::views
