// Object-file loading against the floor of reading and summing the same bytes, and the
// lookups the debugger runs on every halt. Two inputs: a real SDCC object, built on the first
// run from a generated C file (make_sdcc_object.py, needs sdcc and python3), and a synthetic
// banked object. Run by hand:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
//   cmake --build build-rel --target objfiles_bench && build-rel/bench/objfiles/objfiles_bench
// On a busy machine the ratios hold best with the rows interleaved:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// The load rows include the first exact-name and address lookups, since the tables build some
// indexes on first use; the EveryIndex rows add the lookups that build the rest.
#include "objfiles/sym_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace qm::objfiles;

namespace {

void record(std::string &out, unsigned type, const std::string &payload)
{
    const std::size_t length = payload.size() + 1;
    std::string rec;
    rec += char(type);
    rec += char(length & 0xFF);
    rec += char(length >> 8);
    rec += payload;
    unsigned sum = 0;
    for (unsigned char c : rec)
        sum += c;
    rec += char((0x100 - (sum & 0xFF)) & 0xFF);
    out += rec;
}

void u8(std::string &s, unsigned v) { s += char(v & 0xFF); }
void u16(std::string &s, unsigned v)
{
    u8(s, v);
    u8(s, v >> 8);
}
void name(std::string &s, const std::string &n)
{
    u8(s, unsigned(n.size()));
    s += n;
}

// A banked absolute object with `scale` x (64 KB of code, 20,000 symbols, 100,000 lines) spread
// over 1,000 x scale functions: each function has a scope, 20 symbols and 100 lines.
std::string generate(int scale)
{
    std::string out;
    std::string p;
    name(p, "big");
    u8(p, 0);
    u8(p, 0);
    record(out, 0x02, p);
    record(out, 0x2E, std::string(24, '\0'));
    p.clear();
    u8(p, 0);
    name(p, "BIG");
    record(out, 0x10, p);
    const int functions = 1000 * scale;
    int line = 1;
    unsigned address = 0;
    for (int f = 0; f < functions; ++f) {
        const std::string fn = "function_" + std::to_string(f);
        p.clear();
        u8(p, 2);
        name(p, fn);
        record(out, 0x10, p);
        p.clear();
        u8(p, 0);
        for (int s = 0; s < 20; ++s) {
            u8(p, 0);
            u8(p, 2);
            u16(p, unsigned(s));
            u8(p, 0);
            name(p, "sym_" + std::to_string(f) + "_" + std::to_string(s));
        }
        record(out, 0x12, p);
        p.clear();
        u8(p, 3);
        for (int l = 0; l < 100; ++l, ++line, ++address) {
            u8(p, address / 0x8000);
            u16(p, address % 0x8000);
            u16(p, unsigned(line));
        }
        record(out, 0x12, p);
        p.clear();
        u8(p, 5);
        name(p, fn);
        record(out, 0x10, p);
    }
    for (int c = 0; c < 64 * scale; ++c) {
        p.clear();
        u8(p, 0);
        u16(p, unsigned(c * 1024) & 0xFFFF);
        for (int i = 0; i < 1024; ++i)
            u8(p, unsigned(i * 7 + c));
        record(out, 0x06, p);
    }
    p.clear();
    name(p, "big");
    p += std::string(4, '\0');
    record(out, 0x04, p);
    return out;
}

// The SDCC object, built once into the temp folder; "" when it cannot be built.
std::string sdccObject()
{
    namespace fs = std::filesystem;
    static const std::string path = [] {
        const fs::path dir = fs::temp_directory_path() / "qm_bench_sdcc";
        const fs::path omf = dir / "big.omf";
        const fs::path script = QM_SDCC_OBJECT_SCRIPT;
        std::error_code ec;
        if (fs::exists(omf, ec) && fs::last_write_time(omf, ec) >= fs::last_write_time(script, ec))
            return omf.string();
        std::fprintf(stderr, "building the SDCC object in %s (about a minute)\n",
                     dir.string().c_str());
        const std::string command = "python3 '" + script.string() + "' '" + dir.string()
                                    + "' > '" + (dir.string() + ".log") + "' 2>&1";
        if (std::system(command.c_str()) != 0 || !fs::exists(omf, ec)) {
            std::fprintf(stderr, "no SDCC object (see %s.log): its rows are skipped\n",
                         dir.string().c_str());
            return std::string();
        }
        return omf.string();
    }();
    return path;
}

// Scale 0 is the SDCC object, 1 and up the synthetic one.
std::string fileFor(int scale)
{
    if (scale == 0)
        return sdccObject();
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("qm_bench_big_" + std::to_string(scale) + ".omf"))
                                 .string();
    if (!std::filesystem::exists(path)) {
        std::ofstream o(path, std::ios::binary);
        const std::string bytes = generate(scale);
        o.write(bytes.data(), std::streamsize(bytes.size()));
    }
    return path;
}

void BM_ReadAndSumBytes(benchmark::State &state)
{
    const std::string path = fileFor(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("no SDCC object");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes(std::filesystem::file_size(path));
        in.read(bytes.data(), std::streamsize(bytes.size()));
        unsigned sum = 0;
        for (char c : bytes)
            sum += static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
        size = bytes.size();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}

// A name each input holds, spelled as its records spell it, and in other capitals.
const char *knownName(int scale) { return scale == 0 ? "i" : "sym_0_0"; }
const char *knownNameOtherCase(int scale) { return scale == 0 ? "I" : "SYM_0_0"; }

// The load, then the first lookups of a halt: a symbol by its exact name and the line at an
// address. The tables leave the indexes of case-blind names and of lines by file to their
// first lookup; with `everyIndex` the row makes those lookups too, so it counts every index.
void loadAndLookUp(benchmark::State &state, bool everyIndex)
{
    const int scale = int(state.range(0));
    const std::string path = fileFor(scale);
    if (path.empty()) {
        state.SkipWithError("no SDCC object");
        return;
    }
    std::size_t symbols = 0, lines = 0;
    for (auto _ : state) {
        CSymFile sym;
        bool types = false;
        if (!sym.LoadSymbols(path, types))
            state.SkipWithError(sym.lastError().c_str());
        OmfSymbolRecord rec;
        OmfLineRecord line;
        if (!sym.FindSymbol(knownName(scale), rec) || !sym.GetLineRecordAt(rec.address, line))
            benchmark::DoNotOptimize(rec);
        if (everyIndex) {
            benchmark::DoNotOptimize(sym.FindSymbol(knownNameOtherCase(scale), rec));
            benchmark::DoNotOptimize(sym.FindLineAddress(int(line.line), line.module));
        }
        symbols = sym.tables().symbols.size();
        lines = sym.tables().lines.size();
    }
    state.counters["symbols"] = double(symbols);
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(
        std::int64_t(state.iterations() * std::filesystem::file_size(path)));
}

void BM_LoadObjectFile(benchmark::State &state) { loadAndLookUp(state, false); }
void BM_LoadObjectFileEveryIndex(benchmark::State &state) { loadAndLookUp(state, true); }

void BM_FindSymbolByName(benchmark::State &state)
{
    const int scale = int(state.range(0));
    CSymFile sym;
    bool types = false;
    sym.LoadSymbols(fileFor(scale), types);
    std::mt19937 rng(1);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i)
        names.push_back("sym_" + std::to_string(rng() % (1000 * scale)) + "_"
                        + std::to_string(rng() % 20));
    std::size_t i = 0;
    OmfSymbolRecord rec;
    for (auto _ : state)
        benchmark::DoNotOptimize(sym.FindSymbol(names[i++ & 1023], rec));
}

void BM_LineByAddress(benchmark::State &state)
{
    const int scale = int(state.range(0));
    CSymFile sym;
    bool types = false;
    sym.LoadSymbols(fileFor(scale), types);
    std::mt19937 rng(2);
    std::vector<std::int32_t> addresses;
    for (int i = 0; i < 1024; ++i)
        addresses.push_back(std::int32_t(rng() % (100000u * unsigned(scale))));
    std::size_t i = 0;
    OmfLineRecord rec;
    for (auto _ : state)
        benchmark::DoNotOptimize(sym.GetLineRecordAt(addresses[i++ & 1023], rec));
}

// The SDCC object's static locals are all named `i`, one per function.
constexpr const char *kRepeatedName = "i";

bool loadSdcc(benchmark::State &state, CSymFile &sym)
{
    bool types = false;
    if (sdccObject().empty() || !sym.LoadSymbols(sdccObject(), types)) {
        state.SkipWithError("no SDCC object");
        return false;
    }
    return true;
}

void BM_FindSymbolRepeatedName(benchmark::State &state)
{
    CSymFile sym;
    if (!loadSdcc(state, sym))
        return;
    OmfSymbolRecord rec;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sym.FindSymbol(kRepeatedName, rec));
        benchmark::DoNotOptimize(rec);
    }
    state.counters["records"] = double(sym.tables().symbolsNamed(kRepeatedName).size());
}

// The floor of the lookup above: a plain binary search for the first record of the name in
// the same index, and the record copied out.
void BM_BinarySearchRepeatedName(benchmark::State &state)
{
    CSymFile sym;
    if (!loadSdcc(state, sym))
        return;
    const SymbolTables &t = sym.tables();
    t.buildNameIndex(); // a load leaves it to the first lookup of every record of a name
    OmfSymbolRecord rec;
    for (auto _ : state) {
        const std::string name = kRepeatedName;
        const auto it = std::lower_bound(
            t.nameIndex.begin(), t.nameIndex.end(), std::string_view(name),
            [&](std::uint32_t i, std::string_view v) { return t.name(t.symbols[i].name) < v; });
        if (it != t.nameIndex.end() && t.name(t.symbols[*it].name) == name)
            rec = t.symbol(*it);
        benchmark::DoNotOptimize(rec);
    }
}

} // namespace

// Argument 0 is the SDCC object; 1 the synthetic 64 KB / 20,000 symbols / 100,000 lines one,
// 2 doubles it, so the load's growth can be read against the floor's.
BENCHMARK(BM_ReadAndSumBytes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadObjectFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadObjectFileEveryIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindSymbolRepeatedName);
BENCHMARK(BM_BinarySearchRepeatedName);
BENCHMARK(BM_FindSymbolByName)->Arg(1)->Arg(2);
BENCHMARK(BM_LineByAddress)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
