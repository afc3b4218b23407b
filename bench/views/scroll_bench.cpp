// The code window scrolled over the 64 KB of a simulated family-15 part on the serial pty, by
// rows, pages and thumb jumps, top to bottom and back: adapter frames against a floor of every
// 512-byte page read once through ReadTargetMemory (1.00 = each page once, nothing evicted),
// the same after a Refresh, and a Refresh's frames against the pages its rows cover.
// Run by hand: cmake -DQM_BUILD_BENCH=ON, then build-*/bench/views/views_bench.

#include "bench/support/qt_bench_main.h"
#include "bench/support/sim_c2_target.h"

#include "views/bound_target_memory.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"

#include <benchmark/benchmark.h>

#include <QScrollBar>

#include <chrono>
#include <thread>

using namespace qm;

namespace {

constexpr std::uint32_t CodeEnd = 0x10000;
constexpr std::uint32_t PageSize = 512;

using Target = bench::SimC2Target;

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
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
