// One watch-window refresh on a simulated C2 part over the serial pty: a page of 32 scalars in
// internal RAM, 16 in external RAM across four blocks, a char array of 16 and a structure of 8
// members. Its adapter frames and time against a floor measured in the same run: each distinct
// 64-byte block of each space read once. Without the pass cache every watch is an exchange of
// its own; with it the frames must equal the floor's.
// Run by hand: cmake -DQM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release, then
// build-*/bench/views/watch_bench.

#include "bench/support/qt_bench_main.h"
#include "bench/support/sim_c2_target.h"
#include "bench/support/sim_watch.h"

#include "objfiles/omf_records.h"
#include "objfiles/omf_type.h"
#include "views/model/watch_page.h"
#include "views/model/watch_types.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <vector>

using namespace qm;
using namespace qm::views::watch_type;

namespace {

objfiles::TypeRef structureOf8()
{
    auto list = std::make_shared<objfiles::OmfTypeNode>();
    list->code = objfiles::TypeMemberList;
    for (int m = 0; m < 8; ++m)
        list->members.push_back({0, objfiles::makeScalar(UnsignedChar), "m" + std::to_string(m)});
    auto node = std::make_shared<objfiles::OmfTypeNode>();
    node->code = objfiles::TypeStruct;
    node->target = list;
    return node;
}

void BM_WatchRefresh(benchmark::State &state)
{
    bench::SimC2Target t;
    if (!t.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    constexpr int Xdata = 1, Data = 2;
    bench::SpacesWatchMemory memory(t.spaces);
    bench::WatchSymbols symbols;
    bench::WatchBenchContext context;
    views::WatchBook book(memory, symbols, context);
    std::set<std::pair<int, int>> blocks; // (space, block) the page touches
    const auto add = [&](objfiles::OmfSymbolRecord r, const std::string &typed, int size) {
        symbols.table.push_back(r);
        book.addRecord(r, typed, -1);
        for (int a = r.address; a < r.address + size; ++a)
            blocks.insert({int(r.symInfo), a / 64});
    };
    for (int i = 0; i < 32; ++i) {
        const std::string name = "d" + std::to_string(i);
        add(bench::watchSymbol(name, Data, 0x30 + i, UnsignedChar), name, 1);
    }
    for (int i = 0; i < 16; ++i) {
        const int at = (i / 4) * 0x40 + (i % 4) * 2;
        const std::string name = "x" + std::to_string(i);
        add(bench::watchSymbol(name, Xdata, at, Int), name, 2);
    }
    add(bench::watchSymbol("text", Data, 0x50, SignedChar), "text[15][00]", 16);
    objfiles::OmfSymbolRecord s = bench::watchSymbol("rec", Data, 0x68, objfiles::TypeStruct);
    s.type = structureOf8();
    add(s, "rec", 8);

    std::vector<std::uint8_t> buffer(64);
    const auto measure = [&](auto fn) {
        const long f0 = t.frames();
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - t0).count();
        return std::pair<double, double>(double(t.frames() - f0), ms);
    };
    for (auto _ : state) {
        const auto floor = measure([&] {
            for (const auto &[space, block] : blocks) {
                t.spaces.ReadTargetMemory(buffer.data(), std::uint32_t(block * 64), 64,
                                          space == Xdata ? views::watch_space::XdataRead
                                                         : views::watch_space::DataRead);
            }
        });
        memory.useCache = true;
        const auto cached = measure([&] { book.RefreshAll(); });
        memory.useCache = false;
        const auto plain = measure([&] { book.RefreshAll(); });
        state.counters["frames_per_floor"] = cached.first / floor.first;
        state.counters["time_per_floor"] = cached.second / floor.second;
        state.counters["uncached_xdata_frames_per_floor"] = plain.first / floor.first;
        state.counters["floor_frames"] = floor.first;
        state.counters["refresh_ms"] = cached.second;
    }
}
BENCHMARK(BM_WatchRefresh)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
