// The debug-window commands in the real frame, offscreen, over the simulated adapter on a real
// pty as COM1: the stack window, reconnecting without a download, the debug-window font, the
// ASCII column and the RAM viewer's dock and float.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/window_commands.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/rn_reg_wnd.h"
#include "views/stack_reg_wnd.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QTest>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

constexpr int RamId = 61875, CodeId = 61871;

// The frame connected through its Connect command to the simulator's chip of `family`, the
// blink program downloaded.
class WindowCommandsRoad : public test::ConnectedFrame
{
protected:
    explicit WindowCommandsRoad(int family = 20)
        : ConnectedFrame(family, test::FrameSettings()
                                     .over(family == 20 ? test::DebugInterface::C2
                                                        : test::DebugInterface::Jtag)
                                     .downloading(test::kBlinkOmf))
    {}

    template<typename Fn>
    auto sim(Fn fn)
    {
        return server.with([&](sim::AdapterSim &a) { return fn(a); });
    }
    void step() { test::stepAndWait(*frame); }
};

// Family 0 over JTAG, which has a stack monitor.
class JtagWindowCommandsRoad : public WindowCommandsRoad
{
protected:
    JtagWindowCommandsRoad() : WindowCommandsRoad(0) {}
};

// The frame started and not yet connected.
class UnconnectedWindowCommandsRoad : public WindowCommandsRoad
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openFrame()); }
};

// Sound: Stack shows the chip's stack pointer and the monitor's fields, an edited limit reaches
// the monitor's register with the next step, and a second use hides the window. On C2, which has
// no stack monitor, the command is disabled.
TEST_F(JtagWindowCommandsRoad, StackShowsTheChipsStackAndAnEditedLimitReachesTheMonitor)
{
    sim([](sim::AdapterSim &a) { a.target().writeSfr(0x81, 0x47); });
    views::StackRegWnd *stack = frame->debugWindows().stackWindow();
    stack->setFloating(true);
    stack->resize(300, 300);
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::Stack));
    ASSERT_TRUE(stack->isVisible());
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    views::CGenRegEdit &edit = *stack->edit();
    EXPECT_EQ(test::lineOf(edit.buffer(), 0), "SP     = 47");
    EXPECT_EQ(test::lineOf(edit.buffer(), 2), "COUNT  = 0000");
    EXPECT_TRUE(frame->frameState().windowVisible(cmd::Stack));

    edit.buffer().setCaret(edit.buffer().lineStart(1) + 9);
    QTest::keyClicks(&edit, "0123");
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(sim([](sim::AdapterSim &a) { return a.stackControl(); }) & 0x1FF, 0x123u);
    EXPECT_EQ(test::lineOf(edit.buffer(), 1), "LIMIT  = 0123");
    test::grabbed(*stack, "stack-window");

    ASSERT_TRUE(frame->hub()->execute(cmd::Stack));
    EXPECT_FALSE(stack->isVisible());
}

// Sound: Registers whose read fails ends as a target failure, as Stack does: the box, the
// link disconnected, the window not opened. Faulty: it opened editable with the last values.
TEST_F(WindowCommandsRoad, RegistersWhoseReadFailsEndAsATargetFailure)
{
    views::RnRegWnd *registers = frame->debugWindows().registerWindow();
    ASSERT_FALSE(registers->isVisible());
    sim([](sim::AdapterSim &a) { a.faults.dieAfterFrames = 0; });
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Target failed to respond.");
    ASSERT_TRUE(frame->hub()->execute(cmd::Registers));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_FALSE(registers->isVisible());
    EXPECT_FALSE(frame->adapterConnection().isConnected());
}

TEST_F(WindowCommandsRoad, StackIsDisabledOnC2)
{
    EXPECT_FALSE(frame->hub()->execute(cmd::Stack));
    EXPECT_FALSE(frame->debugWindows().stackWindow()->isVisible());
}

// Sound: a disconnect clears the downloaded flag, and Reconnect without Download connects and
// takes the chip's program as the one loaded; used while connected it disconnects. Faulty: the
// flag outlived the disconnect, so Go ran a program nobody had downloaded.
TEST_F(WindowCommandsRoad, ReconnectTakesTheChipsProgramAsDownloaded)
{
    ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
    EXPECT_FALSE(frame->frameState().downloaded);

    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::ReconnectWithoutDownload));
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_TRUE(frame->frameState().downloaded);
    EXPECT_TRUE(frame->hub()->evaluate(cmd::Go).enabled);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();

    ASSERT_TRUE(frame->hub()->execute(cmd::ReconnectWithoutDownload));
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_FALSE(frame->frameState().downloaded);
}

// Sound: the chosen font reaches every debug grid and the output panes and is stored as the
// three settings a restart reads back; the stored values alone give the same font. Show Ascii
// and Load Recent Project flip their settings, the ASCII column following in the memory windows.
TEST_F(WindowCommandsRoad, FontAsciiAndLoadRecentFollowTheirSettings)
{
    platform::ScopedModalResponder responder([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "DebugWindowFont");
        auto &fonts = static_cast<QFontDialog &>(dialog);
        EXPECT_TRUE(fonts.testOption(QFontDialog::MonospacedFonts));
        // The family list is the first of the dialog's lists: fixed-pitch families only.
        const auto lists = fonts.findChildren<QListView *>();
        EXPECT_FALSE(lists.isEmpty());
        if (!lists.isEmpty()) {
            const QAbstractItemModel *families = lists.front()->model();
            EXPECT_GT(families->rowCount(), 0);
            for (int row = 0; row < families->rowCount(); ++row) {
                const QString family = families->index(row, 0).data().toString();
                EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
            }
        }
        QFont font = fonts.currentFont();
        font.setPointSize(13);
        fonts.setCurrentFont(font);
        fonts.accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::DebugWindowFont));
    auto grids = frame->findChildren<views::CMaskEdit *>();
    ASSERT_GT(grids.size(), 5);
    app::IdeSettings &s = frame->settings();
    ASSERT_FALSE(s.typeface.empty());
    for (const views::CMaskEdit *grid : grids) {
        EXPECT_EQ(grid->font().family().toStdString(), s.typeface);
        EXPECT_EQ(grid->font().pointSize(), 13);
    }
    EXPECT_EQ(s.pitch, 0x31);
    EXPECT_EQ(s.charSet, 0);

    // What a restart reads back: the three stored values alone make the font.
    s.typeface = "Quillmark Test Mono";
    frame->windowCommands().ApplyDebugWindowFont();
    for (const views::CMaskEdit *grid : grids)
        EXPECT_EQ(grid->font().family(), "Quillmark Test Mono");

    views::MemWnd *ram = frame->debugWindows().memoryWindow(RamId);
    const bool ascii = ram->showAscii();
    ASSERT_TRUE(frame->hub()->execute(cmd::ShowAscii));
    EXPECT_EQ(ram->showAscii(), !ascii);
    EXPECT_EQ(frame->debugWindows().memoryWindow(CodeId)->showAscii(), !ascii);
    EXPECT_EQ(frame->settings().showAsciiInMemory != 0, !ascii);

    const int loadProject = frame->settings().loadProject;
    ASSERT_TRUE(frame->hub()->execute(cmd::LoadRecentProject));
    EXPECT_EQ(frame->settings().loadProject, loadProject ? 0 : 1);
    EXPECT_EQ(frame->frameState().loadRecentProject, loadProject == 0);
}

// Sound: the RAM grid's Undock floats its window off the docks and Make Dockable puts it back;
// the same request from another memory window moves nothing.
TEST_F(WindowCommandsRoad, OnlyTheRamViewerDocksAndFloats)
{
    views::MemWnd *ram = frame->debugWindows().memoryWindow(RamId);
    views::MemWnd *code = frame->debugWindows().memoryWindow(CodeId);
    ram->show();
    code->show();
    ram->grid()->OnUndock();
    EXPECT_TRUE(ram->isFloating());
    EXPECT_FALSE(ram->isDockable());
    EXPECT_EQ(ram->allowedAreas(), Qt::NoDockWidgetArea);
    ram->grid()->OnMakeDockable();
    EXPECT_FALSE(ram->isFloating());
    EXPECT_TRUE(ram->isDockable());
    EXPECT_EQ(frame->dockWidgetArea(ram), Qt::RightDockWidgetArea);

    const bool floating = code->isFloating();
    code->grid()->OnUndock();
    EXPECT_EQ(code->isFloating(), floating);
}

// Sound: a chip the program does not support is refused with the reason and what to do.
// Faulty: an empty message box.
TEST_F(UnconnectedWindowCommandsRoad, AnUnsupportedChipIsRefusedWithItsReason)
{
    sim([](sim::AdapterSim &a) { a.identity.familyCode = 45; });
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Detected un-supported target revision.\nPlease obtain a newer version");
    frame->hub()->execute(cmd::Connect);
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_EQ(boxes.pending(), 0u);
}

} // namespace
