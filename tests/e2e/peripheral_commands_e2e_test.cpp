// The peripheral View commands in the real frame, offscreen, over the simulated adapter on a real
// pty as COM1, on an unpaged C2 chip (family 20) and a JTAG chip (family 0): a window opens with
// the chip's values at once and hides again without a read.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "devices/peripheral_windows.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/temp_dir.h"
#include "views/device_windows.h"
#include "views/gen_reg_edit.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

constexpr std::uint8_t RegisterB = 0xF0; // live while halted on both interfaces

class PeripheralCommandsRoad : public ::testing::WithParamInterface<int>,
                               public test::ConnectedFrame
{
protected:
    PeripheralCommandsRoad()
        : ConnectedFrame(GetParam(), test::FrameSettings()
                                         .over(GetParam() == 20 ? test::DebugInterface::C2
                                                                : test::DebugInterface::Jtag)
                                         .sized(1200, 900))
    {}
    void setB(std::uint8_t value)
    {
        server.with([value](sim::AdapterSim &a) { a.target().writeSfr(RegisterB, value); });
    }

};

// Sound: Periph 0 shows the chip's B and the PC as it opens, a second use hides it without a
// read, and the next opening reads again. Faulty: a bare toggle showing nothing (or what an
// earlier halt left) until the next Refresh.
TEST_P(PeripheralCommandsRoad, PeriphCommandShowsTheChipsValuesAtOnce)
{
    test::ScriptedMessageBox boxes;
    views::DeviceWindows &windows = frame->deviceWindows();
    const int command = devices::peripheralCommand(0);
    views::PeriphWnd *w = windows.windowForCommand(command);
    ASSERT_NE(w, nullptr);
    int line = 0;
    for (const views::RegisterItem &item : w->GetItemList()) {
        if (item.width == 8 && item.addresses[0] == RegisterB)
            break;
        ++line;
    }
    ASSERT_LT(line, int(w->GetItemList().size())) << "the core window shows B";
    w->setFloating(true);
    w->resize(320, 700);

    setB(0x5A);
    ASSERT_TRUE(frame->hub()->execute(command));
    ASSERT_TRUE(w->isVisible());
    views::MaskBuffer &m = w->edit()->buffer();
    EXPECT_EQ(test::lineOf(m, line).substr(17), "5A");
    if (w == windows.programCounterWindow()) {
        char pc[32];
        std::snprintf(pc, sizeof pc, "PC     = %04X", unsigned(frame->debugSession().pc()));
        EXPECT_EQ(test::lineOf(m, 0), pc);
    }

    setB(0x6B);
    ASSERT_TRUE(frame->hub()->execute(command));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(test::lineOf(m, line).substr(17), "5A") << "hiding reads nothing";
    ASSERT_TRUE(frame->hub()->execute(command));
    EXPECT_EQ(test::lineOf(m, line).substr(17), "6B");
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PeripheralCommandsRoad, ::testing::Values(20, 0),
                         [](const auto &info) { return "Family" + std::to_string(info.param); });

} // namespace
