/*
 * Runs the USB side of the adapter link, with its real threads, against simulated HID adapters.
 * Each test installs a counting fake library in place of the program's own, opens a link through
 * it, and injects faults or inspects the adapter from the far side. Commands pass from the
 * protocol object through the board and HID channel to the fake, and replies come back on the
 * channel's read thread. UART traffic uses the bridge and its ring instead. Tests that depend on
 * timing hold a report inside the fake or wait on its condition variable, so most steps are
 * ordered by events and not by sleeps.
 */
#include "adapter_test_support.h"

#include "command_walk.h"

#include "sim/fake_hid.h"
#include "sim/fake_hid_devices.h"
#include "adapter/adapter_firmware.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "platform/message_pump.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

using namespace qm;
using namespace qm::adapter;
using namespace qm::adapter::test;
namespace hs = qm::platform::hidstatus;

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Counts the read thread's library calls, so a spinning thread shows, and lets a test wait for
// what the link's threads do instead of polling for it.
class CountingHid : public sim::FakeHidLibrary
{
public:
    int32_t readInputReports(uint8_t *buffer, size_t size, size_t &received,
                             uint32_t timeoutMs) override
    {
        // Counted before the call, so a read that is still blocked is already in the number.
        ++reads;
        const int32_t r = FakeHidLibrary::readInputReports(buffer, size, received, timeoutMs);
        changed();
        return r;
    }
    int32_t openSelected() override
    {
        // Counts attempts, whether or not they succeed; the reopen tests compare this number
        // before and after a reset.
        ++opens;
        return FakeHidLibrary::openSelected();
    }
    // 0 passes through; positive: the report is taken and this count comes back; negative:
    // the call fails with it.
    int32_t setInterruptReport(const uint8_t *report, size_t length) override
    {
        // The count goes up and waiters are told before the hold takes effect. A test can
        // therefore wait for interrupts > 0 and know that a report is on its way but has not
        // reached the adapter.
        ++interrupts;
        changed();
        {
            std::unique_lock lock(m_mutex);
            // The hold ends by itself after two seconds, so a test that stops early cannot leave
            // the sending thread blocked for good. What a test does between hold() and release()
            // has to fit in that time.
            m_changed.wait_for(lock, std::chrono::seconds(2), [this] { return !m_hold; });
        }
        const int32_t answer = interruptAnswer.load();
        int32_t r = answer;
        // With a negative answer the fake never sees the report, so nothing is added to its sent
        // bytes. With a positive one the report is delivered, and a failure of the fake itself
        // still wins over the set answer.
        if (answer >= 0) {
            r = FakeHidLibrary::setInterruptReport(report, length);
            r = r < 0 || answer == 0 ? r : answer;
        }
        changed();
        return r;
    }

    // Keeps a UART send on its way until release().
    void hold() { setHold(true); }
    void release() { setHold(false); }

    /// Waits until `done()` holds, at most `ms`; false on the time-out.
    template<typename Pred>
    bool waitUntil(Pred done, int ms = 4000)
    {
        // The condition runs with m_mutex held, so it must not call hold(), release() or another
        // wait of this class; the mutex is not recursive. It is checked again on each notify, and
        // once more at the time-out.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
    bool waitForSent(size_t bytes, int ms = 4000)
    {
        return waitUntil([&] { return uartSent().size() >= bytes; }, ms);
    }

    std::atomic<int> reads{0};
    std::atomic<int> opens{0};
    std::atomic<int> interrupts{0};
    std::atomic<int32_t> interruptAnswer{0};

private:
    // The counters change outside the mutex. Taking it for a moment before the notify closes the
    // gap between a waiter's check and its sleep; without that, the notify could fall into the gap
    // and the waiter would sleep on to its time-out.
    void changed()
    {
        { std::lock_guard lock(m_mutex); }
        m_changed.notify_all();
    }
    void setHold(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = on;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
};

} // namespace

class UsbSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old = platform::installHidLibrary(hid);
    }
    void TearDown() override
    {
        // The link goes first, while the simulated library is still installed, so its closing
        // calls do not reach the library put back afterwards.
        link.reset();
        platform::installHidLibrary(old);
    }

    // True: the program's hidapi backend stands between the host and the simulated adapters.
    virtual bool throughHidapi() const { return false; }

    // Brings a link up to an open adapter with a running channel. The library is settled and the
    // adapter plugged in before the link exists, because the saved-adapter search must find it. In
    // both backends the tests keep reaching the simulated adapter through hid.
    void open(sim::Personality personality, uint8_t family = 20)
    {
        if (throughHidapi())
            platform::installHidLibrary(sim::throughHidapi(hid));
        hid->addAdapter(personality, family, "SIM0001");
        link = std::make_unique<TargetLink>(host);
        link->state.adapterKind = wire::AdapterKindUsb;
        link->state.rememberedSerial = "sim0001"; // serials compare without case
        ASSERT_TRUE(link->SelectSavedUsbAdapter());
        ASSERT_EQ(link->OpenAdapterLink(), 1);
        ASSERT_TRUE(link->channel.isRunning());
    }

    // Takes the adapter from its bootloader to running firmware: read the version, choose the
    // sector, then go. The defaults suit the debug adapter. The connected flag is set by hand,
    // standing in for the rest of a connect.
    void toFirmware(uint8_t sector = 12, uint8_t want = 39)
    {
        uint8_t mode = 0, answer = 1, version = 0;
        ASSERT_EQ(link->protocol.BootGetVersion(&mode), status::Ok);
        ASSERT_EQ(link->protocol.BootSetSector(sector, &answer), status::Ok);
        ASSERT_EQ(link->protocol.BootGo(&version, 100), status::Ok);
        ASSERT_EQ(version, want);
        link->state.connected = 1;
    }

    std::shared_ptr<CountingHid> hid = std::make_shared<CountingHid>();
    std::shared_ptr<platform::HidLibrary> old;
    RecordingHost host;
    std::unique_ptr<TargetLink> link;
};

// The road tests run twice: on the simulated call table and through the hidapi backend.
class UsbSimRoad : public UsbSim, public ::testing::WithParamInterface<bool>
{
protected:
    bool throughHidapi() const override { return GetParam(); }
};

// Bool() yields false and true, so each TEST_P runs once as callTable and once as hidapi.
INSTANTIATE_TEST_SUITE_P(Backends, UsbSimRoad, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "hidapi" : "callTable");
});

TEST_P(UsbSimRoad, EveryC2CommandOverHid)
{
    open(sim::Personality::UsbDebug);
    toFirmware();
    EXPECT_EQ(link->state.productId, wire::PidUsbDebugAdapter);
    EXPECT_FALSE(link->state.smallAdapter);
    EXPECT_EQ(link->state.adapterSerial, "SIM0001");
    EXPECT_EQ(link->protocol.C2SetStrobeTime(4), status::Ok);
    EXPECT_EQ(link->protocol.C2SetUsbPower(uint8_t(link->state.usbPower)), status::Ok);
    walkC2(link->protocol);
    EXPECT_EQ(link->board.ReplyTimeout(), 5000u) << "identification puts the time-out back";
    EXPECT_TRUE(host.warnings.empty());
}

TEST_P(UsbSimRoad, EveryJtagCommandOverHid)
{
    open(sim::Personality::UsbDebug, 0);
    toFirmware();
    // The interface is switched before the walk, so the commands that follow run with the link set
    // to JTAG.
    link->state.debugInterface = devices::DebugInterface::Jtag;
    walkJtag(link->protocol);
    // Index 0 is the adapter that open() added. The identity is changed behind the link's back, so
    // the values checked below must have come over the wire.
    hid->with(0, [](sim::AdapterSim &a) {
        a.identity.derivative = 3;
        a.identity.dsrVersion = 0x28;
    });
    uint16_t fam = 1;
    uint8_t rev, dsr = 0, der = 0, fw = 0;
    ASSERT_EQ(link->protocol.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::Ok);
    EXPECT_EQ(dsr, 0x28);
    EXPECT_EQ(der, 3);
    EXPECT_EQ(fw, 39);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(UsbSim, FailureStatusBytesGiveTheirCodes)
{
    open(sim::Personality::UsbDebug);
    toFirmware();
    // The last pair is a byte with no meaning of its own here, and it comes back as
    // InvalidResponse.
    const std::pair<uint8_t, AdapterStatus> cases[] = {{0x01, status::TargetNotHalted},
                                                       {0x02, status::CommandFailed},
                                                       {0x03, status::FlashFailure},
                                                       {0x57, status::TargetNotResponding},
                                                       {0x42, status::InvalidResponse}};
    for (const auto &[byte, want] : cases) {
        SCOPED_TRACE(int(byte));
        // The byte is copied with an init capture because C++17 does not let a lambda capture a
        // structured binding by name.
        hid->with(0, [b = byte](sim::AdapterSim &a) {
            a.faults.status = b;
            // Limits the fault to the Run command, which is why the Halt sent right after it
            // succeeds.
            a.faults.statusCode = wire::c2::Run;
        });
        EXPECT_EQ(link->protocol.C2Run(), want);
        EXPECT_EQ(link->protocol.C2Halt(), status::Ok) << "only the faulty command fails";
    }
}

TEST_F(UsbSim, SilentLateAndWrongLengthRepliesFailWithinTheTimeout)
{
    open(sim::Personality::UsbDebug);
    toFirmware();
    // Short enough to keep the failing reads quick; the bound of 1000 ms below leaves room for a
    // slow machine.
    link->SetAdapterTimeout(200);
    EXPECT_EQ(hid->timeoutMs(), 200u) << "the library gets the same time-out";
    CBoardProtocol &p = link->protocol;
    // Puts a known value in RAM, so the last read of this test can tell its own reply from a stale
    // one.
    ASSERT_EQ(p.WriteRam(1, 0x40, std::vector<uint8_t>{0x77}.data()), status::Ok);
    uint8_t v = 0;

    hid->with(0, [](sim::AdapterSim &a) { a.faults.silent = true; });
    auto t0 = Clock::now();
    EXPECT_EQ(p.ReadRam(1, &v, 0x40), status::UsbReplyTimeout);
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_EQ(GetErrorText(status::UsbReplyTimeout), "Packet not available failure.");

    hid->with(0, [](sim::AdapterSim &a) {
        a.faults = sim::Faults{};
        a.faults.extraByte = true;
    });
    // A reply that is one byte too long is refused whole and not cut to the size asked for.
    EXPECT_EQ(p.ReadRam(1, &v, 0x40), status::TooFewBytes) << "a longer reply is not data";

    // Sound: the late reply is dropped; faulty: it answers the next command.
    hid->with(0, [](sim::AdapterSim &a) {
        a.faults = sim::Faults{};
        a.faults.lateMs = 300;
    });
    // The reply is due after 300 ms but the wait ends at 200, so it arrives about 100 ms after the
    // failure. Both this read and the next ask for one byte, so a stale reply could pass for the
    // new one; the 0x77 shows that it did not.
    EXPECT_EQ(p.ReadSfr(0xB0, &v), status::UsbReplyTimeout);
    hid->with(0, [](sim::AdapterSim &a) { a.faults = sim::Faults{}; });
    ASSERT_EQ(p.ReadRam(1, &v, 0x40), status::Ok);
    EXPECT_EQ(v, 0x77);
}

TEST_F(UsbSim, ReadThreadBlocksAndStopsEveryTime)
{
    open(sim::Personality::UsbDebug);
    const int before = hid->reads.load();
    // The test passes when this wait times out. Fewer than 30 reads in 300 ms means that a read
    // blocks for about 10 ms or more on average.
    EXPECT_FALSE(hid->waitUntil([&] { return hid->reads.load() - before >= 30; }, 300))
        << "an idle read thread must block, not spin";
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto t0 = Clock::now();
        // Closing must have ended the read thread by the time it returns, even if that thread was
        // inside a blocking read. Twenty rounds give a rare stop or start race a chance to show.
        ASSERT_EQ(link->board.Open(false), 1);
        EXPECT_FALSE(link->channel.isRunning());
        EXPECT_LT(msSince(t0), 1000);
        ASSERT_EQ(link->board.Open(true), 1);
        EXPECT_TRUE(link->channel.isRunning());
    }
}

TEST_F(UsbSim, ReadErrorsAreRetriedWithoutEndingTheThread)
{
    open(sim::Personality::UsbDebug);
    sim::HidFaults f;
    f.readError = hs::ReadError;
    // Five reads fail and then the error goes away. The boot commands in toFirmware() get their
    // replies only if the thread has read on past the failures.
    f.readErrorCount = 5;
    hid->setFaults(f);
    toFirmware();
    EXPECT_TRUE(link->channel.isRunning());
}

TEST_F(UsbSim, SoftResetAnsweredIsNotReopened)
{
    open(sim::Personality::UsbDebug);
    // Shortens the pause before a reopen, so a wrong fallback would show up quickly in the number
    // of opens.
    link->board.usbReopenPauseMs = 50;
    const int opens = hid->opens.load();
    EXPECT_TRUE(link->SetAdapterDTR(true));
    EXPECT_EQ(hid->opens.load(), opens);
    EXPECT_TRUE(link->channel.isRunning());
    // The boot commands work again after the reset, so the adapter is back in its bootloader and
    // the link is still usable.
    toFirmware();
}

TEST_F(UsbSim, UnansweredResetFallsBackToCloseAndReopen)
{
    open(sim::Personality::UsbDebug);
    link->board.usbReopenPauseMs = 50;
    link->SetAdapterTimeout(200);
    // The reset is not answered and the adapter then stays away for 300 ms. With a pause of 50 ms
    // the first reopen comes too early, so at least two opens are expected.
    sim::HidFaults f;
    f.missingResetReply = true;
    f.hardResetMs = 300;
    hid->setFaults(f);
    const int opens = hid->opens.load();
    EXPECT_TRUE(link->SetAdapterDTR(true));
    EXPECT_GT(hid->opens.load(), opens + 1) << "the adapter is away: reopened with retries";
    EXPECT_TRUE(link->channel.isRunning());
    toFirmware();
}

TEST_P(UsbSimRoad, SmallAdapterAnswersThroughFeatureReports)
{
    open(sim::Personality::SmallBridge);
    EXPECT_TRUE(link->state.smallAdapter);
    uint8_t mode = 0, version = 0;
    ASSERT_EQ(link->protocol.BootGetVersion(&mode), status::Ok);
    EXPECT_EQ(mode, wire::boot::SmallBootloaderMode);
    // No sector is chosen before this, unlike the debug adapter's road in toFirmware().
    ASSERT_EQ(link->protocol.BootGo(&version, 100), status::Ok);
    EXPECT_EQ(version, wire::boot::SmallFirmwareVersion);
    // A bad mode and a null pointer are both refused with the argument code.
    EXPECT_EQ(link->protocol.HidSetAdapterMode(3), status::BadHidReportArgument);
    EXPECT_EQ(link->protocol.HidGetAdapterState(nullptr), status::BadHidReportArgument);
}

TEST_P(UsbSimRoad, UartBridgeCarriesBytesBothWaysAndStopsCleanly)
{
    open(sim::Personality::SmallBridge);
    QObject receiverContext;
    QByteArray received;
    // Bytes are handed over in the thread of the context object, here the test's own. That is why
    // the loops below pump events, and why received needs no lock.
    link->uart.setReceiver(&receiverContext, [&](const QByteArray &bytes) {
        EXPECT_EQ(QThread::currentThread(), receiverContext.thread()) << "never a worker thread";
        received += bytes;
    });
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        received.clear();
        ASSERT_EQ(link->StartUartBridge(), 1);
        EXPECT_TRUE(host.warnings.empty());
        // The digit differs in each round, so bytes left over from an earlier start of the bridge
        // would be noticed.
        hid->queueUart({'o', 'k', uint8_t('0' + round)});
        const auto t0 = Clock::now();
        while (received.size() < 3 && msSince(t0) < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(received.left(3), QByteArray("ok") + char('0' + round));

        const std::string text = "hello " + std::to_string(round);
        // The fake's record of sent bytes grows over the rounds, so this round's text is looked
        // for after the old length.
        const size_t sentBefore = hid->uartSent().size();
        ASSERT_EQ(link->QueueUartTransmit(reinterpret_cast<const uint8_t *>(text.data()),
                                          text.size(), false),
                  1);
        ASSERT_TRUE(hid->waitForSent(sentBefore + text.size()));
        const std::vector<uint8_t> sent = hid->uartSent();
        ASSERT_EQ(sent.size(), sentBefore + text.size());
        EXPECT_EQ(std::string(sent.begin() + long(sentBefore), sent.end()), text);
        // The simulated bridge echoes what it sends; the echo comes back the same way.
        const QByteArray want = QByteArray("ok") + char('0' + round) + text.c_str();
        // The clock still runs from the start of the receive step, so 4000 ms covers both waits of
        // the round.
        while (received.size() < want.size() && msSince(t0) < 4000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(received, want);
        link->uart.stop();
        EXPECT_FALSE(link->uart.running());
    }
}

TEST_F(UsbSim, BufferedTransmitRespectsTheRingAndDrains)
{
    open(sim::Personality::SmallBridge);
    UartBridge &uart = link->uart;
    std::vector<uint8_t> big(4095, 'x');
    uart.resetRing();
    // The bridge is not started yet, so nothing drains the ring during these two calls. On an
    // empty ring 4095 bytes are refused whole and 4094 are taken.
    EXPECT_EQ(uart.QueueUartTransmit(big.data(), 4095, true), 0);
    EXPECT_EQ(uart.QueueUartTransmit(big.data(), 4094, true), 1);
    // Drops the 4094 queued bytes, which would otherwise go out ahead of the file once the bridge
    // starts.
    uart.resetRing();
    ASSERT_EQ(link->StartUartBridge(), 1);
    std::vector<uint8_t> file(300);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i);
    // The second piece is queued while the first may still be going out. The bytes count upwards,
    // so a gap, a repeat or a wrong order between the pieces shows in the comparison.
    ASSERT_EQ(uart.QueueUartTransmit(file.data(), 200, true), 1);
    ASSERT_EQ(uart.QueueUartTransmit(file.data() + 200, 100, true), 1);
    EXPECT_TRUE(hid->waitForSent(file.size()));
    EXPECT_EQ(hid->uartSent(), file);
    uart.stop(); // joins the sender, so its ring update after the last report is done
    // An empty ring reports one less than its size as free.
    EXPECT_EQ(uart.freeCount(), UartBridge::RingSize - 1);
}

TEST_P(UsbSimRoad, FirmwareUpdateCarriesThePowerByteOver)
{
    open(sim::Personality::UsbDebug);
    // Sets up the adapter as it stands before the update: old firmware, the version it will report
    // afterwards, and a recognisable byte at index 511 of the power sector.
    hid->with(0, [](sim::AdapterSim &a) {
        a.firmwareVersion = 30;
        a.versionAfterUpdate = wire::boot::UsbFirmwareVersion;
        a.sector(wire::boot::PowerSectorOther)[511] = 0x5C; // this adapter's power byte
    });
    uint8_t mode = 0;
    ASSERT_EQ(link->protocol.BootGetVersion(&mode), status::Ok);
    ASSERT_EQ(mode, wire::boot::UsbBootloaderMode);
    // Both hooks simply report success, so the outcome depends on the update itself and not on a
    // reset or an autobaud exchange.
    struct Road : AdapterFirmware::Road
    {
        bool autobaud() override { return true; }
        AdapterStatus resetTarget() override { return status::Ok; }
    } road;
    AdapterFirmware firmware(link->protocol, link->state, host, road);
    ASSERT_EQ(firmware.UpdateAdapterFirmware(mode), status::Ok);
    EXPECT_EQ(link->state.firmwareVersion, wire::boot::UsbFirmwareVersion);
    // toFirmware() is not called in this test, so the flag was set on the update's own road.
    EXPECT_EQ(link->state.connected, 1);
    // The byte is read from the adapter's own memory and not from a copy kept by the host.
    const uint8_t stored = hid->with(0, [](sim::AdapterSim &a) {
        return a.sector(wire::boot::PowerSectorOther)[511];
    });
    EXPECT_EQ(stored, 0x5C) << "the adapter keeps its power byte across the update";
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(UsbSim, UartSendTakesPositiveResultsAsDoneAndDoesNotSpinOnFailure)
{
    open(sim::Personality::SmallBridge);
    ASSERT_EQ(link->StartUartBridge(), 1);
    const std::string text(70, 'a'); // two reports

    // A library that answers with the bytes it took has still succeeded: sent once, not again.
    hid->interruptAnswer = 64;
    ASSERT_EQ(link->QueueUartTransmit(reinterpret_cast<const uint8_t *>(text.data()),
                                      text.size(), false),
              1);
    EXPECT_TRUE(hid->waitForSent(text.size()));
    // Waits for one byte too many and expects the time-out, since a repeated report would arrive
    // within it.
    EXPECT_FALSE(hid->waitForSent(text.size() + 1, 100)) << "sent once, not again";
    EXPECT_EQ(hid->uartSent().size(), text.size());
    EXPECT_EQ(hid->interrupts.load(), 2);

    // An adapter that refuses every report is tried once per request, not in a tight loop.
    hid->interruptAnswer = hs::WriteError;
    // The first send has finished, so the count can start again from zero. The 70 bytes need two
    // reports, hence the limit of two calls below.
    hid->interrupts = 0;
    ASSERT_EQ(link->QueueUartTransmit(reinterpret_cast<const uint8_t *>(text.data()),
                                      text.size(), false),
              1);
    EXPECT_FALSE(hid->waitUntil([&] { return hid->interrupts.load() > 2; }, 200))
        << "a refused report is not retried in a tight loop";
    // stop() must also end a sender whose last report was refused.
    link->uart.stop();
    EXPECT_FALSE(link->uart.running());
}

TEST_F(UsbSim, TextTypedWhileASendIsOnItsWayIsSentToo)
{
    open(sim::Personality::SmallBridge);
    ASSERT_EQ(link->StartUartBridge(), 1);
    hid->hold();
    const uint8_t first[] = {'A'}, second[] = {'B'};
    ASSERT_EQ(link->QueueUartTransmit(first, 1, false), 1);
    // Makes sure 'A' has left the queue and sits in the held call. Only then does 'B' arrive while
    // the sender is busy and not waiting for work.
    ASSERT_TRUE(hid->waitUntil([&] { return hid->interrupts.load() > 0; }));
    ASSERT_EQ(hid->interrupts.load(), 1);
    ASSERT_EQ(link->QueueUartTransmit(second, 1, false), 1);
    hid->release();
    EXPECT_TRUE(hid->waitForSent(2));
    // 'B' was queued with no later request to wake the sender, so it goes out only if the sender
    // looks for new work after finishing 'A'.
    EXPECT_EQ(hid->uartSent(), (std::vector<uint8_t>{'A', 'B'}));
    link->uart.stop();
}

// Sound: a cancelled file send's report already on its way reaches the adapter before the
// discard returns, and nothing of the file follows; faulty: the report went out after the
// discard, so a byte followed the Cancel.
TEST_F(UsbSim, DiscardWaitsForTheFileReportOnItsWay)
{
    open(sim::Personality::SmallBridge);
    ASSERT_EQ(link->StartUartBridge(), 1);
    UartBridge &uart = link->uart;
    hid->hold();
    // 100 bytes are more than one report carries, so one part is held on its way while the rest is
    // still in the ring for the discard to drop.
    const std::vector<uint8_t> file(100, 'f');
    ASSERT_EQ(uart.QueueUartTransmit(file.data(), file.size(), true), 1);
    ASSERT_TRUE(hid->waitUntil([&] { return hid->interrupts.load() > 0; }));
    std::atomic<size_t> sentAtDiscard{0};
    // The discard blocks until the held report is through, so it needs a thread of its own; this
    // one must stay free to release the report. The sent count is taken right after the discard
    // returns, which is the moment under test.
    std::thread cancel([&] {
        uart.discardBuffered();
        sentAtDiscard = hid->uartSent().size();
    });
    // The discard has emptied the ring (and waits for the held report) before it goes on.
    ASSERT_TRUE(platform::WaitUntil(
        [&] { return uart.freeCount() == UartBridge::RingSize - 1; }, 4000, 1));
    hid->release();
    cancel.join();
    // Exactly one full report: less would mean the discard returned before the report arrived,
    // more that file bytes left in the ring were still sent.
    EXPECT_EQ(sentAtDiscard.load(), wire::hid::MaxPayload);
    EXPECT_FALSE(hid->waitForSent(wire::hid::MaxPayload + 1, 200)) << "nothing may follow";
    uart.stop();
    EXPECT_EQ(uart.freeCount(), UartBridge::RingSize - 1);
}

// Sound: file bytes queued while typed text waits to go out are refused until it has gone, so
// the typed text goes out as typed; faulty: they were copied over it at the ring's start, the
// text was lost and the file bytes went out twice.
TEST_F(UsbSim, DirectSendDuringAFileSendLeavesTheRingConsistent)
{
    open(sim::Personality::SmallBridge);
    ASSERT_EQ(link->StartUartBridge(), 1);
    UartBridge &uart = link->uart;
    hid->hold();
    const std::vector<uint8_t> file(10, 'f');
    ASSERT_EQ(uart.QueueUartTransmit(file.data(), file.size(), true), 1);
    ASSERT_TRUE(hid->waitUntil([&] { return hid->interrupts.load() > 0; }));
    // The ten file bytes are in the held report, so the typed text that follows cannot change
    // them.
    ASSERT_EQ(hid->interrupts.load(), 1);
    const uint8_t typed[] = {'Z'};
    ASSERT_EQ(uart.QueueUartTransmit(typed, 1, false), 1); // resets the ring
    const uint8_t more[] = {'g', 'h'};
    // The refusal returns 0 and queues nothing, so the caller has to offer the same bytes again
    // later, as is done below.
    EXPECT_EQ(uart.QueueUartTransmit(more, 2, true), 0);
    // Waiting for room fails as well, although two bytes would fit by size: the typed text blocks
    // buffered sends until it has gone.
    EXPECT_FALSE(uart.waitForRoom(2, 1));
    hid->release();
    std::vector<uint8_t> want = file;
    want.push_back('Z');
    EXPECT_TRUE(hid->waitForSent(want.size()));
    EXPECT_FALSE(hid->waitForSent(want.size() + 1, 100)) << "nothing more may follow";
    EXPECT_EQ(hid->uartSent(), want);

    // Once 'Z' is out the ring opens again, and the two bytes refused before are now taken and
    // sent once.
    ASSERT_TRUE(uart.waitForRoom(2, 2000));
    ASSERT_EQ(uart.QueueUartTransmit(more, 2, true), 1);
    want.insert(want.end(), {'g', 'h'});
    EXPECT_TRUE(hid->waitForSent(want.size()));
    EXPECT_EQ(hid->uartSent(), want);
    uart.stop();
    EXPECT_EQ(uart.freeCount(), UartBridge::RingSize - 1);
}
