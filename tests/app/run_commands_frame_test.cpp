// The simulator's headers use "emit" as a name: they come before any Qt header.
#include "sim/pty_server.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_link.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/debug_commands.h"
#include "app/main_frame.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "editor/model/editor_rules.h"
#include "app/zed_app.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "debug/source_breakpoints.h"
#include "objfiles/sym_file.h"
#include "objfiles/symbol_tables.h"
#include "platform/message_pump.h"
#include "platform/serial_port.h"
#include "tests/support/debug_session_test_access.h"
#include "views/debug_windows.h"
#include "views/mem_wnd.h"
#include "views/model/watch_types.h"
#include "views/watch_control_bar.h"
#include "resources/command_ids.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using namespace qm::app;
namespace cmd = qm::resources::cmd;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// MOV A,#5; LCALL 0x10; INC A; INC A; SJMP $ ... at 0x10: INC A; RET.
const std::vector<uint8_t> kProgram = {0x74, 0x05, 0x12, 0x00, 0x10, 0x04, 0x04, 0x80, 0xFE};

// The real frame with its link on the simulated serial adapter as COM1 (family 20 on C2,
// family 0 on JTAG), the firmware started and the target connected by hand, as the connect road
// will do it.
class FrameOnSim : public ::testing::TestWithParam<int>
{
protected:
    bool c2() const { return GetParam() == 20; }
    // SetUp runs this once, and the F9 test runs it again after loading other code, so that the
    // target is brought to a halt with the new bytes in place. C2 needs one connect call, while
    // JTAG needs a halt followed by a system reset. The ASSERTs return from this helper only, not
    // from its caller.
    void connectTarget()
    {
        adapter::CBoardProtocol &p = frame->adapterConnection().link().protocol;
        if (c2()) {
            ASSERT_EQ(p.C2Connect(), 0);
        } else {
            ASSERT_EQ(p.JtagRunControl(wire::jtag::DutHalt, 0), 0);
            ASSERT_EQ(p.JtagRunControl(wire::jtag::DutSystemReset, 0), 0);
        }
        // The calls above go straight to the protocol object, so the session's run state is set by
        // hand to match the halted target.
        Access::runControl(frame->debugSession()).setRunState(debug::RunState::Halted);
    }

    // The order matters: the simulator and the port mapping must exist before the link opens COM1,
    // and the device info is loaded before the target is connected.
    void SetUp() override
    {
        ASSERT_TRUE(server.start().ok());
        server.with([](sim::AdapterSim &a) {
            // The bytes land at 0x0000 to 0x0008: MOV at 0, LCALL at 2, INC A at 5 and at 6, and
            // SJMP at 7 jumping to itself. The two bytes set below are the subroutine at 0x10, INC
            // A and RET.
            for (size_t i = 0; i < kProgram.size(); ++i)
                a.target().setCodeByte(uint32_t(i), kProgram[i]);
            a.target().setCodeByte(0x10, 0x04);
            a.target().setCodeByte(0x11, 0x22);
        });
        const std::string path = server.slavePath();
        // Port 1 leads to the simulator's terminal and other ports get an empty path. The path is
        // captured by value because the mapping is used after SetUp has returned. The former
        // mapping is kept for TearDown.
        oldMapping = platform::setComPortMapping([path](int port) {
            return port == 1 ? path : std::string();
        });
        auto section = std::make_unique<MemoryProfileSection>();
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        adapter::TargetLink &l = frame->adapterConnection().link();
        l.state.adapterKind = wire::AdapterKindSerial;
        // The two link calls report success as 1, whereas the board and protocol calls further
        // down are checked against 0.
        ASSERT_EQ(l.SetComPort(1), 1);
        ASSERT_EQ(l.OpenAdapterLink(), 1);
        l.board.PurgeReceive();
        const uint8_t u = wire::AutobaudProbe;
        ASSERT_GE(l.board.Write(1, &u), 0);
        platform::WaitTicks(100);
        uint8_t z = 0;
        ASSERT_EQ(l.board.ReadQueued(&z, 1), 0);
        // These variables only receive the replies; the return codes are what is checked.
        uint8_t mode = 0, answer = 1, version = 0;
        ASSERT_EQ(l.protocol.BootGetVersion(&mode), 0);
        ASSERT_EQ(l.protocol.BootSetSector(3, &answer), 0);
        ASSERT_EQ(l.protocol.BootGo(&version, 100), 0);
        // No connect command runs here, so the link state is filled in by hand. The debug
        // interface is set twice, in the link state and on the adapter connection, and both must
        // agree with the family under test.
        l.state.connected = 1;
        l.state.debugInterface = c2() ? devices::DebugInterface::C2
                                      : devices::DebugInterface::Jtag;
        l.state.familyCode = uint16_t(GetParam());
        frame->adapterConnection().setDebugInterface(c2() ? devices::DebugInterface::C2
                                                            : devices::DebugInterface::Jtag);
        Access::device(frame->debugSession()).loadDeviceInfoFor(uint16_t(GetParam()), 0,
                                           c2() ? devices::DebugInterface::C2
                                                : devices::DebugInterface::Jtag,
                                           nullptr);
        connectTarget();
    }
    // This also runs when SetUp stopped at a failed ASSERT. The frame is then possibly still null,
    // and only the port mapping is put back.
    void TearDown() override
    {
        if (frame) {
            qm::test::expectListedRunStateChanges(frame->debugSession().runStateCell());
            frame->adapterConnection().link().board.Open(false);
        }
        platform::setComPortMapping(oldMapping);
    }

    // Finds the bar by its object name, "toolBar" followed by the numeric id. The result is null
    // when no bar matches; onBar() uses it unchecked, so the first test asserts it.
    QToolBar *debugBar() const
    {
        for (QToolBar *bar : frame->toolBars()) {
            if (bar->objectName() == QString("toolBar%1").arg(int(resources::ToolBarId::Debug)))
                return bar;
        }
        return nullptr;
    }
    // Go and Stop are separate actions, so a swap shows as one id's action leaving the bar and the
    // other's entering.
    bool onBar(int id) const { return debugBar()->actions().contains(frame->hub()->action(id)); }
    bool inDebugMenu(int id) const
    {
        // The Debug menu is found by position, the fifth on the menu bar. Inserting a menu before
        // it would make this look into the wrong one.
        QMenu *menu = frame->menuBar()->actions().at(4)->menu();
        return menu && menu->actions().contains(frame->hub()->action(id));
    }

    // Members are destroyed in reverse order, so the app goes first, while the simulator and the
    // message box script still exist. The frame pointer comes from the app and is not owned here.
    qm::test::ScriptedMessageBox boxes;
    sim::PtyServer server{uint8_t(GetParam())};
    platform::ComPortMapping oldMapping;
    CZedApp app;
    CMainFrame *frame = nullptr;
};

TEST_P(FrameOnSim, GoSwapsToStopByIdAndTheHaltSwapsBack)
{
    ASSERT_NE(debugBar(), nullptr);
    ASSERT_TRUE(onBar(cmd::Go));
    ASSERT_TRUE(inDebugMenu(cmd::Go));
    // From address 0 the program runs MOV, the call to 0x10 and back, then INC A at 5, and reaches
    // 6 before the second INC A. The final pc must therefore be 6.
    ASSERT_EQ(Access::bpif(frame->debugSession()).AddBreakpoint(0x0006, -1, ""), 0);
    debug::RunControl &run = Access::runControl(frame->debugSession());

    frame->debugCommands().OnGo();
    EXPECT_TRUE(onBar(cmd::Stop));
    EXPECT_FALSE(onBar(cmd::Go));
    EXPECT_TRUE(inDebugMenu(cmd::Stop));
    EXPECT_EQ(frame->hub()->text(cmd::Stop), "&Stop\tAlt+S, F4");
    EXPECT_TRUE(frame->frameState().running);

    // OnStop is never called: the breakpoint ends the run, so the swap back to Go has to come from
    // the halt itself. The wait is bounded so that a missed halt fails the test.
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 3000));
    EXPECT_TRUE(onBar(cmd::Go));
    EXPECT_TRUE(inDebugMenu(cmd::Go));
    EXPECT_FALSE(frame->frameState().running);
    uint32_t pc = 0;
    ASSERT_EQ(run.readLinearPc(pc), 0);
    EXPECT_EQ(pc, 0x0006u);
}

// Sound: the Debug bar and menu show what the run-state cell says, whoever changed it; faulty:
// they changed only where a command pushed a swap by hand, and a change without one was lost.
TEST_P(FrameOnSim, TheDebugBarAndMenuFollowTheRunStateCell)
{
    debug::RunStateCell &cell = Access::runStateCell(frame->debugSession());
    // The cell is changed directly, with no command involved. One sequence change must swap two
    // pairs on the bar, Multiple Step to Stop Stepping and Go to Stop, but only the second pair in
    // the menu.
    cell.notifySequence(debug::StepSequence::MultipleStep);
    EXPECT_TRUE(onBar(cmd::StopStepping));
    EXPECT_FALSE(onBar(cmd::MultipleStep));
    EXPECT_TRUE(onBar(cmd::Stop));
    EXPECT_TRUE(inDebugMenu(cmd::Stop));
    EXPECT_TRUE(inDebugMenu(cmd::MultipleStep)) << "Stop Stepping swaps on the bar only";

    // A target failure must undo both swaps, although no step or run command has ended.
    frame->connectCommands().OnTargetFailure(0);
    EXPECT_TRUE(onBar(cmd::MultipleStep));
    EXPECT_FALSE(onBar(cmd::StopStepping));
    EXPECT_TRUE(onBar(cmd::Go));
    EXPECT_TRUE(inDebugMenu(cmd::Go));
    EXPECT_EQ(frame->hub()->text(cmd::Go), "&Go\tAlt+G, F5");
}

// Sound: the run-state pane shows every change of the cell, whoever made it. Faulty: the pane
// changed only where a command pushed the status bar by hand.
TEST_P(FrameOnSim, TheRunStatePaneFollowsTheRunStateCell)
{
    debug::RunStateCell &cell = Access::runStateCell(frame->debugSession());
    const auto runPane = [&] { return frame->statusPane(5)->text().toStdString(); };
    // The rows build on each other: the cell keeps its state from row to row. "Halted" after a
    // step or a sequence is the state set by the second row showing again, so the rows cannot be
    // reordered freely.
    const struct
    {
        const char *what;
        std::function<void()> change;
        const char *shown;
    } steps[] = {
        {"a run", [&] { cell.notifyRunStarted(debug::RunState::Running); }, "Running"},
        {"its halt", [&] { cell.notifyRunState(debug::RunState::Halted); }, "Halted"},
        {"a step", [&] { cell.notifyStepInFlight(true); }, "Stepping"},
        {"its end", [&] { cell.notifyStepInFlight(false); }, "Halted"},
        {"Multiple Step", [&] { cell.notifySequence(debug::StepSequence::MultipleStep); },
         "Step In Progress"},
        {"Stop Stepping", [&] { cell.notifySequence(debug::StepSequence::None); }, "Halted"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(runPane(), step.shown);
    }
}

// No breakpoint is set, so the program ends up in the SJMP at 7 and would loop there forever; only
// OnStop can end this run.
TEST_P(FrameOnSim, StopHaltsARunWithoutPollAndRestoresGo)
{
    frame->debugCommands().OnGo();
    EXPECT_FALSE(frame->timers().isActive(platform::kHaltPollTimerId));
    platform::WaitTicks(50);
    frame->debugCommands().OnStop();
    // There is no wait after OnStop, so the halt and the swap back must be complete when it
    // returns.
    EXPECT_TRUE(onBar(cmd::Go));
    EXPECT_EQ(frame->debugSession().runControl()->runState(), debug::RunState::Halted);
}

// F9 on a line of the fixture, Go: the target halts at the line's address; Run to Cursor on a
// later line leaves the breakpoints as they were.
TEST_P(FrameOnSim, F9OnALineAndGoHaltAtItsAddress)
{
    bool hasTypes = false;
    ASSERT_TRUE(Access::symFile(frame->debugSession())
                    .LoadSymbols(QM_FIXTURES_DIR "/debug/stepper.omf", hasTypes));
    const objfiles::SymbolTables &t = frame->debugSession().symFile()->tables();
    // Copies each code record of the symbol file into the simulator at its address, so that the
    // target executes the code the line table describes.
    server.with([&](sim::AdapterSim &a) {
        for (const objfiles::OmfCodeRecord &c : t.code) {
            for (size_t i = 0; i < c.bytes.size(); ++i)
                a.target().setCodeByte(uint32_t(c.address) + uint32_t(i), uint8_t(c.bytes[i]));
        }
    });
    connectTarget();
    const std::string source = QM_FIXTURES_DIR "/debug/stepper.c";
    ASSERT_TRUE(frame->documents().openSourceFile(source));
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    auto caretTo = [&](int line) { view->setCursorPosition(line, 0); };
    const int32_t line15 = frame->debugSession().symFile()->FindLineAddress(15, source);
    const int32_t line16 = frame->debugSession().symFile()->FindLineAddress(16, source);
    // A negative address means the line has no code; the breakpoint checks below would be
    // meaningless then.
    ASSERT_GE(line15, 0);

    caretTo(14);
    frame->debugCommands().OnToggleBreakpoint();
    ASSERT_TRUE(frame->debugSession().bpif()->HasBreakpoint(uint32_t(line15)));
    bool enabled = false;
    EXPECT_TRUE(
        Access::breakpoints(frame->debugSession()).GetBreakpointAtLine(14, enabled, source));
    // The gutter shows it: the line carries the enabled breakpoint mark.
    EXPECT_EQ(view->marksAt(14), editor_model::withEnabledBreakpointMark(0));

    debug::RunControl &run = Access::runControl(frame->debugSession());
    frame->debugCommands().OnGo();
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 3000));
    uint32_t pc = 0;
    ASSERT_EQ(run.readLinearPc(pc), 0);
    EXPECT_EQ(pc, uint32_t(line15));

    caretTo(15);
    frame->debugCommands().OnRunToCursor();
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 3000));
    ASSERT_EQ(run.readLinearPc(pc), 0);
    EXPECT_EQ(pc, uint32_t(line16));
    EXPECT_EQ(frame->debugSession().bpif()->count(), 1) << "the cursor's breakpoint is gone again";

    caretTo(2); // a comment line: no code
    boxes.expectOk("No address correlation for line number 3");
    frame->debugCommands().OnToggleBreakpoint();
    EXPECT_EQ(frame->debugSession().bpif()->count(), 1);
}

TEST_P(FrameOnSim, TheRunCommandsHaveTheirHandlers)
{
    // Only the registration is checked; none of the commands is executed.
    for (int id : {cmd::Go, cmd::Stop, cmd::Step, cmd::StepInto, cmd::Step2, cmd::Step5,
                   cmd::StepOver, cmd::MultipleStep, cmd::StopStepping, cmd::Reset,
                   cmd::MultipleStepConfiguration, cmd::RemoveAllBreakpoints, cmd::Breakpoints,
                   cmd::ToggleAllBreakpoints, cmd::RunToCursor, cmd::ToggleBreakpoint,
                   cmd::ToggleBreakpointEnable}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame->hub()->hasHandler(id));
    }
}

// Sound: a watch in external RAM the External Memory window shows costs the refresh pass no
// read of its own and shows what the target holds. Faulty: the watches' block cache started
// empty in the middle of the pass and read the window's block again.
TEST_P(FrameOnSim, AWatchInTheExternalWindowsRangeCostsThePassNoRead)
{
    if (frame->debugSession().device()->record().externalRamSize == 0)
        GTEST_SKIP() << "the family has no external RAM";
    server.with([](sim::AdapterSim &a) {
        a.target().xdata()[0x42] = 0x12;
        a.target().xdata()[0x43] = 0x34;
    });
    views::DebugWindows &windows = frame->debugWindows();
    views::MemWnd *external = windows.memoryWindow(61956);
    // The window must be visible and large enough for its range to take in 0x42, since the test
    // compares a watch lying inside that range.
    external->setFloating(true);
    external->resize(640, 300);
    external->show();
    objfiles::OmfSymbolRecord x;
    x.name = "x";
    x.symInfo = 1; // external data
    x.address = 0x42;
    x.displayType = views::watch_type::Int;
    views::WatchControlBar *bar = windows.watchBar();
    bar->book().addRecord(x, "x", -1);
    bar->show();
    // The simulator's frame counter keeps running from SetUp on, so the cost of one refresh pass
    // is the difference between the counts before and after it.
    const auto framesOfAPass = [&] {
        const auto frames = [&] { return server.with([](sim::AdapterSim &a) {
                                     return a.stats().frames; }); };
        const int before = frames();
        EXPECT_EQ(frame->debugSession().windowPass().RefreshAllDebugWindows(), 0);
        return frames() - before;
    };
    const int both = framesOfAPass();
    const std::string shown = bar->book().page(0).items().at(0).row.value;
    bar->hide();
    const int windowAlone = framesOfAPass();
    // Without this, two passes that read nothing at all would also compare equal.
    EXPECT_GT(windowAlone, 0);
    EXPECT_EQ(both, windowAlone);
    // Outside a pass the watch reads the target itself.
    bar->show();
    bar->RefreshAll();
    EXPECT_EQ(bar->book().page(0).items().at(0).row.value, shown);
    // Rules out that both readings agree only because neither got a value.
    EXPECT_NE(shown, "??");
}

// Each test runs once per family, with names ending in Family20 and Family0.
INSTANTIATE_TEST_SUITE_P(Families, FrameOnSim, ::testing::Values(20, 0),
                         [](const auto &info) { return "Family" + std::to_string(info.param); });

} // namespace
