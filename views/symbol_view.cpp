/*
 * Shows the symbol model as a tree and offers the right-clicked symbol for watching. Filling goes
 * through the model first, then rebuild() makes one item per model node. Each item carries its
 * node index, which is how a click finds its way back to the model. The handler set by the owner
 * receives the candidate and the screen position.
 */
#include "symbol_view.h"

#include <QMouseEvent>

// Resources of a static library are registered by name, from the global namespace.
static void initSymbolIcons()
{
    Q_INIT_RESOURCE(symbol_icons);
}

namespace qm::views {

static const QIcon &iconOf(int image)
{
    // Built on the first call, because a QIcon needs the application object to exist. The order
    // must match the numbers from imageOf(), and an index outside 0 to 3 would read past the
    // array.
    static const QIcon icons[] = {
        QIcon(QStringLiteral(":/symbols/icons/symbols_empty.svg")),
        QIcon(QStringLiteral(":/symbols/icons/symbols_file.svg")),
        QIcon(QStringLiteral(":/symbols/icons/symbols_group.svg")),
        QIcon(QStringLiteral(":/symbols/icons/symbols_row.svg")),
    };
    return icons[image];
}

SymbolView::SymbolView(QWidget *parent)
    : QTreeWidget(parent)
{
    // Must come before rebuild(), whose icons load from these resources.
    initSymbolIcons();
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    rebuild();
}

void SymbolView::FillFromSymbols(const std::string &rootText, const objfiles::CSymFile &symbols)
{
    m_model.FillFromSymbols(rootText, symbols);
    rebuild();
}

void SymbolView::FillFromSymbols(const std::string &rootText,
                                 const SymbolTreeModel::SymbolSource &next)
{
    m_model.FillFromSymbols(rootText, next);
    rebuild();
}

void SymbolView::ResetRoot()
{
    m_root = nullptr;
}

QTreeWidgetItem *SymbolView::itemOfNode(int index) const
{
    // Returns null for an index outside the current nodes, -1 included.
    return index >= 0 && std::size_t(index) < m_items.size() ? m_items[std::size_t(index)]
                                                              : nullptr;
}

void SymbolView::rebuild()
{
    // Deletes the old items, so the pointers in m_items and m_root are stale until they are
    // refilled below.
    clear();
    m_items.assign(m_model.nodes().size(), nullptr);
    // Parents come before their children in the model, so one pass builds the tree.
    for (std::size_t i = 0; i < m_model.nodes().size(); ++i) {
        const SymbolTreeModel::Node &n = m_model.nodes()[i];
        // A negative parent makes a top-level item. A node with parent 1 goes under m_items[1],
        // which an earlier turn of the loop has already set.
        QTreeWidgetItem *item = n.parent < 0
                                    ? new QTreeWidgetItem(this)
                                    : new QTreeWidgetItem(m_items[std::size_t(n.parent)]);
        item->setText(0, QString::fromStdString(n.text));
        item->setIcon(0, iconOf(SymbolTreeModel::imageOf(n.kind)));
        // mousePressEvent() reads this index back to ask the model for the candidate.
        item->setData(0, Qt::UserRole, int(i));
        m_items[i] = item;
    }
    m_root = m_items.empty() ? nullptr : m_items.front();
    if (m_root)
        m_root->setExpanded(true);
}

void SymbolView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (!item)
        return;
    setCurrentItem(item);
    // A row without a candidate is still selected, but the handler isn't called.
    const std::optional<WatchCandidate> candidate
        = m_model.candidateAt(item->data(0, Qt::UserRole).toInt());
    // The handler is optional, and calling an empty std::function would throw.
    if (candidate && m_candidateHandler)
        m_candidateHandler(*candidate, event->globalPosition().toPoint());
}

void SymbolView::mouseReleaseEvent(QMouseEvent *event)
{
    // The left button's release does nothing here; the press already selected.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

} // namespace qm::views
