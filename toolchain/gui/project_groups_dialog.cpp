/*
 * Shows a list of group names and turns button clicks into calls of the caller's actions. The list
 * starts with fixed names and then takes in the project's own groups. Selected rows go through
 * forEachSelected(), a typed name through addTyped(); both end by calling `changed`. Every click
 * takes effect at once, so there is a Close button and nothing to cancel.
 */
#include "project_groups_dialog.h"

#include "platform/message_box.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qm::toolchain {

CFolderDlg::CFolderDlg(ProjectGroupsActions actions, QWidget *parent)
    : QDialog(parent)
    , m_actions(std::move(actions))
{
    setObjectName("ProjectGroupsDialog");
    setWindowTitle(tr("Project Groups"));
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char *name :
         {"Source Files", "Header Files", "Object Files", "Library Files", "Text Files"})
        m_list->addItem(QString::fromLatin1(name));
    // Without a `groups` function only the fixed names are listed. The other actions are called
    // without such a test, so the caller has to set them.
    if (m_actions.groups) {
        for (const std::string &group : m_actions.groups()) {
            const QString name = QString::fromStdString(group);
            // Case is ignored, so a project group "source files" adds no second row beside "Source
            // Files".
            if (!listed(name))
                m_list->addItem(name);
        }
    }
    m_name = new QLineEdit(this);
    m_addSelected = new QPushButton(tr("Add Group(s)"), this);
    m_removeSelected = new QPushButton(tr("Remove Group(s)"), this);
    auto *addTypedButton = new QPushButton(tr("Add"), this);
    connect(m_addSelected, &QPushButton::clicked, this, &CFolderDlg::addSelected);
    connect(m_removeSelected, &QPushButton::clicked, this, &CFolderDlg::removeSelected);
    connect(addTypedButton, &QPushButton::clicked, this, &CFolderDlg::addTyped);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CFolderDlg::updateButtons);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the dialog's result is Rejected even when groups were changed.
    connect(buttons, &QDialogButtonBox::rejected, this, &CFolderDlg::reject);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 3, 1);
    grid->addWidget(m_addSelected, 0, 1);
    grid->addWidget(m_removeSelected, 1, 1);
    grid->addWidget(m_name, 3, 0);
    grid->addWidget(addTypedButton, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    // Nothing is selected yet and no signal has come, so the buttons are set here.
    updateButtons();
}

bool CFolderDlg::listed(const QString &name) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> CFolderDlg::selectedNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        // Walking the rows gives the names in list order, whatever order they were selected in.
        if (item->isSelected() && !item->text().isEmpty())
            names.push_back(item->text().toStdString());
    }
    return names;
}

void CFolderDlg::updateButtons()
{
    const bool any = !m_list->selectedItems().isEmpty();
    m_addSelected->setEnabled(any);
    m_removeSelected->setEnabled(any);
}

void CFolderDlg::forEachSelected(const std::function<void(const std::string &)> &action)
{
    // The names are copied first, so an action that opens a question box cannot alter the set
    // being worked on.
    const std::vector<std::string> names = selectedNames();
    for (const std::string &name : names)
        action(name);
    if (!names.empty())
        m_actions.changed();
    updateButtons();
}

void CFolderDlg::addSelected()
{
    forEachSelected(m_actions.addGroup);
}

void CFolderDlg::removeSelected()
{
    // A group the user keeps is still a handled name: the tree is rebuilt all the same.
    forEachSelected([this](const std::string &name) { m_actions.removeGroup(name); });
}

void CFolderDlg::addTyped()
{
    const QString name = m_name->text();
    if (name.isEmpty()) {
        platform::ShowMessage("Invalid Folder Name");
        return;
    }
    // This runs for a listed name too: "Text Files" may be in the list without being a group of
    // the project.
    m_actions.addGroup(name.toStdString());
    m_actions.changed();
    if (!listed(name))
        m_list->addItem(name);
    updateButtons();
}

} // namespace qm::toolchain
