/*
 * Exercises the simulated adapters through the HID calls a host makes, from opening a device to
 * resets and failures. A test first adds one or more adapters and opens one; exchange then writes
 * a command frame, and nextReply unpacks the answer from the 64-byte report that carries it.
 * Feature and UART reports go to hid directly, since they do not take that reply form. hid.with
 * reaches the simulator behind an adapter by its index, in the order of adding, to set faults or
 * look at the target.
 */
#include "sim/fake_hid.h"
#include "adapter/wire/adapter_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace qm::sim {
namespace {

using Bytes = std::vector<uint8_t>;
namespace hs = platform::hidstatus;

class UsbRoad : public ::testing::Test
{
protected:
    // Sends one frame and returns the answer of the next debug reply (empty on time-out).
    Bytes exchange(const Bytes &frame, uint32_t timeoutMs = 500)
    {
        EXPECT_EQ(hid.write(frame.data(), frame.size()), hs::Ok);
        return nextReply(timeoutMs);
    }

    // Waits for one reply. The first byte of a report counts the bytes that follow, so a report
    // starting 0x02, 0x01, 0x0D gives {0x01, 0x0D}. Only the first report of a read is decoded,
    // which limits a reply to 63 bytes. Any status other than Ok gives an empty result, so a test
    // that must tell a time-out from an invalid handle calls hid itself.
    Bytes nextReply(uint32_t timeoutMs = 500)
    {
        std::vector<uint8_t> buffer(32 * 1024);
        size_t received = 0;
        if (hid.readInputReports(buffer.data(), buffer.size(), received, timeoutMs) != hs::Ok)
            return {};
        EXPECT_EQ(received % 64, 0u);
        uint8_t n = buffer[0];
        return Bytes(buffer.begin() + 1, buffer.begin() + 1 + n);
    }

    FakeHidLibrary hid;
};

TEST_F(UsbRoad, DebugAdapterConnectsToAJtagPart)
{
    hid.addAdapter(Personality::UsbDebug, 0, "SIM0001");
    ASSERT_EQ(hid.openSelected(), hs::Ok);
    uint16_t pid = 0;
    ASSERT_EQ(hid.productId(pid), hs::Ok);
    EXPECT_EQ(pid, 0x8044);
    std::string serial;
    ASSERT_EQ(hid.openSerial(serial), hs::Ok);
    EXPECT_EQ(serial, "SIM0001");

    EXPECT_EQ(exchange({0x00, 0, 0}), Bytes{2});
    EXPECT_EQ(exchange({0x01, 12, 0}), Bytes{0});
    EXPECT_EQ(exchange({0x06, 0, 0}), Bytes{39});
    EXPECT_EQ(exchange({0x04}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x1A, 6, 0, 0, 0, 0, 0, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x0B, 2, 2, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x15, 2, 8, 0}), (Bytes{8, 0x0D}));
    EXPECT_EQ(exchange({0x0B, 2, 1, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x13, 0}), (Bytes{1, 0x0D}));
    EXPECT_EQ(exchange({0x03, 2, 0x00, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0xFE, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x0A, 0}), (Bytes{0x21, 0x01, 0x00, 0x00, 0x00, 39, 0x0D}));
    // DSRPort: (derivative << 10 | dsr << 2), left-aligned in 24 bits.
    hid.with(0, [](AdapterSim &a) {
        a.identity.derivative = 3;
        a.identity.dsrVersion = 0x28;
    });
    // With the values above, 3 << 10 | 0x28 << 2 is 0xCA0. The 18 bits move up by 24 - 18 = 6
    // places to 0x032800, which is sent low byte first as 0x00, 0x28, 0x03.
    EXPECT_EQ(exchange({0x0C, 2, 0x80, 18}), (Bytes{0x00, 0x28, 0x03, 0x0D}));
    // The part ran from its reset until the halt; the copies hold where it stopped.
    uint16_t pc = hid.with(0, [](AdapterSim &a) { return a.target().core().pc; });
    EXPECT_EQ(exchange({0x02, 2, 0x20, 2}), (Bytes{uint8_t(pc), uint8_t(pc >> 8), 0x0D}));
}

TEST_F(UsbRoad, JtagPageProgramsInOneWriteAndVerifies)
{
    hid.addAdapter(Personality::UsbDebug, 0, "SIM0001");
    ASSERT_EQ(hid.openSelected(), hs::Ok);
    exchange({0x01, 12, 0});
    ASSERT_EQ(exchange({0x06, 0, 0}), Bytes{39});
    ASSERT_EQ(exchange({0x0B, 2, 1, 0}), Bytes{0x0D});
    // Erase page 0x0200, then program 512 bytes from the flash address.
    EXPECT_EQ(exchange({0x0D, 5, 0x82, 8, 0x20, 0, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x0D, 5, 0x84, 16, 0x00, 0x02, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x0F, 1, 0xA5}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x0D, 5, 0x82, 8, 0x10, 0, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x0D, 5, 0x84, 16, 0x00, 0x02, 0}), Bytes{0x0D});
    Bytes page(512);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i ^ 0x3C);
    // The count is low byte first, 0x0200 for 512. hid.write is called directly because exchange
    // would go on to wait for an answer that comes only after the data.
    ASSERT_EQ(hid.write(Bytes{0x12, 2, 0x00, 0x02}.data(), 4), hs::Ok);
    EXPECT_TRUE(nextReply(50).empty()) << "no answer before the data";
    ASSERT_EQ(hid.write(page.data(), page.size()), hs::Ok);
    EXPECT_EQ(nextReply(), Bytes{0x0D});
    // 0x0210 is 16 bytes into the page, where the pattern gives 0x2C, 0x2D and 0x2E.
    EXPECT_EQ(exchange({0x0D, 5, 0x84, 16, 0x10, 0x02, 0}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x11, 2, 3, 0}), (Bytes{0x10 ^ 0x3C, 0x11 ^ 0x3C, 0x12 ^ 0x3C, 0x0D}));
    Bytes reply = exchange({0x08, 0x00, 3});
    ASSERT_EQ(reply.size(), 3u);
    hid.with(0, [&](AdapterSim &a) { a.faults.pageCrcWrong = true; });
    // The same block is asked for twice with nothing programmed in between, so the first answer is
    // the yardstick and the difference comes from the fault alone.
    Bytes wrong = exchange({0x08, 0x00, 3});
    ASSERT_EQ(wrong.size(), 3u);
    EXPECT_NE(reply[1], wrong[1]);
}

TEST_F(UsbRoad, SoftResetAnswersAndHardResetMakesTheAdapterGoAway)
{
    hid.addAdapter(Personality::UsbDebug, 20, "SIM0001");
    HidFaults f;
    // The absence has to outlast the openSelected call made right after the hard reset, which
    // expects InvalidHandle, and end well within the 3 s deadline.
    f.hardResetMs = 150;
    hid.setFaults(f);
    ASSERT_EQ(hid.openSelected(), hs::Ok);
    exchange({0x01, 12, 0});
    ASSERT_EQ(exchange({0x06, 0, 0}), Bytes{39});
    Bytes soft(64, 0);
    soft[0] = 0x40;
    soft[1] = 0x02;
    ASSERT_EQ(hid.setFeatureReport(soft.data(), soft.size()), hs::Ok);
    EXPECT_EQ(nextReply(), Bytes{0xFF});
    EXPECT_EQ(exchange({0x00, 0, 0}), Bytes{2}) << "back in the bootloader";

    Bytes hard = soft;
    hard[1] = 0x01;
    ASSERT_EQ(hid.setFeatureReport(hard.data(), hard.size()), hs::Ok);
    EXPECT_EQ(hid.openSelected(), hs::InvalidHandle);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int32_t rc = hs::InvalidHandle;
    while (rc != hs::Ok && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the host's retry spacing
        rc = hid.openSelected();
    }
    EXPECT_EQ(rc, hs::Ok);
    EXPECT_EQ(exchange({0x00, 0, 0}), Bytes{2});
}

TEST_F(UsbRoad, SmallAdapterStartsItsFirmwareThroughFeatureReports)
{
    hid.addAdapter(Personality::SmallBridge, 20, "SMALL1");
    ASSERT_EQ(hid.openBySerial("SMALL1"), hs::Ok);
    uint8_t mode = 0;
    ASSERT_EQ(hid.getFeatureByte(0x43, mode), hs::Ok);
    EXPECT_EQ(mode, 1);
    // The first byte selects the report. 0xEE is a marker, so the 0 expected below must have been
    // written by the call.
    uint8_t state[2] = {0x42, 0xEE};
    // 0x40 with 2 leaves the state as it is, here 0 and later 1; 0x41 raises it to 1, and 0x40
    // with 1 drops it back to 0.
    ASSERT_EQ(hid.setFeatureByte(0x40, 2), hs::Ok);
    ASSERT_EQ(hid.getFeatureReport(state, 2), hs::Ok);
    EXPECT_EQ(state[1], 0);
    uint8_t prepare[2] = {0x41, 0};
    ASSERT_EQ(hid.setFeatureReport(prepare, 2), hs::Ok);
    ASSERT_EQ(hid.getFeatureReport(state, 2), hs::Ok);
    EXPECT_EQ(state[1], 1);
    uint8_t version = 0;
    ASSERT_EQ(hid.getFeatureByte(0x44, version), hs::Ok);
    EXPECT_EQ(version, 19);
    EXPECT_EQ(exchange({0x22}), (Bytes{0x14, 0x00, 0x0D}));

    // The bridge echoes UART data once it is on; other kinds of report pass through untouched.
    uint8_t on[2] = {0x45, 1};
    ASSERT_EQ(hid.setFeatureReport(on, 2), hs::Ok);
    Bytes uart(64, 0);
    // A UART report starts with 0x80 plus its byte count, so 0x83 announces three bytes.
    uart[0] = 0x83;
    uart[1] = 'a';
    uart[2] = 'b';
    uart[3] = 'c';
    ASSERT_EQ(hid.setInterruptReport(uart.data(), uart.size()), hs::Ok);
    std::vector<uint8_t> buffer(32 * 1024);
    size_t received = 0;
    ASSERT_EQ(hid.readInputReports(buffer.data(), buffer.size(), received, 500), hs::Ok);
    EXPECT_EQ((Bytes(buffer.begin(), buffer.begin() + 4)), (Bytes{0x83, 'a', 'b', 'c'}));
    EXPECT_EQ(hid.uartSent(), (Bytes{'a', 'b', 'c'}));

    // Disconnect: bridge off, UART settings restored and read back, then the reset request
    // that [0x40, 2] alone does not make.
    uint8_t off[2] = {0x45, 0};
    ASSERT_EQ(hid.setFeatureReport(off, 2), hs::Ok);
    uint8_t config[9] = {0x46, 0x00, 0xC2, 0x01, 0x00, 0, 0, 8, 1};
    ASSERT_EQ(hid.setFeatureReport(config, 9), hs::Ok);
    // Zero apart from the report number, so the comparison fails if the settings are not read
    // back.
    uint8_t readBack[9] = {0x46};
    ASSERT_EQ(hid.getFeatureReport(readBack, 9), hs::Ok);
    EXPECT_EQ(std::memcmp(config, readBack, 9), 0);
    ASSERT_EQ(hid.setFeatureByte(0x40, 2), hs::Ok);
    ASSERT_EQ(hid.getFeatureReport(state, 2), hs::Ok);
    EXPECT_EQ(state[1], 1);
    ASSERT_EQ(hid.setFeatureByte(0x40, 1), hs::Ok);
    ASSERT_EQ(hid.getFeatureReport(state, 2), hs::Ok);
    EXPECT_EQ(state[1], 0) << "a reset request returns it to the bootloader";
    EXPECT_EQ(hid.close(), hs::Ok);
    EXPECT_FALSE(hid.isOpen());
}

// The target adds one to each byte, so 'a', 'x' returning as 'b', 'y' shows that the data went
// through its program; a plain echo would return them unchanged. The program must be loaded and
// running, and the bridge on, before the first data is sent.
TEST_F(UsbRoad, BridgeCarriesTheTargetsUart)
{
    hid.addAdapter(Personality::SmallBridge, 20, "SMALL1");
    // mov scon,#0x50; loop: jnb ri,loop; mov a,sbuf; clr ri; inc a; mov sbuf,a; jnb ti,$;
    // clr ti; sjmp loop
    const Bytes code{0x75, 0x98, 0x50, 0x30, 0x98, 0xFD, 0xE5, 0x99, 0xC2, 0x98, 0x04,
                     0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x80, 0xEF};
    // The code starts at address 0; its last jump goes back 17 bytes from 20 to the receive loop
    // at 3.
    hid.with(0, [&](AdapterSim &a) {
        for (size_t i = 0; i < code.size(); ++i)
            a.target().setCodeByte(uint32_t(i), code[i]);
    });
    ASSERT_EQ(hid.openSelected(), hs::Ok);
    uint8_t prepare[2] = {0x41, 0};
    ASSERT_EQ(hid.setFeatureReport(prepare, 2), hs::Ok);
    EXPECT_EQ(exchange({0x20}), Bytes{0x0D});
    EXPECT_EQ(exchange({0x24}), Bytes{0x0D});
    uint8_t on[2] = {0x45, 1};
    ASSERT_EQ(hid.setFeatureReport(on, 2), hs::Ok);
    // Let the program reach its receive loop.
    std::vector<uint8_t> buffer(32 * 1024);
    size_t received = 0;
    hid.readInputReports(buffer.data(), buffer.size(), received, 0);
    Bytes uart(64, 0);
    uart[0] = 0x82;
    uart[1] = 'a';
    uart[2] = 'x';
    ASSERT_EQ(hid.setInterruptReport(uart.data(), uart.size()), hs::Ok);
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        if (hid.readInputReports(buffer.data(), buffer.size(), received, 20) != hs::Ok)
            continue;
        // One read may return several reports, and the two characters may come apart, so each
        // 64-byte report is unpacked by its own count, 0x82 giving 2 bytes.
        for (size_t off = 0; off < received; off += 64) {
            ASSERT_GT(buffer[off], 0x80) << "only UART reports expected";
            got.insert(got.end(), buffer.begin() + long(off) + 1,
                       buffer.begin() + long(off) + 1 + (buffer[off] - 0x80));
        }
    }
    EXPECT_EQ(got, (Bytes{'b', 'y'}));
}

TEST_F(UsbRoad, LibraryFaultsReachTheHost)
{
    // No adapter selected among two.
    hid.addAdapter(Personality::UsbDebug, 0, "A");
    // With a single adapter openSelected takes it; with two, one has to be chosen by serial
    // number. The one added second has index 1 in the with calls below.
    hid.addAdapter(Personality::UsbDebug, 0, "B");
    EXPECT_EQ(hid.openSelected(), hs::NoDeviceSelected);
    ASSERT_EQ(hid.openBySerial("B"), hs::Ok);

    HidFaults f;
    f.readError = hs::ReadError;
    f.readErrorCount = 1;
    hid.setFaults(f);
    std::vector<uint8_t> buffer(32 * 1024);
    // Starting at 99 shows that the failing read itself sets received to 0. That read uses up the
    // single error, so the next one reports an empty queue.
    size_t received = 99;
    EXPECT_EQ(hid.readInputReports(buffer.data(), buffer.size(), received, 0), hs::ReadError);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(hid.readInputReports(buffer.data(), buffer.size(), received, 0), hs::NoData);

    // A late reply is still queued when the next command's answer is awaited.
    hid.with(1, [](AdapterSim &a) { a.faults.lateMs = 100; });
    EXPECT_TRUE(exchange({0x00, 0, 0}, 20).empty());
    EXPECT_EQ(nextReply(500), Bytes{2});

    // A link that dies mid-transfer takes the adapter away.
    hid.with(1, [](AdapterSim &a) {
        a.faults.lateMs = 0;
        a.faults.dieAfterFrames = 1;
    });
    EXPECT_EQ(exchange({0x00, 0, 0}), Bytes{2});
    const uint8_t frame[] = {0x00, 0, 0};
    // The one allowed frame has been answered. This write is still accepted, but after it the
    // handle is invalid for writing and reading alike.
    EXPECT_EQ(hid.write(frame, 3), hs::Ok);
    EXPECT_EQ(hid.write(frame, 3), hs::InvalidHandle);
    EXPECT_EQ(hid.readInputReports(buffer.data(), buffer.size(), received, 0), hs::InvalidHandle);
}

} // namespace
} // namespace qm::sim
