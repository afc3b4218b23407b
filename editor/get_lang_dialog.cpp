/*
 * Shows the language names in a modal list and keeps the chosen one as a string that can still be
 * read after the dialog closes. Each selection change stores the choice at once, so OK only has to
 * end the dialog.
 */
#include "get_lang_dialog.h"

#include "platform/gui/modal_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::editor {

CGetLangDlg::CGetLangDlg(const std::vector<std::string> &languages, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget)
{
    setWindowTitle("Select Language");
    m_list->setObjectName("Languages");
    m_list->setSortingEnabled(true);
    for (const std::string &name : languages)
        m_list->addItem(QString::fromStdString(name));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // An empty text comes when no item is current; skipping it keeps the last choice, or the
    // initial "Default".
    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            m_language = text.toStdString();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_language = item->text().toStdString();
        accept();
    });
    // Must follow the connection above, so that selecting row 0 also sets m_language.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

// Cancel does not put m_language back, so callers must check this result before using language().
int CGetLangDlg::DoModal()
{
    return platform::execModal(*this, "CGetLangDlg") == QDialog::Accepted ? kOk : kCancel;
}

} // namespace qm::editor
