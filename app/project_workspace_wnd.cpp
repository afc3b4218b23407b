/*
 * Builds the dock window with its File View and Symbol View tabs and fills them. For the File
 * View, refresh takes a layout and sets a new root, adds the files that belong to no group, then
 * each group followed by its files. The File View remembers the root item, and the other methods
 * ask it for that item. The collapsed state travels both ways: group flags decide which groups are
 * opened, and SyncGroupCollapsedFlags writes the tree's state back to the record.
 */
#include "app/project_workspace_wnd.h"

#include "app/project_tree_model.h"
#include "platform/paths.h"
#include "toolchain/project_build_config.h"
#include "views/symbol_view.h"

#include <QIcon>
#include <QTabWidget>

namespace qm::app {

ProjectWorkspaceWnd::ProjectWorkspaceWnd(QWidget *parent)
    : QDockWidget(tr("Project Workspace"), parent)
{
    setObjectName("ProjectWorkspace");
    // Qt's parent ownership applies: the dock owns the tab widget, which owns both views, so the
    // member pointers are not deleted by hand.
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    m_fileView = new FileView(m_tabs);
    m_symbolView = new views::SymbolView(m_tabs);
    m_symbolView->setObjectName(QStringLiteral("SymbolView"));
    m_tabs->addTab(m_fileView, QIcon(QStringLiteral(":/projecttree/icons/tab_file_view.svg")),
                   tr("File View"));
    m_tabs->addTab(m_symbolView,
                   QIcon(QStringLiteral(":/projecttree/icons/tab_symbol_view.svg")),
                   tr("Symbol View"));
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setCurrentIndex(0);
    setWidget(m_tabs);
}

void ProjectWorkspaceWnd::ClearFileView()
{
    m_fileView->clearItems();
}

void ProjectWorkspaceWnd::ShowNewProjectRoot()
{
    m_fileView->ShowNewProjectRoot();
}

QTreeWidgetItem *ProjectWorkspaceWnd::SetProjectRoot(const std::string &name)
{
    // The old items go before the new root is inserted, and the new root is then registered,
    // because AddGroupItem and AddFileItem look it up in the File View.
    m_fileView->clearItems();
    QTreeWidgetItem *root
        = m_fileView->insertItem(nullptr, QString::fromStdString(name), TreeImage::Project);
    m_fileView->setProjectRoot(root);
    return root;
}

// The flags are not used here. A group is opened by AddFileItem when its files arrive, so one
// without files is left as inserted.
QTreeWidgetItem *ProjectWorkspaceWnd::AddGroupItem(const std::string &name, uint32_t)
{
    QTreeWidgetItem *root = m_fileView->projectRoot();
    // With no root yet, the group's name also serves for the root: adding "Drivers" to an empty
    // tree gives a project item "Drivers" with a group "Drivers" below it.
    if (!root) {
        root = m_fileView->insertItem(nullptr, QString::fromStdString(name), TreeImage::Project);
        m_fileView->setProjectRoot(root);
    }
    QTreeWidgetItem *group
        = m_fileView->insertItem(root, QString::fromStdString(name), TreeImage::Group);
    root->setExpanded(true);
    return group;
}

QTreeWidgetItem *ProjectWorkspaceWnd::AddFileItem(QTreeWidgetItem *parent, const std::string &path,
                                                  bool inBuild, uint32_t groupFlags)
{
    // A null parent means directly under the project root. That may be null as well, which is why
    // the parent is tested again before it is expanded.
    if (!parent)
        parent = m_fileView->projectRoot();
    QTreeWidgetItem *item = m_fileView->insertItem(
        parent, QString::fromStdString(fileItemText(path)),
        inBuild ? TreeImage::FileInBuild : TreeImage::FileOutOfBuild, path);
    // A collapsed group is not closed here, just not opened, since tree items start out closed.
    if (parent && (groupFlags & toolchain::GroupCollapsed) == 0)
        parent->setExpanded(true);
    m_fileView->viewport()->update();
    return item;
}

void ProjectWorkspaceWnd::SyncGroupCollapsedFlags(toolchain::ProjectBuildConfig &record) const
{
    QTreeWidgetItem *root = m_fileView->projectRoot();
    if (!root)
        return;
    // Only the root's direct children are looked at, and files among them are skipped. Tree and
    // record are matched by group name with case ignored, and the search ends at the first match.
    // Groups of the record that have no item in the tree keep their flags.
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem *item = root->child(i);
        if (m_fileView->GetItemKind(item) != TreeItemKind::Group)
            continue;
        const std::string name = platform::lowerAscii(item->text(0).toStdString());
        for (toolchain::ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get()) {
            if (platform::lowerAscii(g->name) != name)
                continue;
            // Just the collapsed bit is changed; the other bits in flags stay as they were.
            if (item->isExpanded())
                g->flags &= ~toolchain::GroupCollapsed;
            else
                g->flags |= toolchain::GroupCollapsed;
            break;
        }
    }
}

void ProjectWorkspaceWnd::UpdateSymbolView(const std::string &rootText,
                                           const objfiles::CSymFile &symbols)
{
    m_symbolView->FillFromSymbols(rootText, symbols);
}

void ProjectWorkspaceWnd::refresh(const toolchain::ProjectTreeLayout &layout)
{
    QTreeWidgetItem *root = SetProjectRoot(layout.rootText);
    // These files lie directly under the root, and the flags value 0 lets AddFileItem open it.
    for (const toolchain::TreeFileEntry &file : layout.files)
        AddFileItem(root, file.path, file.inBuild, 0);
    root->setExpanded(true);
    for (const toolchain::TreeGroupEntry &group : layout.groups) {
        QTreeWidgetItem *item = AddGroupItem(group.name, group.flags);
        for (const toolchain::TreeFileEntry &file : group.files)
            AddFileItem(item, file.path, file.inBuild, group.flags);
    }
}

} // namespace qm::app
