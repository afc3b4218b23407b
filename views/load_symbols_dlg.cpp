/*
 * Lets the user pick one of the cached symbol paths or empty the list. The combo box mirrors
 * m_paths, and its text-changed signal keeps m_selectedPath equal to the entry shown, so the
 * choice is ready when OK closes the dialog.
 */
#include "load_symbols_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace qm::views {

CLoadSymbolsDlg::CLoadSymbolsDlg(std::vector<std::string> cachedPaths, QWidget *parent)
    : QDialog(parent)
    , m_paths(std::move(cachedPaths))
    , m_list(new QComboBox)
{
    setObjectName("305");
    setWindowTitle(tr("Load Debug Symbols"));
    m_list->setObjectName("1631");
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setMinimumContentsLength(60);
    auto *clear = new QPushButton(tr("Clear List"));
    clear->setObjectName("1632");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");

    auto *row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);

    connect(m_list, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { m_selectedPath = text.toStdString(); });
    connect(clear, &QPushButton::clicked, this, &CLoadSymbolsDlg::clearList);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to come last: it uses m_ok, and the text-changed connection must exist for filling the
    // list to set m_selectedPath.
    OnInitDialog();
}

// Also runs again after clearList, so it rebuilds everything from m_paths and resets the selection
// itself.
void CLoadSymbolsDlg::OnInitDialog()
{
    m_list->clear();
    m_selectedPath.clear();
    for (const std::string &path : m_paths)
        m_list->addItem(QString::fromStdString(path));
    if (m_list->count() > 0)
        m_list->setCurrentIndex(0);
    // With nothing listed there is nothing to download: OK would hand over an empty path.
    m_ok->setEnabled(m_list->count() > 0);
}

// The dialog stays open with OK disabled. m_cleared stays set even if the user then cancels.
void CLoadSymbolsDlg::clearList()
{
    m_paths.clear();
    m_cleared = true;
    OnInitDialog();
}

} // namespace qm::views
