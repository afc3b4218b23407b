// The CAN and trace windows of a family-5 chip in the real frame, offscreen, over the simulated
// adapter on a real pty as COM1, with the chip's CAN controller and trace memory modelled.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/peripherals/can0_controller.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "adapter/connect_road.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/can_reg_wnd.h"
#include "views/debug_windows.h"
#include "views/dis_mem_wnd.h"
#include "views/gen_reg_edit.h"
#include "views/mem_wnd.h"
#include "views/rn_reg_wnd.h"
#include "views/trac_rec_wnd.h"
#include "views/watch_control_bar.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDockWidget>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

using namespace qm;
namespace cmd = resources::cmd;
using peripherals::Can0Controller;
using peripherals::TraceMemoryModel;

namespace {

class CanTraceRoad : public test::ConnectedFrame
{
protected:
    CanTraceRoad()
        : ConnectedFrame(5, test::FrameSettings()
                                 .over(test::DebugInterface::Jtag)
                                 .downloading(test::kBlinkOmf)
                                 .sized(1200, 900))
    {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        can = std::make_unique<Can0Controller>(a.target());
        trace = std::make_unique<TraceMemoryModel>(a.target());
        can->setAddress(0x05);
        can->word(9) = 0x0013;
        for (int i = 0; i < 9; ++i)
            can->word(std::uint8_t(10 + i)) = std::uint16_t(0x1000 + i);
        can->word(2) = 0x0102;
        can->word(3) = 0x2301;
        for (int n : {1, 5}) {
            for (int i = 0; i < 9; ++i)
                can->object(n)[std::size_t(i)] = std::uint16_t(n << 12 | i);
            can->setValid(n, true);
        }
        can->object(2).fill(0x7777); // not valid: never shown
    }

    template<typename Fn>
    auto model(Fn fn)
    {
        return server.with([&](sim::AdapterSim &) { return fn(); });
    }
    void step() { test::stepAndWait(*frame); }
    views::PeripheralTableWindows windows() { return frame->debugWindows().peripheralTables(); }
    void type(views::RegWnd &w, int position, const char *digits)
    {
        w.edit()->buffer().setCaret(position);
        QTest::keyClicks(w.edit(), digits);
    }

    std::unique_ptr<Can0Controller> can;
    std::unique_ptr<TraceMemoryModel> trace;
};

// Sound: the windows show the controller's registers and valid objects (invalid ones as zeros,
// never moved out of the message RAM), and edits reach the controller at the next Step with
// CAN0ADR and interface set 1 as they were. Faulty: the note asked again, an invalid object's
// RAM shown, or the controller left on another index.
TEST_F(CanTraceRoad, CanWindowsShowTheControllerAndEditsReachItAtTheNextStep)
{
    views::CANRegWnd *regs = windows().can;
    views::CANMsgRegWnd *msgs = windows().messages;
    regs->setFloating(true);
    regs->resize(260, 420);
    ASSERT_TRUE(frame->hub()->execute(cmd::Can0));
    ASSERT_TRUE(regs->isVisible());
    const views::MaskBuffer &r = regs->edit()->buffer();
    EXPECT_EQ(test::lineOf(r, 3), "CAN0ERR        = 0102");
    EXPECT_EQ(test::lineOf(r, 4), "CAN0BTTM       = 2301");
    EXPECT_EQ(model([&] { return can->address(); }), 0x05);

    int notes = 0;
    {
        platform::ScopedModalResponder answer([&](QDialog &d, const std::string &name) {
            ++notes;
            EXPECT_EQ(name, "CCANMsgValidBitDlg");
            static_cast<views::CCANMsgValidBitDlg &>(d).checkBox()->setChecked(true);
            return int(QDialog::Accepted);
        });
        msgs->setFloating(true);
        msgs->resize(560, 700);
        ASSERT_TRUE(frame->hub()->execute(cmd::Can0MessageRegisters));
        ASSERT_TRUE(msgs->isVisible());
        ASSERT_TRUE(frame->hub()->execute(cmd::Can0MessageRegisters));
        EXPECT_FALSE(msgs->isVisible()) << "a second use hides";
        ASSERT_TRUE(frame->hub()->execute(cmd::Can0MessageRegisters));
    }
    EXPECT_EQ(notes, 1) << "declined once, the note is not shown again";
    EXPECT_EQ(frame->settings().canMsgValidDlg, 1);
    const views::MaskBuffer &m = msgs->edit()->buffer();
    EXPECT_EQ(test::lineOf(m, 1).substr(0, 10), "[IF1] 1000");
    EXPECT_EQ(test::lineOf(m, 3).substr(0, 10), "[ 01] 1000");
    EXPECT_EQ(test::lineOf(m, 4), "[ 02] 0000  0000  0000  0000  0000   0000   0000   0000   0000");
    EXPECT_EQ(test::lineOf(m, 7).substr(0, 16), "[ 05] 5000  5001");
    test::grabbed(*regs, "can0-registers");
    test::grabbed(*msgs, "can0-messages");

    // can0bttm's digits and object 2's mask1, typed, then a Step writes them back.
    type(*regs, r.lineStart(4) + 17, "1c05");
    type(*msgs, m.lineStart(4) + 6, "abcd");
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(model([&] { return can->word(3); }), 0x1C05);
    EXPECT_EQ(model([&] { return can->object(2)[0]; }), 0xABCD);
    EXPECT_EQ(model([&] { return can->address(); }), 0x05);
    EXPECT_EQ(model([&] { return can->word(9) & 0xFF; }), 0x13);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(model([&] { return can->word(std::uint8_t(10 + i)); }), 0x1000 + i) << i;
    EXPECT_EQ(test::lineOf(r, 4), "CAN0BTTM       = 1C05") << "read again after the step";
}

// Sound: the trace window lists the records newest first; a change of compression alone writes
// the configuration without a flush, a change of Branch Source flushes the buffer. Faulty: the
// oldest first, or a flush that throws the records away on every change.
TEST_F(CanTraceRoad, TraceRecordsNewestFirstAndTheConfigurationFlushesOnlyForBranches)
{
    model([&] {
        // A ring of 62 plain records (bytes 0-123) written up to the pointer: 0x0100, 0x0200,
        // 0x0300 the newest, the older ones empty.
        trace->memory.fill(0xFF);
        const std::uint8_t bytes[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
        std::copy(std::begin(bytes), std::end(bytes), trace->memory.begin());
        trace->pointer = 6;
        trace->end = 123;
        trace->configuration = 0x80;
        return 0;
    });
    views::TracRecWnd *w = windows().trace;
    w->setFloating(true);
    w->resize(300, 500);
    ASSERT_TRUE(frame->hub()->execute(cmd::TraceRecords));
    ASSERT_TRUE(w->isVisible());
    const views::MaskBuffer &t = w->edit()->buffer();
    EXPECT_EQ(test::lineOf(t, 0), "SOURCE        DESTINATION");
    EXPECT_EQ(test::lineOf(t, 1).substr(0, 9), "[00] 0300");
    EXPECT_EQ(test::lineOf(t, 2).substr(0, 9), "[01] 0200");
    EXPECT_EQ(test::lineOf(t, 3).substr(0, 9), "[02] 0100");
    test::grabbed(*w, "trace-records");

    const auto configure = [&](std::uint8_t bits, bool flush) {
        platform::ScopedModalResponder answer([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "TracRecConfigDlg");
            auto &dialog = static_cast<views::TracRecConfigDlg &>(d);
            for (std::uint8_t bit : {0x80, 0x40, 0x20, 0x10, 0x08, 0x01})
                dialog.box(bit)->setChecked(bits & bit);
            if (flush)
                dialog.findChild<QPushButton *>("1025")->click();
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(frame->hub()->execute(cmd::ConfigureTraceRecord));
    };
    const int flushesBefore = model([&] { return trace->dataWrites; });
    configure(0x81, false);
    EXPECT_EQ(model([&] { return trace->configuration; }), 0x81);
    EXPECT_EQ(model([&] { return trace->dataWrites; }), flushesBefore) << "no flush";
    EXPECT_EQ(frame->adapterConnection().road()->traceConfiguration, 0x81);
    configure(0x01, false);
    EXPECT_EQ(model([&] { return trace->configuration; }), 0x01);
    EXPECT_GT(model([&] { return trace->dataWrites; }), flushesBefore) << "Branch Source flushes";
    EXPECT_TRUE(frame->adapterConnection().isConnected());
}

// Sound: the chip's windows opened one after another dock on the right, stacked while there is
// room and then tabbed, and the frame never grows past its screen. Faulty: each docked window
// added its minimum height to the frame, which grew until the status bar left the screen.
TEST_F(CanTraceRoad, DockedWindowsNeverPushTheFramePastTheScreen)
{
    // The frame on the whole screen, as the first start places it.
    const QRect screen = frame->screen()->availableGeometry();
    frame->show();
    frame->setGeometry(screen.marginsRemoved(frame->windowHandle()->frameMargins()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.contains(frame->frameGeometry()))
        << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
        << frame->frameGeometry().width() << "x" << frame->frameGeometry().height();
    const int startHeight = frame->height();
    views::DebugWindows &debug = frame->debugWindows();
    const std::vector<std::pair<int, QDockWidget *>> opened = {
        {cmd::ExternalMemory, debug.memoryWindow(61956)},
        {cmd::ScratchPad, debug.memoryWindow(62014)},
        {cmd::TraceRecords, windows().trace},
        {cmd::Can0MessageRegisters, windows().messages},
        {cmd::Can0, windows().can},
        {cmd::Ram, debug.memoryWindow(61875)},
        {cmd::Registers, debug.registerWindow()},
        {cmd::Disassembly, debug.disassemblyWindow()},
        {cmd::WatchWindow, debug.watchBar()}};
    platform::ScopedModalResponder note([](QDialog &, const std::string &name) {
        EXPECT_EQ(name, "CCANMsgValidBitDlg");
        return int(QDialog::Accepted);
    });
    for (const auto &[command, dock] : opened) {
        const std::string title = dock->windowTitle().toStdString();
        ASSERT_TRUE(frame->hub()->execute(command)) << title;
        QCoreApplication::processEvents();
        EXPECT_TRUE(dock->isVisible()) << title;
        EXPECT_FALSE(dock->isFloating()) << title;
        EXPECT_EQ(frame->dockWidgetArea(dock), Qt::RightDockWidgetArea) << title;
        EXPECT_TRUE(screen.contains(frame->frameGeometry()))
            << title << " pushed the frame to " << frame->height();
        EXPECT_EQ(frame->height(), startHeight) << title;
        if (dock == opened[1].second) {
            EXPECT_TRUE(frame->tabifiedDockWidgets(dock).empty())
                << "with room the second window stacks under the first";
        }
    }
    test::grabbed(*frame, "docked-windows-frame");
}

} // namespace
