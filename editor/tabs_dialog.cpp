/*
 * Edits the tab width and the tabs-as-spaces choice of one language at a time. Picking a row in
 * the list loads that language's values into the controls, so edits made for the previous language
 * are dropped at that moment. Nothing is written to the document manager until accept() has
 * checked the width, and then just the language selected at that time gets the values.
 */
#include "tabs_dialog.h"

#include "editor/document_manager.h"
#include "editor/model/lang_config.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm::editor {

CTabsDlg::CTabsDlg(DocumentManager &documents, QWidget *parent)
    : QDialog(parent)
    , m_documents(documents)
    , m_list(new QListWidget)
    , m_width(new QLineEdit)
    , m_yes(new QRadioButton("Yes"))
    , m_no(new QRadioButton("No"))
{
    setWindowTitle("Tab Configuration");
    m_list->setObjectName("Languages");
    m_width->setObjectName("TabWidth");
    m_yes->setObjectName("SpacesYes");
    m_no->setObjectName("SpacesNo");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select the language for tab configuration:"));
    layout->addWidget(m_list);
    auto *width = new QHBoxLayout;
    width->addWidget(new QLabel("Enter tab width:"));
    width->addWidget(m_width);
    layout->addLayout(width);
    auto *spaces = new QHBoxLayout;
    spaces->addWidget(new QLabel("Tabs entered as spaces?"));
    spaces->addWidget(m_yes);
    spaces->addWidget(m_no);
    layout->addLayout(spaces);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTabsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    for (const std::string &name : documents.languages().GetLanguageNames()) {
        if (name != editor_model::LanguageRegistry::kDefault)
            m_list->addItem(QString::fromStdString(name));
    }
    // Connected before the first row is chosen below, so that choice itself fills the width and
    // the buttons through showLanguage(). An empty list sends no signal, which is why that case
    // calls showLanguage() directly.
    connect(m_list, &QListWidget::currentTextChanged, this,
            [this](const QString &text) { showLanguage(text.toStdString()); });
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    else
        showLanguage("Assembly");
}

void CTabsDlg::showLanguage(const std::string &language)
{
    m_width->setText(QString::number(m_documents.GetLanguageTabWidth(language)));
    const bool spaces = m_documents.GetLanguageTabsAsSpaces(language);
    // The buttons share a parent and so exclude each other: checking one clears the other,
    // whichever of the two lines does it.
    m_yes->setChecked(spaces);
    m_no->setChecked(!spaces);
}

// Falls back to the name the constructor shows for an empty list, so accept() writes to the
// language whose values are on screen.
std::string CTabsDlg::language() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->text().toStdString() : std::string("Assembly");
}

// A change of selection reloads the controls, so select the language before calling
// setTabWidthText() or setTabsAsSpaces(). A name not in the list leaves the selection as it was.
void CTabsDlg::selectLanguage(const std::string &language)
{
    const auto found = m_list->findItems(QString::fromStdString(language), Qt::MatchExactly);
    if (!found.isEmpty())
        m_list->setCurrentItem(found.front());
}

void CTabsDlg::setTabWidthText(const QString &text)
{
    m_width->setText(text);
}

void CTabsDlg::setTabsAsSpaces(bool spaces)
{
    (spaces ? m_yes : m_no)->setChecked(true);
}

QString CTabsDlg::tabWidthText() const
{
    return m_width->text();
}

bool CTabsDlg::tabsAsSpaces() const
{
    return m_yes->isChecked();
}

void CTabsDlg::accept()
{
    bool number = false;
    // An empty text or one such as "4x" leaves `number` false and is refused together with widths
    // out of range; " 4 " is read as 4.
    const int width = m_width->text().trimmed().toInt(&number);
    if (!number || width < editor_model::SECEditLangConfig::kMinTabWidth
        || width > editor_model::SECEditLangConfig::kMaxTabWidth) {
        platform::ShowMessage("Please enter a tab width between 1 and 32.",
                              platform::Icon::Warning, platform::Buttons::Ok);
        m_width->setFocus();
        return;
    }
    const std::string name = language();
    m_documents.SetLanguageTabWidth(name, width);
    m_documents.SetLanguageTabsAsSpaces(name, tabsAsSpaces());
    QDialog::accept();
}

int CTabsDlg::DoModal()
{
    return platform::execModal(*this, "TabsDlg");
}

} // namespace qm::editor
