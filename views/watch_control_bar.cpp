/*
 * Hosts two watch trees in a tabbed dock window and forwards their list operations to one
 * WatchBook, which holds the data of both pages. The trees point straight into the book's pages,
 * so they are detached before the book is replaced or destroyed. Calls that add, remove or refresh
 * watches end by redrawing the trees, while setting a base changes just the book. A bar that is
 * not yet bound runs on a local object that finds no symbol and fails reads.
 */
#include "watch_control_bar.h"

#include "objfiles/omf_records.h"
#include "views/dock_room.h"
#include "views/tab_wnd.h"
#include "views/watch_tree_wnd.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace qm::views {

namespace {

// The bar before the frame binds it: nothing connected, no symbols.
class UnboundWatch final : public WatchMemory, public WatchSymbolSource, public WatchContext
{
public:
    std::int32_t read(std::uint8_t *, std::uint32_t, std::uint32_t, std::uint8_t) override
    {
        return -1;
    }
    std::int32_t write(const std::uint8_t *, std::uint32_t, std::uint32_t,
                       std::uint8_t) override
    {
        return 0;
    }
    bool connected() const override { return false; }
    std::int32_t commit(const std::uint8_t *, std::uint32_t, std::uint32_t,
                        std::uint8_t) override
    {
        return -1;
    }
    std::int32_t readSfrSnapshot(std::uint8_t *, std::uint8_t, std::uint32_t,
                                 std::uint16_t) override
    {
        return -1;
    }
    void setPassCache(bool) override { }
    bool FindSymbol(const std::string &, objfiles::OmfSymbolRecord &) const override
    {
        return false;
    }
    bool FindSymbolInModule(const std::string &, const std::string &, int,
                            objfiles::OmfSymbolRecord &) const override
    {
        return false;
    }
    bool LookupScopedSymbol(const std::string &, const std::string &, const std::string &,
                            objfiles::OmfSymbolRecord &) const override
    {
        return false;
    }
    int vendor() const override { return -1; }
    bool hitechPro() const override { return false; }
    int family() const override { return 0; }
    std::string activeDocumentPath() const override { return {}; }
    bool connectedIdle() const override { return false; }
    std::optional<int> askSfrPage() override { return std::nullopt; }
};

// One object serves as memory, symbols and context at once. Being a function-local static it
// outlasts the book built on it, so the references passed to bind() stay valid.
UnboundWatch &unbound()
{
    static UnboundWatch instance;
    return instance;
}

} // namespace

WatchControlBar::WatchControlBar(QWidget *parent)
    : QDockWidget(tr("Watch Window"), parent)
{
    setObjectName("WatchWindow");
    m_tabs = new TabWnd(this);
    for (int page = 0; page < 2; ++page) {
        // Page 0 gets control id 3100 and page 1 gets 3101; the tree picks its object name by that
        // id.
        m_trees[std::size_t(page)] = new WatchTreeWnd(3100 + page, m_tabs);
        m_tabs->addTab(m_trees[std::size_t(page)], page == 0 ? tr("Watch1") : tr("Watch2"));
    }
    setWidget(m_tabs);
    bind(unbound(), unbound(), unbound());
    // Connected after bind(): adding the first tab already emits currentChanged, and the lambda
    // would then use a book that does not exist yet.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { m_book->setActivePage(index); });
}

// The book is a member and goes before the base class deletes the child trees, so their pointers
// into it are cleared while both still exist.
WatchControlBar::~WatchControlBar()
{
    // An open value editor commits when it closes: the trees must not reach the pages then.
    for (WatchTreeWnd *tree : m_trees)
        tree->setPage(nullptr, nullptr);
}

void WatchControlBar::bind(WatchMemory &memory, const WatchSymbolSource &symbols,
                           WatchContext &context)
{
    // Assigning the new book below frees the old one with its pages, so the trees let go of them
    // first.
    for (WatchTreeWnd *tree : m_trees)
        tree->setPage(nullptr, nullptr);
    m_book = std::make_unique<WatchBook>(memory, symbols, context);
    m_context = &context;
    // The new book has seen no tab change, so it is told which tab is showing; after that the
    // currentChanged connection keeps the two in step.
    m_book->setActivePage(m_tabs->currentIndex());
    for (int page = 0; page < 2; ++page)
        m_trees[std::size_t(page)]->setPage(&m_book->page(page), &context);
}

void WatchControlBar::setHost(WatchTreeHost *host)
{
    for (WatchTreeWnd *tree : m_trees)
        tree->setHost(host);
}

WatchTreeWnd *WatchControlBar::activeTree() const
{
    return tree(m_book->activePage());
}

int WatchControlBar::watchCount() const
{
    // Counts top-level watches: 3 on the first page and 2 on the second give 5, however many
    // member rows hang under them.
    return int(m_book->page(0).items().size() + m_book->page(1).items().size());
}

void WatchControlBar::showRows()
{
    for (WatchTreeWnd *tree : m_trees)
        tree->showRows();
}

void WatchControlBar::setVisible(bool visible)
{
    // The base class is named in the lambda because a plain setVisible(v) would call this override
    // again without end.
    setVisibleWithRoomOnScreen(*this, visible, [this](bool v) { QDockWidget::setVisible(v); });
}

void WatchControlBar::ClearAll()
{
    m_book->ClearAll();
    showRows();
}

void WatchControlBar::InsertWatch(const WatchSymbol &symbol, int selector)
{
    m_book->InsertWatch(symbol, selector);
    showRows();
}

bool WatchControlBar::AddWatch(const std::string &typedName, int typeOverride, int line)
{
    const bool added = m_book->AddWatch(typedName, typeOverride, line);
    // The trees are redrawn whether or not the watch was added; the result is kept aside for the
    // caller.
    showRows();
    return added;
}

int WatchControlBar::RestoreWatchList(const WatchList &list, int selector)
{
    const int result = m_book->RestoreWatchList(list, selector);
    showRows();
    return result;
}

std::optional<WatchList> WatchControlBar::GetWatchList(int selector) const
{
    return m_book->GetWatchList(selector);
}

void WatchControlBar::RefreshAll()
{
    m_book->RefreshAll();
    showRows();
}

void WatchControlBar::SetActiveBase(int base)
{
    // Nothing is redrawn here; a caller that needs the trees compared with the pages again calls
    // showRows().
    m_book->page(m_book->activePage()).setBase(base);
}

int WatchControlBar::GetActiveBase() const
{
    return m_book->page(m_book->activePage()).base();
}

void WatchControlBar::SetBase(int page, int base)
{
    m_book->SetBase(page, base);
}

int WatchControlBar::GetBase(int page) const
{
    return m_book->GetBase(page);
}


bool WatchControlBar::RemoveSelectedWatch()
{
    // The tree removes the watch from its page and redraws itself, so showRows() is not needed
    // here.
    return activeTree()->RemoveSelected();
}

void WatchControlBar::clearActivePage()
{
    m_book->page(m_book->activePage()).DeleteAll();
    showRows();
}

QMenu *WatchControlBar::buildBarMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *docking = menu->addAction(tr("Allow Docking"));
    docking->setCheckable(true);
    // The check mark is set before toggled is connected, so building the menu changes neither the
    // allowed areas nor the floating state.
    docking->setChecked(allowedAreas() != Qt::NoDockWidgetArea);
    connect(docking, &QAction::toggled, this, [this](bool on) {
        // A bar that may not dock floats where it is.
        setAllowedAreas(on ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea);
        // Allowing docking again restores the areas but does not dock the bar; it floats until it
        // is moved back.
        if (!on)
            setFloating(true);
    });
    connect(menu->addAction(tr("Hide")), &QAction::triggered, this, &QWidget::hide);
    menu->addSeparator();
    QAction *clear = menu->addAction(tr("Clear Window"));
    clear->setData(32787);
    connect(clear, &QAction::triggered, this, &WatchControlBar::clearActivePage);
    return menu;
}

void WatchControlBar::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on a page shows the watch menu there; this is the rest of the bar.
    QMenu *menu = buildBarMenu(this);
    // popup() returns while the menu is still open, so the menu deletes itself on closing instead
    // of being deleted here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace qm::views
