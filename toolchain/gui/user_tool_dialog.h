#pragma once

#include "toolchain/user_tools.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qm::toolchain {

// "User Tools": edits copies of the frame's user tools; OK hands them back in the order shown.
class CUserToolDlg : public QDialog
{
    Q_OBJECT
public:
    CUserToolDlg(std::vector<UserTool> tools, QWidget *parent = nullptr);

    /// After OK: the tools in the list's order.
    const std::vector<UserTool> &tools() const { return m_tools; }
    /// "Help": IDE Help; unset, the button does nothing.
    std::function<void()> showHelp;

    QListWidget *list() const { return m_list; }
    QLineEdit *menuTextEdit() const { return m_menuText; }
    QLineEdit *executableEdit() const { return m_executable; }
    QLineEdit *argumentsEdit() const { return m_arguments; }
    QLineEdit *folderEdit() const { return m_folder; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *upButton() const { return m_up; }
    QPushButton *downButton() const { return m_down; }

    void addTool();
    void removeTool();
    void moveTool(int step);
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChanged();
    void commitCurrentTool();
    void showTool(int row);
    void updateEnables();
    void browseExecutable();
    void browseFolder();

    std::vector<UserTool> m_tools;
    int m_current = -1;
    QListWidget *m_list;
    QLineEdit *m_menuText;
    QLineEdit *m_executable;
    QLineEdit *m_arguments;
    QLineEdit *m_folder;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_up;
    QPushButton *m_down;
    QPushButton *m_executableBrowse;
    QPushButton *m_folderBrowse;
    std::vector<QLabel *> m_labels;
};

} // namespace qm::toolchain
