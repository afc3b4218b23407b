// Find in Files over a generated tree of 4,000 source files, for a rare and a common word,
// against the floor of `grep -rn` on the same warm tree read through a pipe (GNU grep stops early
// when its output is /dev/null). Run by hand:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
//   cmake --build build-bench --target find_in_files_bench
//   build-bench/bench/app/find_in_files_bench
#include "app/find_in_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace qm::app;

namespace {

struct Tree
{
    Tree()
    {
        root = fs::temp_directory_path() / "qm-find-bench";
        fs::remove_all(root);
        std::mt19937 random(11);
        const char *words[] = {"mov", "a,", "@r0", "acall", "djnz", "r7,", "loop", "inc",
                               "dptr", "movx", "setb", "clr", "ret", "push", "pop", "acc"};
        for (int f = 0; f < 4000; ++f) {
            const fs::path folder
                = root / fs::path("m").concat(std::to_string(f % 40))
                / fs::path("s").concat(std::to_string(f % 7));
            fs::create_directories(folder);
            std::string text;
            for (int line = 0; line < 120; ++line) {
                text += "\t";
                for (int w = 0; w < 5; ++w) {
                    text += words[random() % std::size(words)];
                    text += ' ';
                }
                if (line == 60 && f % 500 == 0)
                    text += "rareword";
                text += "\n";
            }
            std::ofstream(folder / fs::path("f").concat(std::to_string(f)).concat(".asm"),
                          std::ios::binary)
                << text;
        }
    }
    ~Tree() { fs::remove_all(root); }
    fs::path root;
};

Tree &tree()
{
    static Tree t;
    return t;
}

struct CountingSink : FindResultSink
{
    void clear() override { }
    void append(const std::string &text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

const char *wordOf(int which)
{
    return which == 0 ? "rareword" : "djnz";
}

void BM_FindInFiles(benchmark::State &state)
{
    const FindInFilesSettings settings{wordOf(int(state.range(0))), "*.*",
                                       tree().root.string(), true, false, true};
    for (auto _ : state) {
        CountingSink sink;
        std::atomic<bool> running{true};
        benchmark::DoNotOptimize(searchFiles(settings, running, sink));
        benchmark::DoNotOptimize(sink.bytes);
    }
}
BENCHMARK(BM_FindInFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GrepFloor(benchmark::State &state)
{
    std::string command = "grep -rnF ";
    command.append(wordOf(int(state.range(0)))).append(" '").append(tree().root.string());
    command += '\'';
    for (auto _ : state) {
        FILE *pipe = ::popen(command.c_str(), "r");
        char buffer[65536];
        std::size_t bytes = 0;
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            bytes += n;
        ::pclose(pipe);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_GrepFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
