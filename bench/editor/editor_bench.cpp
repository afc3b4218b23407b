// Opening and colouring a generated C file of about 8 MB and 250,000 lines, against the floor
// of reading and summing the same bytes. Run by hand, offscreen, in a Release build:
// cmake -DQM_BUILD_BENCH=ON, then QT_QPA_PLATFORM=offscreen build-*/bench/editor/editor_bench.

#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"

#include "bench/support/qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

using namespace qm;

namespace {

std::string generatedSource(int copies)
{
    const std::string block = "/* a block comment\n   over two lines */\n"
                              "static unsigned char counter_a = 0x12; // the counter\n"
                              "void bump(void) { counter_a++; if (counter_a > 200) counter_a = 0; }\n"
                              "const char *text = \"a string with \\\"escapes\\\"\";\n"
                              "__xdata __at(0x1000) unsigned int table[16];\n";
    std::string text;
    text.reserve(block.size() * size_t(copies));
    for (int i = 0; i < copies; ++i)
        text += block;
    return text;
}

const std::filesystem::path &sourceFile(int scale)
{
    static std::filesystem::path paths[3];
    std::filesystem::path &path = paths[scale];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path()
            / ("qm_editor_bench_" + std::to_string(scale) + ".c");
        // About 8 MB and 250,000 lines per scale step.
        std::ofstream(path, std::ios::binary) << generatedSource(41700 * scale);
    }
    return path;
}

void Floor(benchmark::State &state)
{
    const auto path = sourceFile(1).string();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        benchmark::DoNotOptimize(std::accumulate(bytes.begin(), bytes.end(), 0u));
    }
}
BENCHMARK(Floor)->Unit(benchmark::kMillisecond);

// The document load, the view shown and its first screen coloured.
void Open(benchmark::State &state)
{
    const auto path = sourceFile(1).string();
    for (auto _ : state) {
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        editor::DocumentManager documents(area, nullptr);
        documents.registerLanguages(QM_SOURCE_DIR "/resources/IDEfiles", nullptr);
        if (!documents.openSourceFile(path))
            state.SkipWithError("open failed");
        QApplication::processEvents();
        benchmark::DoNotOptimize(documents.activeView());
        state.PauseTiming();
        documents.sourceDocuments().closeAllDocuments();
        state.ResumeTiming();
    }
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond);

// Colouring the whole text; twice the text should take about twice the time.
void ColourAll(benchmark::State &state)
{
    const auto path = sourceFile(int(state.range(0))).string();
    QMdiArea area;
    editor::DocumentManager documents(area, nullptr);
    documents.registerLanguages(QM_SOURCE_DIR "/resources/IDEfiles", nullptr);
    documents.openSourceFile(path);
    editor::CZedView *view = documents.activeView();
    for (auto _ : state) {
        view->SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
        view->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    }
    state.SetBytesProcessed(int64_t(state.iterations())
                            * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(ColourAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
