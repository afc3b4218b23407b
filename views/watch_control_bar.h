#pragma once

#include "views/model/watch_page.h"

#include <QDockWidget>

class QMenu;

#include <array>
#include <memory>
#include <optional>

namespace qm::views {

class TabWnd;
class WatchTreeHost;
class WatchTreeWnd;

// "Watch Window": two watch pages of the program's symbols and their values on the target.
// Until bound it finds no symbol and reads as not connected.
class WatchControlBar : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int BarId = 59141;
    explicit WatchControlBar(QWidget *parent = nullptr);
    ~WatchControlBar() override;

    /// Once, at the frame's creation; the three outlive the bar. Empties both pages.
    void bind(WatchMemory &memory, const WatchSymbolSource &symbols, WatchContext &context);
    void setHost(WatchTreeHost *host);

    WatchBook &book() { return *m_book; }
    WatchTreeWnd *tree(int page) const { return m_trees[page == 1 ? 1 : 0]; }
    TabWnd *tabs() const { return m_tabs; }
    WatchTreeWnd *activeTree() const;
    int watchCount() const;

    void ClearAll();
    void InsertWatch(const WatchSymbol &symbol, int selector);
    bool AddWatch(const std::string &typedName, int typeOverride, int line);
    int RestoreWatchList(const WatchList &list, int selector);
    std::optional<WatchList> GetWatchList(int selector) const;
    void RefreshAll();
    void SetActiveBase(int base);
    int GetActiveBase() const;
    void SetBase(int page, int base);
    int GetBase(int page) const;
    bool RemoveSelectedWatch();
    /// Clear Window: empties the active page.
    void clearActivePage();
    /// Shows what the pages hold after a change made through book().
    void showRows();
    /// The bar's own menu: "Allow Docking", "Hide", a separator and "Clear Window". The
    /// caller owns it.
    QMenu *buildBarMenu(QWidget *parent);
    /// Shown docked in a full area, the bar joins a tab group there rather than push the main
    /// window past its screen.
    void setVisible(bool visible) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TabWnd *m_tabs = nullptr;
    std::array<WatchTreeWnd *, 2> m_trees{};
    std::unique_ptr<WatchBook> m_book;
    WatchContext *m_context = nullptr;
};

} // namespace qm::views
