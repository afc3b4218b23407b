/*
 * Shows one watch page as a tree of names and values and carries edits and removals back to it.
 * showRows() compares the tree with the page: when the labels and child counts agree it updates
 * the value texts in place, otherwise it builds the items anew. An edit goes from the delegate
 * through commitEdit() to the page, which is given the row and a path of child indices, and a
 * refresh command is then posted to the host. Without a page the tree is empty and refuses edits.
 */
#include "watch_tree_wnd.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace qm::views {

// Bytes from 0x80 up are shown as Latin-1.
static QString shown(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

namespace {

// The value cell's editor: it opens only on the value column of an editable row, and keeps
// the typed text only when the target took it.
class WatchValueDelegate : public QStyledItemDelegate
{
public:
    explicit WatchValueDelegate(WatchTreeWnd &tree) : QStyledItemDelegate(&tree), m_tree(tree) { }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (index.column() != 1 || !m_tree.canEdit(m_tree.itemFromIndex(index)))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        const QString before = index.data().toString();
        // The base class writes the typed text into the item first, so old and new are compared in
        // the same form and an unchanged text causes no write to the target.
        QStyledItemDelegate::setModelData(editor, model, index);
        const QString typed = index.data().toString();
        if (typed == before)
            return;
        // The editor's text stands only until the posted refresh shows what the target holds.
        if (!m_tree.commitEdit(m_tree.itemFromIndex(index), typed))
            model->setData(index, before);
    }

private:
    WatchTreeWnd &m_tree;
};

} // namespace

WatchTreeWnd::WatchTreeWnd(int controlId, QWidget *parent)
    : QTreeWidget(parent)
    , m_controlId(controlId)
{
    setObjectName(controlId == 3100 ? "Watch1" : "Watch2");
    setColumnCount(2);
    setHeaderLabels({tr("Name"), tr("Value")});
    header()->setStretchLastSection(false);
    setColumnWidth(0, 110);
    setColumnWidth(1, 140);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    // A view does not own its delegate; this one is deleted with the tree, which is its parent
    // object.
    setItemDelegate(new WatchValueDelegate(*this));
}

// The pointers change before the rows do, so an editor that closes while the items are cleared
// finds the new page, or none, and not the old one.
void WatchTreeWnd::setPage(WatchPage *page, WatchContext *context)
{
    m_page = page;
    m_context = context;
    showRows();
}

// Compares labels and child counts at each level and ignores values. A refresh that brings new
// values alone thus keeps the items, and with them what is expanded and selected.
static bool sameShape(const QTreeWidgetItem *item, const WatchRow &row)
{
    if (item->text(0) != shown(row.label) || item->childCount() != int(row.children.size()))
        return false;
    for (int i = 0; i < item->childCount(); ++i) {
        if (!sameShape(item->child(i), row.children[std::size_t(i)]))
            return false;
    }
    return true;
}

// Call it after sameShape() has succeeded: the children are indexed without a check of their
// number.
static void showValues(QTreeWidgetItem *item, const WatchRow &row)
{
    if (item->text(1) != shown(row.value))
        item->setText(1, shown(row.value));
    for (int i = 0; i < item->childCount(); ++i)
        showValues(item->child(i), row.children[std::size_t(i)]);
}

static QTreeWidgetItem *makeItem(const WatchRow &row)
{
    auto *item = new QTreeWidgetItem({shown(row.label), shown(row.value)});
    // Item flags cover both columns, so the delegate is what keeps the name column from being
    // edited.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    for (const WatchRow &child : row.children)
        item->addChild(makeItem(child));
    return item;
}

void WatchTreeWnd::showRows()
{
    const std::vector<WatchItem> empty;
    const std::vector<WatchItem> &items = m_page ? m_page->items() : empty;
    bool same = topLevelItemCount() == int(items.size());
    // The test of same stops at the first difference and also keeps the index within items when
    // the counts differ.
    for (int i = 0; same && i < topLevelItemCount(); ++i)
        same = sameShape(topLevelItem(i), items[std::size_t(i)].row);
    if (same) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            showValues(topLevelItem(i), items[std::size_t(i)].row);
        return;
    }
    clear();
    for (const WatchItem &item : items)
        addTopLevelItem(makeItem(item.row));
}

void WatchTreeWnd::SetTreeFont(const QFont &font)
{
    setFont(font);
}

// Gives the top-level index and the index of the direct child the item lies under, or -1 for a
// missing part. A grandchild under child 1 of row 2 gives {2, 1}, row 2 itself {2, -1}, and null
// {-1, -1}.
std::pair<int, int> WatchTreeWnd::rowOf(const QTreeWidgetItem *item)
{
    if (!item)
        return {-1, -1};
    auto *top = const_cast<QTreeWidgetItem *>(item);
    QTreeWidgetItem *under = nullptr;
    while (top->parent()) {
        under = top;
        top = top->parent();
    }
    const int index = top->treeWidget() ? top->treeWidget()->indexOfTopLevelItem(top) : -1;
    return {index, under ? top->indexOfChild(under) : -1};
}

bool WatchTreeWnd::canEdit(const QTreeWidgetItem *item) const
{
    return m_page && m_context && item && m_context->connectedIdle();
}

bool WatchTreeWnd::commitEdit(const QTreeWidgetItem *item, const QString &text)
{
    // Checked again because the target may have become busy or disconnected while the editor was
    // open.
    if (!canEdit(item))
        return false;
    // The child index at each level under the top-level row, so a member at any depth is found.
    std::vector<int> path;
    auto *top = const_cast<QTreeWidgetItem *>(item);
    // Walking upwards meets the deepest index first, so each one goes in at the front. The first
    // member of child 1 in row 2 gives index 2 and path {1, 0}; a top-level row gives an empty
    // path.
    for (; top->parent(); top = top->parent())
        path.insert(path.begin(), top->parent()->indexOfChild(top));
    const int index = top->treeWidget() ? top->treeWidget()->indexOfTopLevelItem(top) : -1;
    if (!m_page->EditValue(index, path, text.toLatin1().toStdString()))
        return false;
    if (m_host)
        m_host->postCommand(RefreshCommand);
    return true;
}

bool WatchTreeWnd::RemoveSelected()
{
    const auto [index, child] = rowOf(currentItem());
    // The child index is not used: with a member row selected, the whole watch it belongs to is
    // removed.
    if (!m_page || index < 0 || !m_page->RemoveAt(index))
        return false;
    showRows();
    return true;
}

void WatchTreeWnd::keyPressEvent(QKeyEvent *event)
{
    // The press is consumed without effect, as the removal happens on release.
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void WatchTreeWnd::keyReleaseEvent(QKeyEvent *event)
{
    // A held key also sends repeated releases; skipping those limits one long press to one removed
    // watch.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
        RemoveSelected();
        event->accept();
        return;
    }
    QTreeWidget::keyReleaseEvent(event);
}

void WatchTreeWnd::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_host)
        m_host->showWatchMenu(event->globalPos());
    // Accepted even without a host, so that the event does not travel up to the bar and open the
    // bar's own menu.
    event->accept();
}

} // namespace qm::views
