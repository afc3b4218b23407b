// The run commands in the real frame, on a C program built with real SDCC and downloaded to the
// simulated adapter on a pty, once over C2 (family 20) and once over JTAG (family 0): a
// breakpoint hit with its marks and PC pane, Run to Cursor leaving the breakpoints as they were,
// Step Over across a call line, the step commands against s51, Reset keeping the breakpoints, Go
// then Stop without a poll, and a long run on a link that dies; over JTAG also a watchpoint.
// The debugging walk (watches, an edit, a watchpoint, Erase Code Space) runs on families 20, 0
// and 5.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "app/debug_commands.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/app/frame_target_support.h"
#include "tests/debug/core_compare_support.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/zed_app.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "debug/watchpoints.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/model/editor_rules.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_pump.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/debug_session_test_access.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/gui/build_config_dialog.h"
#include "toolchain/project_build_config.h"
#include "views/debug_windows.h"
#include "views/model/watch_types.h"
#include "views/watch_control_bar.h"
#include "views/watch_point_dlg.h"
#include "views/watch_tree_wnd.h"
#include "tests/support/s51_runner.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

using namespace qm;
namespace cmd = qm::resources::cmd;
namespace marks = qm::editor_model;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// The run-command fixture, built again here; its lines (from 1): 8 the increment, 15 the call,
// 16 the conditional. The loop runs three times, then the program spins.
constexpr int IncrementLine = 8;
constexpr int CallLine = 15;
constexpr int ConditionLine = 16;

// Built with SDCC, connected and downloaded through the frame's commands. The parameter (the
// family) is the first base, as the frame's base is made from it.
class RunRoad : public ::testing::WithParamInterface<int>, public test::ConnectedFrame
{
protected:
    RunRoad()
        : ConnectedFrame(GetParam(), test::FrameSettings()
                                         .over(GetParam() == 20 ? test::DebugInterface::C2
                                                                : test::DebugInterface::Jtag)
                                         .unconnected()
                                         .with("Vendor", "5"))
    {}
    bool c2() const { return GetParam() == 20; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(buildConnectAndDownload());
    }

    // The program the project builds, from the debug fixtures.
    virtual std::string program() const { return "stepper"; }

    void buildConnectAndDownload()
    {
        const std::string name = program() + ".c";
        std::ifstream fixture(QM_FIXTURES_DIR "/debug/" + name, std::ios::binary);
        ASSERT_TRUE(fixture);
        std::ostringstream text;
        text << fixture.rdbuf();
        source = project.write(name, text.str()).string();
        toolchain::ProjectBuildConfig *record = &frame->buildCommands().buildConfig();
        ASSERT_NE(record, nullptr);
        record->workspacePath = project.file(program() + ".wsp").string();
        ASSERT_EQ(frame->buildCommands().addFileToGroup("", source, 0), 1);
        ASSERT_EQ(frame->buildCommands().addFileToBuild(source, true), 1);
        frame->buildManager().road().setToolTimeoutMs(60000);
        ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
        ASSERT_TRUE(frame->buildManager().lastBuildSucceeded()) << app::test::buildPaneText(*frame);
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_TRUE(frame->hub()->execute(cmd::Download));
        ASSERT_TRUE(frame->frameState().downloaded);
        ASSERT_TRUE(frame->documents().openSourceFile(source));
        view = frame->documents().activeView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }

    debug::RunControl &run() { return Access::runControl(frame->debugSession()); }
    uint32_t lineAddress(int line)
    {
        const int32_t a = frame->debugSession().symFile()->FindLineAddress(line, source);
        EXPECT_GE(a, 0) << "line " << line;
        return uint32_t(a);
    }
    uint32_t pc()
    {
        uint32_t value = 0;
        EXPECT_EQ(run().readLinearPc(value), 0);
        return value;
    }
    void caretTo(int line) { view->setCursorPosition(line - 1, 0); }
    void execute(int id) { ASSERT_TRUE(frame->hub()->execute(id)) << id; }
    bool waitForHalt() { return platform::WaitUntil([&] { return !run().running(); }, 5000); }
    uint8_t counter()
    {
        int32_t address = -1;
        EXPECT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("counter", address));
        uint8_t value = 0xEE;
        EXPECT_GE(
            frame->debugSession().ReadTargetMemory(&value, uint32_t(address) & 0xFF, 1, 0x12), 0);
        return value;
    }
    // Run to Cursor from wherever the target stands; halted at the line.
    void runToCursor(int line)
    {
        caretTo(line);
        execute(cmd::RunToCursor);
        ASSERT_TRUE(waitForHalt());
        ASSERT_EQ(pc(), lineAddress(line));
    }

    qm::test::ScriptedMessageBox boxes;
    test::TempDir project;
    editor::CZedView *view = nullptr;
    std::string source;
};

TEST_P(RunRoad, F9AndGoHaltOnTheLineWithItsMarksAndPc)
{
    caretTo(IncrementLine);
    execute(cmd::ToggleBreakpoint);
    EXPECT_EQ(view->marksAt(IncrementLine - 1), marks::withEnabledBreakpointMark(0));
    execute(cmd::Go);
    EXPECT_TRUE(frame->timers().isActive(debug::RunControl::PollTimerId));
    ASSERT_TRUE(waitForHalt());
    const uint32_t at = lineAddress(IncrementLine);
    EXPECT_EQ(pc(), at);
    char pane[16];
    std::snprintf(pane, sizeof pane, "PC: %04X ", unsigned(at));
    EXPECT_EQ(frame->statusPane(3)->text().toStdString(), pane);
    EXPECT_EQ(view->marksAt(IncrementLine - 1),
              marks::withPcLineMark(marks::withEnabledBreakpointMark(0)));
    EXPECT_TRUE(boxes.texts().empty());
}

// The adapter dies while the target runs and the user presses Stop: the halt's one failure
// message stands, and the close of the lost link only logs. Faulty: "Error purging COM port
// buffers." and "Error setting original COM port timeouts." followed in boxes of their own.
TEST_P(RunRoad, AnAdapterLostMidRunIsReportedOnce)
{
    frame->adapterConnection().link().board.SetReplyTimeout(300);
    execute(cmd::Go);
    ASSERT_TRUE(run().running());
    server.stop();
    // JTAG's halt says its own failure before the recovery's.
    if (!c2())
        boxes.expectOk("Communication failure.");
    boxes.expectOk("Target failed to respond");
    execute(cmd::Stop);
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.texts().size(), c2() ? 1u : 2u) << boxes.texts().back();
    EXPECT_FALSE(frame->adapterConnection().link().board.IsOpen());
}

// Run to Cursor, as a table: an enabled breakpoint on the line stays, a disabled one is disabled
// again, one the command added is removed.
TEST_P(RunRoad, RunToCursorLeavesTheBreakpointsAsTheyWere)
{
    const uint32_t at = lineAddress(ConditionLine);
    enum class Before { None, Enabled, Disabled };
    for (Before before : {Before::None, Before::Enabled, Before::Disabled}) {
        SCOPED_TRACE(int(before));
        execute(cmd::Reset);
        debug::CBPIF &bp = Access::bpif(frame->debugSession());
        if (before != Before::None) {
            ASSERT_EQ(bp.AddBreakpoint(at, ConditionLine - 1, source), 0);
            if (before == Before::Disabled) {
                ASSERT_EQ(bp.Disable(bp.FindBreakpoint(at)), 0);
            }
        }
        ASSERT_NO_FATAL_FAILURE(runToCursor(ConditionLine));
        const debug::BreakpointRecord *r = bp.FindBreakpoint(at);
        EXPECT_EQ(r != nullptr, before != Before::None);
        if (r) {
            EXPECT_EQ(r->enabled, before == Before::Enabled);
        }
        EXPECT_EQ(bp.count(), before == Before::None ? 0 : 1);
        bp.RemoveBreakpoint(at);
    }
}

// Step Over on the call line runs the whole call: the next line, the counter one higher.
TEST_P(RunRoad, StepOverTheCallLineStopsOnTheNextLine)
{
    ASSERT_NO_FATAL_FAILURE(runToCursor(CallLine));
    const uint8_t before = counter();
    execute(cmd::StepOver);
    EXPECT_EQ(run().stepping(), 0);
    EXPECT_EQ(pc(), lineAddress(ConditionLine));
    EXPECT_EQ(counter(), uint8_t(before + 1));
    EXPECT_EQ(frame->debugSession().bpif()->count(), 0) << "no temporary breakpoint is left";
    EXPECT_TRUE(boxes.texts().empty());
}

// What comes up while a command runs: the wait dialogs' titles, and whether the frame was
// disabled under them.
class WaitDialogWatch : public QObject
{
public:
    explicit WaitDialogWatch(QWidget &frame) : m_frame(frame) { qApp->installEventFilter(this); }
    ~WaitDialogWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::string> titles;
    bool frameDisabledUnderEach = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == "CResetDlg") {
            titles.push_back(static_cast<QWidget *>(watched)->windowTitle().toStdString());
            frameDisabledUnderEach = frameDisabledUnderEach && !m_frame.isEnabled();
        }
        return false;
    }

private:
    QWidget &m_frame;
};

// Reset shows its wait dialog over the disabled frame, writes back the low data bytes the reset
// used and programs the breakpoints again; Go from the reset halts at the first one reached,
// before the program's first increment.
TEST_P(RunRoad, ResetKeepsTheBreakpointsAndTheLowDataBytes)
{
    caretTo(IncrementLine);
    execute(cmd::ToggleBreakpoint);
    for (int i = 0; i < 2; ++i) {
        execute(cmd::Go);
        ASSERT_TRUE(waitForHalt());
    }
    ASSERT_EQ(counter(), 1);
    // While halted, data bytes 0-2 live in the debug logic's copies. A PC read takes them into
    // the RAM image; the reset's own use of them is played here.
    adapter::CBoardProtocol &protocol = frame->adapterConnection().link().protocol;
    const devices::HaltRegisterMap &map = frame->debugSession().device()->state().haltMap;
    const std::array<uint8_t, 3> copies = {map.r0, map.r1, map.r2};
    const std::array<uint8_t, 3> low = {0xA1, 0xB2, 0xC3};
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(protocol.WriteSfr(copies[i], low[i]), 0);
    ASSERT_GE(frame->debugSession().ReadPcAndShowSource(), 0);
    for (uint8_t copy : copies)
        ASSERT_EQ(protocol.WriteSfr(copy, 0), 0);
    {
        WaitDialogWatch watch(*frame);
        execute(cmd::Reset);
        EXPECT_EQ(watch.titles, std::vector<std::string>{"Reset the system"});
        EXPECT_TRUE(watch.frameDisabledUnderEach);
    }
    EXPECT_TRUE(frame->isEnabled());
    for (size_t i = 0; i < 3; ++i) {
        uint8_t value = 0;
        ASSERT_EQ(protocol.ReadDirect(1, &value, copies[i]), 0);
        EXPECT_EQ(value, low[i]) << "data byte " << i;
    }
    EXPECT_EQ(run().runState(), debug::RunState::Halted);
    EXPECT_TRUE(frame->debugSession().bpif()->HasBreakpoint(lineAddress(IncrementLine)));
    execute(cmd::Go);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(pc(), lineAddress(IncrementLine));
    EXPECT_EQ(counter(), 0) << "the start-up code ran again from the reset";
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: the download's reset shows in the PC pane, wherever the target stood before. Faulty:
// the pane kept the PC of the last halt until a Refresh.
TEST_P(RunRoad, TheDownloadShowsTheResetPcInTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(runToCursor(CallLine));
    char pane[16];
    std::snprintf(pane, sizeof pane, "PC: %04X ", unsigned(lineAddress(CallLine)));
    ASSERT_EQ(frame->statusPane(3)->text().toStdString(), pane);
    execute(cmd::Download);
    ASSERT_EQ(pc(), 0u);
    EXPECT_EQ(frame->statusPane(3)->text().toStdString(), "PC: 0000 ");
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: a run refused for a changed source wants a new download even after an undo; the
// breakpoints stay set without their marks. Faulty: after the undo Go and Step ran the old code
// at once.
TEST_P(RunRoad, ARunRefusedForAChangedSourceWantsANewDownload)
{
    caretTo(IncrementLine);
    execute(cmd::ToggleBreakpoint);
    const uint32_t at = lineAddress(IncrementLine);
    for (int refused : {cmd::Go, cmd::Step}) {
        SCOPED_TRACE(refused);
        view->insertAt(" ", IncrementLine - 1, 0);
        ASSERT_TRUE(view->IsBufferModified());
        boxes.expectOk("File has been modified since the last download");
        execute(refused);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(view->marksAt(IncrementLine - 1), 0u);
        view->undo();
        ASSERT_FALSE(view->IsBufferModified());
        EXPECT_FALSE(frame->frameState().downloaded);
        for (int id : {cmd::Go, cmd::Step, cmd::StepOver, cmd::RunToCursor})
            EXPECT_FALSE(frame->hub()->evaluate(id).enabled) << id;
        EXPECT_FALSE(frame->hub()->execute(cmd::Go));
        EXPECT_FALSE(run().running());
        EXPECT_TRUE(frame->debugSession().bpif()->HasBreakpoint(at));
        execute(cmd::Download);
        ASSERT_TRUE(frame->frameState().downloaded);
        // The download removed the breakpoints; the next round sets one again.
        caretTo(IncrementLine);
        execute(cmd::ToggleBreakpoint);
    }
    EXPECT_TRUE(boxes.texts().size() == 2u) << boxes.texts().size();
}

// Without a breakpoint Go starts no poll; Stop halts, shows the PC and offers Go again.
TEST_P(RunRoad, GoWithoutBreakpointsRunsUntilStop)
{
    execute(cmd::Go);
    EXPECT_FALSE(frame->timers().isActive(debug::RunControl::PollTimerId));
    EXPECT_TRUE(frame->frameState().running);
    platform::WaitTicks(100);
    execute(cmd::Stop);
    EXPECT_EQ(run().runState(), debug::RunState::Halted);
    EXPECT_FALSE(frame->frameState().running);
    EXPECT_TRUE(frame->hub()->evaluate(cmd::Go).enabled);
    char pane[16];
    std::snprintf(pane, sizeof pane, "PC: %04X ", unsigned(pc()));
    EXPECT_EQ(frame->statusPane(3)->text().toStdString(), pane);
}

// The longest pause between two ticks of a 10 ms timer: how long the interface stood still.
// A tick count would measure the machine's load instead.
class TickGaps
{
public:
    using Clock = std::chrono::steady_clock;
    void tick()
    {
        const Clock::time_point now = Clock::now();
        if (m_ticked)
            m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        m_ticked = true;
    }
    void restart() { m_ticked = false, m_longest = {}; }
    long longestMs() const
    {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(m_longest).count());
    }

private:
    Clock::time_point m_last;
    Clock::duration m_longest{};
    bool m_ticked = false;
};

// During a run to a breakpoint never reached the interface keeps running while the target is
// polled; when the link dies no poll holds it for a reply time-out, and Stop ends in the common
// recovery: its message, disconnected, no poll left.
TEST_P(RunRoad, ALongRunStaysResponsiveAndStopOnADeadLinkDisconnects)
{
    constexpr int ReplyTimeoutMs = 200;
    ASSERT_EQ(Access::bpif(frame->debugSession()).AddBreakpoint(0x3000, -1, ""), 0);
    execute(cmd::Go);
    ASSERT_TRUE(frame->timers().isActive(debug::RunControl::PollTimerId));
    TickGaps gaps;
    frame->timers().start(1, 10, [&] { gaps.tick(); });
    platform::WaitTicks(800);
    EXPECT_LT(gaps.longestMs(), 150) << "a poll on a live link holds the interface";
    EXPECT_EQ(run().runState(), debug::RunState::Running);

    frame->adapterConnection().link().board.SetReplyTimeout(ReplyTimeoutMs);
    server.with([](sim::AdapterSim &a) { a.faults.dieAfterFrames = 0; });
    platform::WaitTicks(100);
    gaps.restart();
    platform::WaitTicks(1000);
    EXPECT_LT(gaps.longestMs(), ReplyTimeoutMs) << "a poll on a dead link holds the interface";
    EXPECT_TRUE(frame->adapterConnection().isConnected())
        << "a failed poll counts as still running";
    EXPECT_TRUE(frame->timers().isActive(debug::RunControl::PollTimerId));

    // The JTAG halt names the cable first; C2's halt has no message of its own.
    if (!c2())
        boxes.expectOk("Communication failure.");
    boxes.expectOk("Target failed to respond.");
    execute(cmd::Stop);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_FALSE(frame->timers().isActive(debug::RunControl::PollTimerId));
    frame->timers().kill(1);
}

// From a reset to the call line, each step command of the frame lands where s51 lands with the
// same breakpoints and steps: PC, ACC, PSW, SP, DPTR and internal RAM.
TEST_P(RunRoad, TheStepCommandsLandWhereTheReferenceLands)
{
    // The checked-in HEX file of the same source and compiler is what s51 runs.
    const std::string hex = QM_FIXTURES_DIR "/debug/stepper.ihx";
    auto breakAt = [&](int line) {
        char text[32];
        std::snprintf(text, sizeof text, "break 0x%04x", unsigned(lineAddress(line)));
        return std::string(text);
    };
    auto plus = [&](std::vector<std::string> more) {
        std::vector<std::string> all = {breakAt(CallLine), "run"};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const struct
    {
        const char *name;
        std::function<void()> ours;
        std::vector<std::string> reference;
    } cases[] = {
        {"Step twice", [&] { execute(cmd::Step); execute(cmd::Step); }, plus({"step", "step"})},
        {"Step Into the call", [&] { execute(cmd::StepInto); }, plus({"step", "step"})},
        {"Step Over the call", [&] { execute(cmd::StepOver); },
         plus({breakAt(ConditionLine), "go"})},
        {"Multiple Step of 3",
         [&] {
             run().stepIncrement = 3;
             execute(cmd::MultipleStep);
         },
         plus({"step", "step", "step"})},
    };
    adapter::CBoardProtocol &protocol = frame->adapterConnection().link().protocol;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset s51 starts from: the core at 0 with zeroed RAM.
        if (c2()) {
            ASSERT_EQ(protocol.C2Connect(), 0);
        } else {
            ASSERT_EQ(protocol.JtagRunControl(wire::jtag::DutHalt, 0), 0);
            ASSERT_EQ(protocol.JtagRunControl(wire::jtag::DutSystemReset, 0), 0);
        }
        server.with([](sim::AdapterSim &a) {
            a.target().core().iram.fill(0);
            a.target().xdata().assign(a.target().xdata().size(), 0);
        });
        run().setRunState(debug::RunState::Halted);
        ASSERT_NO_FATAL_FAILURE(runToCursor(CallLine));
        c.ours();
        ASSERT_FALSE(run().running());
        EXPECT_EQ(run().stepping(), 0);

        qm::test::S51State ref;
        std::string transcript;
        test::TempDir dir;
        ASSERT_TRUE(qm::test::runS51(hex, c.reference, dir.path().string(), ref, transcript))
            << transcript;
        EXPECT_EQ(pc(), ref.pc);
        server.with([&](sim::AdapterSim &a) { debug::test::expectCoreMatches(a.target(), ref); });
    }
    EXPECT_TRUE(boxes.texts().empty());
}

// Watchpoints run over JTAG only.
class WatchRoad : public RunRoad
{};

// A watchpoint on counter == 2 halts the target right after the write that made it 2, with
// Watching on the wire as [0x0B, 2, 1, 0]; with watchpoints off, Go runs on to a breakpoint.
TEST_P(WatchRoad, AWatchpointHaltsRightAfterTheWriteAndOffItRunsOn)
{
    int32_t address = -1;
    ASSERT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("counter", address));
    const debug::WatchpointRequest counterIsTwo{1, uint32_t(address) & 0xFF, 256, 0, 2, 0xFF};
    frame->debugSession().ReplaceWatchpoints({&counterIsTwo, 1}, true);
    const debug::WatchpointList &watch = *frame->debugSession().watchpoints();
    ASSERT_EQ(watch.count(), 1);
    // The halt's refresh shows the watchpoint dialog; Cancel leaves the list as it is.
    int dialogs = 0;
    platform::ScopedModalResponder cancel([&](QDialog &dialog, const std::string &) {
        ++dialogs;
        dialog.reject();
        return dialog.result();
    });
    execute(cmd::Go);
    EXPECT_EQ(run().runState(), debug::RunState::Watching);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(counter(), 2);
    // The increment is its line's last instruction: the PC is on the one after it.
    EXPECT_EQ(pc(), lineAddress(IncrementLine + 1));
    bool sawWatching = false;
    server.with([&](sim::AdapterSim &a) {
        for (const std::vector<uint8_t> &frame : a.stats().recent)
            sawWatching |= frame == std::vector<uint8_t>{0x0B, 2, 1, 0};
    });
    EXPECT_TRUE(sawWatching);

    frame->debugSession().ReplaceWatchpoints({&counterIsTwo, 1}, false);
    const uint32_t flagLine = lineAddress(ConditionLine + 1);
    ASSERT_EQ(Access::bpif(frame->debugSession()).AddBreakpoint(flagLine, -1, ""), 0);
    execute(cmd::Go);
    EXPECT_EQ(run().runState(), debug::RunState::Running);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(pc(), flagLine);
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(boxes.texts().empty());
}

// Debug > Watchpoints defines counter == 2 in RAM, enabled; Go halts after the write and the
// halt's refresh opens the dialog with row 1's value in red. Clear Matched and OK empty the list,
// and Go runs on to a breakpoint after the loop.
TEST_P(WatchRoad, TheDialogDefinesAWatchpointAndShowsItsMatchAfterTheHalt)
{
    int32_t address = -1;
    ASSERT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("counter", address));
    int opened = 0;
    bool matchedRed = false;
    std::vector<std::string> panesAtMatch;
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "CWatchPointDlg");
        auto &dlg = dynamic_cast<views::CWatchPointDlg &>(dialog);
        if (++opened == 1) {
            emit dlg.row(0).type->activated(1);
            dlg.radio(1414)->click();
            dlg.row(0).address->setEditText(QString::number(address & 0xFF, 16));
            dlg.row(0).value->setText("2");
            dlg.radio(1440)->click();
        } else {
            matchedRed = dlg.row(0).value->palette().color(QPalette::Text) == QColor(255, 0, 0);
            for (int pane : {3, 4, 5})
                panesAtMatch.push_back(frame->statusPane(pane)->text().toStdString());
            dlg.button(1442)->click();
        }
        dlg.accept();
        return dlg.result();
    });
    execute(cmd::Watchpoints);
    ASSERT_EQ(opened, 1);
    const debug::WatchpointList &watch = *frame->debugSession().watchpoints();
    ASSERT_NE(watch.GetWatchpointList(), nullptr);
    EXPECT_EQ(watch.GetWatchpointList()->address, uint32_t(address) & 0xFF);
    EXPECT_TRUE(watch.enabled());

    execute(cmd::Go);
    EXPECT_EQ(run().runState(), debug::RunState::Watching);
    EXPECT_EQ(frame->statusPane(4)->text(), "Watchpoints Enabled");
    ASSERT_TRUE(waitForHalt());
    ASSERT_TRUE(platform::WaitUntil([&] { return opened == 2; }, 5000));
    EXPECT_EQ(counter(), 2);
    EXPECT_TRUE(matchedRed);
    // While the match dialog is up the status bar shows the halt and the match.
    char pcPane[16];
    std::snprintf(pcPane, sizeof pcPane, "PC: %04X ", unsigned(lineAddress(IncrementLine + 1)));
    EXPECT_EQ(panesAtMatch, (std::vector<std::string>{pcPane, "Watchpoint Match", "Halted"}));
    EXPECT_FALSE(run().watchpointMatched());
    EXPECT_EQ(watch.GetWatchpointList(), nullptr);

    constexpr int SpinLine = 19;
    const uint32_t spin = lineAddress(SpinLine);
    ASSERT_EQ(Access::bpif(frame->debugSession()).AddBreakpoint(spin, -1, ""), 0);
    execute(cmd::Go);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(pc(), spin);
    EXPECT_EQ(counter(), 3);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

INSTANTIATE_TEST_SUITE_P(Jtag, WatchRoad, ::testing::Values(0),
                         [](const auto &info) { return "Family" + std::to_string(info.param); });

INSTANTIATE_TEST_SUITE_P(Interfaces, RunRoad, ::testing::Values(20, 0),
                         [](const auto &info) { return "Family" + std::to_string(info.param); });

} // namespace

namespace {

// Target Build Configuration with its run-to-main box set as asked, then OK.
void chooseRunToMain(app::CMainFrame &frame, bool on)
{
    platform::ScopedModalResponder dialogs([on](QDialog &dialog, const std::string &) {
        auto &config = dynamic_cast<toolchain::CBuildConfigDlg &>(dialog);
        config.runToMainBox()->setChecked(on);
        config.accept();
        return config.result();
    });
    ASSERT_TRUE(frame.hub()->execute(cmd::TargetBuildConfiguration));
}

// Sound: the option set in the dialog is the one the download and the run commands read, so the
// download ends halted at main. Faulty: the dialog kept its own copy and the target ran on.
TEST_P(RunRoad, RunToMainFromTheBuildConfigurationHaltsTheDownloadAtMain)
{
    ASSERT_NO_FATAL_FAILURE(chooseRunToMain(*frame, true));
    EXPECT_TRUE(frame->debugSession().snapshot().options.runToMain);
    execute(cmd::Download);
    ASSERT_TRUE(waitForHalt());
    int32_t main = -1;
    ASSERT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("main", main));
    EXPECT_EQ(pc(), uint32_t(main));

    // Off again, a download leaves the target at its reset address.
    ASSERT_NO_FATAL_FAILURE(chooseRunToMain(*frame, false));
    execute(cmd::Download);
    EXPECT_FALSE(run().running());
    EXPECT_EQ(pc(), 0u);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: the list outlives the connection and the connect programs it; changes while
// disconnected stay in memory. Faulty: each change while disconnected failed on the closed port
// with a message, and the connect emptied the list.
TEST_P(RunRoad, BreakpointsOutliveTheConnectionAndReachTheChipAtConnect)
{
    auto chipHalts = [&](uint32_t address) {
        return server.with(
            [&](sim::AdapterSim &a) { return a.target().breakpointAt(uint16_t(address)); });
    };
    auto reconnect = [&] {
        execute(cmd::Connect);
        ASSERT_TRUE(frame->adapterConnection().isConnected());
    };
    caretTo(IncrementLine);
    execute(cmd::ToggleBreakpoint);
    const uint32_t increment = lineAddress(IncrementLine);
    const uint32_t call = lineAddress(CallLine);
    EXPECT_TRUE(chipHalts(increment));

    execute(cmd::Disconnect);
    ASSERT_FALSE(frame->adapterConnection().isConnected());
    Access::breakpoints(frame->debugSession()).ToggleBreakpoint(call, CallLine - 1, source);
    EXPECT_TRUE(marks::hasMark(view->marksAt(CallLine - 1), marks::kMarkEnabledBreakpoint));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_FALSE(chipHalts(call));

    ASSERT_NO_FATAL_FAILURE(reconnect());
    const debug::CBPIF &list = *frame->debugSession().bpif();
    ASSERT_EQ(list.count(), 2);
    EXPECT_TRUE(list.HasBreakpoint(increment));
    EXPECT_TRUE(list.HasBreakpoint(call));
    EXPECT_TRUE(chipHalts(increment));
    EXPECT_TRUE(chipHalts(call));
    for (int line : {IncrementLine, CallLine})
        EXPECT_TRUE(marks::hasMark(view->marksAt(line - 1), marks::kMarkEnabledBreakpoint));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();

    // Emptied while disconnected, the list leaves nothing behind in the chip.
    execute(cmd::Disconnect);
    frame->debugCommands().RemoveAllBreakpoints();
    EXPECT_EQ(frame->debugSession().bpif()->count(), 0);
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_FALSE(chipHalts(increment));
    EXPECT_FALSE(chipHalts(call));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

} // namespace

namespace {

// The debugging walk, on a structure beside scalars: over C2 (family 20) and over JTAG
// (families 0 and 5).
class WalkRoad : public RunRoad
{
protected:
    std::string program() const override { return "walk"; }

    // The counter line, from 1.
    static constexpr int LoopLine = 18;

    std::vector<std::uint8_t> ram(const char *name, int length)
    {
        int32_t address = -1;
        EXPECT_TRUE(frame->debugSession().symFile()->FindSymbolAddress(name, address)) << name;
        return server.with([&](sim::AdapterSim &a) {
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < length; ++i)
                bytes.push_back(a.target().readIndirectDebug(std::uint8_t(address + i)));
            return bytes;
        });
    }
    QTreeWidgetItem *row(const char *label)
    {
        views::WatchTreeWnd &tree = *frame->debugWindows().watchBar()->tree(0);
        const QList<QTreeWidgetItem *> found = tree.findItems(label, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    QString value(const char *label)
    {
        QTreeWidgetItem *item = row(label);
        return item ? item->text(1) : QString("(no row)");
    }
    // The value cell's editor, the text and Enter, as the user types it; then the Refresh
    // the edit posts.
    void type(const char *label, const char *text)
    {
        views::WatchTreeWnd &tree = *frame->debugWindows().watchBar()->tree(0);
        QTreeWidgetItem *item = row(label);
        ASSERT_NE(item, nullptr) << label;
        tree.setCurrentItem(item, 1);
        tree.editItem(item, 1);
        auto *editor = tree.findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr) << label;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Sound: on each family the walk meets none of the faults it was walked for: the watches show
// the chip's bytes low byte first from the first refresh, in decimal and in hex; an edit wider
// than its type writes the low byte; a watchpoint (where the family has them) halts with the
// watches refreshed; after a run, Erase Code Space reconnects and reports "Flash Erased" once,
// in the run pane and the Build pane, and leaves the erased chip halted, so Refresh and Go
// work on it. Faulty: the bytes unreversed, the edit dropped, the reconnect's change to Flash
// Erased refused with "Halted" at once and the chip running the erased flash, and over JTAG
// the program left in flash to run again.
TEST_P(WalkRoad, WatchesEditsAWatchpointAndAnEraseHoldOnEachFamily)
{
    caretTo(LoopLine);
    execute(cmd::ToggleBreakpoint);
    execute(cmd::Go);
    ASSERT_TRUE(waitForHalt());
    ASSERT_EQ(pc(), lineAddress(LoopLine));

    views::WatchControlBar &bar = *frame->debugWindows().watchBar();
    execute(cmd::WatchWindow);
    ASSERT_TRUE(bar.isVisible());
    namespace code = views::watch_type;
    // SDCC's object file carries no types: a structure is watched through its members' types.
    ASSERT_TRUE(bar.AddWatch("pair", code::Int, -1));
    ASSERT_TRUE(bar.AddWatch("si", code::Int, -1));
    ASSERT_TRUE(bar.AddWatch("uc", code::UnsignedChar, -1));
    ASSERT_TRUE(bar.AddWatch("sl", code::Long, -1));
    ASSERT_TRUE(bar.AddWatch("fl", code::Float, -1));
    ASSERT_TRUE(bar.AddWatch("counter", code::UnsignedChar, -1));
    boxes.expectOk("Unable to retrieve type information for the selected variable.");
    ASSERT_TRUE(bar.AddWatch("pair", -1, -1));
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_EQ(ram("si", 2), (std::vector<std::uint8_t>{0x2E, 0xFB})) << "-1234, low byte first";
    const std::vector<std::pair<const char *, const char *>> decimal = {
        {"pair", "-1234"}, {"si", "-1234"}, {"uc", "200"}, {"sl", "100000"}, {"fl", "3.250000"}};
    const std::vector<std::pair<const char *, const char *>> hex = {
        {"pair", "0xfb2e"}, {"si", "0xfb2e"}, {"uc", "0xc8 '\u00c8'"}, {"sl", "0x000186a0"},
        {"fl", "0x40500000"}};
    for (const auto &[label, shown] : decimal)
        EXPECT_EQ(value(label), shown) << label;
    execute(cmd::WatchHex);
    for (const auto &[label, shown] : hex)
        EXPECT_EQ(value(label), QString::fromUtf8(shown)) << label;
    execute(cmd::WatchDecimal);
    for (const auto &[label, shown] : decimal)
        EXPECT_EQ(value(label), shown) << label;

    ASSERT_NO_FATAL_FAILURE(type("uc", "300"));
    EXPECT_EQ(ram("uc", 1), std::vector<std::uint8_t>{0x2C});
    EXPECT_EQ(value("uc"), "44");

    // Watchpoints are offered on the families that have them.
    caretTo(LoopLine);
    execute(cmd::ToggleBreakpoint);
    if (GetParam() == 0) {
        int32_t address = -1;
        ASSERT_TRUE(frame->debugSession().symFile()->FindSymbolAddress("counter", address));
        const std::uint8_t next = std::uint8_t(ram("counter", 1)[0] + 5);
        const debug::WatchpointRequest counterIsNext{1, uint32_t(address) & 0xFF, 256, 0,
                                                     next, 0xFF};
        frame->debugSession().ReplaceWatchpoints({&counterIsNext, 1}, true);
        const debug::WatchpointList &watch = *frame->debugSession().watchpoints();
        ASSERT_EQ(watch.count(), 1);
        platform::ScopedModalResponder cancel([](QDialog &dialog, const std::string &) {
            dialog.reject();
            return dialog.result();
        });
        execute(cmd::Go);
        ASSERT_TRUE(waitForHalt());
        EXPECT_EQ(ram("counter", 1)[0], next);
        char shown[8];
        std::snprintf(shown, sizeof shown, "%02u", unsigned(next));
        EXPECT_EQ(value("counter"), shown) << "the halt refreshed the watches";
        frame->debugSession().ReplaceWatchpoints({&counterIsNext, 1}, false);
    } else {
        EXPECT_FALSE(frame->hub()->execute(cmd::Watchpoints));
    }

    execute(cmd::Go);
    platform::WaitTicks(100);
    execute(cmd::Stop);
    ASSERT_EQ(run().runState(), debug::RunState::Halted);
    frame->outputBar()->clearBuild();

    boxes.expect(platform::Answer::Yes, "Preparing to erase all Code Memory");
    boxes.expectOk("Code Memory has been erased.");
    const bool secondLockPage = GetParam() == 0;
    if (secondLockPage)
        boxes.expectOk("Code Memory has been erased.");
    execute(cmd::EraseCodeSpace);
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(frame->statusPane(5)->text(), "Flash Erased");
    EXPECT_NE(app::test::buildPaneText(*frame).find("Flash Erased"), std::string::npos)
        << app::test::buildPaneText(*frame);
    EXPECT_EQ(run().runState(), debug::RunState::Halted);
    const auto chipHalted = [&] {
        return server.with([](sim::AdapterSim &a) { return a.target().halted(); });
    };
    EXPECT_TRUE(chipHalted()) << "the erased flash does not run";
    EXPECT_EQ(server.with([](sim::AdapterSim &a) { return a.target().codeByte(0); }), 0xFF)
        << "the program's reset vector is erased";

    execute(cmd::Refresh);
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(frame->statusPane(5)->text(), "Halted");
    EXPECT_TRUE(chipHalted());
    // The erase's reconnect leaves nothing downloaded: Go waits for the next download.
    EXPECT_FALSE(frame->hub()->execute(cmd::Go));
    EXPECT_TRUE(chipHalted());
    execute(cmd::Download);
    execute(cmd::Go);
    EXPECT_EQ(run().runState(), debug::RunState::Running);
    EXPECT_FALSE(chipHalted());
    execute(cmd::Stop);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(boxes.texts().size(), secondLockPage ? 4u : 3u) << boxes.texts().back();
}

INSTANTIATE_TEST_SUITE_P(Families, WalkRoad, ::testing::Values(20, 0, 5),
                         [](const auto &info) { return "Family" + std::to_string(info.param); });

} // namespace

namespace {

// Sound: with "Refresh program counter (PC) between every step" (the default) the PC pane
// shows each step's PC while a Multiple Step runs. Faulty: it kept the start's PC until the
// sequence ended.
TEST_P(RunRoad, MultipleStepShowsEachStepsPcInThePane)
{
    ASSERT_NO_FATAL_FAILURE(runToCursor(CallLine));
    run().stepIncrement = 3;
    run().stepRefreshAll = false;
    run().stepRefreshPc = true;
    std::set<std::string> shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (run().stepping())
            shown.insert(frame->statusPane(3)->text().toStdString());
    });
    watch.start();
    execute(cmd::MultipleStep);
    watch.stop();
    ASSERT_EQ(run().stepping(), 0);
    EXPECT_GE(shown.size(), 3u) << "the start's PC and those of the first two steps";
    char last[16];
    std::snprintf(last, sizeof last, "PC: %04X ", unsigned(pc()));
    EXPECT_EQ(frame->statusPane(3)->text().toStdString(), last);
}

} // namespace
