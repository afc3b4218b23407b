#pragma once

#include "app/commands/command_state.h"
#include "app/commands/frame_state.h"
#include "resources/command_table.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace qm::app {

class CommandHub;

/// Holds handlers registered through it and removes them when destroyed or reset. Move-only;
/// it may outlive the hub.
class HandlerToken
{
public:
    HandlerToken() = default;
    ~HandlerToken();
    HandlerToken(HandlerToken &&other) noexcept;
    HandlerToken &operator=(HandlerToken &&other) noexcept;
    HandlerToken(const HandlerToken &) = delete;
    HandlerToken &operator=(const HandlerToken &) = delete;

    /// An empty handler removes the one registered for id.
    void setHandler(int id, std::function<void()> handler);
    void setRangeHandler(int firstId, std::function<void(int index)> handler);
    /// Removes every handler of the token and detaches it from the hub.
    void reset();

private:
    friend class CommandHub;
    HandlerToken(CommandHub *hub, std::uint64_t key);

    QPointer<CommandHub> m_hub;
    std::uint64_t m_key = 0;
};

// The one place that turns the command table into QActions, menus, accelerators and tool bars.
// Every source of a command ends in execute(id), which asks the command's update rule first;
// enabled and checked marks are pulled on aboutToShow and by a short idle timer, never pushed.
class CommandHub : public QObject
{
    Q_OBJECT

public:
    using StateProvider = std::function<qm::commands::FrameState()>;

    /// Called on the GUI thread. state is asked afresh for every evaluation. The hub is a
    /// child of window; deleting it earlier is fine.
    CommandHub(QMainWindow *window, StateProvider state);
    ~CommandHub() override;

    using Route = qm::resources::Route;

    /// A command without a live handler is disabled, whatever its rule says. Each handler has
    /// an owner and is dropped when the owner goes. A handler is live while its context (the
    /// owner, or the nearest widget above it) is in the focus chain: the current MDI child
    /// from its focus widget up, then the dock window holding the focus, then the window.
    /// Handlers without a widget context (the application) come after the window; the first
    /// live handler in that order wins, so nobody swaps handlers as views come and go.
    /// Dialog-route commands take any handler: only the dialog's own menu reaches them.
    void setHandler(int id, const QObject *owner, std::function<void()> handler);
    /// For a range row (user tools, recent projects); index counts from 0.
    void setRangeHandler(int firstId, const QObject *owner,
                         std::function<void(int index)> handler);
    /// Drops every handler of owner.
    void removeHandlers(const QObject *owner);
    /// A token for handlers whose lifetime is not one QObject's; its destruction removes
    /// them. context places them in the focus chain (nullptr: after the window); they also go
    /// with context.
    [[nodiscard]] HandlerToken handlerToken(const QWidget *context = nullptr);

    /// The window's own handlers. Among handlers of one owner the route order decides (view,
    /// document, child frame, frame, application).
    void setHandler(int id, std::function<void()> handler, Route route = Route::Frame);
    void setRangeHandler(int firstId, std::function<void(int index)> handler);
    void clearHandler(int id, Route route = Route::Frame);
    /// True when a handler is live for id now.
    bool hasHandler(int id) const;

    /// Evaluates the rule; a disabled or unknown command does not run. True when it ran.
    bool execute(int id);
    /// Runs execute(id) from the event loop, as a posted command message does.
    void post(int id);
    /// The frame's state as the rules see it now.
    qm::commands::FrameState frameState() const { return m_state(); }
    /// The state the command would have now (rule and handler together).
    qm::commands::CommandState evaluate(int id) const;

    void buildMenuBar(QMenuBar *menuBar);
    /// A dialog's own menu bar (the UART terminal: MenuId::Terminal); not kept for edits.
    void buildDialogMenuBar(QMenuBar *menuBar, qm::resources::MenuId root);
    /// A menu of the menu bar, once built; nullptr otherwise.
    QMenu *menu(qm::resources::MenuId id) const;
    /// Builds a context menu from the table; the caller owns it.
    QMenu *buildContextMenu(qm::resources::MenuId id, QWidget *parent = nullptr);
    /// One line of a context menu built by buildItemMenu; id 0 is a separator.
    struct MenuLine
    {
        int id = 0;
        QString text;
        bool enabled = true;
    };
    /// A context menu of table commands with the caller's texts and enabled states, each also
    /// held to its command's rule (asked again when chosen). A chosen line runs run(id), the
    /// caller's own handler, not the focus chain's. The caller owns the menu.
    QMenu *buildItemMenu(const std::vector<MenuLine> &lines, std::function<void(int id)> run,
                         QWidget *parent = nullptr);
    /// The seven bars in creation order, with icons, added to the window's top area; the
    /// Configure bar starts hidden.
    QList<QToolBar *> buildToolBars();
    /// Puts every frame-scope key chord on the window. A key asks the rules afresh.
    void installAccelerators();
    /// Puts the editor-scope chords (editing, find, bookmarks, F9) on an editor widget; they
    /// work while it or a child has the focus.
    void installEditorAccelerators(QWidget *editor);

    void refresh();
    /// The idle refresh interval; 0 stops the timer (tests refresh by hand).
    void setRefreshInterval(int milliseconds);

    void setText(int id, const QString &text);
    QString text(int id) const;
    /// The title and enabled state of a pop-up, in built menus and in those built later (a
    /// context menu's sub-menu named after the word under the mouse).
    void setPopupTitle(qm::resources::MenuId id, const QString &title, bool enabled = true);

    enum class SwapIn { MenusAndToolBars, ToolBars, Menus };
    /// Puts newId where shownId is shown (Go <-> Stop); nothing happens where shownId is absent.
    void swapCommand(int shownId, int newId, SwapIn where = SwapIn::MenusAndToolBars);
    /// One of a pair in the other's places: second when secondShown, else first.
    void showOneOf(int first, int second, bool secondShown,
                   SwapIn where = SwapIn::MenusAndToolBars);

    /// In the menu-bar menu at topLevelPosition (and its pop-ups), puts newId where oldId is
    /// and gives it text when text is not empty; nothing when oldId is not there.
    void swapMenuItem(int topLevelPosition, int oldId, int newId, const QString &text = {});
    /// On the tool bar barId, gives the button of oldId to newId; nothing when it has none.
    void swapToolBarButton(qm::resources::ToolBarId barId, int oldId, int newId);

    /// Inserts a command into a built menu; position -1 appends. text empty: the table's text.
    /// A command the menu already holds stays where it is, text and all. Returns the item's
    /// position, -1 when the menu is not built.
    int insertMenuCommand(qm::resources::MenuId menu, int position, int id,
                          const QString &text = {});
    /// As insertMenuCommand, before the first item whose text sorts after text (case
    /// ignored), else at the end.
    int insertMenuCommandSorted(qm::resources::MenuId menu, int id, const QString &text = {});
    /// Removes every menu item of id (tool-bar buttons stay).
    void removeMenuCommand(int id);
    /// Removes id from one built menu; returns the position it had, -1 when it was not there.
    int removeMenuCommand(qm::resources::MenuId menu, int id);
    /// The position of the first item of a built menu with text (case ignored); -1 if none.
    int findMenuItem(qm::resources::MenuId menu, const QString &text) const;
    /// Inserts a pop-up of the table (a device pop-up) with its items; returns it.
    QMenu *insertMenuPopup(qm::resources::MenuId popup, int position = -1);
    void removeMenuPopup(qm::resources::MenuId popup);
    /// Empties a built menu (the peripherals pop-up before a rebuild).
    void clearMenu(qm::resources::MenuId menu);
    /// Shows one item per text for a range row (user tools, recent projects).
    void setRangeItems(int firstId, const QStringList &texts);

    /// The action of id; for tests and the status-bar prompt. nullptr for an unknown id.
    QAction *action(int id) const;
    /// The status prompt of id (the part before "\n" of its prompt string, else its label).
    QString promptText(int id) const;

protected:
    /// Refreshes every command before Qt matches a key against the accelerators.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /// A command is hovered in a menu or on a bar; empty when a menu closes.
    void promptChanged(const QString &text);

private:
    friend class HandlerToken;

    struct Command
    {
        const qm::resources::CommandRow *row = nullptr;
        QAction *action = nullptr;
        QList<QAction *> extraActions;      ///< menu items of the same id with their own text
    };
    struct Handler
    {
        const QObject *owner = nullptr;     ///< compared, never dereferenced
        std::uint64_t token = 0;            ///< instead of an owner
        const QObject *context = nullptr;   ///< a widget of the focus chain; nullptr: after it
        Route route = Route::Frame;
        std::function<void(int index)> run;
    };
    using FocusChain = std::vector<const QObject *>;
    struct RangeItems
    {
        QPointer<QMenu> menu;
        QAction *anchor = nullptr;          ///< hidden; the items stand before it
        QStringList texts;
        QList<QAction *> shown;
    };

    void makeAction(int id, const qm::resources::CommandRow &row);
    void fillMenu(QMenu *menu, qm::resources::MenuId id, bool record);
    QMenu *makePopup(const qm::resources::PopupRow &popup, QWidget *parent, bool record);
    void watchMenu(QMenu *menu);
    void fillMenuBar(QMenuBar *menuBar, qm::resources::MenuId root, bool record);
    QMenu *builtMenu(qm::resources::MenuId id) const;
    void showRangeItems(int firstId);
    void refreshCommand(int id, const Command &command, const qm::commands::FrameState &state,
                        const FocusChain &chain) const;
    qm::commands::CommandState evaluateWith(int id, const qm::commands::FrameState &state,
                                            const FocusChain &chain) const;
    FocusChain focusChain() const;
    /// The handler that runs id now, nullptr when none is live.
    const Handler *liveHandler(int id, const FocusChain &chain) const;
    void addHandler(int firstId, Handler handler);
    void watchOwner(const QObject *owner);
    /// range: id is the first id of a range row, else a single-id row.
    void addOwned(int id, bool range, const QObject *owner, Route route,
                  std::function<void(int)> run);
    void addTokenHandler(std::uint64_t token, int id, bool range, std::function<void(int)> run);
    void removeToken(std::uint64_t token);
    void removeWhere(const std::function<bool(const Handler &)> &match);
    const QObject *windowOwner() const;

    QMainWindow *m_window = nullptr;
    StateProvider m_state;
    std::map<int, Command> m_commands;
    std::map<int, std::vector<Handler>> m_handlers;   ///< by id, the first id for a range
    struct TokenEntry
    {
        const QObject *context = nullptr;
        QMetaObject::Connection contextGone;
    };
    std::map<const QObject *, QMetaObject::Connection> m_watchedOwners;
    std::map<std::uint64_t, TokenEntry> m_tokens;
    std::uint64_t m_lastToken = 0;
    bool m_refreshQueued = false;
    std::map<int, RangeItems> m_ranges;     ///< by the range's first id
    std::map<qm::resources::MenuId, QPointer<QMenu>> m_menus;
    struct PopupTitle
    {
        QString title;
        bool enabled = true;
    };
    std::map<qm::resources::MenuId, PopupTitle> m_popupTitles;
    QPointer<QMenuBar> m_menuBar;
    QList<QPointer<QToolBar>> m_toolBars;
    QAction *m_noRecentProjects = nullptr;
    QTimer m_idleTimer;
};

} // namespace qm::app
