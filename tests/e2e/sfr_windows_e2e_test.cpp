// The chip's SFR windows in the real frame, offscreen, over the simulated adapter on a real pty
// as COM1: a paged chip's window shows each page's own registers after a halt, and an edited
// register reaches the chip on its page before the target goes on.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "devices/peripheral_windows.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/temp_dir.h"
#include "views/device_windows.h"
#include "views/gen_reg_edit.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

constexpr std::uint8_t PageRegister = 0xBF;
constexpr std::uint8_t PagedSfr = 0x9A; // a register of its own on every page

// Family 15 (C2, SFR pages) connected through the frame's Connect command.
class SfrWindowsRoad : public test::ConnectedFrame
{
protected:
    SfrWindowsRoad() : ConnectedFrame(15, test::FrameSettings().sized(1200, 900)) {}

    // The register on `page` as the chip holds it, the program's page left as it was.
    std::uint8_t onPage(std::uint8_t page, int write = -1)
    {
        return server.with([&](sim::AdapterSim &a) {
            sim::TargetModel &t = a.target();
            const std::uint8_t current = t.readSfr(PageRegister);
            t.writeSfr(PageRegister, page);
            if (write >= 0)
                t.writeSfr(PagedSfr, std::uint8_t(write));
            const std::uint8_t value = t.readSfr(PagedSfr);
            t.writeSfr(PageRegister, current);
            return value;
        });
    }
    std::uint8_t livePage()
    {
        return server.with([](sim::AdapterSim &a) { return a.target().readSfr(PageRegister); });
    }
};

// Sound: one window shows the register of page 1 and the same address on page 2 side by side,
// and a value typed on page 2 reaches page 2 only, with the program's page kept. Faulty: both
// lines showing the current page, or the write landing on whatever page was selected.
TEST_F(SfrWindowsRoad, AWindowShowsTwoPagesAndAnEditReachesItsPage)
{
    test::ScriptedMessageBox boxes;
    onPage(1, 0x11);
    onPage(2, 0x22);
    const std::uint8_t programPage = livePage();

    views::DeviceWindows &windows = frame->deviceWindows();
    ASSERT_GT(windows.count(), 0);
    views::PeriphWnd *w = windows.window(0);
    // The chip tables give this family's registers unpaged; the two lines stand for a paged
    // peripheral's.
    const int first = int(w->GetItemList().size());
    w->AddRegisterItem({.addresses = {PagedSfr}, .page = 1, .label = "page1  = "});
    w->AddRegisterItem({.addresses = {PagedSfr}, .page = 2, .label = "page2  = "});
    w->CollectSfrPages();
    w->RecalcLayout();
    w->setFloating(true);
    w->resize(320, 700);
    ASSERT_TRUE(frame->hub()->execute(devices::peripheralCommand(0)));
    ASSERT_TRUE(w->isVisible());

    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    views::MaskBuffer &m = w->edit()->buffer();
    EXPECT_EQ(test::lineOf(m, first), "PAGE1  = 11");
    EXPECT_EQ(test::lineOf(m, first + 1), "PAGE2  = 22");
    char pc[32];
    std::snprintf(pc, sizeof pc, "PC     = %04X", unsigned(frame->debugSession().pc()));
    EXPECT_EQ(test::lineOf(m, 0), pc);

    m.setCaret(m.lineStart(first + 1) + 9);
    QTest::keyClicks(w->edit(), "5c");
    ASSERT_TRUE(w->IsModified());
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_EQ(onPage(2), 0x5C);
    EXPECT_EQ(onPage(1), 0x11);
    EXPECT_EQ(livePage(), programPage);
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(test::lineOf(m, first + 1), "PAGE2  = 5C");
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: ACC typed in the core window goes to the debug logic's copy, which the core takes when
// it runs and which the next snapshot shows. Faulty: the live register written, which the
// snapshot does not show and the copy overwrites.
TEST_F(SfrWindowsRoad, AnEditedAccumulatorGoesToTheHaltedCoresCopy)
{
    views::PeriphWnd *w = frame->deviceWindows().window(0);
    int line = 0;
    for (const views::RegisterItem &item : w->GetItemList()) {
        if (item.width == 8 && item.addresses[0] == 0xE0)
            break;
        ++line;
    }
    ASSERT_LT(line, int(w->GetItemList().size())) << "the core window shows ACC";
    w->setFloating(true);
    w->resize(320, 700);
    ASSERT_TRUE(frame->hub()->execute(devices::peripheralCommand(0)));
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    views::MaskBuffer &m = w->edit()->buffer();
    m.setCaret(m.lineStart(line) + 17);
    QTest::keyClicks(w->edit(), "a7");
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    const std::uint8_t copy = frame->debugSession().device()->state().haltMap.acc;
    EXPECT_EQ(server.with([copy](sim::AdapterSim &a) { return a.target().readDirectDebug(copy); }),
              0xA7);
    EXPECT_EQ(test::lineOf(m, line).substr(17), "A7");
}

} // namespace

// Family 12 reads SFR 0xA0 of its halt snapshot live through C2.
class LockedPartSnapshot : public test::ConnectedFrame
{
protected:
    LockedPartSnapshot() : ConnectedFrame(12, test::FrameSettings().unconnected()) {}

    std::uint8_t shownA0()
    {
        std::uint8_t value = 0xEE;
        EXPECT_EQ(frame->debugSession().ReadSfrSnapshot(&value, 0xA0, 1, 0), 0);
        return value;
    }
};

// Sound: once the part is read-locked its live-read SFR shows 0 in the halt snapshot. Faulty:
// no lock check was wired in the program, so the live value showed.
TEST_F(LockedPartSnapshot, ALockedPartShowsZeroInItsLiveReadSfrs)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    server.with([](sim::AdapterSim &a) { a.target().writeSfr(0xE0, 0x5A); });
    EXPECT_EQ(shownA0(), 0x5A);
    server.with([](sim::AdapterSim &a) { a.target().setCodeByte(0x7DFF, 0x00); });
    EXPECT_EQ(shownA0(), 0);
}
