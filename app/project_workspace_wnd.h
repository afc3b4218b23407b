#pragma once

#include <QDockWidget>

class QTabWidget;
class QTreeWidget;

namespace qm::app {

// "Project Workspace": the project's files and groups, and the symbols of the loaded object.
class ProjectWorkspaceWnd : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int BarId = 59140;
    explicit ProjectWorkspaceWnd(QWidget *parent = nullptr);

    QTreeWidget *fileView() const { return m_fileView; }
    QTreeWidget *symbolView() const { return m_symbolView; }
    void ClearFileView();
    // The placeholder root shown while no project is loaded.
    void ShowNewProjectRoot();

private:
    QTabWidget *m_tabs;
    QTreeWidget *m_fileView;
    QTreeWidget *m_symbolView;
};

} // namespace qm::app
