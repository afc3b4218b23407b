// The windows on memories outside the 8051's own spaces in the real frame, offscreen, over the
// simulated adapter on a real pty as COM1: the DSP's memories and registers behind their
// mailbox, the MTP array in external data, and the scratch-pad flash.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/peripherals/dsp_mailbox.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "debug/debug_session.h"
#include "debug/memory_spaces.h"
#include "debug/scratch_pad.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "devices/peripheral_windows.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/can_reg_wnd.h"
#include "views/debug_windows.h"
#include "views/dis_mem_wnd.h"
#include "views/device_windows.h"
#include "views/dorran_windows.h"
#include "views/durnet_windows.h"
#include "views/external_reg_view_wnd.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/model/watch_types.h"
#include "views/periph_wnd.h"
#include "views/rn_reg_wnd.h"
#include "views/stack_reg_wnd.h"
#include "views/velk_windows.h"
#include "views/watch_control_bar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include <array>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using namespace qm;
namespace cmd = resources::cmd;
using peripherals::DspMailbox;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// A connected chip with the blink program downloaded, driven through the frame.
class SpecialMemoryRoad : public test::ConnectedFrame
{
protected:
    SpecialMemoryRoad(int family, test::DebugInterface debugInterface)
        : ConnectedFrame(family, test::FrameSettings()
                                     .over(debugInterface)
                                     .downloading(test::kBlinkOmf)
                                     .sized(1200, 900))
    {}

    template<typename Fn>
    auto model(Fn fn)
    {
        return server.with([&](sim::AdapterSim &a) { return fn(a); });
    }
    debug::RunControl &run() { return Access::runControl(frame->debugSession()); }
    void step() { test::stepAndWait(*frame); }
    // Go, and Stop once the target runs: the write-back has gone out before the run.
    void goAndStop()
    {
        ASSERT_TRUE(frame->hub()->execute(cmd::Go));
        ASSERT_TRUE(run().running());
        ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
        ASSERT_TRUE(platform::WaitUntil([&] { return !run().running(); }, 5000));
    }
    static void typeLine(views::PeriphWnd &w, int line, int column, const char *digits)
    {
        views::MaskBuffer &m = w.edit()->buffer();
        m.setCaret(m.lineStart(line) + column);
        QTest::keyClicks(w.edit(), digits);
    }
};

// Family 15 over C2 with the DSP's mailbox modelled on SFR page 2.
class DspRoad : public SpecialMemoryRoad
{
protected:
    DspRoad() : SpecialMemoryRoad(15, test::DebugInterface::C2) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        dsp = std::make_unique<DspMailbox>(a.target());
        for (int w = 0; w < DspMailbox::Words; ++w) {
            dsp->xmem[std::size_t(w)] = std::uint16_t(0x1000 + w);
            dsp->ymem[std::size_t(w)] = std::uint16_t(0x2000 + w);
        }
        dsp->registers[5] = 0x34;
        dsp->registers[6] = 0x12;
        dsp->registers[54] = 0x5A;
    }
    views::DorranWindows &dorran() { return *frame->debugWindows().dorran(); }
    std::uint8_t livePage()
    {
        return model([](sim::AdapterSim &a) { return a.target().readSfr(0xBF); });
    }

    std::unique_ptr<DspMailbox> dsp;
};

// Sound: the XMEM window shows the DSP's words, a typed word is written through the mailbox
// at the next Step, a "pc" edit writes its high byte to register 6 and then its low byte to 5,
// and the program's SFR page is kept. Faulty: the old word read back over the edit, the pc's
// bytes swapped, or the 8051 left on the DSP's page.
TEST_F(DspRoad, ATypedWordAndAPcEditReachTheMailbox)
{
    test::ScriptedMessageBox boxes;
    const std::uint8_t programPage = livePage();
    views::MemWnd *x = dorran().memoryWindow(0);
    x->setFloating(true);
    x->resize(560, 300);
    ASSERT_TRUE(frame->hub()->execute(cmd::DorranXmem));
    ASSERT_TRUE(x->isVisible());
    const views::MemGridModel &m = x->grid()->model();
    EXPECT_EQ(test::cellText(m, 0), "1000");
    EXPECT_EQ(test::cellText(m, 3), "1003");
    EXPECT_EQ(livePage(), programPage);

    views::PeriphWnd *regs = dorran().registerWindow(0);
    regs->setFloating(true);
    regs->resize(260, 240);
    ASSERT_TRUE(frame->hub()->execute(cmd::DorranDspRegisters));
    ASSERT_TRUE(regs->isVisible());
    EXPECT_EQ(test::lineOf(regs->edit()->buffer(), 0), "PC           = 1234");
    EXPECT_EQ(test::lineOf(regs->edit()->buffer(), 6), "FE GAIN CTRL = 5A");
    test::grabbed(*regs, "dorran-dsp-registers-model");
    test::grabbed(*x, "dorran-xmem-model");

    test::typeInto(*x->grid(), 3, "beef");
    typeLine(*regs, 0, 15, "abcd");
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(model([&](sim::AdapterSim &) { return dsp->memoryWrites; }),
              (std::vector<DspMailbox::MemoryWrite>{{false, 3, 0xBEEF}}));
    EXPECT_EQ(model([&](sim::AdapterSim &) { return dsp->registerWrites; }),
              (std::vector<DspMailbox::RegisterWrite>{{6, 0xAB}, {5, 0xCD}}));
    EXPECT_EQ(livePage(), programPage);
    EXPECT_EQ(test::cellText(m, 3), "BEEF") << "read again after the step";
    EXPECT_EQ(test::lineOf(regs->edit()->buffer(), 0), "PC           = ABCD");
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: a DSP that never clears DSPMSTAT ends the read at the bound with its message, the
// chip stays connected and the 8051's page is back. Faulty: a wait without end, or the page
// left on the DSP's.
TEST_F(DspRoad, AStuckMemoryStatusEndsAtTheBoundWithItsMessage)
{
    model([&](sim::AdapterSim &) { return dsp->memoryStuck = true; });
    const std::uint8_t programPage = livePage();
    test::ScriptedMessageBox boxes;
    boxes.expectOk("DSPMSTAT SFR never read back 0");
    ASSERT_TRUE(frame->hub()->execute(cmd::DorranYmem));
    views::MemWnd *y = dorran().memoryWindow(1);
    ASSERT_TRUE(y->isVisible());
    EXPECT_EQ(test::cellText(y->grid()->model(), 0), "????") << "nothing read shows as such";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                                 "DSPMSTAT SFR never read back 0 after writing DSPMSTAT = 01"});
    EXPECT_EQ(livePage(), programPage);
    EXPECT_TRUE(frame->adapterConnection().isConnected());
}

// External data with its writes logged, in place of plain storage.
class LoggedXdata : public sim::XdataHook
{
public:
    std::uint8_t readXdata(std::uint16_t address) override { return bytes[address & 0xFF]; }
    void writeXdata(std::uint16_t address, std::uint8_t value) override
    {
        bytes[address & 0xFF] = value;
        writes.push_back({address, value});
    }
    std::array<std::uint8_t, 256> bytes{};
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

// Family 15 over C2 with the Velk arrays' external data (0x4000-0x40FF) logged.
class VelkRoad : public SpecialMemoryRoad
{
protected:
    VelkRoad() : SpecialMemoryRoad(15, test::DebugInterface::C2) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        for (int i = 0; i < 256; ++i)
            xdata.bytes[std::size_t(i)] = std::uint8_t(i);
        a.target().attachXdataHook(0x4000, 0x100, xdata);
    }
    views::MemWnd &mtp() { return *frame->debugWindows().velk()->memoryWindow(0); }
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes()
    {
        return model([&](sim::AdapterSim &) { return xdata.writes; });
    }

    LoggedXdata xdata;
};

// Sound: two bytes typed into the MTP window write exactly those two bytes, each with its own
// value, at the next Go. Faulty: the whole array written, or bytes nobody typed.
TEST_F(VelkRoad, TwoTypedMtpBytesWriteExactlyTheirAddresses)
{
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::VelkMtpRdata));
    ASSERT_TRUE(mtp().isVisible());
    const views::MemGridModel &m = mtp().grid()->model();
    EXPECT_EQ(test::cellText(m, 3), "43");
    test::typeInto(*mtp().grid(), 3, "a1");
    test::typeInto(*mtp().grid(), 5, "b2");
    EXPECT_TRUE(writes().empty()) << "typing writes nothing yet";
    ASSERT_NO_FATAL_FAILURE(goAndStop());
    EXPECT_EQ(writes(), (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x4043, 0xA1},
                                                                             {0x4045, 0xB2}}));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: an edit made before the window is hidden waits, shows again with the window, and is
// written at the next run once the window is visible. Faulty: the read on showing took the
// old value back, so the edit was lost without a word.
TEST_F(VelkRoad, AnEditMadeBeforeHidingIsWrittenAfterShowingAgain)
{
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::VelkMtpRdata));
    test::typeInto(*mtp().grid(), 7, "5e");
    ASSERT_TRUE(frame->hub()->execute(cmd::VelkMtpRdata));
    ASSERT_FALSE(mtp().isVisible());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_TRUE(writes().empty()) << "a hidden window is not written back";

    ASSERT_TRUE(frame->hub()->execute(cmd::VelkMtpRdata));
    ASSERT_TRUE(mtp().isVisible());
    EXPECT_EQ(test::cellText(mtp().grid()->model(), 7), "5E") << "the pending value shows";
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(writes(), (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x4047, 0x5E}}));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Family 5 over JTAG: a 128-byte scratch pad behind the scratch flag of the flash control.
class ScratchRoad : public SpecialMemoryRoad
{
protected:
    ScratchRoad() : SpecialMemoryRoad(5, test::DebugInterface::Jtag) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        std::vector<std::uint8_t> &pad = a.target().scratch();
        for (std::size_t i = 0; i < pad.size(); ++i)
            pad[i] = std::uint8_t(0x80 + i);
    }
    views::MemWnd &pad() { return *frame->debugWindows().memoryWindow(62014); }
    std::vector<std::uint8_t> simulatedPad()
    {
        return model([](sim::AdapterSim &a) { return a.target().scratch(); });
    }
    bool dirty()
    {
        return frame->debugSession().memoryEdited(debug::DebugSession::MemoryEdits::ScratchPad);
    }
};

// Sound: a typed scratch byte reaches the chip at Go by an erase and a verified rewrite of the
// whole pad, which keeps every other byte. Faulty: the pad erased and only the typed byte
// written back, or nothing sent because the window read the old byte over the edit.
TEST_F(ScratchRoad, ATypedByteReachesThePadAtGoAndKeepsTheOthers)
{
    test::ScriptedMessageBox boxes;
    std::vector<std::uint8_t> expected = simulatedPad();
    ASSERT_EQ(expected.size(), 128u);
    ASSERT_TRUE(frame->hub()->execute(cmd::ScratchPad));
    ASSERT_TRUE(pad().isVisible());
    EXPECT_EQ(test::cellText(pad().grid()->model(), 0x11), "91");
    test::typeInto(*pad().grid(), 0x11, "3c");
    ASSERT_TRUE(dirty());
    ASSERT_NO_FATAL_FAILURE(goAndStop());
    expected[0x11] = 0x3C;
    EXPECT_EQ(simulatedPad(), expected);
    EXPECT_FALSE(dirty());
    EXPECT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: when the pad cannot be written the edit stays pending and the user is asked to reset
// the hardware; declined, the target is dropped and nothing more is sent. Faulty: the image
// marked clean after the failed write, or the sequence going on against the dropped target
// with a box at each of its steps.
TEST_F(ScratchRoad, AFailedPadWriteKeepsTheEditAndAsksForAReset)
{
    ASSERT_TRUE(frame->hub()->execute(cmd::ScratchPad));
    test::typeInto(*pad().grid(), 0x20, "00");
    ASSERT_TRUE(dirty());
    model([](sim::AdapterSim &a) { return a.faults.flashWriteFails = true; });
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Failed erasing scratch flash address 0000H");
    boxes.expect(platform::Answer::Cancel, "hardware be reset");
    // The scratch pad's recovery, then Go's own for its failed write-back.
    boxes.expectOk("Target failed to respond").expectOk("Target failed to respond");
    ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    EXPECT_FALSE(run().running()) << "a failed write-back does not run the target";
    EXPECT_TRUE(dirty()) << "the edit waits for the next write-back";
    EXPECT_EQ(boxes.texts().size(), 4u) << "nothing more is sent to the dropped target";
    EXPECT_FALSE(frame->adapterConnection().isConnected());
}

// How the target goes away.
enum class Loss { AdapterDiesUnderAStep, DisconnectCommand, ConnectCommandToggled };

struct LostTargetCase
{
    const char *name;
    int family;
    bool c2;
    Loss loss;
};

// Named, so a failing case's listing says which it is rather than its bytes.
void PrintTo(const LostTargetCase &c, std::ostream *os)
{
    *os << c.name;
}

// The lost-target table: the chip's memory windows shown, then the target gone.
// The parameter is the first base, as the frame's base is made from it.
class LostTargetRoad : public ::testing::WithParamInterface<LostTargetCase>,
                       public SpecialMemoryRoad
{
protected:
    LostTargetRoad()
        : SpecialMemoryRoad(GetParam().family, GetParam().c2 ? test::DebugInterface::C2
                                                             : test::DebugInterface::Jtag)
    {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        if (GetParam().family == 15)
            dsp = std::make_unique<DspMailbox>(a.target());
    }

    std::unique_ptr<DspMailbox> dsp;
};

// Sound: however the target goes, by the adapter dying under a Step or by the user's
// Disconnect, every shown memory window shows its cells unknown, every register window '?'
// and every watch and Durnet register view value unknown, and a Connect reads them again.
// Faulty: the last values read stay on screen as if the target still held them (a plain
// Disconnect, the chip's SFR windows, the watches and the Durnet, Dorran and Velk windows).
TEST_P(LostTargetRoad, EveryShownWindowShowsUnknownOnceTheTargetIsGone)
{
    const LostTargetCase &c = GetParam();
    views::DebugWindows &windows = frame->debugWindows();
    struct Shown
    {
        int command;
        views::MemWnd *window;
    };
    std::vector<Shown> shown;
    // Register windows beside them, which show '?' while they cannot be read.
    std::vector<std::pair<int, views::RegWnd *>> registers;
    // Trees of values: the watch window's first page, and on family 15 a Durnet view.
    std::vector<std::pair<int, QTreeWidget *>> trees = {
        {cmd::WatchWindow, windows.watchBar()->tree(0)}};
    if (c.family == 5) {
        const views::PeripheralTableWindows tables = windows.peripheralTables();
        const int sfrCommand = devices::peripheralCommand(0);
        registers = {{cmd::Registers, windows.registerWindow()},
                     {cmd::Stack, windows.stackWindow()},
                     {cmd::Can0, tables.can},
                     {sfrCommand, frame->deviceWindows().windowForCommand(sfrCommand)}};
        // Family 5's external memory is never read here (README): it is unknown throughout.
        shown = {{cmd::Ram, windows.memoryWindow(61875)},
                 {cmd::CodeMemory, windows.memoryWindow(61871)},
                 {cmd::ScratchPad, windows.memoryWindow(62014)},
                 {cmd::Disassembly, windows.disassemblyWindow()}};
    } else {
        shown = {{cmd::ExternalMemory, windows.memoryWindow(61956)},
                 {cmd::DurnetFlash, windows.durnet()->memoryWindow(0)},
                 {cmd::DorranXmem, windows.dorran()->memoryWindow(0)},
                 {cmd::VelkMtpRdata, windows.velk()->memoryWindow(0)}};
        registers = {{cmd::DorranDspRegisters, windows.dorran()->registerWindow(0)},
                     {cmd::VelkXregRegisters, windows.velk()->registerWindow(0)}};
        trees.emplace_back(cmd::DurnetBasicExtRegs, windows.externalViews()[1]->tree());
    }
    {
        test::ScriptedMessageBox boxes;
        for (const Shown &s : shown) {
            // The Durnet windows say once that what they show is the controller's.
            if (s.command == cmd::DurnetFlash)
                boxes.expectOk("Durnet register and memory locations will not be valid");
            s.window->setFloating(true);
            s.window->resize(560, 240);
            ASSERT_TRUE(frame->hub()->execute(s.command)) << s.command;
            ASSERT_TRUE(s.window->isVisible()) << s.command;
        }
        for (const auto &[command, window] : registers) {
            ASSERT_TRUE(window) << command;
            window->setFloating(true);
            window->resize(300, 240);
            ASSERT_TRUE(frame->hub()->execute(command)) << command;
            ASSERT_TRUE(window->isVisible()) << command;
        }
        ASSERT_TRUE(frame->hub()->execute(cmd::WatchWindow));
        views::WatchControlBar &watch = *windows.watchBar();
        // SDCC's object file carries no types: the watches name theirs.
        ASSERT_TRUE(watch.AddWatch("total", views::watch_type::Long, -1));
        ASSERT_TRUE(watch.AddWatch("buffer[03]", views::watch_type::SignedChar, -1));
        for (const auto &[command, tree] : trees) {
            if (command != cmd::WatchWindow) {
                ASSERT_TRUE(frame->hub()->execute(command)) << command;
            }
        }
        ASSERT_NO_FATAL_FAILURE(step());
        EXPECT_EQ(boxes.pending(), 0u);
    }
    // Rows showing something besides '?' after their address.
    const auto knownRows = [](const views::MemWnd &w) {
        const std::string &text = w.grid()->model().display();
        int known = 0;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            const std::size_t blank = line.find(' ');
            known += blank != std::string::npos
                     && line.find_first_not_of("? ", blank) != std::string::npos;
            at = end + 1;
        }
        return known;
    };
    // Values after a register's '='.
    const auto knownValues = [](const views::RegWnd &w) {
        const std::string &text = w.edit()->buffer().display();
        int known = 0;
        for (std::size_t at = text.find('='); at != std::string::npos; at = text.find('=', at)) {
            ++at;
            const std::size_t end = std::min(text.find_first_of("\n=", at), text.size());
            known += text.substr(at, end - at).find_first_not_of("? ") != std::string::npos;
        }
        return known;
    };
    // Value cells that show a value: neither unknown nor a structure's "{...}".
    const auto knownCells = [](const QTreeWidget &tree) {
        int known = 0;
        std::vector<const QTreeWidgetItem *> rows;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            rows.push_back(tree.topLevelItem(i));
        while (!rows.empty()) {
            const QTreeWidgetItem *row = rows.back();
            rows.pop_back();
            const QString value = row->text(1);
            known += !value.isEmpty() && !value.contains("??") && value != "{...}";
            for (int i = 0; i < row->childCount(); ++i)
                rows.push_back(row->child(i));
        }
        return known;
    };
    for (const auto &[command, window] : registers)
        ASSERT_GT(knownValues(*window), 0) << window->windowTitle().toStdString();
    for (const Shown &s : shown)
        ASSERT_GT(knownRows(*s.window), 0) << s.window->windowTitle().toStdString();
    for (const auto &[command, tree] : trees)
        ASSERT_GT(knownCells(*tree), 0) << command;

    test::ScriptedMessageBox boxes;
    switch (c.loss) {
    case Loss::AdapterDiesUnderAStep:
        frame->adapterConnection().link().board.SetReplyTimeout(200);
        server.with([](sim::AdapterSim &a) { a.faults.dieAfterFrames = 0; });
        if (!c.c2)
            boxes.expectOk("Failed Exiting Halt State");
        boxes.expectOk("Target failed to respond");
        ASSERT_TRUE(frame->hub()->execute(cmd::Step));
        ASSERT_TRUE(platform::WaitUntil([&] { return !run().running(); }, 5000));
        break;
    case Loss::DisconnectCommand:
        ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
        break;
    case Loss::ConnectCommandToggled:
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        break;
    }
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_FALSE(frame->adapterConnection().isConnected());
    const auto grab = [&](QWidget &w, int command) {
        const std::string name = std::string("lost-") + c.name + "-" + std::to_string(command);
        test::grabbed(w, name.c_str());
    };
    for (const Shown &s : shown) {
        grab(*s.window, s.command);
        EXPECT_EQ(knownRows(*s.window), 0)
            << s.window->windowTitle().toStdString() << " still shows bytes";
    }
    for (const auto &[command, window] : registers) {
        grab(*window, command);
        EXPECT_EQ(knownValues(*window), 0)
            << window->windowTitle().toStdString() << " still shows values";
    }
    for (const auto &[command, tree] : trees)
        EXPECT_EQ(knownCells(*tree), 0) << command << " still shows values";
    if (c.loss == Loss::AdapterDiesUnderAStep)
        return;
    // Connected again, every window reads the chip once more.
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected());
    EXPECT_EQ(boxes.pending(), 0u);
    for (const Shown &s : shown)
        EXPECT_GT(knownRows(*s.window), 0) << s.window->windowTitle().toStdString();
    for (const auto &[command, window] : registers)
        EXPECT_GT(knownValues(*window), 0) << window->windowTitle().toStdString();
    for (const auto &[command, tree] : trees)
        EXPECT_GT(knownCells(*tree), 0) << command;
}

INSTANTIATE_TEST_SUITE_P(
    , LostTargetRoad,
    ::testing::Values(LostTargetCase{"Family5Forced", 5, false, Loss::AdapterDiesUnderAStep},
                      LostTargetCase{"Family5Disconnect", 5, false, Loss::DisconnectCommand},
                      LostTargetCase{"Family5ConnectToggled", 5, false,
                                     Loss::ConnectCommandToggled},
                      LostTargetCase{"Family15Forced", 15, true, Loss::AdapterDiesUnderAStep},
                      LostTargetCase{"Family15Disconnect", 15, true, Loss::DisconnectCommand}),
    [](const ::testing::TestParamInfo<LostTargetCase> &info) { return info.param.name; });

} // namespace
