// One watch-window refresh on a simulated C2 part over the serial pty: a page of 32 scalars in
// internal RAM, 16 in external RAM across four blocks, a char array of 16 and a structure of 8
// members. Its adapter frames and time against a floor measured in the same run: each distinct
// 64-byte block of each space read once. Without the pass cache every watch is an exchange of
// its own; with it the frames must equal the floor's.
// Run by hand: cmake -DQM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release, then
// build-*/bench/views/watch_bench.

#include "bench/support/qt_bench_main.h"
#include "bench/support/sim_c2_target.h"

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

// The page's target: the debug engine's memory spaces over the simulated part.
class SpacesMemory final : public views::WatchMemory
{
public:
    explicit SpacesMemory(debug::MemorySpaces &spaces) : m_spaces(spaces) { }
    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space) override
    {
        return m_spaces.ReadTargetMemory(buffer, address, length, space);
    }
    std::int32_t write(const std::uint8_t *, std::uint32_t, std::uint32_t, std::uint8_t) override
    {
        return 0;
    }
    bool connected() const override { return true; }
    std::int32_t commit(const std::uint8_t *, std::uint32_t, std::uint32_t,
                        std::uint8_t) override
    {
        return -1;
    }
    std::int32_t readSfrSnapshot(std::uint8_t *, std::uint8_t, std::uint32_t,
                                 std::uint16_t) override
    {
        return -1;
    }
    void setPassCache(bool on) override
    {
        if (!useCache)
            return;
        if (on)
            m_spaces.clearXdataReadCache();
        m_spaces.setXdataReadCacheSwitch(on);
    }
    bool useCache = true;

private:
    debug::MemorySpaces &m_spaces;
};

class Symbols final : public views::WatchSymbolSource
{
public:
    std::vector<objfiles::OmfSymbolRecord> table;
    bool FindSymbol(const std::string &name, objfiles::OmfSymbolRecord &out) const override
    {
        for (const auto &r : table) {
            if (r.name == name) {
                out = r;
                return true;
            }
        }
        return false;
    }
    bool FindSymbolInModule(const std::string &name, const std::string &, int,
                            objfiles::OmfSymbolRecord &out) const override
    {
        return FindSymbol(name, out);
    }
    bool LookupScopedSymbol(const std::string &name, const std::string &, const std::string &,
                            objfiles::OmfSymbolRecord &out) const override
    {
        return FindSymbol(name, out);
    }
};

class Context final : public views::WatchContext
{
public:
    int vendor() const override { return 5; }
    int family() const override { return 15; }
    std::string activeDocumentPath() const override { return {}; }
    bool connectedIdle() const override { return true; }
    std::optional<int> askSfrPage() override { return std::nullopt; }
};

objfiles::OmfSymbolRecord symbol(const std::string &name, int memoryClass, int address,
                                 int type)
{
    objfiles::OmfSymbolRecord r;
    r.name = name;
    r.symInfo = std::uint32_t(memoryClass);
    r.address = address;
    r.displayType = type;
    return r;
}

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
    SpacesMemory memory(t.spaces);
    Symbols symbols;
    Context context;
    views::WatchBook book(memory, symbols, context);
    std::set<std::pair<int, int>> blocks; // (space, block) the page touches
    const auto add = [&](objfiles::OmfSymbolRecord r, const std::string &typed, int size) {
        symbols.table.push_back(r);
        book.addRecord(r, typed, -1);
        for (int a = r.address; a < r.address + size; ++a)
            blocks.insert({int(r.symInfo), a / 64});
    };
    for (int i = 0; i < 32; ++i)
        add(symbol("d" + std::to_string(i), Data, 0x30 + i, UnsignedChar), "d" + std::to_string(i),
            1);
    for (int i = 0; i < 16; ++i) {
        const int at = (i / 4) * 0x40 + (i % 4) * 2;
        add(symbol("x" + std::to_string(i), Xdata, at, Int), "x" + std::to_string(i), 2);
    }
    add(symbol("text", Data, 0x50, SignedChar), "text[15][00]", 16);
    objfiles::OmfSymbolRecord s = symbol("rec", Data, 0x68, objfiles::TypeStruct);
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
