// Find in Files over generated trees, against the floor of `grep -rn` on the same warm tree read
// through a pipe (GNU grep stops early when its output is /dev/null): the worker alone on 4,000
// files for a rare and a common word, and the whole road into the real Find pane, offscreen, on
// 2,000 files and 50 MB with a common word, until the pane holds the last line. Run by hand:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
//   cmake --build build-bench --target find_in_files_bench
//   build-bench/bench/app/find_in_files_bench
#include "app/find_in_files.h"
#include "app/find_in_files_pane.h"
#include "app/output_control_bar.h"

#include "bench/support/qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace qm::app;

namespace {

struct TreeShape
{
    const char *name;
    unsigned seed;
    int files, topFolders, subFolders; ///< no subfolders when 0
    std::size_t words, wordsPerLine;   ///< the first `words` of the list
    int lines;                         ///< per file, or until `bytes`
    std::size_t bytes;
};

struct Tree
{
    explicit Tree(const TreeShape &shape)
    {
        root = fs::temp_directory_path() / shape.name;
        fs::remove_all(root);
        std::mt19937 random(shape.seed);
        const char *words[] = {"mov",  "a,",   "@r0",  "acall", "djnz", "r7,",  "loop", "inc",
                               "dptr", "movx", "setb", "clr",   "ret",  "push", "pop",  "acc",
                               "jnz",  "jz",   "cjne", "orl",   "anl",  "xrl",  "rl",   "sjmp"};
        for (int f = 0; f < shape.files; ++f) {
            fs::path folder = root / fs::path("m").concat(std::to_string(f % shape.topFolders));
            if (shape.subFolders)
                folder /= fs::path("s").concat(std::to_string(f % shape.subFolders));
            fs::create_directories(folder);
            std::string text;
            for (int line = 0; line < shape.lines && text.size() < shape.bytes; ++line) {
                text += "\t";
                for (std::size_t w = 0; w < shape.wordsPerLine; ++w) {
                    text += words[random() % shape.words];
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

// 4,000 files of 120 lines.
Tree &tree()
{
    static Tree t({"qm-find-bench", 11, 4000, 40, 7, 16, 5, 120, SIZE_MAX});
    return t;
}

// 2,000 files of about 25 KB, 50 MB in all; a common word is on about a fifth of the lines.
Tree &largeTree()
{
    static Tree t({"qm-find-pane-bench", 12, 2000, 20, 0, 24, 6, INT_MAX, 25000});
    return t;
}

long long grepLines(const char *word, const fs::path &root)
{
    const std::string command = std::string("grep -rnF ") + word + " '" + root.string() + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[65536];
    long long lines = 0;
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        lines += std::count(buffer, buffer + n, '\n');
    ::pclose(pipe);
    return lines;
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

// The pane as the command feeds it: the worker's batches go through the output bar, which
// shows them on the interface thread.
struct PaneSink : FindResultSink
{
    explicit PaneSink(OutputControlBar &bar) : bar(bar) { }
    void clear() override { bar.clearFind(); }
    void append(const std::string &text) override { bar.appendFindText(text); }
    OutputControlBar &bar;
};

// From the start of the search until the pane holds its closing count. A zero timer ticks once
// per event-loop turn; the longest gap between two ticks is the longest the window was frozen.
void BM_FindPane(benchmark::State &state)
{
    const FindInFilesSettings settings{"djnz", "*.*", largeTree().root.string(), true, false,
                                       true};
    OutputControlBar bar(nullptr);
    bar.resize(900, 300);
    bar.show();
    bar.activateFindTab();
    FindInFilesPane *pane = bar.findPane();
    double longestTurn = 0;
    long long lines = 0;
    for (auto _ : state) {
        PaneSink sink(bar);
        FindInFiles worker;
        std::atomic<bool> finished{false};
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 lastTick = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestTurn = std::max(longestTurn, (now - lastTick) / 1e6);
            lastTick = now;
            if (finished
                && pane->lineText(pane->lineCount() - 1).find("occurrence(s)")
                       != std::string::npos)
                loop.quit();
        });
        clock.start();
        tick.start();
        worker.start(settings, sink, [&] { finished = true; });
        loop.exec();
        lines = pane->lineCount();
        state.PauseTiming();
        bar.clearFind();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["pane_lines"] = double(lines);
}
BENCHMARK(BM_FindPane)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPaneGrepFloor(benchmark::State &state)
{
    long long lines = 0;
    for (auto _ : state)
        lines = grepLines("djnz", largeTree().root);
    state.counters["grep_lines"] = double(lines);
}
BENCHMARK(BM_FindPaneGrepFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
