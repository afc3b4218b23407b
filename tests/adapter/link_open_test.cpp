/*
 * Exercises opening and closing an adapter link: the checks before an open, the warnings after a
 * failure, serial lines over pseudo-terminals, the HID library table and the channel that sorts
 * HID reports. A TargetLink or its board is given an adapter kind and a port, opened, and judged
 * by the return value, its state and the warnings the RecordingHost collected. The COM port
 * mapping and the HID library are shared by the whole process, so a test that replaces one keeps
 * the old value and puts it back.
 */
#include "adapter_test_support.h"

#include "platform/hid_library.h"
#include "platform/log.h"
#include "platform/serial_port.h"
#include "platform/pty_pair.h"
#include "adapter/hid_channel.h"
#include "adapter/target_link.h"
#include "sim/fake_hid.h"
#include "sim/fake_hid_devices.h"
#include "platform/hid_api_library.h"
#include "adapter/serial_byte_link.h"
#include "adapter/wire/adapter_wire.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace qm;
using namespace qm::adapter;
using namespace qm::adapter::test;
namespace hs = qm::platform::hidstatus;

TEST(LinkOpening, ComPortAndAdapterPreconditions)
{
    RecordingHost host;
    TargetLink link(host);
    link.state.adapterKind = 7;
    EXPECT_EQ(link.OpenAdapterLink(), 0);
    EXPECT_EQ(host.warnings.back(), "Valid Adapter selection has not been assigned yet.");

    link.state.adapterKind = wire::AdapterKindSerial;
    // A refused number also sets the stored port to -1, so the open that follows stops at the
    // missing port.
    for (int bad : {0, 513}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(link.SetComPort(bad), 0);
        EXPECT_EQ(host.warnings.back(), "Illegal COM port " + std::to_string(bad) + " selected.");
        EXPECT_EQ(link.state.serialPort, -1);
        EXPECT_EQ(link.OpenAdapterLink(), 0);
        EXPECT_EQ(host.warnings.back(), "Valid COM port number has not been assigned yet.");
    }
    // 258 passes the range check but is stored as 2, which is 258 - 256.
    EXPECT_EQ(link.SetComPort(258), 1);
    EXPECT_EQ(link.state.serialPort, 2);
    EXPECT_EQ(link.state.connected, 0) << "a failed open leaves the flag alone";
}

TEST(LinkOpening, SerialOpenFailuresAreReported)
{
    RecordingHost host;
    TargetLink link(host);
    // Calling the board directly goes past the preconditions of TargetLink, so the warnings below
    // are the board's own.
    link.board.SetInterfaceType(wire::AdapterKindSerial);
    EXPECT_EQ(link.board.Open(true), 0);
    EXPECT_EQ(host.warnings.back(), "COM port number has not been assigned yet.");

    // The mapped path does not exist, so the number is accepted and the failure comes from opening
    // the device.
    const auto old = platform::setComPortMapping([](int) { return "/nonexistent/ttyQM9"; });
    link.board.SetPortNumber(9);
    EXPECT_EQ(link.board.displayName(), "COM9");
    EXPECT_EQ(link.board.Open(true), 0);
    EXPECT_EQ(host.warnings.back(), "Error opening COM9.\r\nInvalid Port selected.");
    EXPECT_FALSE(link.board.IsPortAvailable(9));
    EXPECT_EQ(link.board.Open(false), 1) << "closing a closed link touches nothing";
    // Without a mapping, COM n is the machine's n-th serial device.
    platform::setComPortMapping(nullptr);
    // Device numbers start at 0, so COM3 is ttyS2.
    EXPECT_EQ(platform::comPortDevicePath(3), "/dev/ttyS2");
    platform::setComPortMapping(old);
}

TEST(LinkOpening, SecondOpenerOfAPortIsRefused)
{
    auto pty = platform::PtyPair::create();
    ASSERT_TRUE(pty.ok()) << pty.error();
    const std::string path = (*pty)->devicePath();
    // The mapping ignores the number and leads to the one pty, so both links compete for the same
    // device.
    const auto old = platform::setComPortMapping([path](int) { return path; });
    RecordingHost host;
    TargetLink first(host), second(host);
    for (TargetLink *l : {&first, &second}) {
        l->state.adapterKind = wire::AdapterKindSerial;
        l->SetComPort(4);
    }
    ASSERT_EQ(first.OpenAdapterLink(), 1);
    EXPECT_EQ(first.state.connected, 1);
    EXPECT_TRUE(first.board.SetDtr(false)) << "a pty refuses DTR; that is no failure";
    EXPECT_EQ(second.OpenAdapterLink(), 0);
    EXPECT_EQ(host.warnings.back(),
              "Error opening COM4.\r\nPort already in use or not available.");
    // Asked by the link that holds it, the port still counts as available.
    EXPECT_TRUE(first.board.IsPortAvailable(4));
    // The flag is cleared by hand while the link stays open, to show that opening it again sets
    // the flag back to 1.
    first.state.connected = 0;
    EXPECT_EQ(first.OpenAdapterLink(), 1) << "an open link succeeds at once";
    EXPECT_EQ(first.state.connected, 1);
    platform::setComPortMapping(old);
}

TEST(LinkOpening, ClosingPutsTheLinesReadTimeoutsBack)
{
    auto pty = platform::PtyPair::create();
    ASSERT_TRUE(pty.ok()) << pty.error();
    const std::string path = (*pty)->devicePath();
    // Looks at the line through a descriptor of its own. Terminal settings belong to the device
    // and not to a descriptor, so this shows what the link left behind. A failed ASSERT leaves
    // only the lambda; the outputs then keep their initial 0 and the checks for 5 and 7 fail too.
    auto readTimeouts = [&path](cc_t &vmin, cc_t &vtime) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        vmin = tio.c_cc[VMIN];
        vtime = tio.c_cc[VTIME];
        ::close(fd);
    };
    {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process, and
        // O_NONBLOCK keeps the open from waiting for a carrier.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        // Two distinct, nonzero marks, set before the link opens. The pty object stays alive, so
        // they outlast this descriptor and can be looked for after the link has closed.
        tio.c_cc[VMIN] = 5;
        tio.c_cc[VTIME] = 7;
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
        ::close(fd);
    }
    const auto old = platform::setComPortMapping([path](int) { return path; });
    RecordingHost host;
    TargetLink link(host);
    link.state.adapterKind = wire::AdapterKindSerial;
    link.SetComPort(4);
    ASSERT_EQ(link.OpenAdapterLink(), 1);
    cc_t vmin = 0, vtime = 0;
    ASSERT_EQ(link.board.Open(false), 1);
    readTimeouts(vmin, vtime);
    EXPECT_EQ(vmin, 5);
    EXPECT_EQ(vtime, 7);
    EXPECT_TRUE(host.warnings.empty());
    platform::setComPortMapping(old);
}

TEST(LinkOpening, AutoBaudKeepsTheRateInRange)
{
    auto pty = platform::PtyPair::create();
    ASSERT_TRUE(pty.ok());
    const std::string path = (*pty)->devicePath();
    const auto old = platform::setComPortMapping([path](int) { return path; });
    struct Case
    {
        uint32_t stored;
        uint32_t lineAt;
        uint32_t want;
        int flagAfter;
    };
    // In the first row the line's 57600 wins over the stored 9600; in the last the line's 9600
    // gives way to the stored 38400. With 9600 on both sides the open goes to 115200 and switches
    // auto baud off.
    const Case cases[] = {{9600, 57600, 57600, 1}, {9600, 9600, 115200, 0},
                          {38400, 9600, 38400, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        {
            // Leaves the line at the case's rate. The port's life ends with this block, because a
            // second opener of the device would be refused.
            platform::SerialPort p;
            ASSERT_TRUE(p.open(path).ok());
            ASSERT_TRUE(p.configure(c.lineAt, false).ok());
        }
        RecordingHost host;
        TargetLink link(host);
        link.board.SetInterfaceType(wire::AdapterKindSerial);
        link.board.SetPortNumber(1);
        link.board.SetBaudRate(c.stored);
        link.board.SetAutoBaud(1);
        ASSERT_EQ(link.board.Open(true), 1);
        EXPECT_EQ(link.board.autoBaud(), c.flagAfter);
        // The board hands out its link as a base type; the cast reaches the serial port and the
        // rate it really uses.
        auto *serial = dynamic_cast<SerialByteLink *>(link.board.link());
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(serial->port().baudRate(), c.want);
    }
    platform::setComPortMapping(old);
}

TEST(HidChannelSplit, RepliesAndUartDataAreSeparated)
{
    HidChannel channel;
    // Three 64-byte reports in one batch. 0x83 is 0x80 plus a count of three UART bytes, and 0x01
    // is a plain count that marks a one-byte reply.
    uint8_t batch[3 * 64] = {};
    batch[0] = 0x83;
    batch[1] = 'a';
    batch[2] = 'b';
    batch[3] = 'c';
    batch[64] = 0x01;
    batch[65] = 0x0D;
    batch[128] = 0xC5; // ignored kind
    batch[129] = 0x01;
    channel.processReports(batch, sizeof batch);
    EXPECT_EQ(channel.uartReceiveCount(), 3u);
    uint8_t text[8] = {};
    EXPECT_EQ(channel.popUartReceive(text, sizeof text), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), 3), "abc");
    // Sound: an empty queue gives nothing. Faulty: it copied from the empty queue's null data.
    EXPECT_EQ(channel.popUartReceive(text, sizeof text), 0u);
    EXPECT_EQ(HidChannel().popUartReceive(text, sizeof text), 0u);
    uint8_t b = 0;
    EXPECT_EQ(channel.waitReply(&b, 1, 1), status::Ok);
    EXPECT_EQ(b, 0x0D);
    EXPECT_FALSE(channel.hasReply());

    // A reply claiming more than a report holds is cut at the report and fails the length.
    uint8_t huge[64] = {0x7F, 1, 2, 3};
    channel.processReports(huge, 64);
    // A 64-byte report has 63 bytes after its count, so this holds the cut reply although 0x7F, or
    // 127, bytes are asked for.
    uint8_t out[63];
    EXPECT_EQ(channel.waitReply(out, 0x7F, 0x7F), status::TooFewBytes);
}

TEST(HidChannelSplit, ReplyTimesOutAndLibraryCodesAreMapped)
{
    HidChannel channel;
    // Nothing feeds this channel, so the wait runs its full time; a short time-out keeps the test
    // quick.
    channel.setReplyTimeout(100);
    uint8_t b;
    EXPECT_EQ(channel.waitReply(&b, 1, 1), status::UsbReplyTimeout);

    // Claims a full report of 64 bytes whatever the code, so the expected status depends on the
    // code alone.
    struct Stub : sim::FakeHidLibrary
    {
        int32_t result = 0;
        int32_t readInputReports(uint8_t *, size_t, size_t &received, uint32_t) override
        {
            received = 64;
            return result;
        }
    } stub;
    struct Case
    {
        int32_t lib;
        AdapterStatus want;
    };
    // A read that finds no data is no failure, so NoData becomes Ok, whereas ReadTimeout becomes
    // HidNoData. An invalid handle and a read error both count as an adapter that does not
    // respond.
    const Case cases[] = {{hs::InvalidHandle, status::NoResponse},
                          {hs::ReadError, status::NoResponse},
                          {hs::ReadTimeout, status::HidNoData},
                          {hs::NoData, status::Ok},
                          {hs::WriteError, status::ReceiveBufferFailure},
                          {0, status::Ok}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lib);
        stub.result = c.lib;
        uint8_t buf[64];
        size_t count = 0;
        EXPECT_EQ(ReadUsbReports(stub, buf, sizeof buf, 0, count), c.want);
    }
}

TEST(HidLibraryTable, DefaultBackendHasNoAdaptersAndAnAcceptedVersion)
{
    // Null selects the default backend, and the call returns the library it replaces, for the
    // restore at the end.
    const auto old = platform::installHidLibrary(nullptr);
    std::string v;
    ASSERT_TRUE(platform::getHidLibraryVersion(v));
    EXPECT_TRUE(platform::isAcceptedHidLibraryVersion(v));
    EXPECT_FALSE(platform::isAcceptedHidLibraryVersion("1.9.3.0"));
    // Starts at 9 so that the zero below proves the call wrote the count.
    uint32_t n = 9;
    EXPECT_EQ(platform::hidLibrary()->countDevices(n), 0);
    EXPECT_EQ(n, 0u);
    RecordingHost host;
    TargetLink link(host);
    link.state.adapterKind = wire::AdapterKindUsb;
    EXPECT_EQ(link.OpenAdapterLink(), 0);
    // rfind from position 0 can match only at the start, so a result of 0 means the warning begins
    // with this text; more may follow.
    EXPECT_EQ(host.warnings.back().rfind("USB debug adapter/Daisytab base adapter has not been "
                                         "specified.",
                                         0),
              0u);
    platform::installHidLibrary(old);
}

// Sound: through the hidapi backend Connect gives the library's two warnings, and names the
// udev rules only when a missing permission refused the open; faulty: a refused open passed
// for an adapter not chosen, or the user was left to guess at the permission.
TEST(HidLibraryTable, HidapiBackendWarnsAtConnectAndNamesTheRulesForAPermission)
{
    const struct
    {
        const char *name;
        int adapters;
        platform::HidOpenFailure refusal;
        const char *warning;
        bool rules;
    } rows[] = {
        {"no adapter", 0, platform::HidOpenFailure::None,
         "USB debug adapter/Daisytab base adapter has not been specified.", false},
        {"no permission", 1, platform::HidOpenFailure::NoPermission,
         "Cannot connect to the selected USB debug adapter", true},
        {"in use", 1, platform::HidOpenFailure::Other,
         "Cannot connect to the selected USB debug adapter", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The simulated adapters are shown through a fake device API, and the real HidApiLibrary
        // runs on top of it. A refused open does not hide the adapter: the count is still 1 and
        // only the open fails.
        auto adapters = std::make_shared<sim::FakeHidLibrary>();
        for (int i = 0; i < row.adapters; ++i)
            adapters->addAdapter(sim::Personality::UsbDebug, 0, "SIM000" + std::to_string(i));
        auto devices = std::make_shared<sim::FakeHidDeviceApi>(adapters);
        devices->refuseOpens(row.refusal);
        const auto old
            = platform::installHidLibrary(std::make_shared<platform::HidApiLibrary>(devices, 0));
        uint32_t n = 9;
        EXPECT_EQ(platform::hidLibrary()->countDevices(n), hs::Ok);
        EXPECT_EQ(n, uint32_t(row.adapters));
        RecordingHost host;
        TargetLink link(host);
        link.state.adapterKind = wire::AdapterKindUsb;
        EXPECT_EQ(link.OpenAdapterLink(), 0);
        ASSERT_EQ(host.warnings.size(), 1u);
        const std::string &text = host.warnings.back();
        EXPECT_EQ(text.rfind(row.warning, 0), 0u) << text;
        EXPECT_EQ(text.find("udev rules") != std::string::npos, row.rules) << text;
        platform::installHidLibrary(old);
    }
}

namespace {

// A library that fails every read, as an unplugged adapter does, and notes when each came.
class FailingReads : public sim::FakeHidLibrary
{
public:
    using Clock = std::chrono::steady_clock;
    // Called from the channel's read thread while the test waits in its own, so `times` is touched
    // only under the mutex. The notification comes after the lock is released, so the woken test
    // can take it at once.
    int32_t readInputReports(uint8_t *, size_t, size_t &received, uint32_t) override
    {
        received = 0;
        {
            std::lock_guard lock(mutex);
            times.push_back(Clock::now());
        }
        changed.notify_all();
        return hs::ReadError;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> times;
};

// Restores the log sink and the library whatever the test does.
struct HidThreadFixture
{
    HidThreadFixture()
    {
        oldLibrary = platform::installHidLibrary(library);
        // The sink can be called from the read thread, which is why the counter is atomic.
        oldSink = log::setSink([this](log::Level level, const std::string &category,
                                      const std::string &) {
            if (level == log::Level::Warning && category == "hid")
                ++warnings;
        });
    }
    // The sink captures `this`, so it must be replaced before the fixture's members are destroyed.
    ~HidThreadFixture()
    {
        log::setSink(oldSink);
        platform::installHidLibrary(oldLibrary);
    }
    std::shared_ptr<FailingReads> library = std::make_shared<FailingReads>();
    std::shared_ptr<platform::HidLibrary> oldLibrary;
    log::Sink oldSink;
    std::atomic<int> warnings{0};
};

} // namespace

// Sound: failing reads are retried ever less often and logged once; faulty: the read thread
// retried every millisecond for as long as the adapter was gone, and said nothing.
TEST(HidReadThread, RepeatedReadErrorsBackOffAndAreLoggedOnce)
{
    // Made before the channel, so the failing library and the counting sink are in place when the
    // read thread starts, and outlive it.
    HidThreadFixture fixture;
    FailingReads &library = *fixture.library;
    constexpr size_t kReads = 12;
    std::chrono::milliseconds lastGap{0};
    {
        HidChannel channel;
        channel.start();
        // The wait gives up the lock while it sleeps, which lets the read thread record its times.
        // The predicate also counts reads made before the wait began. Ten seconds is a limit for a
        // stuck thread, not the expected duration.
        std::unique_lock lock(library.mutex);
        ASSERT_TRUE(library.changed.wait_for(lock, std::chrono::seconds(10),
                                             [&] { return library.times.size() >= kReads; }));
        // Still under the lock, as the thread goes on appending. Twelve reads have eleven gaps;
        // this is the last, between entries 10 and 11.
        lastGap = std::chrono::duration_cast<std::chrono::milliseconds>(
            library.times[kReads - 1] - library.times[kReads - 2]);
        // The thread may need the mutex to finish its current read, so the lock must be gone
        // before the channel waits for it to stop. Declaring the lock after the channel keeps that
        // order on an early return as well.
        lock.unlock();
    } // the channel stops its thread here, before the sink goes
    // Half the longest pause is enough to show that the gaps grew, and it leaves room below the
    // maximum.
    EXPECT_GE(lastGap.count(), int64_t(HidChannel::ReadErrorPauseMaxMs / 2));
    EXPECT_EQ(fixture.warnings.load(), 1);
}
