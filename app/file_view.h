#pragma once

#include "app/project_tree_model.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;

namespace qm::app {

class CommandHub;

/// What the File View asks of the frame. Every file operation takes the item's full path. The
/// "no refresh" operations are followed by one refreshProjectTree after the whole selection.
class FileViewHost
{
public:
    virtual ~FileViewHost() = default;
    virtual bool openSourceFile(const std::string &path) = 0;
    /// The project path the item's path still resolves to; nullopt when it left the project.
    virtual std::optional<std::string> findProjectFile(const std::string &path) const = 0;
    virtual bool isFileInBuild(const std::string &path) const = 0;
    virtual void addFileToBuild(const std::string &path) = 0;
    virtual void removeFileFromBuild(const std::string &path) = 0;
    virtual void removeFileFromProject(const std::string &path) = 0;
    virtual void refreshProjectTree() = 0;
    /// An empty group adds to the project's top level.
    virtual void addFilesToProjectDialog(const std::string &group) = 0;
    virtual void removeGroupAndRefresh(const std::string &group) = 0;
    virtual void addGroupsToProject() = 0;
    virtual void saveProject() = 0;
    /// Empty without a project record or before the project was saved.
    virtual std::string workspacePath() const = 0;
};

// The project's groups and files. Items carry their kind, image and full path as data; the tree
// holds nothing else, every change goes to the record through the host and comes back through
// a rebuild.
class FileView : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int ChildId = 59394;
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2;

    explicit FileView(QWidget *parent = nullptr);

    /// Until a host is set (a tree not bound to a frame) no file resolves and the commands do
    /// nothing.
    void setHost(std::unique_ptr<FileViewHost> host);
    /// Builds the context menus. Open and Save Project keep the frame's handlers, which are
    /// the ones the tree would run; Save Project As is never the tree's, as it must always ask
    /// for a name.
    void setCommandHub(CommandHub *hub);
    /// Tests replace the modal exec of a context menu; the default runs QMenu::exec.
    using MenuRunner = std::function<void(QMenu *menu, const QPoint &globalPos)>;
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

    /// Inserts among its siblings sorted by text (case ignored), after equal texts.
    QTreeWidgetItem *insertItem(QTreeWidgetItem *parent, const QString &text, TreeImage image,
                                const std::string &path = {});
    void ShowNewProjectRoot();
    QTreeWidgetItem *projectRoot() const { return m_root; }
    void setProjectRoot(QTreeWidgetItem *root) { m_root = root; }
    /// Deletes every item and forgets the root.
    void clearItems();

    std::optional<TreeItemKind> GetItemKind(const QTreeWidgetItem *item) const;
    int CountSelected(bool project, bool files, bool groups) const;
    static std::string itemPath(const QTreeWidgetItem *item);

    /// Runs a command of the tree's menus on the current selection.
    void runCommand(int id);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<TreeMenuItem> menuForSelection();
    MenuSubject subjectOf(const QTreeWidgetItem *item) const;
    std::optional<std::string> resolve(const QTreeWidgetItem *item) const;
    std::vector<std::string> selectedFilePaths() const;
    void openFile(const QTreeWidgetItem *item);
    void forEachSelectedFile(const std::function<void(const std::string &)> &operation);
    void removeSelectedFromProject();
    void showProperties();
    void openContainingFolder();

    std::unique_ptr<FileViewHost> m_host;
    QPointer<CommandHub> m_hub;
    MenuRunner m_menuRunner;
    QTreeWidgetItem *m_root = nullptr;
    std::string m_groupName; ///< the group the last group menu was opened on
};

} // namespace qm::app
