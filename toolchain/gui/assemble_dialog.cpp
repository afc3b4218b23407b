/*
 * Builds and runs a small modal form that asks for one file name. The edit is the working copy:
 * browsing or typing changes only its text, and accepting copies the trimmed text to the public
 * result. A caller therefore reads the result after the dialog was accepted.
 */
#include "assemble_dialog.h"

#include "platform/file_dialog_service.h"
#include "toolchain/dialog_folders.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::toolchain {

CAssembleDlg::CAssembleDlg(DialogFolders &folders, QWidget *parent)
    : QDialog(parent)
    , m_folders(folders)
{
    setObjectName("AssembleDialog");
    setWindowTitle(tr("Assemble a file"));
    m_file = new QLineEdit(this);
    m_file->setMinimumWidth(320);
    auto *browseButton = new QPushButton(tr("Browse"), this);
    browseButton->setObjectName("Browse");
    connect(browseButton, &QPushButton::clicked, this, &CAssembleDlg::browse);
    auto *row = new QHBoxLayout;
    row->addWidget(m_file, 1);
    row->addWidget(browseButton);
    auto *buttons = new QDialogButtonBox(this);
    // As the default button it answers Enter in the edit.
    buttons->addButton(tr("Assemble"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAssembleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAssembleDlg::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("File name:"), this));
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CAssembleDlg::browse()
{
    const std::optional<std::string> chosen = platform::getOpenFileName(
        "Assemble Filename...", m_folders.GetRememberedFolder(0),
        platform::filterFromPipes("Assembly Files (*.asm; *.a51; *.src)|*.asm;*.a51;*.src|"
                                  "All Files (*.*)|*.*||"));
    // Cancelling the file dialog leaves both the edit and the remembered folder alone.
    if (!chosen)
        return;
    // Slot 0 is the one the file dialog was opened with, so the next browse starts from this
    // choice.
    m_folders.RememberDialogFolder(0, {*chosen});
    m_file->setText(QString::fromStdString(*chosen));
}

void CAssembleDlg::accept()
{
    // Set here only, so after Cancel it is still as it was. An empty edit is passed on as an empty
    // name.
    fileName = m_file->text().trimmed().toStdString();
    QDialog::accept();
}

} // namespace qm::toolchain
