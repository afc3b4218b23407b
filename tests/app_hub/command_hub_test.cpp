/*
 * Drives the command hub through a real window and checks that menus, tool bars, keys and posted
 * commands all obey the same rules. A fixture builds the hub over a FrameState that the tests
 * edit. The hub reads that state through a callback when it evaluates a command, while the shared
 * QActions keep their last look until a refresh or a menu opening; many tests work in the gap
 * between the two. A second fixture adds an MDI area, to check which handler answers as focus and
 * windows change and that handlers disappear with their owners.
 */
#include "app/command_hub.h"
#include "resources/command_ids.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::app {
namespace {

namespace cmd = qm::resources::cmd;
using qm::commands::FrameState;
using qm::resources::MenuId;
using qm::resources::Route;
using qm::resources::ToolBarId;

// The smallest state the tests use in which Go and ToggleBreakpoint are allowed. Setting running
// on top of it is enough to make Go refused again.
FrameState readyToRun()
{
    FrameState s;
    s.connected = true;
    s.downloaded = true;
    s.maxBreakpoints = 4;
    return s;
}

// The comparison is exact, so the ampersand, the tab and the key names belong to the text searched
// for. The result is null when nothing matches, and tests use that to prove an entry is absent.
QAction *findByText(const QWidget *widget, const QString &text)
{
    for (QAction *a : widget->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

class CommandHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback copies the fixture's state each time the hub asks. A test therefore changes
        // a rule's answer by assigning to state, without telling the hub.
        hub = new CommandHub(&window, [this] { return state; });
        // The tests decide when the actions are brought up to date. A timed refresh between a
        // state change and a key press would remove the stale look that they set up on purpose.
        hub->setRefreshInterval(0);
        hub->buildMenuBar(window.menuBar());
        bars = hub->buildToolBars();
        hub->installAccelerators();
        window.resize(1000, 400);
        window.show();
        window.activateWindow();
        // Key events and focus need an active window. A fatal failure in SetUp keeps the test body
        // from running, so a window that does not become active shows up here and not as a
        // puzzling missing key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    }

    // Looks a bar up by its window title and returns null for an unknown one. Most callers use the
    // result directly, so a renamed bar must be renamed in the tests too.
    QToolBar *bar(const QString &title) const
    {
        for (QToolBar *b : bars) {
            if (b->windowTitle() == title)
                return b;
        }
        return nullptr;
    }

    QMainWindow window;
    FrameState state;
    // A plain pointer, because one test deletes the hub early to see what a surviving token does.
    // That test sets it to null afterwards.
    CommandHub *hub = nullptr;
    QList<QToolBar *> bars;
};

// Every source ends in execute(), which asks the rule again: an action that still looks enabled
// from the last refresh must not run once the state says no.
TEST_F(CommandHubTest, DisabledCommandDoesNotRunWhateverItsSource)
{
    int runs = 0;
    hub->setHandler(cmd::Go, [&] { ++runs; });
    QAction *go = hub->action(cmd::Go);
    QMenu *debug = hub->menu(MenuId::Debug);
    ASSERT_NE(debug, nullptr);
    ASSERT_TRUE(debug->actions().contains(go));
    auto *button = qobject_cast<QToolButton *>(bar("Debug")->widgetForAction(go));
    ASSERT_NE(button, nullptr);

    // Each entry fires the same command by another way in. The entries share one handler and one
    // counter, so the loop below can treat them alike; a new way to run a command belongs in this
    // table.
    const struct
    {
        const char *source;
        std::function<void()> fire;
    } sources[] = {
        {"execute", [&] { hub->execute(cmd::Go); }},
        {"menu item", [&] { go->trigger(); }},
        {"accelerator F5", [&] { QTest::keyClick(&window, Qt::Key_F5); }},
        {"accelerator Alt+G", [&] { QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier); }},
        {"tool-bar button", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"posted command", [&] {
             // post() only queues the command. Without the event processing the counter would be
             // read before delivery, and the refusal check would pass for the wrong reason.
             hub->post(cmd::Go);
             QCoreApplication::processEvents();
         }},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.source);
        // The round before left running set and the action stale, so each source starts again from
        // an allowed state and a fresh action. Its first firing must count 1; only then does a 0
        // in the second half mean a refusal and not a dead source.
        state = readyToRun();
        hub->refresh();
        ASSERT_TRUE(go->isEnabled());
        runs = 0;
        source.fire();
        EXPECT_EQ(runs, 1) << "the source does not reach the command";

        state.running = true;   // the rule now says no; the action is not refreshed yet
        runs = 0;
        source.fire();
        EXPECT_EQ(runs, 0);
    }
}

// An accelerator asks the rule at the moment of the key, as a menu does when it opens: a key
// pressed right after the state changed, before the idle refresh, still reaches the command.
TEST_F(CommandHubTest, AcceleratorAsksTheRuleAtTheKeyPress)
{
    auto *central = new QWidget;
    auto *editor = new QPlainTextEdit(central);
    window.setCentralWidget(central);
    hub->installEditorAccelerators(editor);
    int goes = 0;
    int toggles = 0;
    hub->setHandler(cmd::Go, [&] { ++goes; });
    hub->setHandler(cmd::ToggleBreakpoint, [&] { ++toggles; });
    hub->refresh();
    // The action is disabled and stays so until something refreshes it. A key that relied on the
    // action's own enabled flag would be lost, which is the case this test guards against.
    ASSERT_FALSE(hub->action(cmd::Go)->isEnabled());

    central->show();
    editor->setFocus();
    QCoreApplication::processEvents();
    state = readyToRun();   // connected and downloaded; no refresh has run since
    // Three keys are pressed in two places: F5 and F9 go to the editor, Alt+G to the window. Go
    // has two chords, so its counter reaches 2.
    QTest::keyClick(editor, Qt::Key_F5);
    EXPECT_EQ(goes, 1);
    QTest::keyClick(editor, Qt::Key_F9);
    EXPECT_EQ(toggles, 1);
    QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(goes, 2);
}

TEST_F(CommandHubTest, EditorKeysWorkOnlyWhereAnEditorHasTheFocus)
{
    auto *central = new QWidget;
    auto *editor = new QPlainTextEdit(central);
    auto *other = new QLineEdit(central);
    // The central widget has no layout, so the two children are placed by hand to keep them apart.
    editor->move(0, 0);
    other->move(0, 200);
    window.setCentralWidget(central);
    // Only the editor gets the editor keys. The line edit is its sibling in the same active
    // window, so the focus is the one thing that differs between the two key presses below.
    hub->installEditorAccelerators(editor);
    int finds = 0;
    hub->setHandler(cmd::Find, [&] { ++finds; }, Route::View);
    hub->refresh();

    central->show();
    editor->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);
    other->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    // The count stays at 1: the same chord in the line edit does not reach the Find handler,
    // although the command itself is still enabled.
    EXPECT_EQ(finds, 1);
}

TEST_F(CommandHubTest, CommandsWithoutHandlerOrAlwaysDisabledNeverRun)
{
    // The engineering launchers: neither their keys nor posted commands open them.
    state = readyToRun();
    int runs = 0;
    int launchers = 0;
    for (const qm::resources::CommandRow &row : qm::resources::commandTable()) {
        if (row.rule != qm::resources::Rule::AlwaysDisabled)
            continue;
        SCOPED_TRACE(row.name);
        ++launchers;
        // Each launcher gets a handler, so a refusal can come only from its rule and not from a
        // missing handler.
        hub->setHandler(row.id, [&] { ++runs; });
        hub->refresh();
        EXPECT_FALSE(hub->action(row.id)->isEnabled());
        // The key test below needs a chord, so a row without one stops the test here instead of
        // reading a null string.
        ASSERT_NE(row.keys[0], nullptr);
        // A QKeySequence can hold several chords; index 0 takes the first one, which is then split
        // into key and modifiers as keyClick expects.
        const QKeyCombination key =
            QKeySequence(QString::fromUtf8(row.keys[0]), QKeySequence::PortableText)[0];
        QTest::keyClick(&window, key.key(), key.keyboardModifiers());
        hub->post(row.id);
        QCoreApplication::processEvents();
        EXPECT_FALSE(hub->execute(row.id));
    }
    // The count guards the loop: if no row carried the rule any more, the body would never run and
    // the zero below would prove nothing.
    EXPECT_EQ(launchers, 10);
    EXPECT_EQ(runs, 0);

    // Step has a rule that allows it, but nobody handles it yet.
    EXPECT_FALSE(hub->evaluate(cmd::Step).enabled);
    EXPECT_FALSE(hub->action(cmd::Step)->isEnabled());
    EXPECT_FALSE(hub->execute(cmd::Step));
    // A bare number without a handler is refused with false as well, so callers may pass an id
    // without checking it first.
    EXPECT_FALSE(hub->execute(12345));
}

TEST(CommandKeys, EveryChordOfTheTableIsAKeyQtKnows)
{
    // Each chord is parsed and written back, and must come out letter for letter. A chord in the
    // table therefore has to use Qt's own portable spelling: Shift+Ctrl+F would parse, but come
    // back as Ctrl+Shift+F and fail. Unused key slots are null and skipped.
    for (const qm::resources::CommandRow &row : qm::resources::commandTable()) {
        for (const char *key : row.keys) {
            if (!key)
                continue;
            SCOPED_TRACE(key);
            const QKeySequence sequence(QString::fromUtf8(key), QKeySequence::PortableText);
            ASSERT_EQ(sequence.count(), 1);
            EXPECT_NE(sequence[0].key(), Qt::Key_unknown);
            EXPECT_EQ(sequence.toString(QKeySequence::PortableText), QString::fromUtf8(key));
        }
    }
}

TEST_F(CommandHubTest, TheWindowsOwnHandlersFollowTheRouteOrder)
{
    std::vector<std::string> ran;
    // Both handlers stay registered side by side for one id. The view's runs first, clearing it
    // uncovers the frame's, and clearHandler without a route removes that one. The third execute
    // finds nothing and returns false, so the log holds exactly two entries.
    hub->setHandler(cmd::Copy, [&] { ran.push_back("frame"); });
    hub->setHandler(cmd::Copy, [&] { ran.push_back("view"); }, Route::View);
    EXPECT_TRUE(hub->execute(cmd::Copy));
    hub->clearHandler(cmd::Copy, Route::View);
    EXPECT_TRUE(hub->execute(cmd::Copy));
    hub->clearHandler(cmd::Copy);
    EXPECT_FALSE(hub->execute(cmd::Copy));
    EXPECT_EQ(ran, (std::vector<std::string>{"view", "frame"}));
}

// A view that registers its own commands. Each handler writes into the view, so one that ran
// after the view went would touch freed memory, which AddressSanitizer reports; the shared
// count catches it without the sanitizer.
class CountingView : public QWidget
{
public:
    CountingView(CommandHub *hub, int *total) : m_total(total)
    {
        // A plain QWidget has the policy Qt::NoFocus, while the editor key in the test below is
        // sent to whichever widget holds the focus.
        setFocusPolicy(Qt::StrongFocus);
        // The view is passed as the owner, which ties each handler's life to it. The id is
        // captured by value because the loop variable is gone by the time a handler runs.
        for (int id : {cmd::Copy, cmd::Print, cmd::Find})
            hub->setHandler(id, this, [this, id] { count(id); });
        hub->installEditorAccelerators(this);
    }

    // A const map has no operator[], hence the lookup through count() and at(). An id that never
    // ran gives 0.
    int runs(int id) const { return m_runs.count(id) ? m_runs.at(id) : 0; }

private:
    void count(int id)
    {
        ++m_runs[id];
        ++*m_total;
    }

    std::map<int, int> m_runs;
    // Points to a variable of the test, which outlives the view and can still be read once m_runs
    // is gone.
    int *m_total;
};

class ViewHandlerTest : public CommandHubTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it creates the hub and shows the window that receives the MDI
        // area.
        CommandHubTest::SetUp();
        mdi = new QMdiArea;
        window.setCentralWidget(mdi);
    }

    template<typename View, typename... Args>
    View *openView(Args &&...args)
    {
        // addSubWindow() puts the view inside a sub-window, which then owns it. With
        // WA_DeleteOnClose, closing that sub-window destroys both, so the returned pointer is
        // valid only as long as the child is open.
        auto *view = new View(std::forward<Args>(args)...);
        QMdiSubWindow *child = mdi->addSubWindow(view);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->show();
        mdi->setActiveSubWindow(child);
        // Activation comes before the focus, and pending events are processed before returning, so
        // the caller finds this view current and focused.
        view->setFocus();
        QCoreApplication::processEvents();
        return view;
    }

    QMdiArea *mdi = nullptr;
};

// Sound: once a view is gone, its commands are disabled and no source reaches its handlers,
// not even a command posted while it lived. Faulty: a handler over the destroyed view runs.
TEST_F(ViewHandlerTest, DestroyedViewLeavesItsCommandsDisabledFromEverySource)
{
    int total = 0;
    auto *view = openView<CountingView>(hub, &total);
    QAction *copyItem = hub->action(cmd::Copy);
    ASSERT_TRUE(hub->menu(MenuId::Edit)->actions().contains(copyItem));
    const auto button = [this](int id) {
        return qobject_cast<QToolButton *>(bar("File")->widgetForAction(hub->action(id)));
    };
    QToolButton *copyButton = button(cmd::Copy);
    QToolButton *printButton = button(cmd::Print);
    ASSERT_TRUE(copyButton && printButton);
    // Brings the shared actions up to date with the view's new handlers. A disabled action or
    // button would swallow the trigger and the clicks in the loop below.
    hub->refresh();

    const struct
    {
        const char *source;
        int id;
        std::function<void()> fire;
    } sources[] = {
        {"execute", cmd::Copy, [&] { hub->execute(cmd::Copy); }},
        {"menu item", cmd::Copy, [&] { copyItem->trigger(); }},
        {"frame key Ctrl+P", cmd::Print,
         [&] { QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier); }},
        {"editor key Ctrl+F", cmd::Find, [&] {
             // Looked up at each firing, because the table is used again after the view is gone.
             // At that point there may be no focus widget at all, and the key then goes to the
             // window.
             QWidget *focus = QApplication::focusWidget();
             QTest::keyClick(focus ? focus : &window, Qt::Key_F, Qt::ControlModifier);
         }},
        {"tool-bar button", cmd::Print, [&] { QTest::mouseClick(printButton, Qt::LeftButton); }},
        {"posted command", cmd::Copy, [&] {
             hub->post(cmd::Copy);
             QCoreApplication::processEvents();
         }},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.source);
        // Copy and Print are each fired by more than one source, so the check compares with the
        // count just before instead of expecting a fixed number.
        const int before = view->runs(source.id);
        source.fire();
        EXPECT_EQ(view->runs(source.id), before + 1) << "the source does not reach the view";
    }

    // From here on the shared count must stay at 0; whatever it gains comes from a handler that
    // ran after the close began.
    total = 0;
    hub->post(cmd::Copy);   // queued while the view lives, delivered after it went
    QPointer<QMdiSubWindow> child = mdi->currentSubWindow();
    child->close();
    QCoreApplication::processEvents();
    // processEvents() alone does not carry out the deferred deletion that closing the child asks
    // for, so it is sent by name. The QPointer then turns null, which proves that the sub-window
    // is really destroyed before the checks go on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(child.isNull());
    QCoreApplication::processEvents();

    // No refresh() is called after the close. The hub has to notice the loss itself and update the
    // actions, and the tool-bar buttons follow them.
    for (int id : {cmd::Copy, cmd::Print, cmd::Find}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(hub->hasHandler(id));
        EXPECT_FALSE(hub->evaluate(id).enabled);
        EXPECT_FALSE(hub->action(id)->isEnabled()) << "the bar still shows it enabled";
    }
    EXPECT_FALSE(copyButton->isEnabled());
    // The same table is fired again, but this time only the shared count is read, since view is
    // now a dangling pointer.
    for (const auto &source : sources) {
        SCOPED_TRACE(source.source);
        source.fire();
    }
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    QTest::mouseClick(copyButton, Qt::LeftButton);
    EXPECT_EQ(total, 0);
}

// Nobody swaps handlers by hand: the current MDI child answers its commands, then the dock
// window holding the focus, then the frame.
TEST_F(ViewHandlerTest, ViewCommandsFollowTheFocusChain)
{
    std::vector<std::string> ran;
    // Builds a handler that notes a name. who is captured by value because the handler outlives
    // this call; ran is shared by all of them.
    const auto log = [&ran](const char *who) { return [&ran, who] { ran.push_back(who); }; };
    auto *first = openView<QWidget>();
    auto *second = openView<QWidget>();
    for (QWidget *view : {first, second})
        view->setFocusPolicy(Qt::StrongFocus);
    // Copy is answered at every level, two children, dock and frame, while Find exists only for
    // dock and frame. The pair shows both which level wins and how a command passes over a level
    // without a handler.
    hub->setHandler(cmd::Copy, first, log("first"));
    hub->setHandler(cmd::Copy, second, log("second"));
    auto *dock = new QDockWidget("Output", &window);
    auto *inDock = new QLineEdit;
    dock->setWidget(inDock);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->show();
    hub->setHandler(cmd::Copy, dock, log("dock"));
    hub->setHandler(cmd::Find, dock, log("dock"));
    hub->setHandler(cmd::Copy, log("frame"));
    hub->setHandler(cmd::Find, log("frame"));

    // The steps build on each other and must stay in this order. An empty act keeps the situation
    // of the step before: Find gives "frame" while the focus is in a child, and "dock" once the
    // line edit has taken it. subWindowList() lists in order of creation, so 0 is first and 1 is
    // second.
    const struct
    {
        const char *step;
        std::function<void()> act;
        int id;
        const char *expected;
    } steps[] = {
        {"first child current", [&] { mdi->setActiveSubWindow(mdi->subWindowList().at(0)); },
         cmd::Copy, "first"},
        {"the child has no Find", [] {}, cmd::Find, "frame"},
        {"second child current", [&] { mdi->setActiveSubWindow(mdi->subWindowList().at(1)); },
         cmd::Copy, "second"},
        {"focus in the dock, the child comes first", [&] { inDock->setFocus(); }, cmd::Copy,
         "second"},
        {"focus in the dock", [] {}, cmd::Find, "dock"},
        {"no child left", [&] { mdi->closeAllSubWindows(); }, cmd::Copy, "dock"},
        {"focus leaves the dock", [&] { mdi->setFocus(); }, cmd::Copy, "frame"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        QCoreApplication::processEvents();
        ran.clear();
        EXPECT_TRUE(hub->execute(step.id));
        // The log was cleared just before, so comparing it with a one-element list also proves
        // that no second level answered the same command.
        EXPECT_EQ(ran, std::vector<std::string>{step.expected});
    }
}

TEST_F(ViewHandlerTest, HandlersGoWithTheirTokenOwnerOrContext)
{
    int runs = 0;
    const auto count = [&runs] { ++runs; };

    // A token: reset, moved from, or outliving its context widget.
    HandlerToken token = hub->handlerToken();
    token.setHandler(cmd::SaveAll, count);
    EXPECT_TRUE(hub->execute(cmd::SaveAll));
    // Moving hands the registration over without dropping it: the command still runs, and
    // resetting the new token is what ends it.
    HandlerToken moved = std::move(token);
    EXPECT_TRUE(hub->execute(cmd::SaveAll));
    moved.reset();
    EXPECT_FALSE(hub->execute(cmd::SaveAll));

    auto *view = openView<QWidget>();
    HandlerToken viewToken = hub->handlerToken(view);
    viewToken.setHandler(cmd::Copy, count);
    EXPECT_TRUE(hub->execute(cmd::Copy));
    // A direct delete takes the view along at once, without any event processing, so the very next
    // execute must already refuse.
    delete mdi->currentSubWindow();
    EXPECT_FALSE(hub->execute(cmd::Copy));
    viewToken.setHandler(cmd::Copy, count);   // the context went; nothing comes back
    EXPECT_FALSE(hub->execute(cmd::Copy));

    // An owner that is no widget (the application's side) is live everywhere, and a range
    // handler goes with its owner too.
    auto app = std::make_unique<QObject>();
    hub->setHandler(cmd::OpenFile, app.get(), count);
    hub->setRangeHandler(cmd::UserTool, app.get(), [&runs](int) { ++runs; });
    // The rule for the range looks at this count: with 1, the first user tool is allowed. Without
    // it the command would be refused even while its handler lives.
    state.userToolCount = 1;
    EXPECT_TRUE(hub->execute(cmd::OpenFile));
    EXPECT_TRUE(hub->execute(cmd::UserTool));
    app.reset();
    EXPECT_FALSE(hub->execute(cmd::OpenFile));
    EXPECT_FALSE(hub->execute(cmd::UserTool));
    // Five runs in all: SaveAll twice, before and after the move, Copy once through the view's
    // token, then OpenFile and UserTool once each.
    EXPECT_EQ(runs, 5);

    // A handler may destroy its own owner while it runs.
    auto *closing = openView<QWidget>();
    QPointer<QWidget> watch = closing;
    // Deleting the parent sub-window destroys the owner, and with it the registration of the
    // handler that is running. The hub must still finish the call and return true, so it cannot
    // lean on the owner or the stored entry afterwards.
    hub->setHandler(cmd::Find, closing, [closing] { delete closing->parentWidget(); });
    EXPECT_TRUE(hub->execute(cmd::Find));
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(hub->execute(cmd::Find));

    // A token that outlives the hub lets go quietly.
    HandlerToken late = hub->handlerToken();
    late.setHandler(cmd::SaveAll, count);
    // The hub goes while a token still holds a registration, and the other tokens leave scope
    // later still. Neither reset() nor a token's destructor may reach into the deleted hub.
    delete hub;
    hub = nullptr;
    late.reset();
}

TEST_F(CommandHubTest, MenusAndBarsAreBuiltFromTheTable)
{
    QStringList titles;
    for (QAction *top : window.menuBar()->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Project", "Deb&ug", "&Tools",
                                   "&Options", "Wi&ndow", "&Help"}));
    QMenu *debug = hub->menu(MenuId::Debug);
    // The expected text joins label and chords with a tab, and several chords with a comma. For
    // Step Over the blank before the tab is part of the label.
    EXPECT_NE(findByText(debug, "&Go\tAlt+G, F5"), nullptr);
    // Every key of an item is named, in one style, whatever hint its text carries.
    EXPECT_NE(findByText(hub->menu(MenuId::Project), "Build/&Make Project\tAlt+M, F7"), nullptr);
    EXPECT_NE(findByText(hub->menu(MenuId::Edit), "F&ind in Files...\tCtrl+Shift+F"), nullptr);
    EXPECT_NE(findByText(debug, "&Step Over \tF10"), nullptr);
    QMenu *windows = hub->menu(MenuId::DebugWindows);
    ASSERT_NE(windows, nullptr);
    // A nested menu appears in its parent as an action whose menu() is the child, so the two
    // lookups must lead to the same QMenu.
    EXPECT_EQ(windows->actions().first()->menu(), hub->menu(MenuId::Peripherals));
    EXPECT_EQ(windows->actions().size(), 10);
    // Every command the table places in a menu of the menu bar is there.
    int placed = 0;
    for (const qm::resources::CommandRow &row : qm::resources::commandTable()) {
        // Three kinds of rows are passed over: those whose menu is not built at this point, those
        // marked as placed at run time, and ranges, which stand for several items. The count below
        // keeps the check from passing on an empty selection.
        QMenu *home = hub->menu(row.place.menu);
        if (!home || row.place.runtime || row.count > 1)
            continue;
        EXPECT_TRUE(home->actions().contains(hub->action(row.id))) << row.name;
        ++placed;
    }
    EXPECT_GT(placed, 100);

    QStringList barTitles;
    for (QToolBar *b : bars)
        barTitles << b->windowTitle();
    EXPECT_EQ(barTitles, (QStringList{"File", "Navigate", "BookMark", "View", "Debug", "Build",
                                      "Configure"}));
    EXPECT_FALSE(bar("Configure")->isVisible());
    EXPECT_TRUE(bar("Debug")->isVisible());

    const QList<QAction *> debugButtons = bar("Debug")->actions();
    ASSERT_EQ(debugButtons.size(), 17);
    // Slots count from 1 and at() from 0, so slot 2 is the entry at index 1, directly after Go.
    // Reset at index 16 closes the 17 entries.
    for (int slot : {2, 8, 13, 15})
        EXPECT_TRUE(debugButtons.at(slot - 1)->isSeparator()) << slot;
    EXPECT_EQ(debugButtons.at(0), hub->action(cmd::Go));
    EXPECT_EQ(debugButtons.at(16), hub->action(cmd::Reset));
    for (QToolBar *b : bars) {
        for (QAction *a : b->actions()) {
            if (a->isSeparator())
                continue;
            SCOPED_TRACE(a->objectName().toStdString());
            EXPECT_FALSE(a->icon().pixmap(16, 16).isNull());
        }
    }
}

TEST_F(CommandHubTest, GoAndStopSwapInMenuAndToolBar)
{
    QMenu *debug = hub->menu(MenuId::Debug);
    QToolBar *debugBar = bar("Debug");
    // Remembered before the swap, because the incoming command must take the exact place of the
    // outgoing one and hand it back later.
    const int menuIndex = debug->actions().indexOf(hub->action(cmd::Go));
    ASSERT_GE(menuIndex, 0);

    hub->swapCommand(cmd::Go, cmd::Stop);
    // A swap exchanges the actions themselves and not just their texts, so the entry brings its
    // own label, chords and state.
    EXPECT_EQ(debug->actions().at(menuIndex), hub->action(cmd::Stop));
    EXPECT_EQ(debug->actions().at(menuIndex)->text(), "&Stop\tAlt+S, F4");
    EXPECT_FALSE(debug->actions().contains(hub->action(cmd::Go)));
    EXPECT_EQ(debugBar->actions().at(0), hub->action(cmd::Stop));

    hub->swapCommand(cmd::Stop, cmd::Go);
    EXPECT_EQ(debug->actions().at(menuIndex), hub->action(cmd::Go));
    EXPECT_EQ(debugBar->actions().at(0), hub->action(cmd::Go));

    // Multiple Step trades places on the tool bar only.
    hub->swapCommand(cmd::MultipleStep, cmd::StopStepping, CommandHub::SwapIn::ToolBars);
    EXPECT_EQ(debugBar->actions().at(3), hub->action(cmd::StopStepping));
    EXPECT_TRUE(debug->actions().contains(hub->action(cmd::MultipleStep)));
    // Nothing happens where the shown command is absent.
    hub->swapCommand(cmd::MultipleStep, cmd::StopStepping, CommandHub::SwapIn::ToolBars);
    EXPECT_EQ(debugBar->actions().count(hub->action(cmd::StopStepping)), 1);

    // The frame's own calls: the fifth top-level menu and one bar by id.
    hub->swapMenuItem(4, cmd::Connect, cmd::Disconnect, "&Disconnect");
    hub->swapToolBarButton(ToolBarId::Build, cmd::Connect, cmd::Disconnect);
    EXPECT_EQ(debug->actions().at(0)->text(), "&Disconnect");
    EXPECT_EQ(bar("Build")->actions().at(3), hub->action(cmd::Disconnect));
    // Both calls name a place where Disconnect does not stand: menu 3 is Project, and the Debug
    // bar is not the Build bar. They must change nothing, also not where the command really is.
    hub->swapMenuItem(3, cmd::Disconnect, cmd::Connect);
    hub->swapToolBarButton(ToolBarId::Debug, cmd::Disconnect, cmd::Connect);
    EXPECT_EQ(debug->actions().at(0), hub->action(cmd::Disconnect));
    EXPECT_EQ(bar("Build")->actions().at(3), hub->action(cmd::Disconnect));
}

TEST_F(CommandHubTest, StatesArePulledWhenAMenuOpens)
{
    // An empty handler is enough, but it is needed: without one the command stays disabled
    // whatever the state says.
    hub->setHandler(cmd::CodeMemory, [] {});
    QAction *code = hub->action(cmd::CodeMemory);
    hub->refresh();
    EXPECT_FALSE(code->isEnabled());
    state.connected = true;
    state.visibleWindows = {cmd::CodeMemory};
    // The signal is emitted by hand, so no menu has to open on the screen. It alone must bring
    // both the enabled flag and the check mark up to date.
    emit hub->menu(MenuId::DebugWindows)->aboutToShow();
    EXPECT_TRUE(code->isEnabled());
    EXPECT_TRUE(code->isChecked());

    // A refused toggle does not leave the mark flipped by the click.
    state.connected = false;
    // The action still looks enabled, so Qt accepts the trigger and flips the mark to unchecked
    // before the hub is asked. The hub refuses and sets the action from the state again: the
    // window is still listed as visible, so the mark returns, and the entry turns disabled.
    code->trigger();
    EXPECT_TRUE(code->isChecked());
    EXPECT_FALSE(code->isEnabled());
}

TEST_F(CommandHubTest, RangeItemsRunWithTheirIndex)
{
    std::vector<int> ran;
    hub->setRangeHandler(cmd::UserTool, [&](int index) { ran.push_back(index); });
    hub->setRangeItems(cmd::UserTool, {"Lint", "Format"});
    QMenu *tools = hub->menu(MenuId::Tools);
    ASSERT_NE(findByText(tools, "Format"), nullptr);
    // The items give the texts, this count gives the rule. With 2, the ids UserTool and UserTool +
    // 1 are allowed and UserTool + 2 is refused; the handler receives the distance from the first
    // id, here 1.
    state.userToolCount = 2;
    EXPECT_TRUE(hub->execute(cmd::UserTool + 1));
    EXPECT_FALSE(hub->execute(cmd::UserTool + 2));
    EXPECT_EQ(ran, std::vector<int>{1});

    // The new list replaces the old one completely, so a shorter list also removes the entries
    // that are left over.
    hub->setRangeItems(cmd::UserTool, {"Lint"});
    EXPECT_EQ(findByText(tools, "Format"), nullptr);

    QMenu *recent = hub->menu(MenuId::RecentProjects);
    ASSERT_NE(recent, nullptr);
    // An empty range shows a disabled placeholder in this menu, which has to go as soon as real
    // items arrive.
    QAction *none = findByText(recent, "(none)");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isEnabled());
    hub->setRangeItems(cmd::RecentProject, {"&1 /work/blinky.wsp"});
    EXPECT_EQ(findByText(recent, "(none)"), nullptr);
    EXPECT_NE(findByText(recent, "&1 /work/blinky.wsp"), nullptr);
}

TEST_F(CommandHubTest, DeviceMenusAreEditedById)
{
    QMenu *windows = hub->menu(MenuId::DebugWindows);
    hub->removeMenuCommand(cmd::Stack);
    EXPECT_FALSE(windows->actions().contains(hub->action(cmd::Stack)));
    // The menu starts with ten entries and has nine after the removal, so position 9 appends. The
    // next insert at 10 lands behind it in the same way.
    hub->insertMenuCommand(MenuId::DebugWindows, 9, cmd::Stack);
    EXPECT_EQ(windows->actions().at(9), hub->action(cmd::Stack));

    hub->insertMenuCommand(MenuId::DebugWindows, 10, cmd::TraceRecords);
    EXPECT_EQ(windows->actions().at(10), hub->action(cmd::TraceRecords));

    // Inserting without a position puts the popup last. It arrives filled and with its nested
    // menu, and removing it must make the hub forget both, or menu() would hand out a stale
    // pointer.
    QMenu *durnet = hub->insertMenuPopup(MenuId::Durnet);
    ASSERT_NE(durnet, nullptr);
    EXPECT_EQ(windows->actions().last()->menu(), durnet);
    EXPECT_EQ(durnet->actions().first(), hub->action(cmd::DurnetBasicExtRegs));
    ASSERT_NE(hub->menu(MenuId::DurnetIndirect), nullptr);
    hub->removeMenuPopup(MenuId::Durnet);
    EXPECT_EQ(hub->menu(MenuId::Durnet), nullptr);
    EXPECT_EQ(hub->menu(MenuId::DurnetIndirect), nullptr);

    hub->clearMenu(MenuId::Peripherals);
    // Position -1 appends. The text given here also becomes what text() returns for the command.
    hub->insertMenuCommand(MenuId::Peripherals, -1, cmd::Periph0, "8051 Controller/Misc");
    EXPECT_EQ(hub->menu(MenuId::Peripherals)->actions().size(), 1);
    EXPECT_EQ(hub->text(cmd::Periph0), "8051 Controller/Misc");
}

// The device menu rebuild runs after every identification: a repeat insert must leave the
// menu as it is, and a removal must tell where the item stood so that it can go back there.
TEST_F(CommandHubTest, DeviceMenuHelpersKeepRepeatInsertsAndReportPositions)
{
    QMenu *windows = hub->menu(MenuId::DebugWindows);
    // The search ignores case: "STACK" finds the entry that reads "Stack".
    const int stackAt = hub->findMenuItem(MenuId::DebugWindows, "STACK");
    ASSERT_GE(stackAt, 0);
    EXPECT_EQ(hub->removeMenuCommand(MenuId::DebugWindows, cmd::Stack), stackAt);
    EXPECT_EQ(hub->removeMenuCommand(MenuId::DebugWindows, cmd::Stack), -1);
    EXPECT_EQ(hub->findMenuItem(MenuId::DebugWindows, "Stack"), -1);

    EXPECT_EQ(hub->insertMenuCommand(MenuId::DebugWindows, 2, cmd::Stack), 2);
    const qsizetype size = windows->actions().size();
    // The command already stands at 2, so the call returns 2 and ignores both the wanted position
    // 5 and the new text. Callers can thus repeat an insert without moving or renaming anything.
    EXPECT_EQ(hub->insertMenuCommand(MenuId::DebugWindows, 5, cmd::Stack, "Other"), 2);
    EXPECT_EQ(windows->actions().size(), size);
    EXPECT_EQ(windows->actions().at(2), hub->action(cmd::Stack));
    EXPECT_EQ(hub->text(cmd::Stack), "Stack");

    // Tools has no trace item until a chip with trace records comes; then it goes back to
    // the position it was taken from.
    EXPECT_EQ(hub->removeMenuCommand(MenuId::Tools, cmd::ConfigureTraceRecord), -1);
    EXPECT_EQ(hub->insertMenuCommand(MenuId::Tools, 4, cmd::ConfigureTraceRecord), 4);
    EXPECT_EQ(hub->removeMenuCommand(MenuId::Tools, cmd::ConfigureTraceRecord), 4);

    hub->clearMenu(MenuId::Peripherals);
    hub->insertMenuCommand(MenuId::Peripherals, -1, cmd::Periph0, "ADC0");
    hub->insertMenuCommand(MenuId::Peripherals, -1, cmd::Periph1, "Timers");
    // The entries are placed by text among ADC0 and Timers: CAN0 goes to 1 and Pulse Counter to 2.
    // Inserting CAN0 again reports 1 and adds no second entry.
    const struct
    {
        int id;
        int position;
    } sorted[] = {{cmd::Can0, 1}, {cmd::PulseCounter, 2}, {cmd::Can0, 1}};
    for (const auto &c : sorted) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(hub->insertMenuCommandSorted(MenuId::Peripherals, c.id), c.position);
    }
    QStringList texts;
    for (QAction *a : hub->menu(MenuId::Peripherals)->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"ADC0", "CAN0", "Pulse Counter", "Timers"}));
}

TEST_F(CommandHubTest, HoverGivesThePromptAndBarsShowTips)
{
    QSignalSpy prompts(hub, &CommandHub::promptChanged);
    hub->action(cmd::GoBack)->hover();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.at(0).at(0).toString(), "Go to previous location");
    QWidget *button = bar("Navigate")->widgetForAction(hub->action(cmd::GoForward));
    ASSERT_NE(button, nullptr);
    // A tool button passes the mouse entering it on to its action as a hover, so the prompt must
    // appear from the bar just as it does from a menu.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.at(1).at(0).toString(), "Go to next location");
    EXPECT_EQ(hub->action(cmd::GoBack)->toolTip(), "Go Back (Alt+Left)");
    EXPECT_EQ(hub->promptText(cmd::Go), "Go");
}

TEST_F(CommandHubTest, ContextMenusShareTheCommands)
{
    // The caller owns a context menu, hence the unique_ptr. The actions in it are shared with the
    // menu bar and must outlive it.
    std::unique_ptr<QMenu> editor(hub->buildContextMenu(MenuId::EditorContext));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->actions().first()->text(), "Add to Watch as Default Type");
    QMenu *addToWatch = editor->actions().at(1)->menu();
    ASSERT_NE(addToWatch, nullptr);
    EXPECT_EQ(addToWatch->title(), "Add to Watch");
    EXPECT_TRUE(editor->actions().contains(hub->action(cmd::ToggleBreakpoint)));

    // The sub-menu takes the word under the mouse; the symbol view's own stays as it is.
    hub->setPopupTitle(MenuId::EditorAddToWatch, "Add counter to Watch", false);
    // The menu is built anew to pick up the title set just before. The last argument was false, so
    // the sub-menu's entry is disabled as well.
    std::unique_ptr<QMenu> named(hub->buildContextMenu(MenuId::EditorContext));
    EXPECT_EQ(named->actions().at(1)->menu()->title(), "Add counter to Watch");
    EXPECT_FALSE(named->actions().at(1)->isEnabled());

    std::unique_ptr<QMenu> symbols(hub->buildContextMenu(MenuId::SymbolContext));
    QMenu *defaults = nullptr;
    for (QAction *a : symbols->actions().first()->menu()->actions()) {
        if (a->menu() && a->menu()->title() == "Default")
            defaults = a->menu();
    }
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->actions().first()->text(), "Default Type");
    EXPECT_EQ(symbols->actions().first()->menu()->title(), "Add to Watch");

    QMenuBar terminalBar;
    hub->buildDialogMenuBar(&terminalBar, MenuId::Terminal);
    ASSERT_EQ(terminalBar.actions().size(), 2);
    QMenu *terminalOptions = terminalBar.actions().at(1)->menu();
    state.terminalAutoSend = true;
    // Terminal menus pull their states on opening too. Only one of the two flags is set, so the
    // second check shows that they are not mixed up.
    emit terminalOptions->aboutToShow();
    EXPECT_TRUE(hub->action(cmd::TerminalAutoSend)->isChecked());
    EXPECT_FALSE(hub->action(cmd::TerminalClearSentData)->isChecked());

    int runs = 0;
    hub->setHandler(cmd::WatchDefaultType, [&] { ++runs; });
    state = readyToRun();
    state.symbolsLoaded = true;
    // The state has changed since the menu was built, so the action is stale. Opening the nested
    // menu has to refresh it, or the trigger on a disabled action would do nothing.
    emit defaults->aboutToShow();
    defaults->actions().first()->trigger();
    EXPECT_EQ(runs, 1);
}

// Every menu title, tool-bar button and menu entry has a place of its own inside its bar or
// menu, in table order, none hidden behind another. QM_KEEP_PICTURES names a folder that keeps a
// picture of them for a look.
TEST_F(CommandHubTest, ItemMenusTakeTheCallersTextsAndStatesHeldToTheRules)
{
    // No handler is registered in this test. The id chosen goes to the callback given with the
    // menu, and an entry is enabled only if both the caller's flag and the command's rule agree.
    std::vector<int> ran;
    state.busy = true;
    std::unique_ptr<QMenu> menu(hub->buildItemMenu(
        {{cmd::AddToBuild, "Add main.c to build", true},
         {},
         {cmd::RemoveFromBuild, "Remove from build", false},
         {cmd::OpenProject, "Open", true}},
        [&](int id) { ran.push_back(id); }));
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Add main.c to build");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled()) << "the caller greyed it";
    EXPECT_FALSE(actions[3]->isEnabled()) << "Open Project waits while busy";
    EXPECT_EQ(hub->action(cmd::AddToBuild)->text(), "Add to build") << "the shared action stays";

    actions[0]->trigger();
    actions[3]->trigger(); // a disabled QAction ignores it; the rule would refuse it too
    state.busy = false;
    EXPECT_EQ(ran, (std::vector<int>{cmd::AddToBuild}));

    // The rule is asked again when the item is chosen: busy began while the menu was open.
    std::unique_ptr<QMenu> later(hub->buildItemMenu({{cmd::OpenProject, "Open", true}},
                                                    [&](int id) { ran.push_back(id); }));
    // The entry was built while idle and still looks enabled, so the trigger gets through and only
    // the renewed question to the rule stops it. The size stays 1 until busy ends and the same
    // entry is chosen again.
    state.busy = true;
    later->actions()[0]->trigger();
    EXPECT_EQ(ran.size(), 1u);
    state.busy = false;
    later->actions()[0]->trigger();
    EXPECT_EQ(ran.back(), cmd::OpenProject);
}

TEST_F(CommandHubTest, MenuBarAndToolBarsLayOutEveryEntry)
{
    // Wide enough for the bars to show their entries, since Qt hides what does not fit behind an
    // extension button.
    window.resize(1800, 400);
    state = readyToRun();
    for (int id : {cmd::Go, cmd::Step, cmd::StepInto, cmd::StepOver, cmd::Reset, cmd::NewFile})
        hub->setHandler(id, [] {});
    hub->refresh();
    QCoreApplication::processEvents();

    // Places follow one another along the axis and stay inside the bar or menu.
    auto expectInOrder = [](const QList<QRect> &places, const QRect &inside, bool across) {
        for (qsizetype i = 0; i < places.size(); ++i) {
            SCOPED_TRACE(i);
            // An entry without a real place has an empty rectangle. It has to fail by itself,
            // because it could otherwise slip through the order check.
            EXPECT_FALSE(places[i].isEmpty());
            EXPECT_TRUE(inside.contains(places[i])) << "outside its bar or menu";
            if (i > 0) {
                // right() and bottom() name the last pixel inside a rectangle. An entry covering 0
                // to 9 may be followed by one starting at 10, but a start at 9 is an overlap.
                EXPECT_GT(across ? places[i].left() : places[i].top(),
                          across ? places[i - 1].right() : places[i - 1].bottom())
                    << "overlaps the entry before it";
            }
        }
    };

    QMenuBar *menuBar = window.menuBar();
    QList<QRect> titles;
    for (QAction *a : menuBar->actions()) {
        if (a->isVisible())
            titles << menuBar->actionGeometry(a);
    }
    EXPECT_GE(titles.size(), 8);
    expectInOrder(titles, menuBar->rect(), true);
    const QPixmap menuBarPicture = menuBar->grab();
    // The size is compared in device-independent units, because a grabbed picture has more pixels
    // than the widget has units on a scaled display.
    EXPECT_EQ(menuBarPicture.deviceIndependentSize().toSize(), menuBar->size());
    int height = menuBarPicture.height();
    int width = menuBarPicture.width();
    QList<QPixmap> pictures{menuBarPicture};
    int visibleBars = 0;
    for (QToolBar *b : bars) {
        if (!b->isVisible())
            continue;
        SCOPED_TRACE(b->windowTitle().toStdString());
        ++visibleBars;
        QList<QRect> buttons;
        for (QAction *a : b->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget *button = b->widgetForAction(a);
            ASSERT_NE(button, nullptr) << a->text().toStdString();
            EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
            buttons << button->geometry();
        }
        EXPECT_FALSE(buttons.isEmpty());
        // A bar may stand upright, so the axis to check follows its orientation. Separators and
        // hidden entries were left out above because they have no button to measure.
        expectInOrder(buttons, b->rect(), b->orientation() == Qt::Horizontal);
        pictures << b->grab();
        height += pictures.last().height();
        width = std::max(width, pictures.last().width());
    }
    EXPECT_GT(visibleBars, 0);
    // The menus side by side under the bars.
    QList<QPixmap> menus;
    int menusWidth = 0;
    int menusHeight = 0;
    for (MenuId id : {MenuId::File, MenuId::Edit, MenuId::View, MenuId::Project, MenuId::Debug,
                      MenuId::Tools, MenuId::Options, MenuId::Help}) {
        QMenu *m = hub->menu(id);
        // These menus have never been shown, so style and size are settled by hand before their
        // entries are measured and painted.
        m->ensurePolished();
        m->adjustSize();
        SCOPED_TRACE(m->title().toStdString());
        QList<QRect> entries;
        // A separator with nothing after it (the empty user-tool range) is collapsed by Qt.
        for (QAction *a : m->actions()) {
            if (a->isVisible() && !a->isSeparator())
                entries << m->actionGeometry(a);
        }
        EXPECT_FALSE(entries.isEmpty());
        expectInOrder(entries, m->rect(), false);
        menus << m->grab();
        // Each menu gets a gap of 4 pixels on its right. The drawing loop below steps by the same
        // amount, so both numbers must change together.
        menusWidth += menus.last().width() + 4;
        menusHeight = std::max(menusHeight, menus.last().height());
    }
    width = std::max(width, menusWidth);

    // The checks are finished here; the picture is an extra. An unset and an empty variable both
    // end the test without writing a file.
    const QByteArray folder = qgetenv("QM_KEEP_PICTURES");
    if (folder.isEmpty())
        return;
    // The height is the sum of the strips plus the tallest menu. After the first loop y equals
    // that sum, which is where the row of menus begins.
    QImage sheet(width, height + menusHeight, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const QPixmap &p : pictures) {
        painter.drawPixmap(0, y, p);
        y += p.height();
    }
    int x = 0;
    for (const QPixmap &p : menus) {
        painter.drawPixmap(x, y, p);
        x += p.width() + 4;
    }
    // Painting has to end before the image is saved. The folder must already exist, because
    // QImage::save() does not create it, and the test then fails.
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromLocal8Bit(folder) + "/command_hub.png"));
}

} // namespace
} // namespace qm::app
