#pragma once

#include "views/model/watch_page.h"

#include <QTreeWidget>

namespace qm::views {

// What a watch tree asks of the frame: its commands and its context menu.
class WatchTreeHost
{
public:
    /// Runs the command from the event loop (the Refresh after an edit).
    virtual void postCommand(int id) = 0;
    /// The watch context menu at a screen position.
    virtual void showWatchMenu(const QPoint &globalPos) = 0;

protected:
    ~WatchTreeHost() = default;
};

// One watch page as a two-column tree ("Name", "Value"). The rows mirror the page's model;
// a click on the value cell of the selected row edits it, Delete removes the watch.
class WatchTreeWnd : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshCommand = 32933;

    WatchTreeWnd(int controlId, QWidget *parent = nullptr);

    /// The page this tree shows; not owned. Null shows nothing.
    void setPage(WatchPage *page, WatchContext *context);
    void setHost(WatchTreeHost *host) { m_host = host; }
    WatchPage *page() const { return m_page; }
    int controlId() const { return m_controlId; }

    /// Shows the page's rows: values in place when the rows are the same, else rebuilt.
    void showRows();
    void SetTreeFont(const QFont &font);

    /// The watch (top-level index) and the row under it (-1: the top row) of an item.
    static std::pair<int, int> rowOf(const QTreeWidgetItem *item);
    /// The value cell's edit: true when the target took it.
    virtual bool commitEdit(const QTreeWidgetItem *item, const QString &text);
    virtual bool canEdit(const QTreeWidgetItem *item) const;
    /// Removes the selected row's watch.
    virtual bool RemoveSelected();

protected:
    WatchTreeHost *host() const { return m_host; }
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int m_controlId = 0;
    WatchPage *m_page = nullptr;
    WatchContext *m_context = nullptr;
    WatchTreeHost *m_host = nullptr;
};

} // namespace qm::views
