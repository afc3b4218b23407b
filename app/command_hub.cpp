/*
 * Turns the command table into one QAction per command id and builds menus, tool bars and keys
 * from those shared actions. Owners, tokens and the window register handlers. A triggered action
 * goes to execute, which evaluates the row against a fresh frame state, picks the handler nearest
 * the focus and runs it. The same evaluation enables and checks the actions on a timer, before a
 * menu opens and before a key is matched. The actions exist from construction on, so handlers may
 * come before or after the menus, but calls that name a menu by id find only recorded ones.
 */
#include "app/command_hub.h"

#include "app/commands/rules.h"
#include "platform/log.h"
#include "platform/qm_assert.h"
#include "resources/string_table.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

// The icons live in the resources library; a static library's resources need an explicit init.
static void initIconResources()
{
    // The macro declares a function and must be used outside a namespace, which is why this helper
    // stands at global scope.
    Q_INIT_RESOURCE(icons);
}

namespace qm::app {

using qm::commands::CommandState;
using qm::commands::FrameState;
using qm::resources::CommandRow;
using qm::resources::KeyScope;
using qm::resources::Mark;
using qm::resources::MenuId;
using qm::resources::PopupRow;
using qm::resources::Rule;
using qm::resources::ToolBarId;

static const char kLog[] = "commands";
static const char kIdProperty[] = "qmCommandId";

// The refresh is pulled on a short idle tick, like the framework's idle update of tool bars.
static constexpr int kIdleRefreshMs = 200;

// A prompt string holds several parts separated by line breaks: part 0 is the status prompt, part
// 1 the tool tip. An id of 0, an unknown string or a missing part gives an empty result, which
// callers replace with the label.
static QString promptPart(int promptId, int part)
{
    const char *text = promptId ? resources::findString(promptId) : nullptr;
    if (!text)
        return {};
    const QStringList parts = QString::fromUtf8(text).split(QLatin1Char('\n'));
    return part < parts.size() ? parts.at(part).trimmed() : QString();
}

// buildToolBars sets this name and swapToolBarButton searches by it, so both must get it from
// here.
static QString toolBarName(resources::ToolBarId id)
{
    return QStringLiteral("toolBar%1").arg(int(id));
}

static QString rowText(const CommandRow &row)
{
    return QString::fromUtf8(row.text ? row.text : row.label);
}

// A menu shows one key of an action unless its text names them after a tab: every bound key
// is named there, in the platform's own style, in place of any hint the text carries.
static QString withKeys(const QString &text, const QList<QKeySequence> &keys)
{
    // With Ctrl+B and F7 bound, "Build" followed by a tab and an old hint becomes "Build", a tab
    // and "Ctrl+B, F7". Text without a tab is kept whole, because left() returns the entire string
    // for a negative length.
    if (keys.isEmpty())
        return text;
    QStringList names;
    for (const QKeySequence &key : keys)
        names.append(key.toString(QKeySequence::NativeText));
    return text.left(text.indexOf(u'\t')) + u'\t' + names.join(QStringLiteral(", "));
}

// Makes each action up front, disabled and without a handler. The state provider is called on each
// refresh, so it must stay callable as long as the hub lives.
CommandHub::CommandHub(QMainWindow *window, StateProvider state)
    : QObject(window), m_window(window), m_state(std::move(state))
{
    // A function-local static, so the icons are registered once however many hubs are made.
    static const bool iconsReady = [] {
        initIconResources();
        return true;
    }();
    Q_UNUSED(iconsReady);
    // A row with a count stands for a run of consecutive ids: id 100 with count 3 makes actions
    // 100, 101 and 102, which all point at the same row. The rows are kept by address, so the
    // table must outlive the hub.
    for (const CommandRow &row : resources::commandTable()) {
        for (int i = 0; i < row.count; ++i)
            makeAction(row.id + i, row);
    }
    for (const resources::ExtraPlace &extra : resources::extraPlaces()) {
        // The main actions must exist by now: looking up an id with operator[] alone would create
        // an empty command.
        Command *cmd = m_commands.count(extra.id) ? &m_commands[extra.id] : nullptr;
        QM_ASSERT(cmd, continue);
        // A place without its own text shows the main action. One with its own text needs a second
        // action, since a QAction carries a single text.
        if (!extra.text)
            continue;
        auto *action = new QAction(QString::fromUtf8(extra.text), this);
        action->setCheckable(cmd->action->isCheckable());
        action->setProperty(kIdProperty, extra.id);
        const int id = extra.id;
        connect(action, &QAction::triggered, this, [this, id] { execute(id); });
        connect(action, &QAction::hovered, this,
                [this, id] { emit promptChanged(promptText(id)); });
        // Listed with the command so that refreshCommand gives the second action the same enabled
        // and checked state as the main one.
        cmd->extraActions.append(action);
    }
    m_noRecentProjects = new QAction(QString::fromUtf8(resources::findString(20685)), this);
    m_noRecentProjects->setEnabled(false);

    m_idleTimer.setInterval(kIdleRefreshMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &CommandHub::refresh);
    m_idleTimer.start();
}

CommandHub::~CommandHub() = default;

// Builds the action for one id from its row and connects it to execute, so menus, buttons and keys
// all take the same path.
void CommandHub::makeAction(int id, const CommandRow &row)
{
    Command &cmd = m_commands[id];
    cmd.row = &row;
    QString text = rowText(row);
    // Members of a range are numbered from 1: the third id of a row labelled "Tool" reads "Tool 3"
    // until setRangeItems gives it a text.
    if (row.count > 1)
        text = QStringLiteral("%1 %2").arg(QString::fromUtf8(row.label)).arg(id - row.id + 1);
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromUtf8(row.name));
    action->setProperty(kIdProperty, id);
    action->setIconText(QString::fromUtf8(row.label));
    action->setCheckable(row.mark != Mark::None);

    QList<QKeySequence> keys;
    for (const char *key : row.keys) {
        if (key)
            keys.append(QKeySequence(QString::fromUtf8(key), QKeySequence::PortableText));
    }
    action->setShortcuts(keys);
    action->setText(withKeys(text, keys));
    // An editor key acts only while the focus is in a widget that carries the action, or in one of
    // its children; see installEditorAccelerators. Other keys act in the whole window.
    action->setShortcutContext(row.keyScope == KeyScope::Editor ? Qt::WidgetWithChildrenShortcut
                                                                : Qt::WindowShortcut);

    QString tip = promptPart(row.promptId, 1);
    // Without a tip in the prompt string, the tip is the label, with the first key in brackets if
    // there is one.
    if (tip.isEmpty()) {
        tip = QString::fromUtf8(row.label);
        if (!keys.isEmpty())
            tip += QStringLiteral(" (%1)").arg(keys.first().toString(QKeySequence::NativeText));
    }
    action->setToolTip(tip);
    const int icon = int(row.icon);
    const auto icons = resources::toolBarIcons();
    // An index outside the icon list, such as a negative one, leaves the action without an icon.
    if (icon >= 0 && icon < int(icons.size()))
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icons[icon]))));
    // No handler is registered yet; the first refresh that finds one may enable the action.
    action->setEnabled(false);

    connect(action, &QAction::triggered, this, [this, id] { execute(id); });
    connect(action, &QAction::hovered, this, [this, id] { emit promptChanged(promptText(id)); });
    cmd.action = action;
}

// ---- handlers

static std::function<void(int)> ignoringIndex(std::function<void()> handler)
{
    // An empty handler must stay empty. Wrapped in the lambda it would look callable, and
    // addHandler would store it instead of treating it as a removal.
    if (!handler)
        return {};
    return [handler = std::move(handler)](int) { handler(); };
}

HandlerToken::HandlerToken(CommandHub *hub, std::uint64_t key) : m_hub(hub), m_key(key) {}

HandlerToken::~HandlerToken()
{
    reset();
}

// The moved-from token is left without a hub and with key 0, so its destructor removes nothing.
HandlerToken::HandlerToken(HandlerToken &&other) noexcept
    : m_hub(other.m_hub), m_key(std::exchange(other.m_key, 0))
{
    other.m_hub.clear();
}

HandlerToken &HandlerToken::operator=(HandlerToken &&other) noexcept
{
    if (this != &other) {
        // The handlers this token held are removed before it takes over the other's key; otherwise
        // they would stay registered with no token to remove them.
        reset();
        m_hub = other.m_hub;
        other.m_hub.clear();
        m_key = std::exchange(other.m_key, 0);
    }
    return *this;
}

void HandlerToken::setHandler(int id, std::function<void()> handler)
{
    QM_ASSERT(m_hub, return);
    m_hub->addTokenHandler(m_key, id, false, ignoringIndex(std::move(handler)));
}

void HandlerToken::setRangeHandler(int firstId, std::function<void(int index)> handler)
{
    QM_ASSERT(m_hub, return);
    m_hub->addTokenHandler(m_key, firstId, true, std::move(handler));
}

// Removes every handler registered through the token and detaches it from the hub. A second call
// does nothing.
void HandlerToken::reset()
{
    if (m_hub && m_key)
        m_hub->removeToken(m_key);
    m_hub.clear();
    m_key = 0;
}

// The nearest widget at or above o: where o's handlers sit in the focus chain.
static const QObject *widgetContext(const QObject *o)
{
    for (; o; o = o->parent()) {
        if (o->isWidgetType())
            return o;
    }
    return nullptr;
}

// Stands as owner for handlers registered without one: the window, or the hub itself when there is
// no window.
const QObject *CommandHub::windowOwner() const
{
    return m_window ? static_cast<const QObject *>(m_window) : this;
}

// Keeps at most one handler for a given owner, token and route on a command. Registering again
// replaces the earlier one and moves it to the end of the list, which counts in a tie; an empty
// function only removes.
void CommandHub::addHandler(int firstId, Handler handler)
{
    QM_ASSERT(m_commands.count(firstId), return);
    std::vector<Handler> &all = m_handlers[firstId];
    std::erase_if(all, [&handler](const Handler &h) {
        return h.owner == handler.owner && h.token == handler.token && h.route == handler.route;
    });
    if (handler.run)
        all.push_back(std::move(handler));
}

// Connects to each owner's destruction once, however many handlers it registers. By then the
// pointer serves only as a key to compare and is not followed.
void CommandHub::watchOwner(const QObject *owner)
{
    if (!m_watchedOwners.count(owner)) {
        m_watchedOwners[owner] = connect(owner, &QObject::destroyed, this,
                                         [this, owner] { removeHandlers(owner); });
    }
}

// Accepts only the first id of a row, and only the form of handler that fits it: a range handler
// for a row with a count above 1, a plain one otherwise. The context is worked out now, so a later
// change of the owner's parent does not move the handler.
void CommandHub::addOwned(int id, bool range, const QObject *owner, Route route,
                          std::function<void(int)> run)
{
    const CommandRow *row = resources::findCommand(id);
    QM_ASSERT(row && row->id == id && (row->count > 1) == range, return);
    addHandler(id, {owner, 0, widgetContext(owner), route, std::move(run)});
}

void CommandHub::setHandler(int id, const QObject *owner, std::function<void()> handler)
{
    QM_ASSERT(owner, return);
    watchOwner(owner);
    addOwned(id, false, owner, Route::Frame, ignoringIndex(std::move(handler)));
}

void CommandHub::setRangeHandler(int firstId, const QObject *owner,
                                 std::function<void(int index)> handler)
{
    QM_ASSERT(owner, return);
    watchOwner(owner);
    addOwned(firstId, true, owner, Route::Frame, std::move(handler));
}

void CommandHub::setHandler(int id, std::function<void()> handler, Route route)
{
    addOwned(id, false, windowOwner(), route, ignoringIndex(std::move(handler)));
}

void CommandHub::setRangeHandler(int firstId, std::function<void(int index)> handler)
{
    addOwned(firstId, true, windowOwner(), Route::Frame, std::move(handler));
}

// Registers an empty function for the window's own handler on that route, which makes addHandler
// drop it. Handlers of other owners and of tokens stay.
void CommandHub::clearHandler(int id, Route route)
{
    addHandler(id, {windowOwner(), 0, nullptr, route, {}});
}

// Drops the matching handlers along with lists that become empty, then queues a refresh. Removing
// many handlers in a row leads to a single refresh, because the flag stays set until the queued
// call runs.
void CommandHub::removeWhere(const std::function<bool(const Handler &)> &match)
{
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
        std::erase_if(it->second, match);
        it = it->second.empty() ? m_handlers.erase(it) : std::next(it);
    }
    // Menus pull their states when they open; the bars should grey out without waiting.
    if (!m_refreshQueued) {
        m_refreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refreshQueued = false;
                refresh();
            },
            Qt::QueuedConnection);
    }
}

// The destroyed connection is cut first, so an owner that removes its handlers early can register
// again later and be watched afresh.
void CommandHub::removeHandlers(const QObject *owner)
{
    if (const auto it = m_watchedOwners.find(owner); it != m_watchedOwners.end()) {
        disconnect(it->second);
        m_watchedOwners.erase(it);
    }
    removeWhere([owner](const Handler &h) { return h.owner == owner; });
}

// Hands out a token with a new key. Keys are counted up before use and not reused, so an old token
// can't reach the handlers of a newer one. If a context widget is given, its destruction removes
// the token's handlers even while the token itself lives on.
HandlerToken CommandHub::handlerToken(const QWidget *context)
{
    const std::uint64_t key = ++m_lastToken;
    TokenEntry &entry = m_tokens[key];
    entry.context = context;
    if (context) {
        entry.contextGone = connect(context, &QObject::destroyed, this,
                                    [this, key] { removeToken(key); });
    }
    return HandlerToken(this, key);
}

void CommandHub::addTokenHandler(std::uint64_t token, int id, bool range,
                                 std::function<void(int)> run)
{
    const CommandRow *row = resources::findCommand(id);
    QM_ASSERT(row && row->id == id && (row->count > 1) == range, return);
    const auto it = m_tokens.find(token);
    // The token's context has gone: its handlers went with it and stay away.
    if (it == m_tokens.end())
        return;
    // The owner is null for token handlers, as the token is 0 for owned ones, so removal by owner
    // and by token can't hit each other's entries.
    addHandler(id, {nullptr, token, it->second.context, Route::Frame, std::move(run)});
}

void CommandHub::removeToken(std::uint64_t token)
{
    if (const auto it = m_tokens.find(token); it != m_tokens.end()) {
        disconnect(it->second.contextGone);
        m_tokens.erase(it);
    }
    removeWhere([token](const Handler &h) { return h.token == token; });
}

// Lists the widgets that may answer a command, nearest first: from the focus in the current
// document window up to that window, then from the focus in a dock up to the dock, and the main
// window last. With a view and a focused tree in a dock this gives view, document window, tree,
// dock, main window.
CommandHub::FocusChain CommandHub::focusChain() const
{
    FocusChain chain;
    const auto climb = [&chain](QWidget *from, const QWidget *top) {
        for (QWidget *w = from; w; w = w->parentWidget()) {
            chain.push_back(w);
            if (w == top)
                break;
        }
    };
    if (!m_window)
        return chain;
    auto *mdi = qobject_cast<QMdiArea *>(m_window->centralWidget());
    if (!mdi)
        mdi = m_window->findChild<QMdiArea *>();
    // The current child, not the active one: a posted command or a key in a dock still
    // reaches the view the user worked in last.
    if (QMdiSubWindow *child = mdi ? mdi->currentSubWindow() : nullptr) {
        // The child remembers its own focus widget even while the focus is elsewhere. Without a
        // usable one the climb starts at its content, or at the child itself when it has none.
        QWidget *focus = child->focusWidget();
        if (!focus || !child->isAncestorOf(focus))
            focus = child->widget() ? child->widget() : child;
        climb(focus, child);
    }
    if (QWidget *focus = QApplication::focusWidget()) {
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            auto *dock = qobject_cast<QDockWidget *>(w);
            if (!dock)
                continue;
            // Only a dock that belongs to this window takes part. The search ends at the innermost
            // dock either way.
            if (dock->parent() == m_window)
                climb(focus, dock);
            break;
        }
    }
    chain.push_back(m_window);
    return chain;
}

// Picks the handler whose context stands earliest in the chain. With the chain view, document
// window, main window, a handler on the view ranks 0, one on the main window 2, and one without a
// context 3. A handler whose context is not in the chain is passed over, so a command may have
// handlers and still be unavailable.
const CommandHub::Handler *CommandHub::liveHandler(int id, const FocusChain &chain) const
{
    const CommandRow *row = resources::findCommand(id);
    if (!row)
        return nullptr;
    // Handlers are stored under the first id of the row, so every member of a range finds the same
    // list.
    const auto it = m_handlers.find(row->id);
    if (it == m_handlers.end())
        return nullptr;
    // For a row on the dialog route the focus does not matter: all its handlers get the same rank,
    // and the route and the order of registration decide.
    const bool anyContext = row->route == Route::Dialog;
    const Handler *best = nullptr;
    size_t bestRank = 0;
    for (const Handler &h : it->second) {
        size_t rank = chain.size();
        if (h.context && !anyContext) {
            const auto at = std::find(chain.begin(), chain.end(), h.context);
            if (at == chain.end())
                continue;
            rank = size_t(at - chain.begin());
        }
        // Ties go to the later registration.
        if (!best || rank < bestRank || (rank == bestRank && h.route <= best->route)) {
            // At equal rank a handler with a lower route value also wins over an earlier one with
            // a higher value, while a later one with a higher value does not displace it.
            best = &h;
            bestRank = rank;
        }
    }
    return best;
}

bool CommandHub::hasHandler(int id) const
{
    return liveHandler(id, focusChain()) != nullptr;
}

// Combines the row's rule with the presence of a live handler. The state and the chain come from
// the caller, so one snapshot can serve many commands. An unknown id gives a default state.
CommandState CommandHub::evaluateWith(int id, const FrameState &state,
                                      const FocusChain &chain) const
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end())
        return {};
    CommandState result = qm::commands::evaluate(*it->second.row, state, id);
    // As the framework does: a command nobody handles is disabled.
    if (!liveHandler(id, chain))
        result.enabled = false;
    return result;
}

CommandState CommandHub::evaluate(int id) const
{
    return evaluateWith(id, m_state(), focusChain());
}

// Runs a command if it is enabled at this moment, whatever its action shows. False means that it
// is unknown or disabled and nothing ran; true means the handler was called, not that its work
// succeeded.
bool CommandHub::execute(int id)
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end()) {
        log::warning(kLog, "command " + std::to_string(id) + " is not in the table");
        return false;
    }
    const FrameState state = m_state();
    const FocusChain chain = focusChain();
    const CommandState now = evaluateWith(id, state, chain);
    // Done before the enabled check. Qt has already flipped a checkable action when it was
    // triggered, and this puts the mark back to what the state says, even if the command does not
    // run.
    refreshCommand(id, it->second, state, chain);
    if (!now.enabled) {
        log::debug(kLog, "command " + std::to_string(id) + " is disabled and does not run");
        return false;
    }
    const Handler *handler = liveHandler(id, chain);
    QM_ASSERT(handler, return false);
    // A copy: the handler may replace handlers, destroy its owner or run a nested pump.
    const auto run = handler->run;
    // The handler gets the offset within the row: id 102 of a row that starts at 100 is index 2. A
    // plain command gets 0, which ignoringIndex drops.
    run(id - it->second.row->id);
    // Looked up again, and with a new state and focus chain, because the handler may have changed
    // any of them.
    const auto after = m_commands.find(id);
    if (after != m_commands.end())
        refreshCommand(id, after->second, m_state(), focusChain());
    return true;
}

// Runs the command from the event loop. Whether it is enabled is decided then, not now, and the
// call is dropped if the hub is destroyed first.
void CommandHub::post(int id)
{
    QMetaObject::invokeMethod(this, [this, id] { execute(id); }, Qt::QueuedConnection);
}

// Writes one evaluated state to the main action and its extra ones. Setting the mark here does not
// run the command, since setChecked does not emit triggered.
void CommandHub::refreshCommand(int id, const Command &command, const FrameState &state,
                                const FocusChain &chain) const
{
    const CommandState cs = evaluateWith(id, state, chain);
    auto apply = [&](QAction *action) {
        action->setEnabled(cs.enabled);
        if (action->isCheckable())
            action->setChecked(cs.checked);
    };
    apply(command.action);
    for (QAction *extra : command.extraActions)
        apply(extra);
}

// Takes the state and the focus chain once for the whole pass, so all actions are judged by the
// same moment and the provider is called only once.
void CommandHub::refresh()
{
    const FrameState state = m_state();
    const FocusChain chain = focusChain();
    for (const auto &[id, command] : m_commands)
        refreshCommand(id, command, state, chain);
}

// Zero or a negative interval stops the timed refresh; the refreshes tied to menus, keys and
// commands go on.
void CommandHub::setRefreshInterval(int milliseconds)
{
    m_idleTimer.stop();
    if (milliseconds > 0) {
        m_idleTimer.setInterval(milliseconds);
        m_idleTimer.start();
    }
}

QAction *CommandHub::action(int id) const
{
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second.action;
}

QString CommandHub::promptText(int id) const
{
    const CommandRow *row = resources::findCommand(id);
    if (!row)
        return {};
    const QString prompt = promptPart(row->promptId, 0);
    return prompt.isEmpty() ? QString::fromUtf8(row->label) : prompt;
}

// A key hint in the given text is replaced by the keys actually bound; without bound keys the text
// is taken as it is.
void CommandHub::setText(int id, const QString &text)
{
    if (QAction *a = action(id))
        a->setText(withKeys(text, a->shortcuts()));
}

QString CommandHub::text(int id) const
{
    const QAction *a = action(id);
    return a ? a->text() : QString();
}

// The title is remembered as well as applied, so it can be set before the menu is built and
// survives a removal and a later rebuild, where makePopup puts it back.
void CommandHub::setPopupTitle(MenuId id, const QString &title, bool enabled)
{
    m_popupTitles[id] = {title, enabled};
    if (QMenu *menu = builtMenu(id)) {
        menu->setTitle(title);
        menu->menuAction()->setEnabled(enabled);
    }
}

// ---- menus

void CommandHub::watchMenu(QMenu *menu)
{
    // The filter sees the pointer leave the menu and refreshes before a key is matched; the
    // refresh on aboutToShow brings the items up to date before they are drawn.
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, this, &CommandHub::refresh);
    connect(menu, &QMenu::aboutToHide, this, [this] { emit promptChanged(QString()); });
}

QMenu *CommandHub::builtMenu(MenuId id) const
{
    const auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : it->second.data();
}

QMenu *CommandHub::menu(MenuId id) const
{
    return builtMenu(id);
}

// Builds a pop-up with all its nested ones. Only a recorded one can be found by id later; context
// and dialog menus are built unrecorded, so they do not take the place of the main menu's entry
// for the same id.
QMenu *CommandHub::makePopup(const PopupRow &popup, QWidget *parent, bool record)
{
    auto *menu = new QMenu(QString::fromUtf8(popup.text), parent);
    menu->setObjectName(QStringLiteral("menu%1").arg(int(popup.id)));
    menu->setToolTipsVisible(false);
    watchMenu(menu);
    if (record)
        m_menus[popup.id] = menu;
    if (const auto it = m_popupTitles.find(popup.id); it != m_popupTitles.end()) {
        menu->setTitle(it->second.title);
        menu->menuAction()->setEnabled(it->second.enabled);
    }
    fillMenu(menu, popup.id, record);
    return menu;
}

// Gathers the commands, extra places and nested pop-ups that belong to the menu, sorts them by
// order and adds them. Entries marked as runtime are left out, to be inserted by later calls.
void CommandHub::fillMenu(QMenu *menu, MenuId id, bool record)
{
    const PopupRow *self = resources::findPopup(id);
    // A pop-up may borrow its contents from another one; it keeps its own title and id but lists
    // what the source lists.
    const MenuId source = self && self->sameAs != MenuId::None ? self->sameAs : id;

    struct Entry
    {
        int order;
        bool separator;
        std::variant<QAction *, const PopupRow *, int> item;  ///< action, pop-up, range id
    };
    std::vector<Entry> entries;
    for (const CommandRow &row : resources::commandTable()) {
        if (row.place.menu != source || row.place.runtime)
            continue;
        if (row.count > 1)
            entries.push_back({row.place.order, row.place.separatorBefore, row.id});
        else
            entries.push_back({row.place.order, row.place.separatorBefore, action(row.id)});
    }
    for (const resources::ExtraPlace &extra : resources::extraPlaces()) {
        if (extra.place.menu != source)
            continue;
        const Command &cmd = m_commands.at(extra.id);
        // An extra place with its own text shows the command's extra action, any other the main
        // action, which is then shared between menus.
        QAction *a = extra.text && !cmd.extraActions.isEmpty() ? cmd.extraActions.first()
                                                               : cmd.action;
        entries.push_back({extra.place.order, extra.place.separatorBefore, a});
    }
    for (const PopupRow &popup : resources::popupTable()) {
        if (popup.parent == source && !popup.place.runtime)
            entries.push_back({popup.place.order, popup.place.separatorBefore, &popup});
    }
    // The stable sort keeps the gathering order for equal numbers: commands first, then extra
    // places, then pop-ups.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.order < b.order; });

    for (const Entry &entry : entries) {
        // No separator goes at the top. QMenu counts only visible actions here, so a menu that
        // holds just a hidden range anchor still counts as empty.
        if (entry.separator && !menu->isEmpty())
            menu->addSeparator();
        if (auto *a = std::get_if<QAction *>(&entry.item)) {
            menu->addAction(*a);
        } else if (auto *popup = std::get_if<const PopupRow *>(&entry.item)) {
            menu->addMenu(makePopup(**popup, menu, record));
        } else {
            // A range has one live place, the menu filled last. The anchor in the previous menu is
            // removed before the range moves.
            const int first = std::get<int>(entry.item);
            RangeItems &range = m_ranges[first];
            if (range.menu && range.anchor)
                range.menu->removeAction(range.anchor);
            range.menu = menu;
            // The hidden separator marks where the range belongs. Its items are inserted before
            // it, so the place is kept even while the list is empty.
            range.anchor = menu->addSeparator();
            range.anchor->setVisible(false);
            range.shown.clear();
            showRangeItems(first);
        }
    }
}

void CommandHub::fillMenuBar(QMenuBar *menuBar, MenuId root, bool record)
{
    std::vector<const PopupRow *> tops;
    for (const PopupRow &popup : resources::popupTable()) {
        if (popup.parent == root)
            tops.push_back(&popup);
    }
    std::stable_sort(tops.begin(), tops.end(), [](const PopupRow *a, const PopupRow *b) {
        return a->place.order < b->place.order;
    });
    for (const PopupRow *popup : tops)
        menuBar->addMenu(makePopup(*popup, menuBar, record));
}

void CommandHub::buildMenuBar(QMenuBar *menuBar)
{
    QM_ASSERT(menuBar, return);
    m_menuBar = menuBar;
    fillMenuBar(menuBar, MenuId::MenuBar, true);
}

// Builds the menus under another root without recording them, so the main menu bar's entries stay
// reachable by id.
void CommandHub::buildDialogMenuBar(QMenuBar *menuBar, MenuId root)
{
    QM_ASSERT(menuBar && root != MenuId::MenuBar, return);
    fillMenuBar(menuBar, root, false);
}

QMenu *CommandHub::buildContextMenu(MenuId id, QWidget *parent)
{
    const PopupRow *popup = resources::findPopup(id);
    QM_ASSERT(popup, return nullptr);
    return makePopup(*popup, parent, false);
}

// Builds a menu for one item with actions of its own, so its texts and states do not touch the
// shared ones. The choice goes to the given function and not to execute, which is why no
// registered handler is needed.
QMenu *CommandHub::buildItemMenu(const std::vector<MenuLine> &lines,
                                 std::function<void(int id)> run, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setToolTipsVisible(false);
    connect(menu, &QMenu::aboutToHide, this, [this] { emit promptChanged(QString()); });
    const FrameState state = m_state();
    // One shared copy of the function serves all lines and lives as long as an action still refers
    // to it.
    auto shared = std::make_shared<std::function<void(int)>>(std::move(run));
    for (const MenuLine &line : lines) {
        if (line.id == 0) {
            menu->addSeparator();
            continue;
        }
        const auto it = m_commands.find(line.id);
        QM_ASSERT(it != m_commands.end(), continue);
        const CommandRow *row = it->second.row;
        QAction *a = menu->addAction(line.text);
        a->setData(line.id);
        // The caller can only narrow the state: a line is enabled when both the caller and the
        // row's rule allow it.
        a->setEnabled(line.enabled && qm::commands::evaluate(*row, state, line.id).enabled);
        connect(a, &QAction::triggered, this, [this, row, id = line.id, shared] {
            // The state may have moved on while the menu was open.
            if (!qm::commands::evaluate(*row, m_state(), id).enabled)
                return;
            (*shared)(id);
        });
    }
    return menu;
}

// Returns the position the command ends up at, or -1 if the menu or the command is missing. If it
// is already in the menu, its present position is returned and neither place nor text changes.
int CommandHub::insertMenuCommand(MenuId menuId, int position, int id, const QString &text)
{
    QMenu *target = builtMenu(menuId);
    QAction *a = action(id);
    QM_ASSERT(target && a, return -1);
    const QList<QAction *> actions = target->actions();
    // Qt would move an action that is already there; the device menus rely on a repeat
    // insert being harmless.
    if (const qsizetype present = actions.indexOf(a); present >= 0)
        return int(present);
    if (!text.isEmpty())
        a->setText(withKeys(text, a->shortcuts()));
    // A position outside the list appends: in a menu with 4 entries, -1 gives index 4, the old
    // count.
    if (position < 0 || position >= actions.size()) {
        target->addAction(a);
        return int(actions.size());
    }
    target->insertAction(actions.at(position), a);
    return position;
}

// Inserts before the first entry whose text sorts after the new one, ignoring case, or at the end
// if there is none. The result is alphabetical only if the entries already were, and separators
// take part with their own text.
int CommandHub::insertMenuCommandSorted(MenuId menuId, int id, const QString &text)
{
    QMenu *target = builtMenu(menuId);
    QAction *a = action(id);
    QM_ASSERT(target && a, return -1);
    const QString shown = text.isEmpty() ? a->text() : text;
    const QList<QAction *> actions = target->actions();
    int position = -1;
    for (int i = 0; i < actions.size(); ++i) {
        if (actions.at(i) != a
            && actions.at(i)->text().compare(shown, Qt::CaseInsensitive) > 0) {
            position = i;
            break;
        }
    }
    return insertMenuCommand(menuId, position, id, text);
}

// Takes the command out of one menu, whether its main or an extra action is shown there, and
// returns the position it had, or -1. The action itself stays alive and can be inserted again.
int CommandHub::removeMenuCommand(MenuId menuId, int id)
{
    QMenu *target = builtMenu(menuId);
    const auto it = m_commands.find(id);
    if (!target || it == m_commands.end())
        return -1;
    const QList<QAction *> actions = target->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction *a = actions.at(i);
        if (a == it->second.action || it->second.extraActions.contains(a)) {
            target->removeAction(a);
            return i;
        }
    }
    return -1;
}

// Compares the whole text without regard to case, including an ampersand or a key hint after a
// tab, so the caller must pass the text just as the menu holds it.
int CommandHub::findMenuItem(MenuId menuId, const QString &text) const
{
    const QMenu *target = builtMenu(menuId);
    if (!target)
        return -1;
    const QList<QAction *> actions = target->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (actions.at(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Removes the command from every menu it is in, with its extra actions. Tool bars keep it, and its
// key still works where the action is attached to the window or an editor.
void CommandHub::removeMenuCommand(int id)
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end())
        return;
    QList<QAction *> all = it->second.extraActions;
    all.prepend(it->second.action);
    for (QAction *a : all) {
        for (QObject *owner : a->associatedObjects()) {
            if (auto *m = qobject_cast<QMenu *>(owner))
                m->removeAction(a);
        }
    }
}

// Needs the parent menu to be built and recorded. The new pop-up is made from the table again, so
// entries inserted at run time into an earlier copy are not carried over.
QMenu *CommandHub::insertMenuPopup(MenuId popupId, int position)
{
    const PopupRow *popup = resources::findPopup(popupId);
    QM_ASSERT(popup, return nullptr);
    QMenu *parent = builtMenu(popup->parent);
    QM_ASSERT(parent, return nullptr);
    // The old copy goes first, so a pop-up is not shown twice; the position therefore counts the
    // entries left after that removal.
    removeMenuPopup(popupId);
    QMenu *sub = makePopup(*popup, parent, true);
    const QList<QAction *> actions = parent->actions();
    if (position < 0 || position >= actions.size())
        parent->addMenu(sub);
    else
        parent->insertMenu(actions.at(position), sub);
    return sub;
}

// Unhooks the pop-up from its menus, forgets it and its nested ones, and deletes it later. The
// commands inside survive, because their actions belong to the hub.
void CommandHub::removeMenuPopup(MenuId popupId)
{
    QMenu *sub = builtMenu(popupId);
    if (!sub)
        return;
    for (QObject *owner : sub->menuAction()->associatedObjects()) {
        if (auto *m = qobject_cast<QMenu *>(owner))
            m->removeAction(sub->menuAction());
    }
    // Nested pop-ups go with it. Pop-ups are windows of their own, so walk the object parents.
    const auto inside = [sub](const QObject *o) {
        for (; o; o = o->parent()) {
            if (o == sub)
                return true;
        }
        return false;
    };
    // Entries must go before the deletion, or lookups by id would still find the doomed menus
    // until then. Entries already null are cleared along the way.
    for (auto it = m_menus.begin(); it != m_menus.end();) {
        QMenu *m = it->second.data();
        if (!m || inside(m))
            it = m_menus.erase(it);
        else
            ++it;
    }
    // The deletion waits for the event loop, so the pop-up stays valid if this was called from one
    // of its own actions.
    sub->deleteLater();
}

void CommandHub::clearMenu(MenuId menuId)
{
    if (QMenu *m = builtMenu(menuId))
        m->clear();
}

// The texts are stored even when no menu shows the range yet; fillMenu picks them up later. Texts
// beyond the row's count are cut off, as no action exists for them: 6 texts for a count of 4 show
// the first 4.
void CommandHub::setRangeItems(int firstId, const QStringList &texts)
{
    const CommandRow *row = resources::findCommand(firstId);
    QM_ASSERT(row && row->id == firstId && row->count > 1, return);
    m_ranges[firstId].texts = texts.mid(0, row->count);
    showRangeItems(firstId);
}

// Takes out the items shown so far and puts one action per text before the anchor. Actions without
// a text are left out of the menu.
void CommandHub::showRangeItems(int firstId)
{
    RangeItems &range = m_ranges[firstId];
    if (!range.menu || !range.anchor)
        return;
    for (QAction *a : std::as_const(range.shown))
        range.menu->removeAction(a);
    range.shown.clear();
    const CommandRow *row = resources::findCommand(firstId);
    for (int i = 0; i < range.texts.size(); ++i) {
        QAction *a = action(firstId + i);
        a->setText(range.texts.at(i));
        range.shown.append(a);
    }
    if (range.shown.isEmpty() && row && row->rule == Rule::RecentProject)
        range.shown.append(m_noRecentProjects);
    range.menu->insertActions(range.anchor, range.shown);
}

// ---- tool bars and keys

QList<QToolBar *> CommandHub::buildToolBars()
{
    QList<QToolBar *> bars;
    for (const resources::ToolBarRow &barRow : resources::toolBarTable()) {
        auto *bar = new QToolBar(QString::fromUtf8(barRow.title), m_window);
        bar->setObjectName(toolBarName(barRow.id));
        bar->setIconSize(QSize(16, 16));
        for (const int id : barRow.items) {
            if (id == resources::kSeparator) {
                bar->addSeparator();
                continue;
            }
            QAction *button = action(id);
            QM_ASSERT(button, continue);
            bar->addAction(button);
            // The filter on the button clears the prompt when the pointer moves off it while still
            // inside the bar.
            if (QWidget *widget = bar->widgetForAction(button))
                widget->installEventFilter(this);
        }
        bar->installEventFilter(this);
        if (m_window)
            m_window->addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(barRow.visibleAtStart);
        bars.append(bar);
        m_toolBars.append(bar);
    }
    return bars;
}

// Puts one command in the place of another in all menus, all tool bars or both. Where the first
// command is not shown nothing happens, so repeating a swap is harmless.
void CommandHub::swapCommand(int shownId, int newId, SwapIn where)
{
    QAction *shown = action(shownId);
    QAction *replacement = action(newId);
    QM_ASSERT(shown && replacement, return);
    if (shown == replacement)
        return;
    const QList<QObject *> owners = shown->associatedObjects();
    for (QObject *owner : owners) {
        auto *widget = qobject_cast<QWidget *>(owner);
        const bool isMenu = qobject_cast<QMenu *>(owner) != nullptr;
        const bool isBar = qobject_cast<QToolBar *>(owner) != nullptr;
        if (!widget || (!isMenu && !isBar))
            continue;
        if ((isMenu && where == SwapIn::ToolBars) || (isBar && where == SwapIn::Menus))
            continue;
        // Inserted before the old action is removed, because the old one marks the position.
        widget->insertAction(shown, replacement);
        widget->removeAction(shown);
    }
    refresh();
}

// Sets the wanted form whatever is shown now: if the right command is already in place, the swap
// finds nothing to replace.
void CommandHub::showOneOf(int first, int second, bool secondShown, SwapIn where)
{
    if (secondShown)
        swapCommand(first, second, where);
    else
        swapCommand(second, first, where);
}

// Searches depth first and replaces only the first occurrence; the result tells the callers above
// to stop searching.
static bool replaceInMenu(QMenu *menu, QAction *shown, QAction *replacement)
{
    for (QAction *a : menu->actions()) {
        if (a == shown) {
            menu->insertAction(shown, replacement);
            menu->removeAction(shown);
            return true;
        }
        if (a->menu() && replaceInMenu(a->menu(), shown, replacement))
            return true;
    }
    return false;
}

// Limits the swap to one top-level menu, counted from 0 along the main menu bar. If the old
// command is not found there, the replacement's text stays unchanged too.
void CommandHub::swapMenuItem(int topLevelPosition, int oldId, int newId, const QString &text)
{
    QAction *shown = action(oldId);
    QAction *replacement = action(newId);
    QM_ASSERT(shown && replacement && m_menuBar, return);
    const QList<QAction *> tops = m_menuBar->actions();
    if (topLevelPosition < 0 || topLevelPosition >= tops.size())
        return;
    QMenu *top = tops.at(topLevelPosition)->menu();
    if (!top || !replaceInMenu(top, shown, replacement))
        return;
    if (!text.isEmpty())
        replacement->setText(withKeys(text, replacement->shortcuts()));
    refresh();
}

// Works only on the bar of that id and only if it shows the old command. Callers such as a build's
// end can thus try several old forms in turn.
void CommandHub::swapToolBarButton(ToolBarId barId, int oldId, int newId)
{
    QAction *shown = action(oldId);
    QAction *replacement = action(newId);
    QM_ASSERT(shown && replacement, return);
    const QString name = toolBarName(barId);
    for (QToolBar *bar : std::as_const(m_toolBars)) {
        if (!bar || bar->objectName() != name || !bar->actions().contains(shown))
            continue;
        bar->insertAction(shown, replacement);
        bar->removeAction(shown);
    }
    refresh();
}

// Qt matches a key against the enabled actions only; a state that changed since the last
// refresh would leave a key dead (or let it pass to execute(), which checks again). The
// override event comes before the match, for the focus widget and then its parents.
bool CommandHub::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Only refreshes and lets the event go on, so Qt then matches the key against up-to-date
    // actions.
    case QEvent::ShortcutOverride:
        refresh();
        break;
    case QEvent::Leave:
        // A prompt describes what is under the pointer: it goes when the pointer leaves.
        if (qobject_cast<QMenu *>(watched) || qobject_cast<QToolBar *>(watched)
            || qobject_cast<QToolButton *>(watched))
            emit promptChanged(QString());
        break;
    case QEvent::KeyPress: {
        // A chord whose command is disabled reaches the editor as a plain key press; Alt
        // with a letter or digit is never text, so it stops here (AltGr, where it comes as
        // Ctrl+Alt, still types).
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Alt+F carries text and no Ctrl, so it is swallowed before a child widget can type it.
        // The window itself is exempt.
        if (watched != m_window && (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)
            && !key->text().isEmpty())
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// A shortcut works only while its action is attached to a widget. Attaching the frame commands to
// the window keeps their keys working even when no menu or bar shows them.
void CommandHub::installAccelerators()
{
    QM_ASSERT(m_window, return);
    m_window->installEventFilter(this);
    for (const auto &[id, command] : m_commands) {
        if (command.row->keyScope == KeyScope::Frame && !command.action->shortcuts().isEmpty())
            m_window->addAction(command.action);
    }
}

// To be called for each editor widget. Together with the shortcut context set in makeAction, it
// confines these keys to the editor that has the focus.
void CommandHub::installEditorAccelerators(QWidget *editor)
{
    QM_ASSERT(editor, return);
    editor->installEventFilter(this);
    for (const auto &[id, command] : m_commands) {
        if (command.row->keyScope == KeyScope::Editor && !command.action->shortcuts().isEmpty())
            editor->addAction(command.action);
    }
}

} // namespace qm::app
