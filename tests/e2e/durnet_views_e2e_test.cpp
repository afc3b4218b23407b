// The external register views of the Durnet controller in the real frame, offscreen, over the
// simulated adapter on a real pty as COM1: a family-15 chip with the controller on its
// external bus, and the definition files the program ships.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/peripherals/durnet_controller.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/workspace_host_p.h"
#include "app/window_commands.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "editor/workspace_host.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/external_reg_view_wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <memory>

using namespace qm;
namespace cmd = resources::cmd;
using peripherals::DurnetController;

namespace {

class DurnetViewsRoad : public test::ConnectedFrame
{
protected:
    DurnetViewsRoad() : ConnectedFrame(15, test::FrameSettings().sized(1200, 900)) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        durnet = std::make_unique<DurnetController>(a.target());
        durnet->reg(DurnetController::BufferAddressHigh) = 0x12;
        durnet->reg(DurnetController::BufferAddressLow) = 0x34;
        durnet->mac[1] = 0xBEEF;
        durnet->mac[0] = 0x0013;
        durnet->mac[2] = 0x0015;
        const std::uint16_t station[3] = {0x000B, 0x3C12, 0x3456};
        for (int i = 0; i < 3; ++i)
            durnet->mac[std::size_t(0x10 + i)] = station[i];
    }

    views::CExternalRegViewWnd *view(int index)
    {
        return frame->debugWindows().externalViews()[std::size_t(index)];
    }
    static QTreeWidgetItem *row(views::CExternalRegViewWnd *v, const char *label)
    {
        const QList<QTreeWidgetItem *> found = v->tree()->findItems(label, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Writes of `value` at `address` the controller saw since the last clearWrites().
    int writesOf(std::uint16_t address, std::uint8_t value)
    {
        return server.with([&](sim::AdapterSim &) {
            return int(std::count(durnet->writes.begin(), durnet->writes.end(),
                                  std::pair{address, value}));
        });
    }
    void clearWrites()
    {
        server.with([&](sim::AdapterSim &) { durnet->writes.clear(); });
    }
    // The Refresh an edit posts has run once the cell shows what the controller holds.
    bool shows(views::CExternalRegViewWnd *v, const char *label, const QString &value)
    {
        return platform::WaitUntil([&] { return row(v, label)->text(1) == value; }, 5000);
    }

    std::unique_ptr<DurnetController> durnet;
};

// Sound: a view from a shipped definition file shows the controller's registers in descending
// label order, and an edit goes to the controller once (16-bit registers with one strobe).
// Faulty: a second write after the script's PostRead, or rows in file order.
TEST_F(DurnetViewsRoad, ShippedFileShowsItsRowsAndAnEditIsWrittenOnce)
{
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Note: Durnet register and memory locations will not be valid");
    views::CExternalRegViewWnd *basic = view(1);
    ASSERT_EQ(basic->name(), "BasicExtRegs.ini");
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetBasicExtRegs));
    ASSERT_TRUE(basic->isVisible());
    std::vector<QString> labels;
    for (int i = 0; i < basic->tree()->topLevelItemCount(); ++i)
        labels.push_back(basic->tree()->topLevelItem(i)->text(0));
    EXPECT_EQ(labels, (std::vector<QString>{"FLSTA", "FLKEY", "FLADRL", "FLADRH", "BUFADRL",
                                            "BUFADRH"}));
    EXPECT_EQ(row(basic, "BUFADRH")->text(1), "0x12");
    EXPECT_EQ(row(basic, "BUFADRH")->text(2), "0x08");
    EXPECT_EQ(row(basic, "FLSTA")->text(1), "0x03");
    EXPECT_TRUE(frame->frameState().visibleWindows.count(cmd::DurnetBasicExtRegs));

    // The note came with the first of the commands only.
    views::CExternalRegViewWnd *mac = view(3);
    basic->setFloating(true);
    mac->setFloating(true);
    mac->resize(300, 320);
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetMacRegs));
    ASSERT_TRUE(mac->isVisible());
    EXPECT_EQ(row(mac, "MACCF")->text(1), "0xbeef");
    // ... and is not asked again by the controller's memory windows.
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetFlash));
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetFlash));

    clearWrites();
    ASSERT_TRUE(basic->tree()->commitEdit(row(basic, "BUFADRH"), "0x5c"));
    EXPECT_TRUE(shows(basic, "BUFADRH", "0x5c"));
    EXPECT_EQ(writesOf(DurnetController::BufferAddressHigh, 0x5C), 1);
    EXPECT_EQ(server.with([&](sim::AdapterSim &) {
        return durnet->reg(DurnetController::BufferAddressLow);
    }), 0x34) << "the pair's second byte is the register's own";

    clearWrites();
    ASSERT_TRUE(mac->tree()->commitEdit(row(mac, "MACCF"), "0x1234"));
    EXPECT_TRUE(shows(mac, "MACCF", "0x1234"));
    EXPECT_EQ(server.with([&](sim::AdapterSim &) { return durnet->mac[1]; }), 0x1234);
    EXPECT_EQ(writesOf(DurnetController::MacStrobe, 1), 1);
    EXPECT_EQ(writesOf(DurnetController::MacDataHigh, 0x12), 1);

    test::grabbed(*mac, "durnet_mac_registers");

    // Too wide for a 16-bit register: nothing reaches the controller.
    clearWrites();
    EXPECT_FALSE(mac->tree()->commitEdit(row(mac, "MACCF"), "0x12345"));
    EXPECT_EQ(server.with([&](sim::AdapterSim &) { return durnet->writes.size(); }), 0u);

    // Decimal on the shown views, with its check mark.
    ASSERT_TRUE(frame->hub()->execute(cmd::ExternalDecimal));
    EXPECT_EQ(row(mac, "MACCF")->text(1), "4660");
    EXPECT_EQ(row(basic, "BUFADRH")->text(1), "92");
    EXPECT_TRUE(frame->frameState().externalViewDecimal);
    EXPECT_FALSE(frame->frameState().externalViewHex);
    EXPECT_EQ(view(0)->GetRadix(), 0) << "a hidden view keeps its base";
    // The views' right-click menu carries the marks.
    std::unique_ptr<QMenu> menu(
        frame->hub()->buildContextMenu(resources::MenuId::ExternalViewContext));
    ASSERT_NE(menu, nullptr);
    QMenu *base = menu->actions().first()->menu();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->title(), "Number Base");
    emit base->aboutToShow();
    EXPECT_TRUE(frame->hub()->action(cmd::ExternalDecimal)->isChecked());
    EXPECT_FALSE(frame->hub()->action(cmd::ExternalHex)->isChecked());
    // The debug-window font reaches the views' trees.
    frame->windowCommands().ApplyFontToDebugWindows(QFont("Monospace", 15));
    EXPECT_EQ(mac->tree()->font().pointSize(), 15);
    EXPECT_EQ(view(0)->tree()->font().pointSize(), 15);

    // The command again reads the file anew and hides the view.
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetBasicExtRegs));
    EXPECT_FALSE(basic->isVisible());
    EXPECT_FALSE(frame->frameState().visibleWindows.count(cmd::DurnetBasicExtRegs));
    EXPECT_EQ(basic->tree()->topLevelItemCount(), 6);

    frame->debugWindows().clearExternalRegisters();
    EXPECT_EQ(mac->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(boxes.pending(), 0u);
}

// Sound: without a connection the view says so and stays hidden, and the commands are off.
TEST_F(DurnetViewsRoad, NotConnectedSaysSoAndTheViewStaysHidden)
{
    ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
    ASSERT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_FALSE(frame->hub()->execute(cmd::DurnetFullExtRegs));
    test::ScriptedMessageBox boxes;
    boxes.expectOk("The IDE is not connected to a device.");
    views::CExternalRegViewWnd *full = view(0);
    EXPECT_FALSE(full->LoadRegisterFile());
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(full->tree()->topLevelItemCount(), 0);
}

} // namespace

namespace {

class DurnetPagedRam : public test::ConnectedFrame
{
protected:
    DurnetPagedRam() : ConnectedFrame(0, test::FrameSettings().over(test::DebugInterface::Jtag))
    {}
};

// Sound: on a part whose external memory the program cannot reach (the paged data-RAM
// families, here family 0) the first Durnet window opened says so once, beside the start-up
// note. Faulty: every row showed "?" and an edit was lost without a word.
TEST_F(DurnetPagedRam, TheFirstWindowSaysTheExternalMemoryCannotBeReached)
{
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Note: Durnet register and memory locations will not be valid");
    boxes.expectOk("The external memory of this part cannot be reached here");
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetFlash));
    ASSERT_TRUE(frame->hub()->execute(cmd::DurnetTransmitBuffer));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.texts().size(), 2u) << boxes.texts().back();
}

} // namespace
