/*
 * Runs the USB register and FIFO windows over a simulated bus that holds one byte for each pair of
 * endpoint index and register. A test sets bytes or a failing status in the bus, shows, refreshes
 * or writes back windows, then checks their text lines, their read-only state and the writes the
 * bus logged. The fixture hands over the target and creates the windows for four endpoints before
 * a test shows one. Tests change registers through `bus`, the same object the windows reach
 * through their target, so a changed byte appears at the next read.
 */
#include "tests/views/grab_support.h"
#include "debug/peripheral_bus.h"
#include "views/gen_reg_edit.h"
#include "views/periph_wnd.h"
#include "views/usb_fifo_wnd.h"
#include "views/usb_windows.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

#include <map>
#include <set>
#include <utility>

using namespace qm;
using namespace qm::views;
using debug::AdapterStatus;

namespace {

// Two failures are needed because a refresh treats them differently: with this one on endpoint 0
// it still reads endpoint 1's window and returns 0, while with kNoAnswer it stops and returns that
// status.
constexpr AdapterStatus kClockOff = adapter::statusCode(0x81000026);
constexpr AdapterStatus kNoAnswer = adapter::statusCode(0x8100000F);

// Only the USB0 registers, per endpoint index, with failures by endpoint.
class UsbBus final : public debug::PeripheralBus
{
public:
    int family() const override { return 15; }
    bool isC2() const override { return true; }
    AdapterStatus readSfr(std::uint8_t, std::uint8_t &, std::uint16_t) override { return no(); }
    AdapterStatus writeSfr(std::uint8_t, std::uint8_t, std::uint16_t) override { return no(); }
    AdapterStatus getSfrPage(std::uint16_t &) override { return no(); }
    AdapterStatus setSfrPage(std::uint16_t) override { return no(); }
    AdapterStatus readSfrC2(std::uint8_t, std::uint8_t &) override { return no(); }
    AdapterStatus writeSfrC2(std::uint8_t, std::uint8_t) override { return no(); }
    AdapterStatus getSfrPageC2(std::uint16_t &) override { return no(); }
    AdapterStatus setSfrPageC2(std::uint16_t) override { return no(); }
    // `out` is indexed by register number, not from zero, so the buffer must reach first + count:
    // first 0x11 with count 7 fills out[0x11] to out[0x17]. The call is counted before the failure
    // check, so a failed attempt counts too, and a failure leaves `out` untouched.
    AdapterStatus readUsbRegisters(std::span<std::uint8_t> out, std::uint8_t first,
                                   std::uint8_t count, std::uint8_t index) override
    {
        ++reads;
        if (failing.count(index))
            return failing[index];
        for (int r = first; r < first + count; ++r)
            out[std::size_t(r)] = regs[{index, r}];
        return 0;
    }
    // Takes its bytes by register number as the read does, and does not consult `failing`. The log
    // keeps only index and register in the order sent; the value has to be looked up in `regs`.
    AdapterStatus writeUsbRegisters(std::span<std::uint8_t> in, std::uint8_t first,
                                    std::uint8_t count, std::uint8_t index) override
    {
        for (int r = first; r < first + count; ++r) {
            regs[{index, r}] = in[std::size_t(r)];
            writes.push_back({index, r});
        }
        return 0;
    }
    AdapterStatus readJtagIndirect(std::uint8_t, std::uint8_t, std::uint32_t &) override
    {
        return no();
    }
    AdapterStatus writeJtagIndirect(std::uint8_t, std::uint8_t, std::uint32_t) override
    {
        return no();
    }
    AdapterStatus jtagRunControl(std::uint8_t, std::uint8_t) override { return no(); }
    AdapterStatus jtagWriteDsrPort(std::uint32_t) override { return no(); }
    AdapterStatus haltTarget(std::uint8_t) override { return no(); }
    AdapterStatus readXdata(std::uint32_t, std::uint32_t, std::uint8_t *) override { return no(); }
    AdapterStatus writeXdata(std::uint32_t, std::uint32_t, const std::uint8_t *) override
    {
        return no();
    }

    // A register no test has set reads as 0, because operator[] inserts a zero byte for a new key.
    std::map<std::pair<int, int>, std::uint8_t> regs; // endpoint index, register
    // An entry fails each read with that index, whichever registers are asked for.
    std::map<int, AdapterStatus> failing;             // endpoint index -> status
    std::vector<std::pair<int, int>> writes;
    int reads = 0;

private:
    // Everything except the USB register pair ends in this status, so a window that went to SFRs,
    // external data or JTAG would get an error instead of believable bytes.
    static AdapterStatus no() { return adapter::status::InvalidArgument; }
};

class BusTarget final : public UsbWindowsTarget
{
public:
    debug::PeripheralBus &bus() override { return usb; }
    // A FIFO fill can only report NotConnected here, so a test that expects 0 from opening a FIFO
    // window would notice if a fill's status came back.
    std::int32_t updateFifoWindow(std::uint8_t) override { return adapter::status::NotConnected; }
    void invalidateFifoImages() override { }
    UsbBus usb;
};

class UsbWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windows.setTarget(target);
        windows.create(4);
        frame.resize(900, 900);
        frame.show();
        for (int i = 0; i < windows.registerWindowCount(); ++i)
            windows.registerWindow(i)->resize(300, 300);
    }
    // Register window 0 is the interrupt set, 1 the common set, and endpoint n has window n + 2.
    // Lines count from 0 in the order of the window's registers.
    std::string line(int window, int n)
    {
        return test::lineOf(windows.registerWindow(window)->edit()->buffer(), n);
    }
    void type(int window, int n, const char *digits)
    {
        PeriphWnd *w = windows.registerWindow(window);
        MaskBuffer &m = w->edit()->buffer();
        // The name is padded to 15 characters and "= " takes two more, so column 17 is the first
        // hex digit. In "INTFLAGS2      = 12" that is the 1.
        m.setCaret(m.lineStart(n) + 17);
        QTest::keyClicks(w->edit(), digits);
    }

    QMainWindow frame;
    std::shared_ptr<BusTarget> target = std::make_shared<BusTarget>();
    // Members are built in the order declared: `target` must stay above this reference into it,
    // and `frame` above `windows`, which is constructed on it and destroyed before it.
    UsbBus &bus = target->usb;
    UsbWindows windows{frame};
};

// The sets of each window: interrupt 2-11, common 0-1 and 12-15, endpoint n's 0x11-0x17 with
// index n; four FIFO endpoints give six register windows, fewer give fewer.
TEST_F(UsbWindowsTest, EachWindowShowsItsRegistersOfItsEndpoint)
{
    bus.regs[{0, 2}] = 0x12;
    bus.regs[{0, 15}] = 0xF5;
    bus.regs[{3, 0x17}] = 0x37;
    // Same register as endpoint 3's, different byte: a window that read with the wrong index would
    // show 27 instead of 37.
    bus.regs[{2, 0x17}] = 0x27;
    EXPECT_EQ(windows.ShowUsbRegisterWindow(33185, true), 0);
    EXPECT_EQ(windows.ShowUsbRegisterWindow(33186, true), 0);
    // Endpoint n has command 33188 + n, so 33191 opens endpoint 3 in register window 5.
    EXPECT_EQ(windows.ShowUsbRegisterWindow(33191, true), 0);
    EXPECT_EQ(line(0, 0), "INTFLAGS2      = 12");
    EXPECT_EQ(line(1, 5), "COMMON15       = F5");
    EXPECT_EQ(line(5, 6), "EPCOUNT17      = 37");
    const std::vector<int> shown = windows.visibleCommands();
    EXPECT_EQ(shown, (std::vector<int>{33185, 33186, 33191}));
    EXPECT_EQ(windows.ShowUsbRegisterWindow(33191, true), 0);
    EXPECT_FALSE(windows.registerWindow(5)->isVisible()) << "a second use hides";

    // Opened while the target runs: shown read-only with '?', the controller left alone.
    const int readsBefore = bus.reads;
    EXPECT_EQ(windows.ShowUsbRegisterWindow(33189, false), 0);
    EXPECT_EQ(windows.ShowUsbFifoWindow(33195, false), 0);
    // An equal count means that not even a failed read was tried.
    EXPECT_EQ(bus.reads, readsBefore);
    EXPECT_EQ(line(3, 0), "EPCONTROL1     = ??");
    EXPECT_TRUE(windows.fifoWindow(1)->isVisible());

    // Creating again changes the set: two shared windows plus two endpoints make 4, where four
    // endpoints made 6. Endpoint 3's command then has no window.
    windows.create(2);
    EXPECT_EQ(windows.registerWindowCount(), 4);
    EXPECT_EQ(windows.fifoCount(), 2);
    EXPECT_EQ(windows.ShowUsbRegisterWindow(33191, true), 0) << "no window: nothing happens";
}

// A window the target cannot read shows '?' read-only, never its old values as current; no
// USB clock lets the other windows go on, any other failure ends the refresh. Faulty: stale
// values shown writable, or one window without a clock leaving the rest unread.
TEST_F(UsbWindowsTest, FailedReadShowsQueryAndOnlyAMissingClockGoesOn)
{
    bus.regs[{0, 0x11}] = 0x01;
    bus.regs[{1, 0x11}] = 0x11;
    ASSERT_EQ(windows.ShowUsbRegisterWindow(33188, true), 0);
    ASSERT_EQ(windows.ShowUsbRegisterWindow(33189, true), 0);
    EXPECT_EQ(line(2, 0), "EPCONTROL1     = 01");

    bus.failing[0] = kClockOff;
    // The new byte tells a fresh read from the 11 that is already on screen.
    bus.regs[{1, 0x11}] = 0x22;
    EXPECT_EQ(windows.RefreshUsbWindows(), 0) << "the last window read";
    EXPECT_EQ(line(2, 0), "EPCONTROL1     = ??");
    EXPECT_TRUE(windows.registerWindow(2)->isReadOnly());
    EXPECT_EQ(line(3, 0), "EPCONTROL1     = 22");
    EXPECT_FALSE(windows.registerWindow(3)->isReadOnly());

    bus.failing[0] = kNoAnswer;
    bus.regs[{1, 0x11}] = 0x33;
    EXPECT_EQ(windows.RefreshUsbWindows(), kNoAnswer);
    EXPECT_EQ(line(3, 0), "EPCONTROL1     = 22") << "the pass ended before it";

    // One good read is enough to bring the value back and allow edits again.
    bus.failing.clear();
    EXPECT_EQ(windows.RefreshUsbWindows(), 0);
    EXPECT_EQ(line(2, 0), "EPCONTROL1     = 01");
    EXPECT_FALSE(windows.registerWindow(2)->isReadOnly());
}

// Edits go before the run with the window's endpoint index, register 11 without its freeze
// bit, also from a window closed since; the windows are read-only from then on.
TEST_F(UsbWindowsTest, WriteBackSendsEditsWithTheWindowsEndpointIndex)
{
    ASSERT_EQ(windows.ShowUsbRegisterWindow(33185, true), 0);
    ASSERT_EQ(windows.ShowUsbRegisterWindow(33190, true), 0);
    bus.writes.clear(); // the interrupt window's freeze and unfreeze
    type(0, 9, "C3");  // intcontrol, register 11
    type(4, 2, "5A");  // endpoint 2's register 0x13
    windows.ShowUsbRegisterWindow(33190, true);
    ASSERT_FALSE(windows.registerWindow(4)->isVisible());
    ASSERT_EQ(windows.WriteBackUsbRegisters(), 0);
    // An exact match also shows that unedited registers are not sent, and that the interrupt
    // window's edit goes before endpoint 2's.
    EXPECT_EQ(bus.writes, (std::vector<std::pair<int, int>>{{0, 11}, {2, 0x13}}));
    // The freeze bit is the top one: C3 & 7F = 43, so the typed value loses only that bit.
    EXPECT_EQ((bus.regs[{0, 11}]), 0x43);
    EXPECT_EQ((bus.regs[{2, 0x13}]), 0x5A);
    EXPECT_TRUE(windows.registerWindow(0)->isReadOnly());
    bus.writes.clear();
    ASSERT_EQ(windows.WriteBackUsbRegisters(), 0);
    EXPECT_TRUE(bus.writes.empty()) << "an edit goes once";
}

} // namespace
