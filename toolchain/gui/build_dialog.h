#pragma once

#include "toolchain/build_definition.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;

namespace qm::toolchain {

class DialogFolders;
struct ProjectBuildConfig;

// "Project Build Definition": the files to assemble, compile and link, and the code bank of
// each linked file of a banked part. OK writes the lists into the record; Cancel changes
// nothing.
class CBuildDlg : public QDialog
{
    Q_OBJECT
public:
    using Tab = BuildDefinition::Tab;

    /// `record` and `folders` outlive the dialog. `fromConfiguration`: opened by Customize (an
    /// empty project is then pointed out).
    CBuildDlg(ProjectBuildConfig &record, bool fromConfiguration, bool proMode,
              DialogFolders &folders, QWidget *parent = nullptr);

    /// "Add Files to Project" runs this, then reads the project's files again.
    std::function<void()> addFilesToProject;

    const BuildDefinition &definition() const { return m_definition; }
    QTabBar *tabs() const { return m_tabs; }
    QTreeWidget *upperList(Tab tab) const { return m_pages[size_t(tab)].upper; }
    QTreeWidget *lowerList(Tab tab) const { return m_pages[size_t(tab)].lower; }
    QPushButton *addButton(Tab tab) const { return m_pages[size_t(tab)].add; }
    QPushButton *addAllButton(Tab tab) const { return m_pages[size_t(tab)].addAll; }
    QPushButton *removeButton(Tab tab) const { return m_pages[size_t(tab)].remove; }
    QPushButton *removeAllButton(Tab tab) const { return m_pages[size_t(tab)].removeAll; }
    QComboBox *bankCombo() const { return m_bank; }

    void addSelected(Tab tab);
    void addAll(Tab tab);
    void removeSelected(Tab tab);
    void removeAll(Tab tab);
    void addExternalObject();
    void defaultSettings();
    void accept() override;

private:
    struct Page
    {
        QTreeWidget *upper = nullptr;
        QTreeWidget *lower = nullptr;
        QPushButton *add = nullptr, *addAll = nullptr, *remove = nullptr, *removeAll = nullptr;
    };
    void fillLists();
    void showLists();
    void updateControls();
    void bankChosen(int index);

    ProjectBuildConfig &m_record;
    bool m_fromConfiguration;
    DialogFolders &m_folders;
    BuildDefinition m_definition;
    QTabBar *m_tabs;
    QStackedWidget *m_stack;
    std::array<Page, 3> m_pages;
    QComboBox *m_bank;
    QLabel *m_bankLabel;
    std::string m_bankKey;
};

} // namespace qm::toolchain
