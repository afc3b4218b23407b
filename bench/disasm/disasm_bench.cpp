// The disassembler's sweep over a real SDCC image against a walk by instruction lengths only,
// the floor any sweep must pay. run_bench.py makes the image and passes it:
//   disasm_bench [benchmark flags] IMAGE.hex
#include "hex_code.h"

#include "objfiles/disassembly.h"
#include "objfiles/isa8051/opcode_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qm::bench::CodeBytes g_code;

// The machine is shared: the fastest of the repetitions is the one least disturbed.
double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

void setLines(benchmark::State &state, std::size_t lines)
{
    state.counters["lines"] = double(lines);
    state.counters["per_line"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate
                                              | benchmark::Counter::kInvert);
}

void BM_LengthWalk(benchmark::State &state)
{
    const std::uint8_t *code = g_code.bytes.data();
    const std::size_t size = g_code.bytes.size();
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (std::size_t pos = 0; pos < size; pos += qm::isa8051::instructionLength(code[pos]))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    setLines(state, lines);
}
BENCHMARK(BM_LengthWalk)->ComputeStatistics("min", fastest);

// A fresh vector each time, as a first view of the code does.
void BM_DisassembleBlock(benchmark::State &state)
{
    const qm::objfiles::CDisassembly dis;
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<qm::objfiles::DisassemblyLine> out;
        lines = dis.DisassembleBlock(out, g_code.start, g_code.bytes.data(), g_code.bytes.size(),
                                     g_code.bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
    setLines(state, lines);
}
BENCHMARK(BM_DisassembleBlock)->ComputeStatistics("min", fastest);

// The same vector again, as a refresh of an open window does.
void BM_DisassembleBlockAgain(benchmark::State &state)
{
    const qm::objfiles::CDisassembly dis;
    std::vector<qm::objfiles::DisassemblyLine> out;
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = dis.DisassembleBlock(out, g_code.start, g_code.bytes.data(), g_code.bytes.size(),
                                     g_code.bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
    setLines(state, lines);
}
BENCHMARK(BM_DisassembleBlockAgain)->ComputeStatistics("min", fastest);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: disasm_bench [benchmark flags] IMAGE.hex\n");
        return 2;
    }
    auto code = qm::bench::readHexCode(argv[1]);
    if (!code)
        return 1;
    g_code = std::move(*code);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
