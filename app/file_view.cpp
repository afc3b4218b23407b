/*
 * Shows the project's groups and files as a tree and turns clicks, keys and menu choices into
 * calls on the host. An item's kind is worked out from its image and its position, and a file's
 * stored path is resolved through the host each time before use, so items that left the project
 * are passed over. Context menus are built from the selection by the command hub, and the chosen
 * id comes back to runCommand, which acts on the selection, the current item or the group name
 * remembered when the menu was built. Batch operations change the host's record first and then ask
 * for one rebuild of the tree.
 */
#include "app/file_view.h"

#include "app/command_hub.h"
#include "platform/gui/shell_open.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

// Outside the namespace: the resource's init function is declared where the macro stands.
static void initTreeIcons()
{
    Q_INIT_RESOURCE(project_tree_icons);
}

namespace qm::app {

namespace cmd = qm::resources::cmd;

static constexpr int kStrRemoveFiles = 61971;
static constexpr int kStrNewProject = 62044;

static QIcon imageIcon(TreeImage image)
{
    switch (image) {
    case TreeImage::Group:
        return QIcon(QStringLiteral(":/projecttree/icons/tree_group.svg"));
    case TreeImage::FileOutOfBuild:
        return QIcon(QStringLiteral(":/projecttree/icons/tree_file_out_of_build.svg"));
    case TreeImage::Project:
        return QIcon(QStringLiteral(":/projecttree/icons/tree_project.svg"));
    case TreeImage::FileInBuild:
        return QIcon(QStringLiteral(":/projecttree/icons/tree_file_in_build.svg"));
    }
    // Reached only for a value outside the enumeration, which gets an empty icon.
    return {};
}

static std::string toStd(const QString &text)
{
    return text.toUtf8().toStdString();
}

FileView::FileView(QWidget *parent)
    : QTreeWidget(parent)
{
    // The icons must be registered before ShowNewProjectRoot at the end of the constructor inserts
    // the first item.
    initTreeIcons();
    setObjectName(QStringLiteral("FileView"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(23, 20));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_menuRunner = [](QMenu *menu, const QPoint &pos) { menu->exec(pos); };
    ShowNewProjectRoot();
}

void FileView::setHost(std::unique_ptr<FileViewHost> host)
{
    m_host = std::move(host);
}

void FileView::setCommandHub(CommandHub *hub)
{
    m_hub = hub;
}

// The tree takes ownership of the new item. With a null parent it becomes a top-level item, sorted
// among the others there: "Timer.c" between "main.c" and "uart.c" gets index 1.
QTreeWidgetItem *FileView::insertItem(QTreeWidgetItem *parent, const QString &text,
                                      TreeImage image, const std::string &path)
{
    std::vector<std::string> siblings;
    const int count = parent ? parent->childCount() : topLevelItemCount();
    siblings.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        siblings.push_back(toStd((parent ? parent->child(i) : topLevelItem(i))->text(0)));
    const int index = int(sortedInsertIndex(siblings, toStd(text)));

    auto *item = new QTreeWidgetItem({text});
    item->setIcon(0, imageIcon(image));
    item->setData(0, ImageRole, int(image));
    item->setData(0, PathRole, QString::fromStdString(path));
    if (!path.empty())
        item->setToolTip(0, QString::fromStdString(path));
    if (parent)
        parent->insertChild(index, item);
    else
        insertTopLevelItem(index, item);
    // The kind can be asked for only after the insertion, because GetItemKind compares the item
    // with the first top-level one. An item without a kind stores -1.
    const auto kind = GetItemKind(item);
    item->setData(0, KindRole, kind ? int(*kind) : -1);
    return item;
}

void FileView::clearItems()
{
    clear();
    // clear() has deleted the items, so a kept root would dangle.
    m_root = nullptr;
}

// Shows a single placeholder item in an emptied tree. It is not recorded as the project root, so
// projectRoot() stays null.
void FileView::ShowNewProjectRoot()
{
    clearItems();
    QTreeWidgetItem *item = insertItem(
        nullptr, QString::fromStdString(resources::loadString(kStrNewProject)), TreeImage::Group);
    setCurrentItem(item);
}

std::optional<TreeItemKind> FileView::GetItemKind(const QTreeWidgetItem *item) const
{
    if (!item)
        return std::nullopt;
    // The same image can mean different kinds depending on position, so the check is made against
    // the tree as it is now and not read from KindRole.
    const bool first = item == topLevelItem(0);
    return itemKindOfImage(item->data(0, ImageRole).toInt(), first);
}

int FileView::CountSelected(bool project, bool files, bool groups) const
{
    int n = 0;
    for (const QTreeWidgetItem *item : selectedItems()) {
        const auto kind = GetItemKind(item);
        // Items without a kind count for nothing, whatever the flags.
        if (!kind)
            continue;
        if ((*kind == TreeItemKind::Project && project) || (*kind == TreeItemKind::File && files)
            || (*kind == TreeItemKind::Group && groups))
            ++n;
    }
    return n;
}

std::string FileView::itemPath(const QTreeWidgetItem *item)
{
    return item ? item->data(0, PathRole).toString().toStdString() : std::string();
}

std::optional<std::string> FileView::resolve(const QTreeWidgetItem *item) const
{
    // A null item has no kind and so fails this test too. A returned path therefore implies that a
    // host is set, which callers rely on when they use m_host unchecked.
    if (GetItemKind(item) != TreeItemKind::File || !m_host)
        return std::nullopt;
    return m_host->findProjectFile(itemPath(item));
}

// The item must not be null. One without a kind is treated as a file, and resolve then finds no
// path for it.
MenuSubject FileView::subjectOf(const QTreeWidgetItem *item) const
{
    MenuSubject s;
    s.kind = GetItemKind(item).value_or(TreeItemKind::File);
    s.text = toStd(item->text(0));
    if (s.kind == TreeItemKind::File) {
        const auto path = resolve(item);
        s.resolves = path.has_value();
        // The order matters: the host and the path are touched only once the file has resolved.
        s.inBuild = s.resolves && m_host->isFileInBuild(*path);
    } else if (s.kind == TreeItemKind::Project) {
        s.haveWorkspacePath = m_host && !m_host->workspacePath().empty();
    }
    return s;
}

// Files that no longer resolve are left out, so the result can be shorter than the selection.
std::vector<std::string> FileView::selectedFilePaths() const
{
    std::vector<std::string> paths;
    for (const QTreeWidgetItem *item : selectedItems()) {
        if (const auto path = resolve(item))
            paths.push_back(*path);
    }
    return paths;
}

std::vector<TreeMenuItem> FileView::menuForSelection()
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    const int n = CountSelected(true, true, true);
    if (n == 0)
        return {};
    if (n >= 2)
        return multiItemMenu(CountSelected(false, true, false) > 0);
    // The count skips items without a kind, so the selection may be longer than one. With two
    // selected and one of them kindless, n is 1 and this loop finds the item that was counted.
    QTreeWidgetItem *first = nullptr;
    for (QTreeWidgetItem *item : selected) {
        if (GetItemKind(item)) {
            first = item;
            break;
        }
    }
    const MenuSubject subject = subjectOf(first);
    // AddFileToGroup reads this name later in runCommand, so it is kept beyond the building of the
    // menu.
    if (subject.kind == TreeItemKind::Group)
        m_groupName = subject.text;
    return singleItemMenu(subject);
}

void FileView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (!m_hub)
        return;
    const std::vector<TreeMenuItem> items = menuForSelection();
    if (items.empty())
        return;
    std::vector<CommandHub::MenuLine> lines;
    for (const TreeMenuItem &item : items)
        lines.push_back({item.id, QString::fromStdString(item.text), item.enabled});
    // The callback may be called after the view is gone; the guarded pointer then turns it into a
    // no-op.
    QPointer<FileView> self(this);
    QMenu *menu = m_hub->buildItemMenu(lines, [self](int id) {
        if (self)
            self->runCommand(id);
    }, this);
    QPoint pos = event->globalPos();
    // A menu opened from the keyboard has no useful mouse position, so it is placed from the
    // viewport's width.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const MenuOffset offset = keyboardMenuOffset(viewport()->width());
        pos = viewport()->mapToGlobal(QPoint(offset.x, offset.y));
    }
    // The runner must return only when the menu is finished with, since the menu is deleted right
    // after.
    m_menuRunner(menu, pos);
    delete menu;
}

void FileView::forEachSelectedFile(const std::function<void(const std::string &)> &operation)
{
    if (!m_host)
        return;
    // The operations only change the record; the tree is rebuilt once at the end.
    const std::vector<std::string> paths = selectedFilePaths();
    for (const std::string &path : paths)
        operation(path);
    m_host->refreshProjectTree();
}

void FileView::removeSelectedFromProject()
{
    if (platform::AskQuestion(resources::loadString(kStrRemoveFiles)) != platform::Answer::Yes)
        return;
    // The lambda can use m_host unchecked, because forEachSelectedFile returns before calling it
    // when there is no host.
    forEachSelectedFile([this](const std::string &path) { m_host->removeFileFromProject(path); });
}

void FileView::runCommand(int id)
{
    switch (id) {
    case cmd::AddFilesToProject:
        if (m_host)
            m_host->addFilesToProjectDialog(std::string());
        break;
    case cmd::AddGroupsToProject:
        if (m_host)
            m_host->addGroupsToProject();
        break;
    case cmd::SaveProject:
        if (m_host)
            m_host->saveProject();
        break;
    case cmd::AddToBuild:
        forEachSelectedFile([this](const std::string &path) { m_host->addFileToBuild(path); });
        break;
    case cmd::RemoveFromBuild:
        forEachSelectedFile(
            [this](const std::string &path) { m_host->removeFileFromBuild(path); });
        break;
    case cmd::RemoveFromProject:
        removeSelectedFromProject();
        break;
    case cmd::AddFileToGroup:
        if (m_host)
            m_host->addFilesToProjectDialog(m_groupName);
        break;
    case cmd::RemoveGroup:
        // Works from the current item's text, not from the remembered group name or the whole
        // selection.
        if (QTreeWidgetItem *item = currentItem(); item && m_host)
            m_host->removeGroupAndRefresh(toStd(item->text(0)));
        break;
    case cmd::FileProperties:
        showProperties();
        break;
    case cmd::OpenContainingFolder:
        openContainingFolder();
        break;
    default:
        break;
    }
}

static platform::MessageRequest fileNameBox(const std::string &text)
{
    platform::MessageRequest request;
    request.text = text;
    request.caption = "File Name";
    return request;
}

void FileView::showProperties()
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    // Only a lone selected item is resolved; for other counts propertiesText gets the count and an
    // empty path and decides whether there is anything to show.
    const std::optional<std::string> path
        = selected.size() == 1 ? resolve(selected.first()) : std::nullopt;
    if (const auto text = propertiesText(int(selected.size()), path.has_value(),
                                         path.value_or(std::string())))
        platform::messageBox(fileNameBox(*text));
}

void FileView::openContainingFolder()
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    MenuSubject subject;
    std::string path;
    // With no item or several, the subject and path stay at their defaults and
    // containingFolderRequest decides by the count.
    if (selected.size() == 1) {
        subject = subjectOf(selected.first());
        if (subject.kind == TreeItemKind::Project && m_host)
            path = m_host->workspacePath();
        else if (subject.kind == TreeItemKind::File)
            path = resolve(selected.first()).value_or(std::string());
    }
    const auto request = containingFolderRequest(int(selected.size()), subject, path);
    if (!request)
        return;
    // A message takes the place of opening a folder; both never happen for one request.
    if (!request->message.empty()) {
        platform::messageBox(fileNameBox(request->message));
        return;
    }
    // Linux has no portable way to show the file selected, so its folder opens.
    if (platform::openFolder(request->folder) != platform::ShellOpenResult::Opened) {
        platform::MessageRequest warning;
        warning.text = "Could not open " + request->folder;
        warning.caption = "Warning";
        warning.icon = platform::Icon::Warning;
        platform::messageBox(warning);
    }
}

void FileView::openFile(const QTreeWidgetItem *item)
{
    if (const auto path = resolve(item))
        m_host->openSourceFile(*path);
}

void FileView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class goes first so that expanding and selection are settled before the current
    // item is read below.
    QTreeWidget::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A hit left of the item's text is its expand button: the tree's own handling is all.
    if (!index.isValid() || event->position().x() < visualRect(index).left())
        return;
    QTreeWidgetItem *item = currentItem();
    // The first top-level item stands for the project and is never opened as a file.
    if (!item || item == topLevelItem(0))
        return;
    openFile(item);
}

void FileView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Groups and unresolved files in the selection are skipped by openFile, so a mixed
        // selection opens just its files.
        for (const QTreeWidgetItem *item : selectedItems())
            openFile(item);
        break;
    case Qt::Key_Delete:
        // Without this check, Delete on a group alone would ask the removal question with no file
        // to remove.
        if (CountSelected(false, true, false) > 0)
            removeSelectedFromProject();
        break;
    default:
        break;
    }
    // The base class receives the handled keys as well, so the tree's own key handling stays in
    // effect.
    QTreeWidget::keyPressEvent(event);
}

} // namespace qm::app
