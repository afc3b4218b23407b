#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qm::toolchain {

/// What the groups dialog changes, given by its caller (the frame's project record).
struct ProjectGroupsActions
{
    std::function<std::vector<std::string>()> groups; ///< the project's groups in order
    std::function<void(const std::string &)> addGroup;
    /// Removes the group (asking first when it holds files); false when the user said No.
    std::function<bool(const std::string &)> removeGroup;
    /// After a change: the tree is rebuilt and the project marked modified.
    std::function<void()> changed;
};

// "Project Groups": adds and removes the project's groups. The list offers the usual group
// names and every group the project has.
class CFolderDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFolderDlg(ProjectGroupsActions actions, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QLineEdit *nameEdit() const { return m_name; }
    QPushButton *addSelectedButton() const { return m_addSelected; }
    QPushButton *removeSelectedButton() const { return m_removeSelected; }

    /// "Add Group(s)": each selected name becomes a group.
    void addSelected();
    /// "Remove Group(s)": each selected name's group is removed; the names stay listed.
    void removeSelected();
    /// "Add": the typed name becomes a group and joins the list.
    void addTyped();

private:
    std::vector<std::string> selectedNames() const;
    void forEachSelected(const std::function<void(const std::string &)> &action);
    bool listed(const QString &name) const;
    void updateButtons();

    ProjectGroupsActions m_actions;
    QListWidget *m_list;
    QLineEdit *m_name;
    QPushButton *m_addSelected;
    QPushButton *m_removeSelected;
};

} // namespace qm::toolchain
