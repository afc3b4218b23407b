// Every window command of the View > Debug Windows menu the frame built for the connected chip,
// in the real frame, offscreen, over the simulated adapter on a real pty as COM1: each enabled
// one opens its window with the chip's values and its check mark, and hides it again without
// a frame to the adapter; each disabled one does nothing.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/peripherals/can0_controller.h"
#include "tests/support/peripherals/dsp_mailbox.h"
#include "tests/support/peripherals/durnet_controller.h"
#include "tests/support/peripherals/usb0_controller.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "views/debug_bar.h"
#include "views/gen_reg_edit.h"
#include "views/mask_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"
#include "views/stack_reg_wnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

constexpr std::uint8_t RegisterB = 0xF0, StackPointer = 0x81;
constexpr std::uint8_t SeededB = 0x5A, SeededSp = 0x47;
constexpr int CodeId = 61871, RamId = 61875, ExternalId = 61956;

// Windows whose read the host does not have yet on that family: they open read-only with '?',
// never with stale values.
struct Unreadable
{
    int family;
    int command;
};
constexpr Unreadable kUnreadable[] = {{5, cmd::ExternalMemory}}; // paged xdata path

// Views that load their definition file, and read the registers it names, before they toggle.
constexpr int kLoadBeforeToggle[] = {cmd::DurnetFullExtRegs, cmd::DurnetBasicExtRegs,
                                     cmd::DurnetCustomExtRegs, cmd::DurnetMacRegs};

struct FamilyCase
{
    int family;
    test::DebugInterface debugInterface;
};

// Named, so a failing case's listing says which it is rather than its bytes.
void PrintTo(const FamilyCase &c, std::ostream *os)
{
    *os << "family " << c.family;
}

std::string hex2(unsigned value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

class DebugWindowsMenuRoad : public ::testing::WithParamInterface<FamilyCase>,
                             public test::ConnectedFrame
{
protected:
    DebugWindowsMenuRoad()
        : ConnectedFrame(GetParam().family, test::FrameSettings()
                                                 .over(GetParam().debugInterface)
                                                 .downloading(test::kBlinkOmf)
                                                 .sized(1400, 1000))
    {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        sim::TargetModel &t = a.target();
        if (GetParam().family == 5) {
            can = std::make_unique<peripherals::Can0Controller>(t);
            can->word(9) = 0x0013;
            for (int i = 0; i < 9; ++i)
                can->object(3)[std::size_t(i)] = std::uint16_t(0x3000 | i);
            can->setValid(3, true);
            trace = std::make_unique<peripherals::TraceMemoryModel>(t);
        }
        if (GetParam().family == 15) {
            usb = std::make_unique<peripherals::Usb0Controller>(t);
            usb->reg(3) = 0x21;
            durnet = std::make_unique<peripherals::DurnetController>(t);
            dsp = std::make_unique<peripherals::DspMailbox>(t);
        }
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        server.with([](sim::AdapterSim &a) {
            sim::TargetModel &t = a.target();
            t.writeSfr(RegisterB, SeededB);
            t.writeSfr(StackPointer, SeededSp);
            for (std::uint8_t i = 0; i < 16; ++i) {
                t.writeIndirectDebug(std::uint8_t(0x20 + i), std::uint8_t(0x90 + i));
                t.xdata()[i] = std::uint8_t(0xC0 + i);
            }
        });
    }

    int frames()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    }
    // The check-marked window commands of the menu as built now, pop-ups included.
    std::vector<int> windowCommands() const
    {
        std::map<const QAction *, int> ids;
        for (const resources::CommandRow &row : resources::commandTable()) {
            for (int k = 0; k < row.count; ++k) {
                if (const QAction *a = frame->hub()->action(row.id + k))
                    ids.emplace(a, row.id + k);
            }
        }
        std::vector<int> found;
        std::vector<const QMenu *> menus{frame->hub()->menu(resources::MenuId::DebugWindows)};
        while (!menus.empty()) {
            const QMenu *menu = menus.back();
            menus.pop_back();
            for (const QAction *a : menu->actions()) {
                if (a->menu()) {
                    menus.push_back(a->menu());
                    continue;
                }
                const auto it = ids.find(a);
                if (it == ids.end())
                    continue;
                if (resources::findCommand(it->second)->mark == resources::Mark::Check)
                    found.push_back(it->second);
            }
        }
        return found;
    }
    std::set<QDockWidget *> visibleDocks() const
    {
        std::set<QDockWidget *> shown;
        for (QDockWidget *dock : frame->findChildren<QDockWidget *>()) {
            if (dock->isVisible())
                shown.insert(dock);
        }
        return shown;
    }
    // The values the window shows against what the simulator holds, where they are known.
    void expectTargetValues(QDockWidget &dock, int id)
    {
        const bool unreadable = std::any_of(
            std::begin(kUnreadable), std::end(kUnreadable),
            [&](const Unreadable &u) { return u.family == GetParam().family && u.command == id; });
        if (unreadable) {
            for (const views::CMaskEdit *grid : dock.findChildren<views::CMaskEdit *>())
                EXPECT_NE(grid->buffer().display().find("??"), std::string::npos) << id;
            return;
        }
        for (const views::CMaskEdit *grid : dock.findChildren<views::CMaskEdit *>()) {
            EXPECT_EQ(grid->buffer().display().find("??"), std::string::npos)
                << id << " shows an unread value:\n" << grid->buffer().display();
        }
        if (auto *w = qobject_cast<views::PeriphWnd *>(&dock)) {
            int line = 0;
            for (const views::RegisterItem &item : w->GetItemList()) {
                if (item.width == 8 && item.addresses[0] == RegisterB && item.page == 256) {
                    EXPECT_EQ(test::lineOf(w->edit()->buffer(), line).substr(17), hex2(SeededB))
                        << id;
                    ++checkedB;
                }
                ++line;
            }
        }
        if (auto *stack = qobject_cast<views::StackRegWnd *>(&dock)) {
            EXPECT_EQ(test::lineOf(stack->edit()->buffer(), 0), "SP     = " + hex2(SeededSp));
            ++checkedOther;
        }
        auto *memory = qobject_cast<views::MemWnd *>(&dock);
        if (!memory || !memory->grid())
            return;
        const int bar = memory->barId();
        if (bar != RamId && bar != ExternalId && bar != CodeId)
            return;
        const std::uint32_t first = bar == RamId ? 0x20 : 0;
        ASSERT_TRUE(memory->GoToAddress(first)) << id;
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint8_t held = server.with([&](sim::AdapterSim &a) {
                sim::TargetModel &t = a.target();
                return bar == RamId ? t.readIndirectDebug(std::uint8_t(first + k))
                    : bar == ExternalId ? t.xdata()[k]
                                        : t.codeByte(k);
            });
            EXPECT_EQ(test::cellText(memory->grid()->model(), first + k), hex2(held))
                << id << " at " << first + k;
        }
        ++checkedOther;
    }

    std::unique_ptr<peripherals::Can0Controller> can;
    std::unique_ptr<peripherals::TraceMemoryModel> trace;
    std::unique_ptr<peripherals::Usb0Controller> usb;
    std::unique_ptr<peripherals::DurnetController> durnet;
    std::unique_ptr<peripherals::DspMailbox> dsp;
    int checkedB = 0, checkedOther = 0;
};

// Sound: each enabled window command shows its window with the chip's values and its check
// mark, and a second use hides it without a frame to the adapter; a disabled one shows nothing.
// Faulty: a window opened empty or stale until the next halt, a mark that does not follow, a
// hide that reads, or a command the chip lacks opening another chip's window.
TEST_P(DebugWindowsMenuRoad, EveryWindowCommandOpensWithTheChipsValuesAndHidesAgain)
{
    std::vector<std::string> dialogs;
    platform::ScopedModalResponder responder([&](QDialog &, const std::string &name) {
        dialogs.push_back(name);
        return int(QDialog::Rejected);
    });
    test::ScriptedMessageBox boxes;
    if (GetParam().family == 15)
        boxes.expectOk("Durnet register and memory locations will not be valid");
    const std::vector<int> commands = windowCommands();
    ASSERT_GT(commands.size(), 5u);
    int opened = 0;
    for (int id : commands) {
        SCOPED_TRACE("command " + std::to_string(id));
        frame->hub()->refresh();
        const std::set<QDockWidget *> before = visibleDocks();
        if (!frame->hub()->evaluate(id).enabled) {
            const int sent = frames();
            EXPECT_FALSE(frame->hub()->execute(id));
            EXPECT_EQ(visibleDocks(), before);
            EXPECT_EQ(frames(), sent);
            continue;
        }
        ASSERT_TRUE(frame->hub()->execute(id));
        QApplication::processEvents();
        std::vector<QDockWidget *> shown;
        for (QDockWidget *dock : visibleDocks()) {
            if (!before.count(dock))
                shown.push_back(dock);
        }
        ASSERT_FALSE(shown.empty()) << "no window opened";
        ++opened;
        for (QDockWidget *dock : shown)
            expectTargetValues(*dock, id);
        frame->hub()->refresh();
        EXPECT_TRUE(frame->frameState().windowVisible(id));
        EXPECT_TRUE(frame->hub()->action(id)->isChecked());

        const int sent = frames();
        ASSERT_TRUE(frame->hub()->execute(id));
        for (QDockWidget *dock : shown)
            EXPECT_FALSE(dock->isVisible()) << dock->windowTitle().toStdString();
        if (std::find(std::begin(kLoadBeforeToggle), std::end(kLoadBeforeToggle), id)
            == std::end(kLoadBeforeToggle)) {
            EXPECT_EQ(frames(), sent) << "hiding talks to the adapter";
        }
        frame->hub()->refresh();
        EXPECT_FALSE(frame->frameState().windowVisible(id));
        EXPECT_FALSE(frame->hub()->action(id)->isChecked());
    }
    EXPECT_GT(opened, 5);
    EXPECT_GT(checkedB, 0) << "no window showed B";
    EXPECT_GT(checkedOther, 0) << "no memory or stack window compared";
    // The CAN note comes once, with the message registers.
    const std::vector<std::string> notes
        = GetParam().family == 5 ? std::vector<std::string>{"CCANMsgValidBitDlg"}
                                 : std::vector<std::string>{};
    EXPECT_EQ(dialogs, notes);
    EXPECT_EQ(boxes.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, DebugWindowsMenuRoad,
                         ::testing::Values(FamilyCase{0, test::DebugInterface::Jtag},
                                           FamilyCase{5, test::DebugInterface::Jtag},
                                           FamilyCase{15, test::DebugInterface::C2},
                                           FamilyCase{20, test::DebugInterface::C2}),
                         [](const auto &info) {
                             return "Family" + std::to_string(info.param.family);
                         });

} // namespace
