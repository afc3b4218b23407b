/*
 * Shows the fields of a search in editable combo boxes and check boxes and brings them back when
 * "Find" is pressed. The public members are the exchange with the caller: they are loaded into the
 * controls at the first show and written again on acceptance, while Cancel leaves them as they
 * were. The combo boxes' entries serve as the histories, which are rebuilt with the newest text
 * first.
 */
#include "find_in_files_dialog.h"

#include "platform/file_dialog_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::app {

static QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

static QComboBox *editableCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // Enter would otherwise add the typed text to the list; the histories are to change only on
    // acceptance.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(40);
    return combo;
}

CFindInFilesDlg::CFindInFilesDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("FindInFilesDialog");
    setWindowTitle(tr("Find In Files"));
    m_find = editableCombo(this);
    m_types = editableCombo(this);
    // These choices are fixed: loading the controls sets only the edit text of this box and leaves
    // its list alone.
    for (const char *types : {"*.c;*.asm;*.a51;*.src;*.h;*.inc;*.txt", "*.c;*.h",
                              "*.asm;*.a51;*.src;*.inc", "*.m51;*.lst;*.txt", "*.*"})
        m_types->addItem(QString::fromLatin1(types));
    m_folder = editableCombo(this);
    auto *browse = new QPushButton(tr("..."), this);
    browse->setObjectName("BrowseFolder");
    connect(browse, &QPushButton::clicked, this, &CFindInFilesDlg::browseFolder);
    m_wholeWord = new QCheckBox(tr("Match &whole word only"), this);
    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_subfolders = new QCheckBox(tr("Look in &subfolders"), this);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    auto *form = new QFormLayout;
    form->addRow(tr("Fi&nd what:"), m_find);
    form->addRow(tr("In files/file &types:"), m_types);
    // A row of a layout gets a label without a buddy, which would show the "&" itself.
    auto *folderLabel = new QLabel(tr("In &folder:"), this);
    folderLabel->setBuddy(m_folder);
    form->addRow(folderLabel, folderRow);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Find"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFindInFilesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFindInFilesDlg::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_wholeWord);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_subfolders);
    layout->addWidget(buttons);
}

void CFindInFilesDlg::showEvent(QShowEvent *event)
{
    // Only the first show loads the members. A later show, or one after an explicit load, keeps
    // what was typed into the controls.
    if (!m_loaded)
        loadControls();
    QDialog::showEvent(event);
}

void CFindInFilesDlg::loadControls()
{
    m_loaded = true;
    m_find->clear();
    for (const std::string &entry : findHistory)
        m_find->addItem(qs(entry));
    // Set after the entries are added, because the first entry added to an empty combo box becomes
    // current and replaces the edit text.
    m_find->setEditText(qs(findText));
    m_types->setEditText(qs(fileTypes));
    m_folder->clear();
    for (const std::string &entry : folderHistory)
        m_folder->addItem(qs(entry));
    m_folder->setEditText(qs(folder));
    m_wholeWord->setChecked(wholeWord);
    m_matchCase->setChecked(matchCase);
    m_subfolders->setChecked(subfolders);
}

void CFindInFilesDlg::browseFolder()
{
    const QString current = m_folder->currentText();
    // The typed text is used as the starting folder only if it names an existing one.
    const std::string start = QFileInfo(current).isDir() ? current.toStdString() : std::string();
    const std::optional<std::string> chosen
        = platform::getExistingFolder("Choose a folder.", start);
    // A cancelled choice leaves the typed folder as it is.
    if (!chosen)
        return;
    std::string folderText = *chosen;
    // A root keeps its only separator.
    while (folderText.size() > 1 && (folderText.back() == '/' || folderText.back() == '\\'))
        folderText.pop_back();
    m_folder->setEditText(qs(folderText));
}

// Reads the list entries only; text that was typed but not yet accepted is not among them.
static std::vector<std::string> comboEntries(const QComboBox &combo)
{
    std::vector<std::string> entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.push_back(combo.itemText(i).toStdString());
    return entries;
}

// The members are filled before the base class closes the dialog, since the caller reads them as
// soon as the modal run returns. The histories are built from the texts just read, so those come
// first.
void CFindInFilesDlg::accept()
{
    findText = m_find->currentText().toStdString();
    fileTypes = m_types->currentText().toStdString();
    folder = m_folder->currentText().toStdString();
    wholeWord = m_wholeWord->isChecked();
    matchCase = m_matchCase->isChecked();
    subfolders = m_subfolders->isChecked();
    findHistory = rebuiltHistory(findText, comboEntries(*m_find));
    folderHistory = rebuiltHistory(folder, comboEntries(*m_folder));
    QDialog::accept();
}

std::vector<std::string> rebuiltHistory(const std::string &current,
                                        const std::vector<std::string> &entries)
{
    // With current "b" and entries "a", "b", "c" the result is "b", "a", "c". An empty current
    // text is put first as well, and the length is not limited.
    std::vector<std::string> history{current};
    for (const std::string &entry : entries) {
        if (entry != current)
            history.push_back(entry);
    }
    return history;
}

} // namespace qm::app
