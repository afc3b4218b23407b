/*
 * Tests HidApiLibrary against a scripted device layer, so that listing, opening, report framing,
 * time-outs and failures can be checked without hardware. A Fixture gives the library a
 * ScriptedHid, whose opened devices all work on one Shared block; a test queues input or sets
 * failures there and afterwards reads back what the library sent. Most calls need an adapter
 * opened first, and the tests check the code returned when none is. The last test uses the
 * system's real HID layer instead and has to hold whether or not an adapter is present.
 */
#include "platform/hid_api_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace qm::platform;
namespace hs = qm::platform::hidstatus;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A HID device layer with scripted devices: it records what goes out and hands out queued
// input reports.
class ScriptedHid : public HidDeviceApi
{
public:
    // Held by shared pointer from both the layer and each opened device, so a test can still
    // inspect the traffic after the library has closed the device.
    struct Shared
    {
        // Guards the queues, the flag and the open count while a reader thread runs. The read
        // counter is atomic so that a test can poll it without this lock.
        std::mutex mutex;
        std::deque<Bytes> input;
        std::vector<Bytes> written;
        std::vector<Bytes> featuresSent;
        std::vector<Bytes> featuresAsked;
        std::map<uint8_t, Bytes> featureAnswers;
        // Makes reads, writes and feature calls return -1. Opening is not affected; openFailure
        // controls that.
        bool failing = false;
        int opens = 0;
        std::atomic<int> reads{0}; // device reads begun, for a test that waits on one
    };

    class Device : public HidDevice
    {
    public:
        explicit Device(std::shared_ptr<Shared> s) : m_s(std::move(s)) {}
        // Hands out at most one queued report per call and returns its length, 0 when the time
        // runs out, or -1 when failing is set. The queue is looked at before the clock, so a
        // time-out of 0 still picks up a report that is already waiting.
        int read(uint8_t *buffer, size_t length, int timeoutMs) override
        {
            // Counted before the wait begins, so a test that sees the number rise knows the
            // library has got as far as the device.
            ++m_s->reads;
            const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
            for (;;) {
                {
                    // Held for one look at the queue and released before the sleep; otherwise a
                    // waiting read would block writes and the test itself.
                    std::lock_guard lock(m_s->mutex);
                    if (m_s->failing)
                        return -1;
                    if (!m_s->input.empty()) {
                        Bytes r = m_s->input.front();
                        m_s->input.pop_front();
                        // A report longer than the buffer is cut, and the rest is lost because the
                        // report has already left the queue.
                        const size_t n = std::min(r.size(), length);
                        std::copy(r.begin(), r.begin() + long(n), buffer);
                        return int(n);
                    }
                }
                if (Clock::now() >= until)
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        int write(const uint8_t *report, size_t length) override
        {
            std::lock_guard lock(m_s->mutex);
            // Recorded even when the call is about to fail, so an entry here does not mean that
            // the write succeeded.
            m_s->written.emplace_back(report, report + length);
            return m_s->failing ? -1 : int(length);
        }
        int sendFeature(const uint8_t *report, size_t length) override
        {
            std::lock_guard lock(m_s->mutex);
            m_s->featuresSent.emplace_back(report, report + length);
            return m_s->failing ? -1 : int(length);
        }
        int getFeature(uint8_t *report, size_t length) override
        {
            std::lock_guard lock(m_s->mutex);
            m_s->featuresAsked.emplace_back(report, report + length);
            // An identifier with no scripted answer gets an empty one from the map, and the call
            // then returns 0.
            const Bytes &a = m_s->featureAnswers[report[0]];
            // Bytes beyond the scripted answer stay as the caller left them, which lets a test see
            // whether the library clears the tail itself.
            std::copy(a.begin(), a.begin() + long(std::min(a.size(), length)), report);
            return m_s->failing ? -1 : int(std::min(a.size(), length));
        }

    private:
        std::shared_ptr<Shared> m_s;
    };

    std::vector<HidDeviceInfo> enumerate(uint16_t vendorId) override
    {
        std::vector<HidDeviceInfo> out;
        for (const HidDeviceInfo &d : devices) {
            // Vendor 0 means no filter. Product ids are not looked at here, so leaving out foreign
            // products is up to the library.
            if (vendorId == 0 || d.vendorId == vendorId)
                out.push_back(d);
        }
        return out;
    }
    std::unique_ptr<HidDevice> open(const std::string &path, HidOpenFailure &failure) override
    {
        std::lock_guard lock(shared->mutex);
        // Counts attempts, including those that fail; lastOpened changes only on success.
        ++shared->opens;
        failure = openFailure;
        if (failure != HidOpenFailure::None)
            return nullptr;
        lastOpened = path;
        return std::make_unique<Device>(shared);
    }

    std::vector<HidDeviceInfo> devices;
    HidOpenFailure openFailure = HidOpenFailure::None;
    std::string lastOpened;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

struct Fixture
{
    explicit Fixture(std::vector<HidDeviceInfo> devices, uint16_t vendor = 0)
    {
        // The device list is filled in before the library is created, so it is complete even if
        // the library enumerates at once.
        api->devices = std::move(devices);
        library = std::make_unique<HidApiLibrary>(api, vendor);
    }
    // Returns a copy taken under the lock, which stays valid when more reports are written.
    std::vector<Bytes> written()
    {
        std::lock_guard lock(api->shared->mutex);
        return api->shared->written;
    }

    // Declared before the library so that it is destroyed after it.
    std::shared_ptr<ScriptedHid> api = std::make_shared<ScriptedHid>();
    std::unique_ptr<HidApiLibrary> library;
};

const HidDeviceInfo kDebug{"/dev/hidraw1", 0x10C4, 0x8044, "EC300001"};
const HidDeviceInfo kSmall{"/dev/hidraw2", 0x10C4, 0x8253, "TB0002"};

// Pads with zeros to the 64 bytes of a full report.
Bytes report(Bytes head)
{
    head.resize(64, 0);
    return head;
}

} // namespace

TEST(HidApiLibrary, ListsTheAdaptersByProductIdAndTheSetVendor)
{
    const std::vector<HidDeviceInfo> attached{
        kDebug,
        {"/dev/hidraw3", 0x10C4, 0x1234, "KEYBOARD"},
        {"/dev/hidraw4", 0x2341, 0x8045, "OLD5"},
        {"/dev/hidraw5", 0x10C4, 0x8044, "EC300001"}, // a second interface of the first adapter
        kSmall,
    };
    // Of the five attached entries, 0x1234 is dropped for its product id and the repeated EC300001
    // counts once, which leaves three. Vendor 0x10C4 then removes OLD5 and leaves two.
    const struct
    {
        uint16_t vendor;
        std::vector<std::string> serials;
        std::vector<uint16_t> pids;
    } rows[] = {
        {0, {"EC300001", "OLD5", "TB0002"}, {0x8044, 0x8045, 0x8253}},
        {0x10C4, {"EC300001", "TB0002"}, {0x8044, 0x8253}},
        {0x0001, {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.vendor);
        Fixture f(attached, row.vendor);
        // A value no row expects, so a count of 0 must have been written by the library.
        uint32_t count = 99;
        ASSERT_EQ(f.library->countDevices(count), hs::Ok);
        ASSERT_EQ(count, row.serials.size());
        for (uint32_t i = 0; i < count; ++i) {
            std::string serial;
            uint16_t pid = 0;
            ASSERT_EQ(f.library->serialAt(i, serial), hs::Ok);
            ASSERT_EQ(f.library->productIdAt(i, pid), hs::Ok);
            EXPECT_EQ(serial, row.serials[i]);
            EXPECT_EQ(pid, row.pids[i]);
        }
        std::string serial;
        // The index one past the end must be refused; for the row with no adapters that is index
        // 0.
        EXPECT_EQ(f.library->serialAt(count, serial), hs::DeviceNotFound);
    }
}

TEST(HidApiLibrary, OpenGivesTheLibraryCodesAndNamesTheRulesForAMissingPermission)
{
    {
        SCOPED_TRACE("no adapter, two adapters and none chosen");
        Fixture none({});
        EXPECT_EQ(none.library->openSelected(), hs::NoDeviceSelected);
        Fixture two({kDebug, kSmall});
        // With two adapters attached the library must not pick one by itself, whereas the fixtures
        // with a single adapter open it without a choice.
        EXPECT_EQ(two.library->openSelected(), hs::NoDeviceSelected);
        EXPECT_EQ(two.library->openBySerial("NOSUCH"), hs::DeviceNotFound);
        ASSERT_EQ(two.library->openBySerial("TB0002"), hs::Ok);
        EXPECT_EQ(two.api->lastOpened, "/dev/hidraw2");
        uint16_t pid = 0;
        std::string serial;
        ASSERT_EQ(two.library->productId(pid), hs::Ok);
        ASSERT_EQ(two.library->openSerial(serial), hs::Ok);
        EXPECT_EQ(pid, 0x8253);
        EXPECT_EQ(serial, "TB0002");
        EXPECT_EQ(two.library->openSelected(), hs::Ok) << "open already";
        EXPECT_EQ(two.library->close(), hs::Ok);
        EXPECT_EQ(two.library->close(), hs::Ok) << "closing a closed adapter is no failure";
        EXPECT_EQ(two.library->openSerial(serial), hs::InvalidHandle);
        // The same call gave NoDeviceSelected before openBySerial, so this shows that the choice
        // outlives close.
        EXPECT_EQ(two.library->openSelected(), hs::Ok) << "the chosen one again";
    }
    const struct
    {
        HidOpenFailure failure;
        bool note;
    } rows[] = {
        {HidOpenFailure::NoPermission, true},
        {HidOpenFailure::Other, false},
        {HidOpenFailure::NotFound, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(int(row.failure));
        Fixture f({kDebug});
        f.api->openFailure = row.failure;
        // Every kind of open failure gives the same code, so the note is what tells a missing
        // permission from the others.
        EXPECT_EQ(f.library->openSelected(), hs::InvalidHandle);
        const std::string note = f.library->openFailureNote();
        EXPECT_EQ(note.find("udev rules") != std::string::npos, row.note) << note;
        f.api->openFailure = HidOpenFailure::None;
        EXPECT_EQ(f.library->openSelected(), hs::Ok);
        EXPECT_TRUE(f.library->openFailureNote().empty()) << "a later open clears the note";
    }
    {
        SCOPED_TRACE("the chosen adapter was unplugged");
        Fixture f({kDebug, kSmall});
        ASSERT_EQ(f.library->openBySerial("EC300001"), hs::Ok);
        f.library->close();
        // Only the other adapter is left. The library must report a failure and not fall back to
        // it, although it is now the single one attached.
        f.api->devices = {kSmall};
        EXPECT_EQ(f.library->openSelected(), hs::InvalidHandle);
    }
}

// Sound: a frame goes out as numbered 64-byte reports of at most 63 bytes, UART and reset
// reports as built; faulty: a long frame cut at 63 bytes, or a report shorter than 64.
TEST(HidApiLibrary, OutputFramingAndFeatureReports)
{
    Fixture f({kDebug});
    const uint8_t frame3[] = {0x20, 0x01, 0x02};
    EXPECT_EQ(f.library->write(frame3, 3), hs::InvalidHandle) << "nothing open yet";
    ASSERT_EQ(f.library->openSelected(), hs::Ok);

    EXPECT_EQ(f.library->write(frame3, 3), hs::Ok);
    EXPECT_EQ(f.written(), (std::vector<Bytes>{report({3, 0x20, 0x01, 0x02})}));

    const struct
    {
        size_t length;
        // Payload bytes expected in each report. For example, 515 bytes make eight reports of 63,
        // which is 504, and a last one of 11.
        std::vector<uint8_t> pieces;
    } rows[] = {{63, {63}}, {64, {63, 1}}, {130, {63, 63, 4}}, {515, {63, 63, 63, 63, 63, 63,
                                                                        63, 63, 11}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        f.api->shared->written.clear();
        Bytes frame(row.length);
        // Bytes 63 places apart differ by 441, which is 185 modulo 256, so a piece that is
        // repeated or out of order shows up in the joined frame.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint8_t(i * 7 + 1);
        ASSERT_EQ(f.library->write(frame.data(), frame.size()), hs::Ok);
        const std::vector<Bytes> out = f.written();
        ASSERT_EQ(out.size(), row.pieces.size());
        Bytes joined;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i].size(), 64u);
            ASSERT_EQ(out[i][0], row.pieces[i]);
            // The first byte is the payload count, so bytes 1 to count are taken and the zero
            // padding is left out.
            joined.insert(joined.end(), out[i].begin() + 1, out[i].begin() + 1 + out[i][0]);
        }
        EXPECT_EQ(joined, frame);
    }

    f.api->shared->written.clear();
    // Unlike a frame given to write, these already begin with their own first byte; they must be
    // padded to 64 without a count put in front.
    const uint8_t reset[2] = {1, 0xFF};
    const uint8_t uart[4] = {0x83, 'a', 'b', 'c'};
    Bytes resetByCommand = report({0x40, 0x02});
    EXPECT_EQ(f.library->setInterruptReport(reset, 2), hs::Ok);
    EXPECT_EQ(f.library->setInterruptReport(uart, 4), hs::Ok);
    EXPECT_EQ(f.library->setFeatureReport(resetByCommand.data(), 64), hs::Ok);
    // The 64-byte report that starts 0x40 0x02 is expected among the written reports although it
    // was passed to setFeatureReport. The shorter ones below, including the two bytes 0x40 and 1,
    // must go out as feature reports at their exact length.
    EXPECT_EQ(f.written(), (std::vector<Bytes>{report({1, 0xFF}), report({0x83, 'a', 'b', 'c'}),
                                               resetByCommand}));

    const uint8_t config[9] = {0x46, 0x00, 0xC2, 0x01, 0x00, 0, 0, 8, 0};
    EXPECT_EQ(f.library->setFeatureReport(config, 9), hs::Ok);
    EXPECT_EQ(f.library->setFeatureByte(0x40, 1), hs::Ok);
    EXPECT_EQ(f.api->shared->featuresSent,
              (std::vector<Bytes>{Bytes(config, config + 9), Bytes{0x40, 1}}));
    f.api->shared->featureAnswers[0x43] = {0x43, 0x07};
    f.api->shared->featureAnswers[0x49] = {0x49, 1, 2}; // shorter than asked
    uint8_t mode = 0;
    EXPECT_EQ(f.library->getFeatureByte(0x43, mode), hs::Ok);
    EXPECT_EQ(mode, 7);
    // The nines show what happens to the tail: the scripted answer fills three bytes, and the last
    // two must come back as 0 and not as 9.
    uint8_t settings[5] = {0x49, 9, 9, 9, 9};
    EXPECT_EQ(f.library->getFeatureReport(settings, 5), hs::Ok);
    EXPECT_EQ(Bytes(settings, settings + 5), (Bytes{0x49, 1, 2, 0, 0}));

    // Stays set for the rest of the test, so these checks come last. Sending maps to WriteError
    // and asking for a feature to ReadError.
    f.api->shared->failing = true;
    EXPECT_EQ(f.library->write(frame3, 3), hs::WriteError);
    EXPECT_EQ(f.library->setFeatureByte(0x45, 1), hs::WriteError);
    EXPECT_EQ(f.library->getFeatureReport(settings, 5), hs::ReadError);
}

TEST(HidApiLibrary, ReadsWholeReportsAndEndsOnItsTimeOutAndOnClose)
{
    Fixture f({kDebug});
    // The filler is not zero, so the padding of the short second report can be told from bytes
    // that were not touched.
    std::vector<uint8_t> buffer(32 * 1024, 0xEE);
    size_t received = 7;
    EXPECT_EQ(f.library->readInputReports(buffer.data(), buffer.size(), received, 0),
              hs::InvalidHandle);
    ASSERT_EQ(f.library->openSelected(), hs::Ok);
    // The second report has three bytes, yet both must arrive in one call as 64 bytes each, 128 in
    // all.
    f.api->shared->input = {report({0x01, 0x0D}), Bytes{0x82, 'h', 'i'}};
    ASSERT_EQ(f.library->readInputReports(buffer.data(), buffer.size(), received, 100), hs::Ok);
    ASSERT_EQ(received, 128u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 128),
              [] {
                  Bytes both = report({0x01, 0x0D});
                  const Bytes uart = report({0x82, 'h', 'i'});
                  both.insert(both.end(), uart.begin(), uart.end());
                  return both;
              }());

    auto t0 = Clock::now();
    EXPECT_EQ(f.library->readInputReports(buffer.data(), buffer.size(), received, 30),
              hs::NoData);
    EXPECT_EQ(received, 0u);
    // Slightly under the 30 ms asked for, to allow for timer rounding.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(25));

    // A read waiting its long time-out ends soon after the adapter is closed: the close comes
    // once the read is waiting on the device, not before it began.
    const int readsBefore = f.api->shared->reads.load();
    // The reader fills the shared buffer, so this thread leaves it alone until the result is in.
    // If a check below fails, the future's destructor still waits for the read to end.
    auto reader = std::async(std::launch::async, [&] {
        size_t got = 0;
        return f.library->readInputReports(buffer.data(), buffer.size(), got, 20000);
    });
    const auto waitingSince = Clock::now();
    // Compared with the earlier count because the reads above have already raised it. The
    // five-second limit keeps a read that does not reach the device from hanging the test here.
    while (f.api->shared->reads.load() == readsBefore
           && Clock::now() - waitingSince < std::chrono::seconds(5))
        std::this_thread::yield();
    ASSERT_GT(f.api->shared->reads.load(), readsBefore) << "the read never reached the device";
    f.library->close();
    // Two seconds is far below the 20-second time-out, so a read that simply ran out its time
    // would fail here.
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    // Any negative code will do; which one a closed adapter gives is left open.
    EXPECT_LT(reader.get(), 0);

    ASSERT_EQ(f.library->openSelected(), hs::Ok);
    f.api->shared->failing = true;
    EXPECT_EQ(f.library->readInputReports(buffer.data(), buffer.size(), received, 10),
              hs::ReadError);
}

TEST(HidApiLibrary, UsbVendorIdSetting)
{
    const struct
    {
        const char *text;
        // 0 stands for both an empty and an unusable text, and given to the library it means every
        // vendor. Outer spaces, either letter case and a 0x prefix are accepted; five digits, an
        // inner space or a bare prefix are not.
        uint16_t id;
    } rows[] = {{"", 0}, {"10C4", 0x10C4}, {"0x10c4", 0x10C4}, {" 1d6b ", 0x1D6B}, {"0", 0},
                {"12345", 0}, {"10G4", 0}, {"0x", 0}, {"10 C4", 0}};
    for (const auto &row : rows)
        EXPECT_EQ(parseUsbVendorId(row.text), row.id) << '"' << row.text << '"';
}

// The real hidapi over hidraw: no adapter is attached here, and enumerating must neither fail
// nor hang.
TEST(HidApiLibrary, RealHidapiEnumeratesWithoutAnAdapter)
{
    HidApiLibrary library(systemHidDeviceApi(), 0);
    uint32_t count = 99;
    ASSERT_EQ(library.countDevices(count), hs::Ok);
    // Skipped when an adapter is plugged in, so the test does not open real hardware.
    if (count == 0) {
        EXPECT_EQ(library.openSelected(), hs::NoDeviceSelected);
    }
    std::string text;
    ASSERT_EQ(library.version(text), hs::Ok);
    EXPECT_TRUE(isAcceptedHidLibraryVersion(text));
}
