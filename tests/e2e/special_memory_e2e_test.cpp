// The windows on memories outside the 8051's own spaces in the real frame, offscreen, over the
// simulated adapter on a real pty as COM1: the DSP's memories and registers behind their
// mailbox, the MTP array in external data, and the scratch-pad flash.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/frame_on_pty.h"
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
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/dorran_windows.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"
#include "views/velk_windows.h"

#include <gtest/gtest.h>

#include <QTest>

#include <array>
#include <memory>
#include <utility>
#include <vector>

using namespace qm;
namespace cmd = resources::cmd;
using peripherals::DspMailbox;

namespace {

// A connected chip with the blink program downloaded, driven through the frame.
class SpecialMemoryRoad : public ::testing::Test
{
protected:
    void start(int family, bool c2)
    {
        ASSERT_NO_FATAL_FAILURE(test::startFrameOnPty(
            *server, app, config, {{"COM Port", "1"}, {"Adapter", "2"},
                                   {"Debug I/F", c2 ? "1" : "0"}, {"Load Project", "0"}},
            oldMapping, frame));
        frame->resize(1200, 900);
        ASSERT_NO_FATAL_FAILURE(test::connectAndDownloadBlink(*frame, family));
    }
    void TearDown() override { platform::setComPortMapping(oldMapping); }

    template<typename Fn>
    auto model(Fn fn)
    {
        return server->with([&](sim::AdapterSim &a) { return fn(a); });
    }
    debug::RunControl &run() { return *frame->debugSession().runControl(); }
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

    test::TempDir config;
    std::unique_ptr<sim::PtyServer> server;
    platform::ComPortMapping oldMapping;
    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
};

// Family 15 over C2 with the DSP's mailbox modelled on SFR page 2.
class DspRoad : public SpecialMemoryRoad
{
protected:
    void SetUp() override
    {
        server = std::make_unique<sim::PtyServer>(15);
        server->with([this](sim::AdapterSim &a) {
            dsp = std::make_unique<DspMailbox>(a.target());
            for (int w = 0; w < DspMailbox::Words; ++w) {
                dsp->xmem[std::size_t(w)] = std::uint16_t(0x1000 + w);
                dsp->ymem[std::size_t(w)] = std::uint16_t(0x2000 + w);
            }
            dsp->registers[5] = 0x34;
            dsp->registers[6] = 0x12;
            dsp->registers[54] = 0x5A;
        });
        ASSERT_NO_FATAL_FAILURE(start(15, true));
    }
    views::DorranWindows &dorran() { return *frame->debugWindows().dorran(); }
    std::uint8_t livePage()
    {
        return model([](sim::AdapterSim &a) { return a.target().readSfr(0xBF); });
    }

    // Declared before the server: the simulator's target calls it until it stops.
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
    void SetUp() override
    {
        server = std::make_unique<sim::PtyServer>(15);
        server->with([this](sim::AdapterSim &a) {
            for (int i = 0; i < 256; ++i)
                xdata.bytes[std::size_t(i)] = std::uint8_t(i);
            a.target().attachXdataHook(0x4000, 0x100, xdata);
        });
        ASSERT_NO_FATAL_FAILURE(start(15, true));
    }
    views::MemWnd &mtp() { return *frame->debugWindows().velk()->memoryWindow(0); }
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes()
    {
        return model([&](sim::AdapterSim &) { return xdata.writes; });
    }

    // Declared before the server: the simulator's target calls it until it stops.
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
    void SetUp() override
    {
        server = std::make_unique<sim::PtyServer>(5);
        server->with([](sim::AdapterSim &a) {
            std::vector<std::uint8_t> &pad = a.target().scratch();
            for (std::size_t i = 0; i < pad.size(); ++i)
                pad[i] = std::uint8_t(0x80 + i);
        });
        ASSERT_NO_FATAL_FAILURE(start(5, false));
    }
    views::MemWnd &pad() { return *frame->debugWindows().memoryWindow(62014); }
    std::vector<std::uint8_t> simulatedPad()
    {
        return model([](sim::AdapterSim &a) { return a.target().scratch(); });
    }
    bool dirty() { return frame->debugSession().memorySpaces()->scratchPad().dirty(); }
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

// Sound: when the adapter dies under a Step, the common recovery leaves the shown RAM and
// scratch-pad windows with unknown cells, as the register windows are. Faulty: the last bytes
// read stay on screen as if the target still held them.
TEST_F(ScratchRoad, AForcedDisconnectLeavesTheMemoryWindowsUnknown)
{
    ASSERT_TRUE(frame->hub()->execute(cmd::Ram));
    ASSERT_TRUE(frame->hub()->execute(cmd::ScratchPad));
    views::MemWnd &ram = *frame->debugWindows().memoryWindow(61875);
    ASSERT_TRUE(ram.isVisible() && pad().isVisible());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(test::cellText(pad().grid()->model(), 0x11), "91");
    ASSERT_NE(test::cellText(ram.grid()->model(), 0x00), "??");

    frame->adapterConnection().link().board.SetReplyTimeout(200);
    server->with([](sim::AdapterSim &a) { a.faults.dieAfterFrames = 0; });
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Failed Exiting Halt State").expectOk("Target failed to respond");
    ASSERT_TRUE(frame->hub()->execute(cmd::Step));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run().running(); }, 5000));
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_FALSE(frame->adapterConnection().isConnected());
    for (views::MemWnd *w : {&ram, &pad()}) {
        const views::MemGridModel &m = w->grid()->model();
        ASSERT_GT(m.GetLastVisibleAddress(), 0x11u) << w->windowTitle().toStdString();
        int known = 0;
        for (std::uint32_t a = m.GetFirstVisibleAddress(); a <= m.GetLastVisibleAddress(); ++a)
            known += test::cellText(m, a) != "??";
        EXPECT_EQ(known, 0) << w->windowTitle().toStdString() << " still shows bytes";
    }
}

} // namespace
