#pragma once

#include "app/file_view.h"

#include <QDockWidget>

#include <cstdint>
#include <string>

class QTabWidget;

namespace qm::editor {
class DocumentManager;
}
namespace qm::toolchain {
class BuildManager;
struct ProjectBuildConfig;
struct ProjectTreeLayout;
}
namespace qm::objfiles {
class CSymFile;
}
namespace qm::views {
class SymbolView;
}

namespace qm::app {

class BuildCommands;
class CommandHub;

// "Project Workspace": the project's files and groups, and the symbols of the loaded object.
class ProjectWorkspaceWnd : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int BarId = 59140;
    static constexpr int SymbolViewId = 59393;
    explicit ProjectWorkspaceWnd(QWidget *parent = nullptr);

    FileView *fileView() const { return m_fileView; }
    views::SymbolView *symbolView() const { return m_symbolView; }
    QTabWidget *tabs() const { return m_tabs; }

    void ClearFileView();
    /// The placeholder root shown while no project is loaded; the root stays forgotten.
    void ShowNewProjectRoot();
    QTreeWidgetItem *SetProjectRoot(const std::string &name);
    QTreeWidgetItem *AddGroupItem(const std::string &name, uint32_t flags);
    /// `path` is the file's full path; the item shows its name and extension.
    QTreeWidgetItem *AddFileItem(QTreeWidgetItem *parent, const std::string &path, bool inBuild,
                                 uint32_t groupFlags);
    /// Before a workspace save: the groups closed in the tree get their collapsed bit.
    void SyncGroupCollapsedFlags(toolchain::ProjectBuildConfig &record) const;
    /// Refills the Symbol View from the downloaded file's symbols.
    void UpdateSymbolView(const std::string &rootText, const objfiles::CSymFile &symbols);
    /// Rebuilds the File View.
    void refresh(const toolchain::ProjectTreeLayout &layout);

private:
    QTabWidget *m_tabs;
    FileView *m_fileView;
    views::SymbolView *m_symbolView;
};

// What the File View works on: the hub for its menus, the documents, and the project record
// and build commands for finding files, their build state and the tree's edits.
struct ProjectTreeParts
{
    CommandHub &hub;
    editor::DocumentManager &documents;
    toolchain::BuildManager &build;
    BuildCommands &buildCommands;
};

/// Binds the File View to its parts, which outlive the bar. Called once the window exists.
void connectProjectTree(ProjectWorkspaceWnd &bar, ProjectTreeParts parts);

} // namespace qm::app
