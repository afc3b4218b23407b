#include "project_workspace_wnd.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>

namespace qm::app {

static QTreeWidget *makeTree(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    return tree;
}

ProjectWorkspaceWnd::ProjectWorkspaceWnd(QWidget *parent)
    : QDockWidget(tr("Project Workspace"), parent)
{
    setObjectName("ProjectWorkspace");
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    m_fileView = makeTree(m_tabs);
    m_symbolView = makeTree(m_tabs);
    m_tabs->addTab(m_fileView, tr("File View"));
    m_tabs->addTab(m_symbolView, tr("Symbol View"));
    setWidget(m_tabs);
    ShowNewProjectRoot();
}

void ProjectWorkspaceWnd::ClearFileView()
{
    m_fileView->clear();
}

void ProjectWorkspaceWnd::ShowNewProjectRoot()
{
    m_fileView->clear();
    auto *root = new QTreeWidgetItem(m_fileView, {tr("New_Project")});
    root->setExpanded(true);
}

} // namespace qm::app
