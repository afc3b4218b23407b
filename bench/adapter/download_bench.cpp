// A 32 KB code download through the serial protocol to the simulated adapter on a pty: how
// many bytes cross the wire per payload byte, and how many command round trips a flash page
// takes. Run by hand: cmake -DQM_BUILD_BENCH=ON, then build-*/bench/adapter/adapter_bench.

#include "sim/pty_server.h"
#include "platform/serial_port.h"
#include "adapter/board_protocol.h"
#include "adapter/frames.h"
#include "adapter/serial_byte_link.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace qm;
using namespace qm::adapter;

namespace {

// Counts what the host puts on the wire and how many answers it waits for.
class CountingLink final : public ByteLink
{
public:
    explicit CountingLink(std::unique_ptr<SerialByteLink> inner) : m_inner(std::move(inner)) {}
    AdapterStatus write(const uint8_t *d, size_t n) override
    {
        out += n;
        return m_inner->write(d, n);
    }
    AdapterStatus purgeReceive() override { return m_inner->purgeReceive(); }
    AdapterStatus read(uint8_t *b, size_t n, size_t extra) override
    {
        ++roundTrips;
        in += n + extra;
        return m_inner->read(b, n, extra);
    }
    AdapterStatus readQueued(uint8_t *b, size_t n) override
    {
        ++roundTrips;
        in += n;
        return m_inner->readQueued(b, n);
    }
    void setReplyTimeout(uint32_t ms) override { m_inner->setReplyTimeout(ms); }
    uint32_t replyTimeout() const override { return m_inner->replyTimeout(); }

    uint64_t out = 0, in = 0, roundTrips = 0;

private:
    std::unique_ptr<SerialByteLink> m_inner;
};

class QuietHost : public LoggingLinkHost
{
public:
    void warn(const std::string &) override {}
};

struct Session
{
    explicit Session(uint8_t family) : server(family)
    {
        if (!server.start().ok())
            return;
        auto serial = std::make_unique<SerialByteLink>();
        if (!serial->port().open(server.slavePath()).ok()
            || !serial->port().configure(wire::DefaultBaudRate, false).ok())
            return;
        auto counting = std::make_unique<CountingLink>(std::move(serial));
        counter = counting.get();
        link.board.OpenWithLink(std::move(counting));
        link.state.adapterKind = wire::AdapterKindSerial;
        link.state.debugInterface = family == 0 ? devices::DebugInterface::Jtag
                                                : devices::DebugInterface::C2;
        // Autobaud and start the firmware, as the connect road does.
        CBoardIF &b = link.board;
        b.PurgeReceive();
        const uint8_t u = wire::AutobaudProbe;
        b.Write(1, &u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        uint8_t z = 0, answer = 1, version = 0;
        if (b.ReadQueued(&z, 1) != status::Ok || z != wire::AutobaudAnswer)
            return;
        link.protocol.BootSetSector(wire::boot::SerialFirmwareSector, &answer);
        link.protocol.BootGo(&version, wire::boot::GoWaitMs);
        link.state.connected = 1;
        ready = version == wire::boot::SerialFirmwareVersion;
    }

    sim::PtyServer server;
    QuietHost host;
    TargetLink link{host};
    CountingLink *counter = nullptr;
    bool ready = false;
};

// The page CRC the download checks against (the debug engine's; CRC-16/XMODEM of 256 bytes).
uint16_t pageCrc(const uint8_t *d)
{
    uint16_t crc = 0;
    for (int i = 0; i < 256; ++i) {
        crc ^= uint16_t(d[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

constexpr uint32_t Payload = 32 * 1024;
constexpr uint32_t PageSize = 512;

std::vector<uint8_t> image()
{
    std::vector<uint8_t> d(Payload);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(i * 13 + (i >> 9));
    return d;
}

void report(benchmark::State &state, const CountingLink &c, uint64_t pages, uint64_t payload)
{
    state.counters["wire_bytes_per_payload_byte"] = double(c.out + c.in) / double(payload);
    state.counters["host_bytes_per_payload_byte"] = double(c.out) / double(payload);
    state.counters["round_trips_per_page"] = double(c.roundTrips) / double(pages);
    state.SetBytesProcessed(int64_t(payload));
}

// C2, family 20 (16 KB of code): the 32 KB go as two passes over the code space. Per 512-byte
// page: erase [0x30, page], 64 program frames of 8 bytes, two 256-byte CRC checks.
void BM_C2SerialDownload32K(benchmark::State &state)
{
    Session s(20);
    if (!s.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    CBoardProtocol &p = s.link.protocol;
    p.C2Connect();
    p.C2Halt();
    const auto data = image();
    const uint32_t codeSize = 0x3E00; // below the reserved area
    std::vector<uint8_t> page(PageSize);
    for (auto _ : state) {
        s.counter->out = s.counter->in = s.counter->roundTrips = 0;
        uint64_t pages = 0;
        for (uint32_t off = 0; off < Payload; off += PageSize, ++pages) {
            const uint32_t addr = off % codeSize / PageSize * PageSize;
            p.C2ErasePage(uint8_t(addr / PageSize));
            std::copy_n(data.data() + off, PageSize, page.data());
            if (addr == 0x3C00)
                page[511] = 0xFF; // the lock byte stays unprogrammed
            if (const AdapterStatus r = p.C2WriteProgramBlock(PageSize, addr, page.data());
                r != status::Ok) {
                state.SkipWithError((GetErrorText(r) + " at " + std::to_string(off)).c_str());
                return;
            }
            for (uint32_t half = 0; half < 2; ++half) {
                const uint8_t *blk = page.data() + half * 256;
                if (p.C2CheckPageCrc(uint8_t(addr / 256 + half), pageCrc(blk), false))
                    state.SkipWithError("page CRC differs");
            }
        }
        report(state, *s.counter, pages, Payload);
    }
}

// JTAG, family 0 (32 KB of code). Per page: erase through Flash Control, the page as one
// [0x12] block after its header, two 256-byte CRC checks.
void BM_JtagSerialDownload32K(benchmark::State &state)
{
    Session s(0);
    if (!s.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    CBoardProtocol &p = s.link.protocol;
    p.JtagRunControl(wire::jtag::DutHalt, 0);
    const auto data = image();
    std::vector<uint8_t> page(PageSize);
    for (auto _ : state) {
        s.counter->out = s.counter->in = s.counter->roundTrips = 0;
        uint64_t pages = 0;
        // The last 512 bytes of the 32 KB are the part's reserved area.
        for (uint32_t off = 0; off < Payload - PageSize; off += PageSize, ++pages) {
            std::copy_n(data.data() + off, PageSize, page.data());
            if (off == 0x7C00)
                page[510] = page[511] = 0xFF; // the lock bytes stay unprogrammed
            p.JtagWriteFlashControl(0x20);
            p.JtagSetFlashAddress(off, 16);
            p.JtagWriteFlashData(0xA5);
            p.JtagWriteFlashControl(0x10);
            p.JtagSetFlashAddress(off, 16);
            if (const AdapterStatus r = p.JtagWriteBlock(PageSize, page.data());
                r != status::Ok) {
                state.SkipWithError((GetErrorText(r) + " at " + std::to_string(off)).c_str());
                return;
            }
            for (uint32_t half = 0; half < 2; ++half)
                if (p.JtagCheckPageCrc(uint8_t(off / 256 + half),
                                       pageCrc(page.data() + half * 256), false))
                    state.SkipWithError("page CRC differs");
        }
        report(state, *s.counter, pages, uint64_t(pages) * PageSize);
    }
}

} // namespace

BENCHMARK(BM_C2SerialDownload32K)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JtagSerialDownload32K)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
