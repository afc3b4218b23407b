// The code window scrolled over the 64 KB of a simulated family-15 part on the serial pty, by
// rows, pages and thumb jumps, top to bottom and back: adapter frames against a floor of every
// 512-byte page read once through ReadTargetMemory (1.00 = each page once, nothing evicted),
// the same after a Refresh, and a Refresh's frames against the pages its rows cover.
// Run by hand: cmake -DQM_BUILD_BENCH=ON, then build-*/bench/views/views_bench.

#include "sim/pty_server.h"

#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "platform/serial_port.h"
#include "views/bound_target_memory.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <thread>

using namespace qm;

namespace {

constexpr std::uint32_t CodeEnd = 0x10000;
constexpr std::uint32_t PageSize = 512;

class QuietHost : public adapter::LoggingLinkHost
{
public:
    void warn(const std::string &) override { }
};

class QuietFlashHost : public debug::FlashHost
{
public:
    std::unique_ptr<debug::DownloadProgress> createProgress(const std::string &) override
    {
        return nullptr;
    }
    void buildLine(const std::string &) override { }
    void onTargetFailure(int) override { }
    std::uint8_t runState() const override { return 1; }
    void setRunState(std::uint8_t) override { }
    adapter::AdapterStatus connectTarget() override { return 0; }
    void disconnect() override { }
    void toggleConnect() override { }
    void waitTicks(std::uint32_t) override { }
};

// Family 15 halted behind the serial adapter, COM1 mapped to the simulator's pty.
struct Target
{
    Target()
        : server(15)
    {
        if (!server.start().ok())
            return;
        const std::string path = server.slavePath();
        oldMapping = platform::setComPortMapping(
            [path](int port) { return port == 1 ? path : std::string(); });
        link.state.adapterKind = wire::AdapterKindSerial;
        if (link.SetComPort(1) != 1 || link.OpenAdapterLink() != 1)
            return;
        adapter::CBoardIF &b = link.board;
        b.PurgeReceive();
        const std::uint8_t u = wire::AutobaudProbe;
        b.Write(1, &u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::uint8_t z = 0, answer = 1, version = 0;
        if (b.ReadQueued(&z, 1) != adapter::status::Ok || z != wire::AutobaudAnswer)
            return;
        link.protocol.BootSetSector(wire::boot::SerialFirmwareSector, &answer);
        link.protocol.BootGo(&version, wire::boot::GoWaitMs);
        link.state.connected = 1;
        link.state.debugInterface = 1;
        link.state.familyCode = 15;
        if (device.loadDeviceInfoFor(15, 0x5A, devices::DebugInterface::C2, nullptr) != 0)
            return;
        link.state.addressWidth = device.record().addressWidth;
        ready = version == wire::boot::SerialFirmwareVersion
            && link.protocol.C2Connect() == adapter::status::Ok;
    }
    ~Target()
    {
        link.board.Open(false);
        platform::setComPortMapping(oldMapping);
    }
    long frames()
    {
        return server.with([](sim::AdapterSim &a) { return long(a.stats().frames); });
    }

    sim::PtyServer server;
    platform::ComPortMapping oldMapping;
    QuietHost host;
    adapter::TargetLink link{host};
    devices::DeviceSession device{devices::DebugInterface::C2};
    debug::CodeImage image{device};
    QuietFlashHost flashHost;
    debug::FlashEngine engine{link.protocol, link.state, device, image, flashHost};
    debug::MemorySpaces spaces{link.protocol, link.state, device, image, engine, flashHost};
    bool ready = false;
};

// Rows down to the end and back, then pages, then thumb jumps over the whole range.
void scrollEverywhere(views::MemWnd &wnd)
{
    views::MemGridModel &m = wnd.grid()->model();
    QScrollBar *bar = wnd.grid()->verticalScrollBar();
    for (auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
                        QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub}) {
        std::uint32_t last = ~0u;
        while (m.GetFirstVisibleAddress() != last) {
            last = m.GetFirstVisibleAddress();
            bar->triggerAction(action);
        }
    }
    for (std::uint32_t thumb = 0; thumb < CodeEnd; thumb += 0x1234)
        m.Scroll(views::ScrollCode::ThumbPosition, thumb);
    m.Scroll(views::ScrollCode::Top);
}

void BM_CodeWindowScroll64K(benchmark::State &state)
{
    Target t;
    if (!t.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    auto memory =
        views::BoundTargetMemory::over(t.spaces, [&t] { return t.link.state.connected != 0; });
    using Clock = std::chrono::steady_clock;
    auto msSince = [](Clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<std::uint8_t> page(PageSize);
    long before = t.frames();
    Clock::time_point t0 = Clock::now();
    for (std::uint32_t a = 0; a < CodeEnd; a += PageSize)
        memory.read(page.data(), a, PageSize, debug::space::Code);
    const double floor = double(t.frames() - before);
    const double floorMs = msSince(t0);

    views::MemWnd wnd(61871, "Memory Viewer");
    wnd.SetTitle("Code Address:");
    wnd.SetEndAddress(CodeEnd);
    wnd.SetReadSpace(debug::space::Code);
    wnd.SetWriteSpace(debug::space::Code + 1);
    wnd.SetPageCache(PageSize, 256);
    wnd.setTargetMemory(&memory);
    wnd.resize(640, 400);
    wnd.show();
    for (auto _ : state) {
        before = t.frames();
        t0 = Clock::now();
        wnd.ResetCache();
        scrollEverywhere(wnd);
        const double scroll = double(t.frames() - before);
        const double scrollMs = msSince(t0);

        // A Refresh reads only the pages under the visible rows.
        const views::MemGridModel &m = wnd.grid()->model();
        const std::uint32_t first = m.GetFirstVisibleAddress() / PageSize;
        const std::uint32_t last = (m.GetLastVisibleAddress()) / PageSize;
        before = t.frames();
        for (std::uint32_t p = first; p <= last; ++p)
            memory.read(page.data(), p * PageSize, PageSize, debug::space::Code);
        const double coveredPages = double(t.frames() - before);
        before = t.frames();
        t0 = Clock::now();
        wnd.Refresh();
        const double refresh = double(t.frames() - before);
        const double refreshMs = msSince(t0);

        before = t.frames();
        scrollEverywhere(wnd);
        const double afterRefresh = double(t.frames() - before);

        state.counters["scroll_frames_per_floor"] = scroll / floor;
        state.counters["scroll_after_refresh_per_floor"] = (refresh + afterRefresh) / floor;
        state.counters["refresh_frames_per_covered_pages"] = refresh / coveredPages;
        state.counters["floor_frames"] = floor;
        state.counters["floor_ms"] = floorMs;
        state.counters["scroll_ms"] = scrollMs;
        state.counters["refresh_ms"] = refreshMs;
    }
}
BENCHMARK(BM_CodeWindowScroll64K)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
