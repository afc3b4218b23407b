// The further windows of a family-12 chip in the real frame, offscreen, over the simulated
// adapter on a real pty as COM1, with the chip's RTC interface modelled: the RTC Interface and
// RTC RAM windows show the simulator's values, and edits reach it before the target runs.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/peripherals/rtc_interface.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "resources/command_ids.h"
#include "views/device_windows.h"
#include "views/further_windows.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <memory>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

class FurtherWindowsRoad : public test::ConnectedFrame
{
protected:
    FurtherWindowsRoad() : ConnectedFrame(12, test::FrameSettings().sized(1200, 900)) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        // The model takes over after the connect, which clears the breakpoint SFRs beside it.
        server.with([this](sim::AdapterSim &a) {
            rtc = std::make_unique<peripherals::RtcInterface>(a.target());
            rtc->address = 0x01;
            rtc->control = 0x81;
            rtc->regs[1] = 0x5A;
            rtc->regs[14] = 0x09;
            for (int i = 0; i < 4; ++i)
                rtc->regs[std::size_t(2 + i)] = std::uint8_t(1234567890u >> (8 * i));
            for (int i = 0; i < 64; ++i)
                rtc->ram[std::size_t(i)] = std::uint8_t(0xC0 + i);
        });
    }

    template<typename Fn>
    auto model(Fn fn)
    {
        return server.with([&](sim::AdapterSim &) { return fn(); });
    }
    views::DebugBar *window(int command)
    {
        return frame->deviceWindows().further().windowForCommand(command);
    }
    static std::string lineOf(views::PeriphWnd &w, int n)
    {
        return test::lineOf(w.edit()->buffer(), n);
    }

    std::unique_ptr<peripherals::RtcInterface> rtc;
};

// Sound: RTC Interface opens with the simulator's registers and its count as a date, an edited
// register reaches the RTC at the next Refresh with the interface as the program left it, and
// the command's check mark follows the window. Faulty: an empty shell, or an edit that never
// leaves the window.
TEST_F(FurtherWindowsRoad, RtcInterfaceShowsTheSimulatorsValuesAndSendsAnEdit)
{
    test::ScriptedMessageBox boxes;
    auto *w = qobject_cast<views::PeriphWnd *>(window(cmd::RtcInterface));
    ASSERT_NE(w, nullptr);
    w->setFloating(true);
    w->resize(320, 760);
    ASSERT_TRUE(frame->hub()->execute(cmd::RtcInterface));
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isReadOnly());
    EXPECT_EQ(lineOf(*w, 1), "REGISTER 1     = 5A");
    EXPECT_EQ(lineOf(*w, 15), "COUNT YEAR     = 2009");
    EXPECT_EQ(lineOf(*w, 18), "COUNT HOUR     = 23");
    EXPECT_TRUE(frame->frameState().windowVisible(cmd::RtcInterface));

    views::MaskBuffer &m = w->edit()->buffer();
    m.setCaret(m.lineStart(7) + 17);
    QTest::keyClicks(w->edit(), "77");
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_EQ(model([this] { return rtc->regs[7]; }), 0x77);
    EXPECT_EQ(model([this] { return rtc->address; }), 0x01);
    EXPECT_EQ(model([this] { return rtc->control; }), 0x81);
    EXPECT_EQ(lineOf(*w, 7), "REGISTER 7     = 77") << "read again after the write-back";
    test::grabbed(*w, "rtc_interface");

    ASSERT_TRUE(frame->hub()->execute(cmd::RtcInterface));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(frame->frameState().windowVisible(cmd::RtcInterface));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: the RTC RAM viewer reads the backup RAM through its own memory space, and a typed byte
// reaches the RTC's RAM at the next Refresh. Faulty: a viewer bound to no memory, showing '?'.
TEST_F(FurtherWindowsRoad, RtcRamViewerReadsAndWritesTheBackupRam)
{
    test::ScriptedMessageBox boxes;
    auto *viewer = qobject_cast<views::MemWnd *>(window(cmd::RtcRam));
    ASSERT_NE(viewer, nullptr);
    viewer->setFloating(true);
    viewer->resize(560, 220);
    ASSERT_TRUE(frame->hub()->execute(cmd::RtcRam));
    ASSERT_TRUE(viewer->isVisible());
    const views::MemGridModel &grid = viewer->grid()->model();
    EXPECT_EQ(test::cellText(grid, 0), "C0");
    EXPECT_EQ(test::cellText(grid, 5), "C5");

    test::typeInto(*viewer->grid(), 5, "3c");
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_EQ(model([this] { return rtc->ram[5]; }), 0x3C);
    EXPECT_EQ(model([this] { return rtc->ram[6]; }), 0xC6) << "only the RAM's own bytes";
    EXPECT_EQ(model([this] { return rtc->regs[14]; }), 0x09) << "the RAM address is back";
    EXPECT_EQ(test::cellText(grid, 5), "3C");
    test::grabbed(*viewer, "rtc_ram_viewer");
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

} // namespace
