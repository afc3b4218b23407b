/*
 * Creates an empty source file, an empty project file, or both, from one dialog. Its two tabs
 * share one name field: a tab change stores the text in m_fileName or m_projectName and shows the
 * other. No file is created until accept(), which stores the visible name, calls createFile() and
 * createProjectFile() as the tab and the project box ask, and records the choices the caller reads
 * afterwards. The dialog closes as accepted even when a creation fails, so success has to be read
 * from fileCreated() and projectCreated().
 */
#include "new_file_dialog.h"

#include "platform/file_dialog_service.h"
#include "platform/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <filesystem>

namespace qm::toolchain {

static const char kCannotCreate[] = "Unable to create new file.";

CNewFileDialog::CNewFileDialog(bool startOnProjectTab, const std::vector<std::string> &families,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName("NewFileDialog");
    setWindowTitle(tr("New"));
    m_tabs = new QTabBar(this);
    m_tabs->addTab(tr("Files"));
    m_tabs->addTab(tr("Project"));

    // The index doubles as the NewFileKind value, so these texts must stay in the order of that
    // enum, and their number must match the size of m_kinds.
    static const char *const kindTexts[5]
        = {"Blank File", "C Source File", "ASM Source File", "C Header File", "ASM Header File"};
    auto *kindColumn = new QVBoxLayout;
    for (size_t i = 0; i < m_kinds.size(); ++i) {
        m_kinds[i] = new QRadioButton(tr(kindTexts[i]), this);
        kindColumn->addWidget(m_kinds[i]);
        connect(m_kinds[i], &QRadioButton::clicked, this,
                [this, i] { chooseKind(NewFileKind(i)); });
    }
    m_addToProjectBox = new QCheckBox(tr("Add to project"), this);
    m_addToBuildBox = new QCheckBox(tr("Add to build"), this);
    kindColumn->addWidget(m_addToProjectBox);
    kindColumn->addWidget(m_addToBuildBox);

    m_typeLabel = new QLabel(tr("Project Type:"), this);
    m_type = new QComboBox(this);
    m_type->addItems({tr("Blank Project"), tr("ASM Source Project"), tr("C Source Project")});
    m_familyLabel = new QLabel(tr("Select Device Family:"), this);
    m_families = new QListWidget(this);
    for (const std::string &family : families)
        m_families->addItem(QString::fromStdString(family));
    if (m_families->count() > 0)
        m_families->setCurrentRow(0);
    auto *projectColumn = new QVBoxLayout;
    projectColumn->addWidget(m_typeLabel);
    projectColumn->addWidget(m_type);
    projectColumn->addWidget(m_familyLabel);
    projectColumn->addWidget(m_families);

    m_nameLabel = new QLabel(tr("File name:"), this);
    m_name = new QLineEdit(this);
    auto *locationLabel = new QLabel(tr("Location:"), this);
    m_location = new QLineEdit(this);
    auto *browse = new QPushButton(tr("&..."), this);
    browse->setObjectName("BrowseLocation");
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press this button
    // instead of OK.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CNewFileDialog::browseLocation);
    auto *names = new QGridLayout;
    names->addWidget(m_nameLabel, 0, 0);
    names->addWidget(m_name, 0, 1, 1, 2);
    names->addWidget(locationLabel, 1, 0);
    names->addWidget(m_location, 1, 1);
    names->addWidget(browse, 1, 2);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewFileDialog::reject);

    auto *columns = new QHBoxLayout;
    columns->addLayout(kindColumn);
    columns->addLayout(projectColumn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(columns);
    layout->addLayout(names);
    layout->addWidget(buttons);

    connect(m_addToProjectBox, &QCheckBox::toggled, this, [this](bool on) {
        m_addToProject = on;
        updateAddToBuild();
    });
    connect(m_addToBuildBox, &QCheckBox::toggled, this, [this](bool on) { m_addToBuild = on; });

    chooseKind(NewFileKind::Blank);
    m_shownTab = startOnProjectTab ? 1 : 0;
    m_tabs->setCurrentIndex(m_shownTab);
    showTab(m_shownTab);
    // Connected last: the start shows its tab without moving the names between the tabs.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab == m_shownTab)
            return;
        // m_shownTab is still the tab being left here. Going from Files to Project with "main" in
        // the field stores "main" in m_fileName and shows m_projectName; going back does the
        // reverse.
        if (tab == 0) {
            m_projectName = m_name->text().toStdString();
            m_name->setText(QString::fromStdString(m_fileName));
        } else {
            m_fileName = m_name->text().toStdString();
            m_name->setText(QString::fromStdString(m_projectName));
        }
        m_shownTab = tab;
        showTab(tab);
    });
}

void CNewFileDialog::showTab(int tab)
{
    const bool files = tab == 0;
    m_nameLabel->setText(files ? tr("File name:") : tr("Project name:"));
    for (QRadioButton *kind : m_kinds)
        kind->setVisible(files);
    m_addToProjectBox->setVisible(files);
    m_addToBuildBox->setVisible(files);
    if (files)
        updateAddToBuild();
    for (QWidget *w : {static_cast<QWidget *>(m_families), static_cast<QWidget *>(m_familyLabel),
                       static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_typeLabel)}) {
        w->setVisible(!files);
        w->setEnabled(!files);
    }
}

void CNewFileDialog::chooseKind(NewFileKind kind)
{
    m_kind = kind;
    // setChecked() does not send clicked, so this loop does not call chooseKind() again.
    for (size_t i = 0; i < m_kinds.size(); ++i)
        m_kinds[i]->setChecked(i == size_t(kind));
    updateAddToBuild();
}

// Only a C or ASM source that also goes into the project can join the build. Disabling the box
// leaves its tick in place, so accept() has to look at both states.
void CNewFileDialog::updateAddToBuild()
{
    const bool source = m_kind == NewFileKind::CSource || m_kind == NewFileKind::AsmSource;
    m_addToBuildBox->setEnabled(m_addToProjectBox->isChecked() && source);
}

void CNewFileDialog::SetLocation(const std::string &location)
{
    m_location->setText(QString::fromStdString(location));
}

// The folder is read from its field at once, but the name comes from m_fileName, which lags behind
// the name field until a tab change or accept() stores it.
std::string CNewFileDialog::GetFilePath() const
{
    return joinLocation(m_location->text().toStdString(), m_fileName);
}

std::string CNewFileDialog::GetProjectPath() const
{
    return joinLocation(m_location->text().toStdString(), m_projectName);
}

std::string CNewFileDialog::GetLocationNoSlash() const
{
    return locationNoSlash(m_location->text().toStdString());
}

void CNewFileDialog::browseLocation()
{
    const std::string location = m_location->text().toStdString();
    std::error_code ec;
    // The error_code overload returns false for a path it cannot examine instead of throwing.
    const bool exists = std::filesystem::is_directory(location, ec);
    if (std::optional<std::string> chosen
        = platform::getExistingFolder("Choose a folder.", exists ? location : std::string()))
        SetLocation(*chosen);
}

void CNewFileDialog::createFile()
{
    if (m_fileName.empty())
        return;
    // Stored back so that GetFilePath() gives the path that is really created.
    m_fileName = newFileName(m_fileName, m_kind);
    if (createEmptyFile(GetFilePath()))
        m_fileCreated = true;
    else
        platform::ShowMessage(kCannotCreate);
}

void CNewFileDialog::createProjectFile()
{
    if (m_projectName.empty())
        return;
    // The check runs before the extension is added, so it sees just what was typed: "demo" becomes
    // "demo.wsp", while "demo.wsp" is refused with a message.
    if (m_projectName.find('.') != std::string::npos) {
        platform::ShowMessage("The name specified is not a valid name for a project");
        return;
    }
    m_projectName += ".wsp";
    if (createEmptyFile(GetProjectPath())) {
        m_projectCreated = true;
        if (QListWidgetItem *item = m_families->currentItem())
            m_family = item->text().toStdString();
    } else {
        platform::ShowMessage(kCannotCreate);
    }
}

void CNewFileDialog::accept()
{
    // The visible tab's name is taken from the field and trimmed. The other name keeps what the
    // last tab change stored, or stays empty if its tab was never shown.
    const bool filesTab = m_tabs->currentIndex() == 0;
    (filesTab ? m_fileName : m_projectName) = m_name->text().trimmed().toStdString();
    m_addToProject = m_addToProjectBox->isChecked();
    // For example, tick both boxes for a C source, then pick Blank File: the build box is still
    // ticked but disabled, so m_addToBuild becomes false.
    m_addToBuild = m_addToBuildBox->isEnabled() && m_addToBuildBox->isChecked();
    // With this box ticked the tab no longer decides: the file comes first, and the project is
    // tried only if the file was created. An empty project name makes createProjectFile() return
    // without a message, leaving just the new file.
    if (m_addToProject) {
        createFile();
        if (m_fileCreated)
            createProjectFile();
    } else if (filesTab) {
        createFile();
    } else {
        createProjectFile();
    }
    // Read by position in the type list: 0 is blank, 1 is ASM, and 2, a C source project, leaves
    // both flags false.
    m_asmProject = m_type->currentIndex() == 1;
    m_blankProject = m_type->currentIndex() == 0;
    QDialog::accept();
}

} // namespace qm::toolchain
