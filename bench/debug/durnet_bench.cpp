// BM_DurnetPageProgram: programming one Durnet flash page that needs no erase (every byte of
// it edited so that bits only clear) on a simulated family-15 part over the serial pty, with the
// controller modelled on its external bus: the frames per programmed byte against the frames
// of the byte write's register accesses each made alone (save the flash address, set it, read
// the key prefix, two key writes, the data pair, one status read, restore), measured in the
// same run. Run as the other debug benches: build-*/bench/debug/debug_bench.

#include "bench/support/sim_c2_target.h"
#include "tests/support/peripherals/durnet_controller.h"

#include "debug/durnet_memory.h"
#include "debug/peripheral_bus.h"
#include "debug/sfr_if.h"
#include "tests/support/fixed_lock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

using namespace qm;

namespace {

constexpr std::uint32_t kPage = 4;

template<typename Fn>
double framesOf(bench::SimC2Target &t, Fn fn)
{
    const long before = t.frames();
    fn();
    return double(t.frames() - before);
}

void BM_DurnetPageProgram(benchmark::State &state)
{
    bench::SimC2Target t;
    if (!t.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    std::unique_ptr<peripherals::DurnetController> model;
    t.server.with([&](sim::AdapterSim &a) {
        model = std::make_unique<peripherals::DurnetController>(a.target());
    });
    test::FixedLock lock;
    debug::CSFRIF sfr(t.link.protocol, t.link.state, t.device, t.host, lock);
    debug::TargetPeripheralBus bus;
    bus.bind({&t.link.protocol, &t.link.state, &t.device, &sfr, nullptr, &t.spaces});
    debug::DurnetMemory &durnet = t.spaces.durnet();
    const std::uint32_t first = kPage * debug::durnet::PageSize;

    for (auto _ : state) {
        state.PauseTiming();
        durnet.FreeDurnetBuffers();
        t.server.with([&](sim::AdapterSim &) {
            for (std::uint32_t i = 0; i < debug::durnet::PageSize; ++i)
                model->flash[first + i] = std::uint8_t(0xF0 | (i % 15));
        });
        std::array<std::uint8_t, debug::durnet::PageSize> page{};
        durnet.ReadDurnetFlash(&bus, page.data(), first, debug::durnet::PageSize);
        for (std::uint8_t &b : page)
            b &= 0x7F;
        durnet.WriteDurnetFlashImage(debug::durnet::PageSize, first, page.data());
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        const double programFrames = framesOf(t, [&] { durnet.ProgramDurnetFlash(bus); });
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - t0).count();

        state.PauseTiming();
        // One byte write's accesses, each alone.
        std::uint8_t pair[2] = {}, one = 0;
        double sequence = 0;
        sequence += framesOf(t, [&] { bus.readXdata(2, debug::durnet::FlashAddress, pair); });
        sequence += framesOf(t, [&] { bus.writeXdata(2, debug::durnet::FlashAddress, pair); });
        sequence += framesOf(t, [&] { bus.readXdata(1, debug::durnet::KeyPrefix, &one); });
        for (int k = 0; k < 2; ++k)
            sequence += framesOf(t, [&] { bus.writeXdata(2, debug::durnet::KeyPrefix, pair); });
        const std::uint8_t data[2] = {debug::durnet::kByteWriteLead, 0xFF};
        sequence += framesOf(t, [&] { bus.writeXdata(2, debug::durnet::FlashData, data); });
        sequence += framesOf(t, [&] { bus.readXdata(1, debug::durnet::Status, &one); });
        sequence += framesOf(t, [&] { bus.writeXdata(2, debug::durnet::FlashAddress, pair); });
        const int programmed = t.server.with([&](sim::AdapterSim &) {
            const int n = model->erasedPages.empty() ? model->bytesProgrammed : -1;
            model->bytesProgrammed = 0;
            return n;
        });
        if (programmed != int(debug::durnet::PageSize))
            state.SkipWithError("the page was not programmed as asked");
        state.counters["frames_per_byte"] = programFrames / programmed;
        state.counters["frames_per_sequence"] = programFrames / programmed / sequence;
        state.counters["program_ms"] = ms;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DurnetPageProgram)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
