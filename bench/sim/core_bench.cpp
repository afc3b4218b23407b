// The simulated 8051 core running a loop of the instructions compiled C spends its time in
// (external data through DPTR, direct and indirect RAM, an SFR read and write, a counted
// jump) on a family-0 part with no peripheral hook attached, through the run loop the adapter
// uses: its time per machine cycle. BM_CoreWithHooks attaches an SFR hook on another address
// and an xdata hook on a range the loop does not touch, which must cost the loop little.
// Run by hand: cmake -DQM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release, then
// build-*/bench/sim/sim_bench.

#include "sim/family_table.h"
#include "sim/target_model.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace qm::sim;

namespace {

// start: MOV DPTR,#0100h; MOV R7,#0; MOV R0,#40h
// loop:  MOVX A,@DPTR; ADD A,R7; MOVX @DPTR,A; INC DPTR; MOV 30h,A; MOV P1,A; MOV A,P1;
//        XRL A,#55h; MOV @R0,A; INC R0; DJNZ R7,loop; SJMP start
const std::vector<std::uint8_t> kLoop = {
    0x90, 0x01, 0x00, 0x7F, 0x00, 0x78, 0x40,             // 0000
    0xE0, 0x2F, 0xF0, 0xA3, 0xF5, 0x30, 0xF5, 0x90, 0xE5, // 0007
    0x90, 0x64, 0x55, 0xF6, 0x08, 0xDF, 0xF0, 0x80, 0xE7, // 0010
};

class QuietSfr final : public SfrHook
{
public:
    std::uint8_t readSfr(std::uint8_t, std::uint8_t) override { return 0; }
    void writeSfr(std::uint8_t, std::uint8_t, std::uint8_t) override { }
};

class QuietXdata final : public XdataHook
{
public:
    std::uint8_t readXdata(std::uint16_t) override { return 0; }
    void writeXdata(std::uint16_t, std::uint8_t) override { }
};

void runLoop(benchmark::State &state, bool hooks)
{
    TargetModel model(*findFamily(0));
    for (std::uint32_t a = 0; a < kLoop.size(); ++a)
        model.setCodeByte(a, kLoop[a]);
    QuietSfr sfr;
    QuietXdata xdata;
    if (hooks) {
        model.attachSfrHook(0xA0, TargetModel::kEveryPage, sfr);
        model.attachXdataHook(0x8000, 0x100, xdata);
    }
    // The loop's cycles per instruction, counted once by stepping it.
    constexpr int kInstructions = 100'000;
    std::int64_t cycles = 0;
    {
        TargetModel counter(*findFamily(0));
        for (std::uint32_t a = 0; a < kLoop.size(); ++a)
            counter.setCodeByte(a, kLoop[a]);
        for (int i = 0; i < kInstructions; ++i)
            cycles += counter.core().step();
    }
    for (auto _ : state) {
        model.resetCore();
        benchmark::DoNotOptimize(model.advance(kInstructions));
    }
    state.counters["ns_per_cycle"] = benchmark::Counter(
        double(cycles) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Core(benchmark::State &state) { runLoop(state, false); }
void BM_CoreWithHooks(benchmark::State &state) { runLoop(state, true); }

BENCHMARK(BM_Core)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreWithHooks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
