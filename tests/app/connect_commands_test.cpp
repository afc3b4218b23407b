// Connect and Disconnect from the frame's commands, against the simulated serial adapter on a
// real pseudo-terminal mapped as COM1.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "adapter/gui/connect_dlg.h"
#include "adapter/target_link.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/debug_commands.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "devices/part_names.h"
#include "devices/peripheral_windows.h"
#include "platform/gui/modal_dialog.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "views/device_windows.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>

#include <memory>

using namespace qm;
namespace cmd = qm::resources::cmd;

namespace {

// The real frame offscreen with COM1 mapped to the simulator's pty; settings Adapter 2 (serial),
// COM port 1 and the debug interface (1 C2, 0 JTAG).
struct FrameOnSim
{
    FrameOnSim(int debugInterface, std::uint8_t family)
        : server(family)
    {
        started = server.start().ok();
        const std::string pty = server.slavePath();
        oldMapping = platform::setComPortMapping(
            [pty](int port) { return port == 1 ? pty : std::string(); });
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = {{"COM Port", "1"},
                           {"Adapter", "2"},
                           {"Debug I/F", std::to_string(debugInterface)}};
        app.setSettingsSection(std::move(section));
        started = started && app.InitInstance({});
        frame = app.mainFrame();
        if (frame)
            frame->hub()->setRefreshInterval(0);
    }
    ~FrameOnSim()
    {
        if (frame)
            qm::test::expectListedRunStateChanges(frame->debugSession().runStateCell());
        platform::setComPortMapping(oldMapping);
    }

    QString pane(int index) const { return frame->statusPane(index)->text(); }

    // Where id stands in both the Debug menu and on the tool bar.
    bool shows(int id) const
    {
        QAction *action = frame->hub()->action(id);
        bool inMenu = false, onBar = false;
        for (QObject *owner : action->associatedObjects()) {
            inMenu = inMenu || qobject_cast<QMenu *>(owner);
            onBar = onBar || qobject_cast<QToolBar *>(owner);
        }
        return inMenu && onBar;
    }

    // Every text the connection puts in a pane fits the pane's sizing width.
    void expectPanesFit() const
    {
        for (int index : {2, 3, 5, 6}) {
            const QLabel *label = frame->statusPane(index);
            const int text = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_LE(text + 2 * label->frameWidth(), label->minimumWidth())
                << index << " " << label->text().toStdString();
        }
    }

    void expectDisconnected() const
    {
        expectPanesFit();
        EXPECT_FALSE(frame->adapterConnection().isConnected());
        EXPECT_FALSE(frame->adapterConnection().link().board.IsOpen());
        EXPECT_EQ(pane(5), "Not Connected");
        EXPECT_EQ(pane(3), "PC: ????");
        EXPECT_EQ(pane(6), "Adapter: Not Connected");
        EXPECT_TRUE(shows(cmd::Connect));
        EXPECT_FALSE(shows(cmd::Disconnect));
        EXPECT_TRUE(frame->hub()->evaluate(cmd::Connect).enabled);
    }

    sim::PtyServer server;
    platform::ComPortMapping oldMapping;
    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
    bool started = false;
};

TEST(FrameConnect, ConnectShowsThePartAndDisconnectReturnsToNotConnected)
{
    struct Case
    {
        const char *name;
        int debugInterface;
        std::uint8_t family;
    };
    const Case cases[] = {{"C2", 1, 20}, {"C2", 1, 15}, {"JTAG", 0, 0}, {"JTAG", 0, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " family " + std::to_string(c.family));
        FrameOnSim sim(c.debugInterface, c.family);
        ASSERT_TRUE(sim.started);
        app::CMainFrame *frame = sim.frame;
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        const devices::TargetDeviceRecord &record = frame->debugSession().device()->record();
        EXPECT_EQ(record.familyCode, c.family);
        EXPECT_EQ(sim.pane(2).toStdString(),
                  devices::statusBarTargetText(c.family, record.derivativeId, {}));
        EXPECT_NE(sim.pane(2).toStdString(), devices::kGenericTargetText);
        EXPECT_FALSE(sim.pane(2).contains("unknown")) << "every simulated chip has a part name";
        // The chip's peripheral windows exist hidden, and the View menu offers them.
        const auto set = devices::peripheralWindowsFor(c.family, record.derivativeId);
        ASSERT_TRUE(set);
        const views::DeviceWindows &windows = frame->deviceWindows();
        ASSERT_EQ(windows.count(), int(set->windows.size()));
        QMenu *peripherals = frame->hub()->menu(resources::MenuId::Peripherals);
        for (int i = 0; i < windows.count(); ++i) {
            EXPECT_TRUE(windows.window(i)->isHidden());
            EXPECT_EQ(windows.window(i)->windowTitle().toStdString(), set->windows[i].title);
            // A window with no register to show is not offered.
            const int command = set->windows[i].command;
            const bool offered = !set->windows[i].registers.empty();
            EXPECT_EQ(peripherals->actions().contains(frame->hub()->action(command)), offered);
            if (offered) {
                EXPECT_TRUE(frame->hub()->evaluate(command).enabled);
            }
        }
        EXPECT_EQ(sim.pane(5), "Halted");
        // C2 halts the core at its reset; a JTAG core runs from the reset until the halt.
        const QString pc = QString::number(frame->debugSession().pc(), 16).toUpper();
        EXPECT_EQ(sim.pane(3), "PC: " + pc.rightJustified(4, '0') + " ");
        if (c.debugInterface == 1) {
            EXPECT_EQ(sim.pane(3), "PC: 0000 ");
        }
        EXPECT_EQ(sim.pane(6), "Adapter: COM 1 ");
        sim.expectPanesFit();
        EXPECT_EQ(frame->debugSession().runState(), debug::RunState::Halted);
        EXPECT_TRUE(sim.shows(cmd::Disconnect));
        EXPECT_FALSE(sim.shows(cmd::Connect));
        EXPECT_TRUE(frame->hub()->evaluate(cmd::Disconnect).enabled);
        EXPECT_FALSE(frame->hub()->evaluate(cmd::ConnectionOptions).enabled);

        ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
        sim.expectDisconnected();
        EXPECT_EQ(sim.pane(2).toStdString(), devices::kGenericTargetText);
        // Over JTAG the target is left running; over C2 the disconnect command went first.
        bool running = false;
        sim.server.with([&](sim::AdapterSim &a) { running = !a.target().halted(); });
        if (c.debugInterface == 0) {
            EXPECT_TRUE(running);
        }
        EXPECT_TRUE(boxes.texts().empty());

        // The command toggles: Connect again works on the same frame.
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        EXPECT_TRUE(frame->adapterConnection().isConnected());
        EXPECT_EQ(frame->connectCommands().ToggleConnect(), 0);
        sim.expectDisconnected();
    }
}

TEST(FrameConnect, SilentAdapterGivesTheMessageAndStaysDisconnected)
{
    FrameOnSim sim(1, 20);
    ASSERT_TRUE(sim.started);
    app::CMainFrame *frame = sim.frame;
    // The silent adapter is waited out with the reply time-out: keep it short.
    frame->adapterConnection().link().board.SetReplyTimeout(300);
    sim.server.with([](sim::AdapterSim &a) { a.faults.silent = true; });
    {
        test::ScriptedMessageBox boxes;
        boxes.expectOk("Communication could not be established with the specified adapter");
        EXPECT_TRUE(frame->hub()->execute(cmd::Connect));
        EXPECT_EQ(boxes.pending(), 0u);
    }
    sim.expectDisconnected();
    EXPECT_EQ(frame->debugSession().runState(), debug::RunState::Unknown);

    // Without the fault the next Connect succeeds.
    sim.server.with([](sim::AdapterSim &a) { a.faults.silent = false; });
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(sim.pane(5), "Halted");
    frame->hub()->execute(cmd::Disconnect);
    sim.expectDisconnected();
}

// Open Project while disconnected first asks "Connect?" when the setting says so: Yes connects
// before the workspace dialog shows, No does not, the check box stops the question, a
// remembered Yes connects without asking, and a failed connect is said and the open goes on.
// Faulty: the question was never asked and nothing connected.
TEST(FrameConnect, OpenProjectAsksToConnectFirst)
{
    struct Case
    {
        const char *name;
        int show, remembered;
        int answer; // -1: no question
        bool tick, silent, connects;
        int showAfter, rememberedAfter;
    };
    const Case cases[] = {
        {"asked, Yes", 1, 0, QDialog::Accepted, false, false, true, 1, 1},
        {"asked, No, not again", 1, 1, QDialog::Rejected, true, false, false, 0, 0},
        {"remembered Yes", 0, 1, -1, false, false, true, 0, 1},
        {"remembered No", 0, 0, -1, false, false, false, 0, 0},
        {"Yes, adapter silent", 1, 0, QDialog::Accepted, false, true, false, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameOnSim sim(1, 20);
        ASSERT_TRUE(sim.started);
        app::CMainFrame *frame = sim.frame;
        frame->settings().showConnectBeforeDlg = c.show;
        frame->settings().connectBeforeOpening = c.remembered;
        if (c.silent) {
            frame->adapterConnection().link().board.SetReplyTimeout(300);
            sim.server.with([](sim::AdapterSim &a) { a.faults.silent = true; });
        }
        test::ScriptedFileDialog files;
        files.cancel(platform::FileDialogKind::Open);
        int asked = 0;
        platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            ++asked;
            EXPECT_EQ(name, "CConnectBeforeDlg");
            EXPECT_TRUE(files.requests().empty());
            static_cast<adapter::CConnectBeforeDlg &>(d).rememberBox()->setChecked(c.tick);
            return c.answer;
        });
        test::ScriptedMessageBox boxes;
        if (c.silent) {
            boxes.expectOk("Communication could not be established with the specified adapter");
            boxes.expectOk("Failed to connect.\n");
        }
        ASSERT_TRUE(frame->hub()->execute(cmd::OpenProject));
        EXPECT_EQ(asked, c.answer < 0 ? 0 : 1);
        EXPECT_EQ(frame->adapterConnection().isConnected(), c.connects);
        EXPECT_EQ(files.requests().size(), 1u);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(frame->settings().showConnectBeforeDlg, c.showAfter);
        EXPECT_EQ(frame->settings().connectBeforeOpening, c.rememberedAfter);
        if (frame->adapterConnection().isConnected())
            frame->hub()->execute(cmd::Disconnect);
    }
}

// Connection Options applies its choices: the project set C2, the chip behind the adapter
// speaks JTAG; after choosing JTAG in the dialog, Connect reaches it.
TEST(FrameConnect, ConnectionOptionsAppliesTheChosenInterface)
{
    FrameOnSim sim(1, 0);
    ASSERT_TRUE(sim.started);
    app::CMainFrame *frame = sim.frame;
    std::string shown;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        shown = name;
        auto &dialog = static_cast<adapter::CConnectDlg &>(d);
        EXPECT_TRUE(dialog.c2Button()->isChecked());
        EXPECT_EQ(dialog.portList()->currentText(), "COM1");
        dialog.jtagButton()->click();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::ConnectionOptions));
    EXPECT_EQ(shown, "CConnectDlg");
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::Jtag);
    EXPECT_EQ(frame->adapterConnection().link().state.debugInterface,
              devices::DebugInterface::Jtag);
    EXPECT_EQ(frame->adapterConnection().settings().adapterKind, 2);

    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(frame->debugSession().device()->record().familyCode, 0);
    EXPECT_EQ(sim.pane(5), "Halted");
    // Connected, the options stay closed: the command is disabled.
    EXPECT_FALSE(frame->hub()->execute(cmd::ConnectionOptions));
    frame->hub()->execute(cmd::Disconnect);
    sim.expectDisconnected();
}

// Sound: commands posted while the road waits in a nested pump find the connection busy; faulty:
// a second Connect or Connection Options reaches the adapter mid-road.
TEST(FrameConnect, CommandsPostedMidRoadDoNotRun)
{
    FrameOnSim sim(1, 20);
    ASSERT_TRUE(sim.started);
    app::CMainFrame *frame = sim.frame;
    int dialogs = 0;
    platform::ScopedModalResponder responder([&](QDialog &, const std::string &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    bool sawBusy = false, secondConnectRan = true, optionsRan = true;
    QTimer::singleShot(0, frame, [&] {
        sawBusy = frame->frameState().connectionBusy;
        EXPECT_FALSE(frame->frameState().connected);
        secondConnectRan = frame->hub()->execute(cmd::Connect);
        optionsRan = frame->hub()->execute(cmd::ConnectionOptions);
    });
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(secondConnectRan);
    EXPECT_FALSE(optionsRan);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(sim.pane(5), "Halted");
    EXPECT_FALSE(frame->frameState().connectionBusy);
}

// Sound: a target failure while nothing is connected only resets the state; faulty: it opens
// the link and resets a target nobody asked to connect.
TEST(FrameConnect, TargetFailureDisconnectsAndNeverConnects)
{
    FrameOnSim sim(1, 20);
    ASSERT_TRUE(sim.started);
    app::CMainFrame *frame = sim.frame;
    {
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        boxes.expectOk("Target failed to respond.");
        frame->connectCommands().OnTargetFailure(62069);
        EXPECT_EQ(boxes.pending(), 0u);
    }
    sim.expectDisconnected();
    EXPECT_EQ(sim.pane(2).toStdString(), devices::kGenericTargetText);
    EXPECT_EQ(frame->debugSession().runState(), debug::RunState::Unknown);

    const std::size_t sent = sim.server.bytesSent();
    {
        test::ScriptedMessageBox boxes;
        boxes.expectOk("Target failed to respond.");
        frame->connectCommands().OnTargetFailure(62069);
    }
    sim.expectDisconnected();
    EXPECT_EQ(sim.server.bytesSent(), sent);
}

TEST(FrameConnect, SelectorsStoreTheirChoice)
{
    FrameOnSim sim(1, 20);
    ASSERT_TRUE(sim.started);
    app::CMainFrame *frame = sim.frame;
    {
        test::ScriptedMessageBox boxes;
        boxes.expectOk("Adapter selection is not available.");
        EXPECT_FALSE(frame->connectCommands().SelectAdapter(7));
    }
    EXPECT_EQ(frame->adapterConnection().settings().adapterKind, -1);
    EXPECT_TRUE(frame->connectCommands().SelectAdapter(2));
    EXPECT_EQ(frame->adapterConnection().settings().adapterKind, 2);
    EXPECT_EQ(frame->adapterConnection().link().state.adapterKind, 2u);

    // Disconnected, the interface is only stored; the strobe time goes to the link.
    frame->connectCommands().SelectDebugInterface(0);
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::Jtag);
    frame->connectCommands().SelectDebugInterface(1);
    frame->connectCommands().SetC2StrobeTime(12);
    EXPECT_EQ(frame->adapterConnection().link().state.c2StrobeTime, 12);

    // Connected, choosing the interface in use asks nothing and keeps the connection.
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    frame->connectCommands().SelectDebugInterface(1);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(frame->adapterConnection().isConnected());
}

} // namespace

namespace {

// Sound: Suspend CAN0 on Halt chosen while disconnected reaches the target with the next
// Connect. Faulty: the byte waited for ever and the target never suspended its CAN controller.
TEST(FrameConnect, CanSuspendChosenWhileDisconnectedGoesDownAtConnect)
{
    FrameOnSim sim(0, 5);
    ASSERT_TRUE(sim.started);
    app::CMainFrame *frame = sim.frame;
    test::ScriptedMessageBox boxes;
    frame->debugCommands().OnToggleCanSuspend();
    ASSERT_TRUE(frame->debugSession().snapshot().options.canSuspendPending);
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_FALSE(frame->debugSession().snapshot().options.canSuspendPending);
    const std::uint8_t at = frame->debugSession().device()->state().haltMap.debugControl;
    std::uint8_t onTarget = 0;
    sim.server.with([&](sim::AdapterSim &a) { onTarget = a.target().readDirectDebug(at); });
    EXPECT_EQ(onTarget & 0x02, 0x02);
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
