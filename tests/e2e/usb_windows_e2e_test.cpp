// The USB register and FIFO windows of a family-15 chip in the real frame, offscreen, over the
// simulated adapter on a real pty as COM1, with the chip's USB0 controller modelled.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/peripherals/usb0_controller.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/device_windows.h"
#include "views/gen_reg_edit.h"
#include "views/periph_wnd.h"
#include "views/usb_fifo_wnd.h"
#include "views/usb_windows.h"

#include <gtest/gtest.h>

#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>

#include <memory>

using namespace qm;
namespace cmd = resources::cmd;
using peripherals::Usb0Controller;

namespace {

class UsbWindowsRoad : public test::ConnectedFrame
{
protected:
    UsbWindowsRoad() : ConnectedFrame(15, test::FrameSettings().sized(1200, 900)) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        sim = &a;
        usb = std::make_unique<Usb0Controller>(a.target());
        usb->reg(3) = 0x21;
        usb->reg(Usb0Controller::FreezeRegister) = 0x04;
        // Endpoint 1 split in halves: 5 bytes in its IN FIFO, 3 in its OUT FIFO.
        usb->reg(0x12, 1) = 0x04;
        usb->reg(0x14, 1) = 0x01;
        usb->reg(0x30, 1) = 5;
        usb->reg(0x3A, 1) = 3;
        for (int k = 0; k < 5; ++k)
            usb->fifoRam()[std::size_t(0x3BF - k)] = std::uint8_t(0xA0 + k);
        for (int k = 0; k < 3; ++k)
            usb->fifoRam()[std::size_t(0x37F - k)] = std::uint8_t(0xB0 + k);
    }
    template<typename Fn>
    auto model(Fn fn)
    {
        return server.with([&](sim::AdapterSim &) { return fn(); });
    }
    views::UsbWindows &usbWindows() { return frame->deviceWindows().usb(); }
    std::string line(views::PeriphWnd &w, int n) { return test::lineOf(w.edit()->buffer(), n); }
    // The write-back and the refresh pass, as after a halt.
    void refresh() { ASSERT_TRUE(frame->hub()->execute(cmd::Refresh)); }

    // The reply to the frame that freezes the flags never comes.
    struct DropFreezeReply : Usb0Controller::FreezeListener
    {
        void frozen() override
        {
            if (armed)
                sim->faults.dropReplies = 1;
            armed = false;
        }
        sim::AdapterSim *sim = nullptr;
        bool armed = false;
    };

    std::unique_ptr<Usb0Controller> usb;
    DropFreezeReply dropFreeze;
    sim::AdapterSim *sim = nullptr;
};

// Sound: the interrupt window shows the flags as they stood (frozen for the read, so reading
// does not clear them) and leaves bit 7 of register 11 clear, also when the adapter stops
// answering right after the freeze. Faulty: the program's interrupt flags left frozen.
TEST_F(UsbWindowsRoad, InterruptRegistersLeaveTheFreezeBitClear)
{
    views::PeriphWnd *w = usbWindows().registerWindow(0);
    ASSERT_NE(w, nullptr);
    w->setFloating(true);
    w->resize(300, 300);
    ASSERT_TRUE(frame->hub()->execute(cmd::UsbInterruptRegisters));
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(line(*w, 1), "INTFLAGS3      = 21");
    EXPECT_EQ(line(*w, 9), "INTCONTROL     = 04");
    EXPECT_EQ(model([&] { return usb->reg(3); }), 0x21) << "frozen flags are not cleared";
    EXPECT_EQ(model([&] { return usb->reg(11); }), 0x04);
    EXPECT_TRUE(frame->frameState().windowVisible(cmd::UsbInterruptRegisters));

    // The refresh pass reads it again the same way.
    model([&] { return usb->reg(5) = 0x55; });
    ASSERT_NO_FATAL_FAILURE(refresh());
    EXPECT_EQ(line(*w, 3), "INTFLAGS5      = 55");
    EXPECT_EQ(model([&] { return usb->reg(11); }), 0x04);

    ASSERT_TRUE(frame->hub()->execute(cmd::UsbInterruptRegisters));
    EXPECT_FALSE(w->isVisible()) << "a second use hides";
    model([&] {
        dropFreeze.sim = sim;
        dropFreeze.armed = true;
        usb->freezeListener = &dropFreeze;
        return 0;
    });
    test::ScriptedMessageBox boxes;
    boxes.expectOk();
    EXPECT_TRUE(frame->hub()->execute(cmd::UsbInterruptRegisters));
    model([&] {
        usb->freezeListener = nullptr;
        return 0;
    });
    EXPECT_FALSE(model([&] { return usb->reg(11); }) & 0x80);
    EXPECT_EQ(line(*w, 1), "INTFLAGS3      = ??") << "no old values as if current";
}

// Sound: FIFO 1 shows both halves of the split endpoint with their byte counts, newest byte
// first as the FIFO fills downward; FIFO 3 exists on this chip and is enabled.
TEST_F(UsbWindowsRoad, FifoWindowShowsTheControllersFifosWithTheirCounts)
{
    EXPECT_TRUE(frame->hub()->evaluate(cmd::UsbFifo3).enabled);
    views::USBFIFOWnd *w = usbWindows().fifoWindow(1);
    ASSERT_NE(w, nullptr);
    w->setFloating(true);
    w->resize(460, 520);
    ASSERT_TRUE(frame->hub()->execute(cmd::UsbFifo1));
    ASSERT_TRUE(w->isVisible());
    using views::FifoPane;
    EXPECT_TRUE(w->model().flags().split);
    EXPECT_EQ(w->countBox(FifoPane::In)->text(), "5");
    EXPECT_EQ(w->countBox(FifoPane::Out)->text(), "3");
    const views::MemGridModel &in = w->grid(FifoPane::In)->model();
    const views::MemGridModel &out = w->grid(FifoPane::Out)->model();
    EXPECT_EQ(test::cellText(in, 0), "A0");
    EXPECT_EQ(test::cellText(in, 4), "A4");
    EXPECT_EQ(test::cellText(in, 5), "00");
    EXPECT_EQ(test::cellText(out, 2), "B2");
    EXPECT_TRUE(frame->frameState().windowVisible(cmd::UsbFifo1));
    test::grabbed(*w, "usb-fifo-1");

    // The next halt shows what the program left there, no cell red where nothing changed.
    model([&] { return usb->fifoRam()[0x3BF] = 0xEE; });
    ASSERT_NO_FATAL_FAILURE(refresh());
    EXPECT_EQ(test::cellText(in, 0), "EE");
    EXPECT_EQ(in.changedCells().size(), 1u);
    EXPECT_TRUE(out.changedCells().empty());

    ASSERT_TRUE(frame->hub()->execute(cmd::UsbFifo1));
    EXPECT_FALSE(w->isVisible());
}

// Sound: after a Disconnect the shown FIFO window shows its bytes unknown, as every memory
// window does, and a Connect reads them again. Faulty: the last bytes stay as if still there.
TEST_F(UsbWindowsRoad, FifoWindowShowsUnknownOnceTheTargetIsGone)
{
    views::USBFIFOWnd *w = usbWindows().fifoWindow(1);
    ASSERT_NE(w, nullptr);
    w->setFloating(true);
    w->resize(460, 520);
    ASSERT_TRUE(frame->hub()->execute(cmd::UsbFifo1));
    const views::MemGridModel &in = w->grid(views::FifoPane::In)->model();
    const views::MemGridModel &out = w->grid(views::FifoPane::Out)->model();
    ASSERT_EQ(test::cellText(in, 0), "A0");
    ASSERT_EQ(test::cellText(out, 2), "B2");

    ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
    ASSERT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_EQ(test::cellText(in, 0), "??");
    EXPECT_EQ(test::cellText(out, 2), "??");

    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(test::cellText(in, 0), "A0");
    EXPECT_EQ(test::cellText(out, 2), "B2");
}

// Sound: the debug-window font reaches a FIFO window's count boxes and captions as well as its
// grids, so the counts line up with the cells, and its bar's title stays as the other debug
// windows' titles. Faulty: the boxes kept the system font, or the title alone grew.
TEST_F(UsbWindowsRoad, DebugWindowFontReachesTheFifoCounts)
{
    platform::ScopedModalResponder responder([](QDialog &dialog, const std::string &) {
        auto &fonts = static_cast<QFontDialog &>(dialog);
        QFont font = fonts.currentFont();
        font.setPointSize(15);
        fonts.setCurrentFont(font);
        fonts.accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::DebugWindowFont));
    const std::string family = frame->settings().typeface;
    ASSERT_FALSE(family.empty());
    const QFont barTitle = frame->deviceWindows().window(0)->font();
    for (int n = 0; n < 4; ++n) {
        const views::USBFIFOWnd *w = usbWindows().fifoWindow(n);
        if (!w)
            continue;
        EXPECT_EQ(w->font(), barTitle) << "FIFO " << n;
        for (views::FifoPane pane : {views::FifoPane::In, views::FifoPane::Out}) {
            for (const QWidget *shown : {static_cast<const QWidget *>(w->countBox(pane)),
                                         static_cast<const QWidget *>(w->countCaption(pane))}) {
                EXPECT_EQ(shown->font().family().toStdString(), family) << "FIFO " << n;
                EXPECT_EQ(shown->font().pointSize(), 15) << "FIFO " << n;
            }
        }
    }
}

} // namespace
