/*
 * Lets the user sort a project's files into lists to assemble, compile and link, with a code bank
 * for a linked file where banking is offered. The lists live in m_definition and the widgets are
 * just a view of it: a button handler changes m_definition, then showLists rebuilds every tree and
 * updateControls sets the buttons and the bank box to match. fillLists loads the definition from
 * the record when the dialog is built, and accept stores it back. A new action must keep that
 * order, change first and showLists after, or the rows on screen no longer match the definition.
 */
#include "build_dialog.h"

#include "platform/file_dialog_service.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "toolchain/dialog_folders.h"
#include "toolchain/project_build_config.h"
#include "toolchain/tool_vendor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm::toolchain {

static const char kNoProjectFiles[]
    = "There are no files in the project!\nUse the 'Add Files to Project ' button to add files "
      "so that they can be included in the build.";
static const char kDefaultsChosen[]
    = "Default assemble, compile, and link selections have been made based on project file "
      "extensions.\nEnsure that all files have been correctly included in build process.";

// The header labels and the undecorated root make the tree look like a plain two-column table.
// Single selection matters, because selectedRow looks at one item and the Add and Remove buttons
// act on one file.
static QTreeWidget *fileList(int locationWidth, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setColumnCount(2);
    list->setHeaderLabels({QObject::tr("File Name  "), QObject::tr("Location")});
    list->setColumnWidth(0, 128);
    list->setColumnWidth(1, locationWidth);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Rows follow the order of `paths`, and the trees are never sorted, so a row number is also an
// index into the vector shown. removeSelected depends on this.
static void showFiles(QTreeWidget *list, const std::vector<std::string> &paths)
{
    list->clear();
    for (const std::string &path : paths) {
        const platform::PathParts p = platform::splitPath(path);
        auto *item = new QTreeWidgetItem(
            list, {QString::fromStdString(p.name + p.extension),
                   QString::fromStdString(p.drive + p.folder)});
        // The full path is kept beside the split text, so handlers read it back unchanged instead
        // of joining the two columns again.
        item->setData(0, Qt::UserRole, QString::fromStdString(path));
    }
}

// Returns -1 when nothing is selected. Callers test for that before they ask for the item.
static int selectedRow(QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.front());
}

// A push button in a QDialog is auto-default unless told otherwise, and Enter could then press Add
// or Remove instead of OK.
static QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

CBuildDlg::CBuildDlg(ProjectBuildConfig &record, bool fromConfiguration, bool proMode,
                     DialogFolders &folders, QWidget *parent)
    : QDialog(parent)
    , m_record(record)
    , m_fromConfiguration(fromConfiguration)
    , m_folders(folders)
    , m_definition(record, proMode)
{
    setObjectName("BuildDialog");
    setWindowTitle(tr("Project Build Definition"));
    m_tabs = new QTabBar(this);
    m_stack = new QStackedWidget(this);
    static const char *const tabTexts[3] = {"Files to Assemble", "Files to Compile",
                                            "Files to Link"};
    static const char *const lowerTexts[3] = {"Files to be assembled:", "Files to be compiled:",
                                              "Files to be linked:"};
    static const char *const addAllTexts[3] = {"Add all A51 files", "Add all C files",
                                               "Add all OBJ files"};
    // Without a link list the third tab is left out, but its page is still built below.
    // updateControls and showLists can therefore use all three pages, m_bank and m_bankLabel
    // without a null test.
    const int tabCount = toolVendor(record.toolChainType).hasLinkList() ? 3 : 2;
    for (int i = 0; i < 3; ++i) {
        const Tab tab = Tab(i);
        auto *page = new QWidget(m_stack);
        Page &p = m_pages[size_t(i)];
        p.upper = fileList(239, page);
        p.lower = fileList(352, page);
        p.add = button(tr("Add"), page);
        p.addAll = button(tr(addAllTexts[i]), page);
        p.remove = button(tr("Remove"), page);
        p.removeAll = button(tr("Remove All"), page);
        // Each list beside a column of its buttons; the two lists share the page's height.
        auto *grid = new QGridLayout(page);
        auto *upperButtons = new QVBoxLayout;
        upperButtons->addWidget(p.add);
        upperButtons->addWidget(p.addAll);
        auto *lowerButtons = new QVBoxLayout;
        lowerButtons->addWidget(p.remove);
        lowerButtons->addWidget(p.removeAll);
        lowerButtons->addStretch(1);
        grid->addWidget(p.upper, 0, 0);
        grid->addLayout(upperButtons, 0, 1);
        grid->addWidget(new QLabel(tr(lowerTexts[i]), page), 1, 0);
        grid->addWidget(p.lower, 2, 0);
        grid->addLayout(lowerButtons, 2, 1);
        grid->setRowStretch(0, 1);
        grid->setRowStretch(2, 1);
        connect(p.add, &QPushButton::clicked, this, [this, tab] { addSelected(tab); });
        connect(p.addAll, &QPushButton::clicked, this, [this, tab] { addAll(tab); });
        connect(p.remove, &QPushButton::clicked, this, [this, tab] { removeSelected(tab); });
        connect(p.removeAll, &QPushButton::clicked, this, [this, tab] { removeAll(tab); });
        for (QTreeWidget *list : {p.upper, p.lower})
            connect(list, &QTreeWidget::itemSelectionChanged, this, &CBuildDlg::updateControls);
        // The external object button and the bank row belong to the link page alone. The stretch
        // is added after this block so that the extra button stays directly under the other two.
        if (tab == Tab::Link) {
            auto *external = button(tr("Add External OBJ"), page);
            connect(external, &QPushButton::clicked, this, &CBuildDlg::addExternalObject);
            upperButtons->addWidget(external);
            m_bankLabel = new QLabel(tr("Bank #"), page);
            m_bank = new QComboBox(page);
            grid->addWidget(m_bankLabel, 3, 0);
            grid->addWidget(m_bank, 3, 1);
            connect(m_bank, &QComboBox::activated, this, &CBuildDlg::bankChosen);
        }
        upperButtons->addStretch(1);
        m_stack->addWidget(page);
        if (i < tabCount)
            m_tabs->addTab(tr(tabTexts[i]));
    }
    // Tab and page numbers agree because both are added in the same order, and the tab that may be
    // left out is the last one.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_stack->setCurrentIndex(tab);
        updateControls();
    });

    // The bank number travels as item data, apart from the shown text: "BANK 2" carries 2. When
    // banking is not offered the box stays empty, and updateControls keeps it hidden.
    if (m_definition.bankingOffered()) {
        m_bank->addItem(tr("Common"), BuildDefinition::CommonBank);
        for (int bank = 1; bank <= 3; ++bank)
            m_bank->addItem(tr("BANK %1").arg(bank), bank);
    }

    auto *defaults = button(tr("Default Settings"), this);
    auto *addFiles = button(tr("Add Files to Project"), this);
    connect(defaults, &QPushButton::clicked, this, &CBuildDlg::defaultSettings);
    connect(addFiles, &QPushButton::clicked, this, [this] {
        if (addFilesToProject)
            addFilesToProject();
        // The callback may have changed the project, so its files are read again. This runs even
        // when no callback is set.
        m_definition.refillProjectFiles(m_record);
        showLists();
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addButton(defaults, QDialogButtonBox::ResetRole);
    buttons->addButton(addFiles, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBuildDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBuildDlg::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack);
    layout->addWidget(buttons);
    // Comes last because it fills the trees and sets the state of controls created above. Its
    // messages can therefore appear before the dialog itself is shown.
    fillLists();
}

// The lists are drawn before the messages, so the dialog is already complete when a box opens. The
// empty project is reported just for a dialog opened from the configuration, while the note about
// default choices is given in either case.
void CBuildDlg::fillLists()
{
    const BuildDefinition::FillNotes notes = m_definition.fill(m_record);
    showLists();
    if (notes.noProjectFiles && m_fromConfiguration)
        platform::ShowInformation(kNoProjectFiles);
    if (notes.defaultsChosen)
        platform::ShowInformation(kDefaultsChosen);
}

// Rebuilding the trees drops their selection, so the closing updateControls turns off Add and
// Remove and hides the bank box until a row is picked again.
void CBuildDlg::showLists()
{
    for (int i = 0; i < 3; ++i) {
        const Tab tab = Tab(i);
        showFiles(m_pages[size_t(i)].upper, m_definition.candidates(tab));
        showFiles(m_pages[size_t(i)].lower, m_definition.chosen(tab));
    }
    updateControls();
}

// Derives the state of all controls from the trees and the definition. It runs on every selection
// change, tab change and rebuild, so it must not alter the definition.
void CBuildDlg::updateControls()
{
    for (const Page &p : m_pages) {
        p.add->setEnabled(selectedRow(p.upper) >= 0);
        p.remove->setEnabled(selectedRow(p.lower) >= 0);
        p.addAll->setEnabled(p.upper->topLevelItemCount() > 0);
        p.removeAll->setEnabled(p.lower->topLevelItemCount() > 0);
    }
    QTreeWidget *linked = lowerList(Tab::Link);
    const int row = selectedRow(linked);
    const bool showBank = row >= 0 && m_definition.bankingOffered();
    m_bank->setVisible(showBank);
    m_bankLabel->setVisible(showBank);
    // Cleared before the early return, so that bankChosen cannot write to a file that is no longer
    // selected.
    m_bankKey.clear();
    if (!showBank)
        return;
    m_bankKey = linked->topLevelItem(row)->data(0, Qt::UserRole).toString().toStdString();
    const int index = m_bank->findData(m_definition.bankOf(m_bankKey));
    // A bank with no entry in the box gives -1 from findData and is shown as the first entry,
    // Common. The definition keeps its own value. Setting the index from code does not emit
    // activated, so bankChosen is not called from here.
    m_bank->setCurrentIndex(index < 0 ? 0 : index);
}

// Runs when the user picks an entry. The bank is stored under the path remembered by
// updateControls, and no list needs redrawing because the trees do not show banks.
void CBuildDlg::bankChosen(int index)
{
    if (m_bankKey.empty())
        return;
    const QVariant data = m_bank->itemData(index);
    m_definition.setBank(m_bankKey, data.isValid() ? data.toInt() : BuildDefinition::CommonBank);
}

// Adds by full path, whereas removeSelected goes by position in the chosen list.
void CBuildDlg::addSelected(Tab tab)
{
    QTreeWidget *upper = upperList(tab);
    const int row = selectedRow(upper);
    if (row < 0)
        return;
    m_definition.add(tab, upper->topLevelItem(row)->data(0, Qt::UserRole).toString().toStdString());
    showLists();
}

void CBuildDlg::addAll(Tab tab)
{
    m_definition.addAll(tab);
    showLists();
}

void CBuildDlg::removeSelected(Tab tab)
{
    const int row = selectedRow(lowerList(tab));
    if (row < 0)
        return;
    m_definition.remove(tab, std::size_t(row));
    showLists();
}

void CBuildDlg::removeAll(Tab tab)
{
    m_definition.removeAll(tab);
    showLists();
}

// Offers a file picked from disk to the link list without going through the candidates. Folder
// slot 0 supplies the starting folder and is updated after a choice; cancelling the file dialog
// leaves both folder and lists alone.
void CBuildDlg::addExternalObject()
{
    const std::optional<std::string> chosen = platform::getOpenFileName(
        "External Object Filename...", m_folders.GetRememberedFolder(0),
        platform::filterFromPipes("Object Files (*.obj)|*.obj|All Files (*.*)|*.*||"));
    if (!chosen)
        return;
    m_folders.RememberDialogFolder(0, {*chosen});
    m_definition.addExternalObject(*chosen);
    showLists();
}

// Replaces the lists in the definition alone, so the record still has its old content until OK.
void CBuildDlg::defaultSettings()
{
    m_definition.defaultSettings();
    showLists();
}

// The store must come before the base call, which ends the dialog: a caller that sees Accepted can
// then read the finished record.
void CBuildDlg::accept()
{
    m_definition.store(m_record);
    QDialog::accept();
}

} // namespace qm::toolchain
