// The identified chip's windows and menus in the real frame: the peripheral windows of its set,
// the View menu's debug-window and peripheral submenus, and the device pop-ups.

#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/main_frame.h"
#include "app/workspace_host_p.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "debug/debug_window_pass.h"
#include "devices/peripheral_windows.h"
#include "devices/target_device_record.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "tests/support/scripted_message_box.h"
#include "views/device_windows.h"
#include "views/usb_windows.h"
#include "views/usb_fifo_wnd.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"
#include "views/debug_windows.h"
#include "views/rn_reg_wnd.h"
#include "views/watch_control_bar.h"
#include "editor/document_manager.h"
#include "editor/workspace_host.h"
#include "editor/workspace_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>

using namespace qm;
using resources::MenuId;
namespace cmd = qm::resources::cmd;

namespace {

struct Frame
{
    Frame()
    {
        app.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
        ok = app.InitInstance({});
        frame = app.mainFrame();
    }
    QStringList texts(MenuId id) const
    {
        QStringList out;
        if (QMenu *menu = frame->hub()->menu(id)) {
            for (QAction *a : menu->actions()) {
                if (!a->isSeparator())
                    out << a->text();
            }
        }
        return out;
    }
    bool holds(MenuId id, int command) const
    {
        QMenu *menu = frame->hub()->menu(id);
        return menu && menu->actions().contains(frame->hub()->action(command));
    }
    int identify(std::uint16_t family, std::uint8_t derivative, std::uint32_t externalRam = 0,
                 std::uint32_t scratch = 0)
    {
        devices::TargetDeviceRecord record;
        record.familyCode = family;
        record.derivativeId = derivative;
        record.codeSize = 0x4000;
        record.internalRamSize = 256;
        record.externalRamSize = externalRam;
        record.scratchSize = scratch;
        return frame->connectCommands().IdentifyPeripherals(record);
    }

    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
    bool ok = false;
};

TEST(DeviceWindows, TheChipsSetGivesHiddenWindowsAndThePeripheralsMenu)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    test::ScriptedMessageBox boxes;
    ASSERT_EQ(f.identify(0, 3), 1);
    const views::DeviceWindows &w = f.frame->deviceWindows();
    const std::vector<std::string_view> titles = devices::windowSetTitles(1);
    ASSERT_EQ(w.count(), int(titles.size()));
    QStringList expected;
    for (int i = 0; i < w.count(); ++i) {
        SCOPED_TRACE(i);
        views::PeriphWnd *wnd = w.window(i);
        EXPECT_EQ(wnd->windowTitle().toStdString(), titles[std::size_t(i)]);
        EXPECT_TRUE(wnd->isHidden());
        expected << QString::fromUtf8(titles[std::size_t(i)].data(),
                                      int(titles[std::size_t(i)].size()));
    }
    EXPECT_EQ(f.texts(MenuId::Peripherals), expected);
    // The core window holds the program counter and the SFRs the name table gives it.
    EXPECT_GE(w.window(0)->GetItemList().size(), 2u);
    EXPECT_EQ(w.window(0)->GetItemList().front().label, "pc     = ");
    EXPECT_TRUE(w.furtherWindows().empty());
    EXPECT_EQ(w.usbFifoCount(), 0);
    // No external RAM and no scratch pad: their entries go.
    EXPECT_FALSE(f.holds(MenuId::DebugWindows, cmd::ExternalMemory));
    EXPECT_FALSE(f.holds(MenuId::DebugWindows, cmd::ScratchPad));
    EXPECT_TRUE(boxes.texts().empty());

    // The same chip again keeps its windows.
    views::PeriphWnd *first = w.window(0);
    ASSERT_EQ(f.identify(0, 3), 1);
    EXPECT_EQ(w.window(0), first);
    // The frame's rules see the windows: the commands follow the chip's window count.
    const commands::FrameState state = f.frame->frameState();
    EXPECT_EQ(state.peripheralWindowCount, int(titles.size()));
}

TEST(DeviceWindows, AnotherChipReplacesWindowsAndMenus)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    test::ScriptedMessageBox boxes;
    // Family 9: USB register windows and four FIFO windows, the USB pop-ups with them.
    ASSERT_EQ(f.identify(9, 0x00, 0x800, 0x100), 1);
    const views::DeviceWindows &w = f.frame->deviceWindows();
    ASSERT_EQ(w.usbFifoCount(), 4);
    EXPECT_EQ(w.usb().fifoWindow(3)->windowTitle(), "FIFO 3");
    EXPECT_EQ(w.usb().registerWindowCount(), 6);
    EXPECT_TRUE(f.holds(MenuId::UsbFifos, 33197));
    EXPECT_TRUE(f.holds(MenuId::DebugWindows, cmd::ExternalMemory));
    EXPECT_TRUE(f.holds(MenuId::DebugWindows, cmd::ScratchPad));

    // Family 13 has two endpoints: the pop-ups shrink with them.
    ASSERT_EQ(f.identify(13, 0x00), 1);
    EXPECT_EQ(w.usbFifoCount(), 2);
    EXPECT_TRUE(f.holds(MenuId::UsbFifos, 33195));
    EXPECT_FALSE(f.holds(MenuId::UsbFifos, 33196));
    EXPECT_FALSE(f.holds(MenuId::UsbRegisters, 33190));

    // Family 21 adds the DSP pop-up; family 3 then takes it off and adds the Ethernet one.
    ASSERT_EQ(f.identify(21, 0x00), 1);
    EXPECT_NE(f.frame->hub()->menu(MenuId::Dorran), nullptr);
    EXPECT_FALSE(f.holds(MenuId::DebugWindows, cmd::Stack));
    ASSERT_EQ(f.identify(3, 0x1C), 1);
    EXPECT_EQ(f.frame->hub()->menu(MenuId::Dorran), nullptr);
    EXPECT_NE(f.frame->hub()->menu(MenuId::Durnet), nullptr);
    // Stack comes back for a chip that has it.
    EXPECT_TRUE(f.holds(MenuId::DebugWindows, cmd::Stack));
    EXPECT_EQ(w.count(), int(devices::windowSetTitles(9).size()));

    // Family 5: its further debug windows after the fixed ones, in order, and CAN0 sorted into
    // the peripherals.
    ASSERT_EQ(f.identify(5, 0x30), 1);
    const QList<QAction *> debugWindows = f.frame->hub()->menu(MenuId::DebugWindows)->actions();
    ASSERT_GE(debugWindows.size(), 2);
    EXPECT_EQ(debugWindows.at(debugWindows.size() - 2),
              f.frame->hub()->action(cmd::TraceRecords));
    EXPECT_EQ(debugWindows.last(), f.frame->hub()->action(33135));
    const QStringList peripherals = f.texts(MenuId::Peripherals);
    const qsizetype can = peripherals.indexOf("CAN0");
    ASSERT_GT(can, 0);
    EXPECT_LT(peripherals.at(can - 1).compare("CAN0", Qt::CaseInsensitive), 0);
    EXPECT_TRUE(f.holds(MenuId::Options, 33146));
    EXPECT_TRUE(boxes.texts().empty());

    // A chip the table does not list: the message, no windows, an empty peripherals menu; the
    // next identification of a listed chip works again.
    boxes.expectOk("Peripheral Identification Error!");
    ASSERT_EQ(f.identify(4, 0x24), 1);
    ASSERT_EQ(boxes.texts().size(), 1u);

    EXPECT_EQ(w.count(), 0);
    EXPECT_TRUE(f.texts(MenuId::Peripherals).isEmpty());
    EXPECT_FALSE(f.holds(MenuId::Options, 33146));
    ASSERT_EQ(f.identify(0, 0), 1);
    EXPECT_EQ(w.count(), int(devices::windowSetTitles(1).size()));
}

TEST(DeviceWindows, ViewCommandTogglesItsWindow)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.identify(20, 0x50), 1);
    views::DeviceWindows &w = f.frame->deviceWindows();
    const int command = devices::peripheralCommand(1);
    views::PeriphWnd *wnd = w.windowForCommand(command);
    ASSERT_NE(wnd, nullptr);
    // Not connected: the rule keeps the command from running.
    EXPECT_FALSE(f.frame->hub()->execute(command));
    w.toggle(command, true);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_FALSE(wnd->isReadOnly());
    EXPECT_EQ(w.visibleCommands(), std::vector<int>{command});
    w.toggle(command, true);
    EXPECT_FALSE(wnd->isVisible());
    w.toggle(command, false);
    EXPECT_TRUE(wnd->isReadOnly()) << "a running target's window takes no typing";
}

// Sound: closing or resetting the project hides every debug window and chip window, the watch
// bar too, but the E2PROM window the user opened. Faulty: they stayed open over the next project.
TEST(DeviceWindows, AClosedProjectHidesTheWindowsButTheE2prom)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.identify(30, 0xD0), 1);
    views::DeviceWindows &chip = f.frame->deviceWindows();
    std::vector<QWidget *> shown = {chip.window(0), f.frame->debugWindows().watchBar(),
                                    f.frame->debugWindows().memoryWindow(61875),
                                    f.frame->debugWindows().registerWindow()};
    QWidget *e2prom = nullptr;
    for (views::DebugBar *bar : chip.furtherWindows()) {
        if (bar->windowTitle() == "E2PROM Memory")
            e2prom = bar;
    }
    ASSERT_NE(e2prom, nullptr);
    for (QWidget *w : shown) {
        ASSERT_NE(w, nullptr);
        w->show();
    }
    e2prom->show();
    f.frame->documents().workspaceManager().clearProject();
    for (QWidget *w : shown)
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
    EXPECT_TRUE(e2prom->isVisible());
}

} // namespace

// The refresh reads the peripheral tables between the core registers and the stack, and the
// write-back sends them after the stack, which ends its list.
TEST(DeviceWindows, PeripheralTablesTakeTheirPlaceInBothPasses)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    const auto names = [](const std::vector<debug::WindowSlot> &order) {
        std::vector<std::string> out;
        for (const debug::WindowSlot &s : order)
            out.push_back(s.name);
        return out;
    };
    const std::vector<std::string> refresh
        = names(f.frame->debugSession().windowPass().refreshOrder());
    const auto at = [&](const std::vector<std::string> &list, const std::string &name) {
        const auto it = std::find(list.begin(), list.end(), name);
        EXPECT_NE(it, list.end()) << name;
        return it - list.begin();
    };
    const std::vector<std::string> tables = {"CAN0", "CAN0 Message Registers", "Trace Records",
                                             "DMA0 Instruction RAM", "ADC Calibration",
                                             "Cache Data"};
    auto previous = at(refresh, "R0-R7");
    for (const std::string &table : tables) {
        EXPECT_EQ(at(refresh, table), previous + 1) << table;
        previous = at(refresh, table);
    }
    EXPECT_EQ(at(refresh, "Stack"), previous + 1);
    EXPECT_LT(at(refresh, "Stack"), at(refresh, "Watch Window"));

    const std::vector<std::string> writeBack
        = names(f.frame->debugSession().windowPass().writeBackOrder());
    previous = at(writeBack, "Stack");
    for (const std::string &table : tables) {
        EXPECT_EQ(at(writeBack, table), previous + 1) << table;
        previous = at(writeBack, table);
    }
    EXPECT_EQ(previous + 1, std::ptrdiff_t(writeBack.size()));
}
