// The Durnet controller's memory windows in the real frame, offscreen, over the simulated
// adapter on a real pty as COM1: a family-15 chip with the controller on its external bus.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/peripherals/durnet_controller.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/window_commands.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/durnet_windows.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace qm;
namespace cmd = resources::cmd;
using peripherals::DurnetController;
using views::DurnetWindows;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

class DurnetMemoryRoad : public test::ConnectedFrame
{
protected:
    using Flash = std::array<std::uint8_t, DurnetController::FlashSize>;

    DurnetMemoryRoad()
        : ConnectedFrame(15, test::FrameSettings().downloading(test::kBlinkOmf).sized(1200, 900))
    {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        durnet = std::make_unique<DurnetController>(a.target());
        // Page 3 blank but for bytes the window shows and one (0x7F0) it never reads.
        for (std::uint32_t i : {0x600u, 0x601u, 0x610u, 0x7F0u})
            durnet->flash[i] = std::uint8_t(0x30 + (i & 0x0F));
    }

    views::MemWnd *openFlash(std::uint32_t address)
    {
        views::MemWnd *w = frame->debugWindows().durnet()->memoryWindow(DurnetWindows::Flash);
        w->setFloating(true);
        w->resize(620, 320);
        EXPECT_TRUE(frame->hub()->execute(cmd::DurnetFlash));
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->GoToAddress(address));
        return w;
    }
    Flash modelFlash()
    {
        return server.with([this](sim::AdapterSim &) { return durnet->flash; });
    }
    std::vector<int> erased()
    {
        return server.with([this](sim::AdapterSim &) { return durnet->erasedPages; });
    }

    std::unique_ptr<DurnetController> durnet;
};

// Sound: a flash byte typed in the window reaches the controller at the next Go, with its
// page erased and every other byte of it programmed back, those no window read included, and
// the flash address register as the program had it. Faulty: the bytes the window never read
// are lost with the erase.
TEST_F(DurnetMemoryRoad, AnEditedFlashByteGoesAtGoAndItsPageStaysWhole)
{
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Note: Durnet register and memory locations will not be valid");
    views::MemWnd *flash = openFlash(0x600);
    const Flash before = modelFlash();
    EXPECT_EQ(test::cellText(flash->grid()->model(), 0x601), "31");
    test::grabbed(*flash, "durnet-flash-window");
    test::typeInto(*flash->grid(), 0x610, "FF");
    EXPECT_TRUE(erased().empty()) << "nothing reaches the controller before the run";

    debug::RunControl &run = Access::runControl(frame->debugSession());
    ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    ASSERT_TRUE(run.running());
    EXPECT_EQ(erased(), std::vector<int>{3});
    const Flash after = modelFlash();
    for (std::uint32_t a = 0; a < DurnetController::FlashSize; ++a) {
        if (a != 0x610) {
            ASSERT_EQ(after[a], before[a]) << std::hex << a;
        }
    }
    EXPECT_EQ(after[0x610], 0xFF);
    EXPECT_EQ(server.with([this](sim::AdapterSim &) { return durnet->flashAddress(); }), 0);
    ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
    EXPECT_EQ(boxes.texts().size(), 1u) << "the note only";
}

// Sound: an edit on the MAC address page that needs an erase asks first, Cancel erases and
// writes nothing, and the note came once for all the Durnet commands of the run.
TEST_F(DurnetMemoryRoad, TheMacPageEraseAsksFirstAndCancelErasesNothing)
{
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Note: Durnet register and memory locations will not be valid");
    views::MemWnd *flash = openFlash(0x1F80);
    const Flash before = modelFlash();
    ASSERT_EQ(test::cellText(flash->grid()->model(), 0x1FFA), "00") << "the MAC address";
    test::typeInto(*flash->grid(), 0x1FFA, "FF");
    boxes.expect(platform::Answer::Cancel,
                 "The last page of flash which contains the MAC address is about to be erased!");
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_TRUE(erased().empty());
    EXPECT_EQ(modelFlash(), before);
    EXPECT_EQ(test::cellText(flash->grid()->model(), 0x1FFA), "00") << "the edit dropped";

    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetTransmitBuffer));
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetReceiveBuffer));
    DurnetWindows &windows = *frame->debugWindows().durnet();
    EXPECT_EQ(windows.visibleMemoryWindows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(boxes.texts().size(), 2u) << "the note once, then the question";
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetTransmitBuffer));
    const auto &marked = frame->frameState().visibleWindows;
    EXPECT_TRUE(marked.count(cmd::DurnetFlash) && marked.count(cmd::DurnetReceiveBuffer));
    EXPECT_FALSE(marked.count(cmd::DurnetTransmitBuffer)) << "hidden: no check mark";

    // The debug-window font and Show Ascii reach the three grids, shown or not.
    frame->windowCommands().ApplyFontToDebugWindows(QFont("Monospace", 15));
    const bool ascii = windows.memoryWindow(0)->grid()->model().showAscii();
    ASSERT_TRUE(frame->hub()->execute(cmd::ShowAscii));
    for (int i = 0; i < DurnetWindows::kMemoryCount; ++i) {
        EXPECT_EQ(windows.memoryWindow(i)->grid()->font().pointSize(), 15) << i;
        EXPECT_NE(windows.memoryWindow(i)->grid()->model().showAscii(), ascii) << i;
    }
}

} // namespace

