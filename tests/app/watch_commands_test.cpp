/*
 * Checks the watch window through a running main frame: showing and hiding it, adding and deleting
 * watches, number bases, pending lists and clearing by focus. The fixture starts an application
 * and takes from it the frame and the watch bar, whose book holds the pages. Commands go through
 * the frame's hub where its enabling rules allow it, and otherwise straight to the watch command
 * handlers. An add takes two steps: a note call says what is wanted, then AddToWatch acts on it.
 * Message boxes are scripted, so an expected answer has to be queued before the command that asks.
 */
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/workspace_host_p.h"
#include "app/output_control_bar.h"
#include "app/watch_commands.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "objfiles/sym_file.h"
#include "platform/profile_store.h"
#include "resources/command_ids.h"
#include "tests/support/debug_session_test_access.h"
#include "views/debug_windows.h"
#include "views/model/watch_types.h"
#include "views/watch_control_bar.h"
#include "views/watch_tree_wnd.h"

#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

using namespace qm::app;
namespace cmd = qm::resources::cmd;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// gtest builds a new fixture for each test, so watches, bases and pending lists do not carry over
// from one test to the next.
struct WatchFrame : ::testing::Test
{
    void SetUp() override
    {
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        // A fatal failure here makes gtest skip the test body, so frame and bar are not used while
        // still null.
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        bar = frame->debugWindows().watchBar();
    }

    // InsertWatch numbers the pages from 1, while tree, page and GetBase count from 0, so page 2
    // here is tree(1). One symbol on each page makes watchCount 2.
    void fillBothPages()
    {
        qm::views::WatchSymbol s;
        s.name = "count";
        s.typeCode = 3;
        s.symInfo = 2;
        bar->book().InsertWatch(s, 1);
        bar->book().InsertWatch(s, 2);
        bar->showRows();
    }

    CZedApp app;
    // Both pointers are borrowed from app; the fixture does not delete them.
    CMainFrame *frame = nullptr;
    qm::views::WatchControlBar *bar = nullptr;
};

} // namespace

TEST_F(WatchFrame, WatchWindowToggleShowsAndChecks)
{
    frame->show();
    CommandHub &hub = *frame->hub();
    ASSERT_TRUE(bar->isHidden());
    // The command needs a halted target; its handler is what the hub runs then.
    frame->watchCommands().OnToggleWatchWindow();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(hub.evaluate(cmd::WatchWindow).checked);
    frame->watchCommands().OnToggleWatchWindow();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(hub.evaluate(cmd::WatchWindow).checked);

    // An add while the window is hidden shows it first.
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Symbol \"nothing\" not found! ");
    frame->watchCommands().noteEditorRequest("nothing", 3);
    // The second toggle left the bar hidden, so this add is what shows it, even though the lookup
    // fails and the call returns false.
    EXPECT_FALSE(frame->watchCommands().AddToWatch(-1));
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(WatchFrame, DeleteWatchListAsksFirst)
{
    fillBothPages();
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(qm::platform::Answer::Cancel, "You are deleting the entire watch list!");
    // execute returns true even when the question is cancelled: the result says that the command
    // ran, not that anything was deleted.
    ASSERT_TRUE(frame->hub()->execute(cmd::DeleteWatchList));
    EXPECT_EQ(bar->watchCount(), 2);
    boxes.expect(qm::platform::Answer::Ok, "Do you want to proceed?");
    ASSERT_TRUE(frame->hub()->execute(cmd::DeleteWatchList));
    EXPECT_EQ(bar->watchCount(), 0);
    EXPECT_EQ(bar->tree(1)->topLevelItemCount(), 0);
}

TEST_F(WatchFrame, NumberBaseFollowsTheActivePage)
{
    fillBothPages();
    CommandHub &hub = *frame->hub();
    ASSERT_TRUE(hub.execute(cmd::WatchHex));
    EXPECT_TRUE(hub.evaluate(cmd::WatchHex).checked);
    // Hex reads back as 0 on the active page; 1 is what the untouched page already had.
    EXPECT_EQ(bar->GetBase(0), 0);
    EXPECT_EQ(bar->GetBase(1), 1) << "the other page keeps its base";
    ASSERT_TRUE(hub.execute(cmd::WatchDecimal));
    EXPECT_TRUE(hub.evaluate(cmd::WatchDecimal).checked);
}

// Sound: watch lists read by a project load stay pending while no symbols are loaded, so a
// save before any download writes them back; a closed project takes them along. Faulty: the
// save read the empty window.
TEST_F(WatchFrame, PendingListsSurviveASaveWithoutSymbols)
{
    const std::vector<qm::editor_model::WatchEntry> list = {{"counter", "main", "main", 3, 256},
                                                            {"buf[03][00]", "main", "", 2, 256}};
    qm::views::DebugWindows &windows = frame->debugWindows();
    windows.SetPendingWatchList(toWatchList(list), 1);
    qm::test::TempDir dir;
    qm::editor::CCustomWrkspcEx &workspace = frame->documents().workspaceManager();
    ASSERT_EQ(workspace.SaveWorkspaceFile(dir.file("w.wsp").string()), 1);
    EXPECT_EQ(toWatchEntries(windows.GetWatchList(1)), list);
    EXPECT_TRUE(windows.GetWatchList(2).empty());
    ASSERT_EQ(workspace.SaveWorkspaceFile(dir.file("w.wsp").string()), 1);
    EXPECT_EQ(toWatchEntries(windows.GetWatchList(1)), list) << "saved twice";
    workspace.clearProject();
    EXPECT_TRUE(windows.GetWatchList(1).empty());
}

TEST_F(WatchFrame, ClearWindowFollowsTheFocus)
{
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    fillBothPages();
    // A hidden tree cannot take the keyboard focus, so the bar has to be shown before the second
    // half of the test.
    bar->show();
    frame->outputBar()->appendBuildText("built\n");
    OutputPane *build = frame->outputBar()->pane(OutputControlBar::BuildTab);
    build->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(frame->hub()->execute(cmd::ClearWindow));
    EXPECT_TRUE(build->toPlainText().isEmpty());
    EXPECT_EQ(bar->watchCount(), 2);

    // The pane was emptied above; new text lets the last check tell whether clearing the watch
    // page also touched it.
    frame->outputBar()->appendBuildText("built\n");
    bar->tree(0)->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(frame->hub()->execute(cmd::ClearWindow));
    EXPECT_EQ(bar->watchCount(), 1) << "the active page only";
    EXPECT_FALSE(build->toPlainText().isEmpty());
}

// Sound: a Symbol View row names its symbol by its table index, and its text gives only an
// index suffix. Faulty: the text was parsed, so a bank row's class ("Bank 1Data") matched no
// class, a banked address lost its last digits and a local could be another function's.
TEST_F(WatchFrame, SymbolViewRowsAddTheirOwnRecords)
{
    bool types = false;
    qm::objfiles::CSymFile &symbols = Access::symFile(frame->debugSession());
    ASSERT_TRUE(symbols.LoadSymbols(QM_FIXTURES_DIR "/objfiles/blink.omf", types));
    const struct
    {
        const char *name;
        const char *text;
        int typeCode;
        const char *label;
        // Child rows expected under the watch: the suffix [03] goes with four, for indexes 0 to 3,
        // and a plain name with none.
        std::size_t rows;
    } cases[] = {
        {"k", "k, 0x18000, Bank 1Data", qm::views::watch_type::UnsignedChar, "k", 0},
        {"origin", "origin, 0x0008, Data", qm::views::watch_type::Int, "origin", 0},
        {"buffer", "buffer[03], 0x0000, XData", qm::views::watch_type::UnsignedChar, "buffer", 4},
        {"ticks", "not a row text at all", qm::views::watch_type::UnsignedInt, "ticks", 0},
    };
    qm::test::ScriptedMessageBox boxes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qm::objfiles::OmfSymbolRecord record;
        std::size_t index = 0;
        bool found = false;
        // GetSymbolByIndex moves next on, so i keeps the index that was passed in. If the match is
        // read with next at 5, index becomes 5 whatever next is afterwards. Testing found first
        // stops another read from overwriting record.
        for (std::size_t i = 0, next = 0; !found && symbols.GetSymbolByIndex(next, record);
             i = next) {
            found = record.name == c.name;
            index = i;
        }
        ASSERT_TRUE(found);
        qm::views::WatchCandidate candidate;
        candidate.text = c.text;
        candidate.symbolIndex = index;
        frame->watchCommands().noteSymbolViewRequest(candidate);
        // Without this the previous case's watch would remain and the size check below would fail.
        bar->ClearAll();
        // What the typed add commands run; their menu rule asks for a connection.
        ASSERT_TRUE(frame->watchCommands().AddToWatch(c.typeCode));
        const auto &items = bar->book().page(0).items();
        ASSERT_EQ(items.size(), 1u);
        const qm::views::WatchSymbol &s = items.front().symbol;
        EXPECT_EQ(items.front().row.label, c.label);
        EXPECT_EQ(items.front().row.children.size(), c.rows);
        EXPECT_EQ(s.address, record.address);
        // The memory class is the low three bits of symInfo: a value of 10 would give 2.
        EXPECT_EQ(s.memoryClass(), int(record.symInfo & 7));
        EXPECT_EQ(s.function, record.function);
        EXPECT_EQ(s.module, record.module);
    }
    // The streamed front() is evaluated only when the check fails, that is, when there is a text
    // to show.
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}
