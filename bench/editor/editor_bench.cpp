// Opening and colouring generated C files of 8 MB and 50 MB, against a plain QsciScintilla with
// the engine's own C++ lexer on the same text in the same run, and against the floor of reading
// and summing the bytes. Run by hand, offscreen, in a Release build:
// cmake -DQM_BUILD_BENCH=ON, then QT_QPA_PLATFORM=offscreen build-*/bench/editor/editor_bench.

#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"

#include "bench/support/qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <string>

using namespace qm;

namespace {

std::string generatedSource(std::size_t bytes)
{
    const std::string block
        = "/* a block comment\n   over two lines */\n"
          "static unsigned char counter_a = 0x12; // the counter\n"
          "void bump(void) { counter_a++; if (counter_a > 200) counter_a = 0; }\n"
          "const char *text = \"a string with \\\"escapes\\\"\";\n"
          "__xdata __at(0x1000) unsigned int table[16];\n";
    std::string text;
    text.reserve(bytes + block.size());
    while (text.size() < bytes)
        text += block;
    return text;
}

const std::filesystem::path &sourceFile(int megabytes)
{
    static std::map<int, std::filesystem::path> paths;
    std::filesystem::path &path = paths[megabytes];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path()
            / ("qm_editor_bench_" + std::to_string(megabytes) + ".c");
        std::ofstream(path, std::ios::binary) << generatedSource(megabytes * 1000000ull);
    }
    return path;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Floor(benchmark::State &state)
{
    const auto path = sourceFile(8);
    for (auto _ : state) {
        const std::string bytes = readFile(path);
        benchmark::DoNotOptimize(std::accumulate(bytes.begin(), bytes.end(), 0u));
    }
}
BENCHMARK(Floor)->Unit(benchmark::kMillisecond);

// The document load, the view shown and its first screen coloured.
void Open(benchmark::State &state)
{
    const auto path = sourceFile(8).string();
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

// One editor with the file open and its first screen shown: ours through the document manager
// as the program opens it, or a plain component with the engine's C++ lexer.
struct Editor
{
    Editor(bool ours, const std::filesystem::path &path)
    {
        area.resize(800, 600);
        area.show();
        if (ours) {
            documents = std::make_unique<editor::DocumentManager>(area, nullptr);
            documents->registerLanguages(QM_SOURCE_DIR "/resources/IDEfiles", nullptr);
            documents->openSourceFile(path.string());
            view = documents->activeView();
        } else {
            plain = new QsciScintilla;
            plain->setLexer(new QsciLexerCPP(plain));
            plain->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0ul, readFile(path).c_str());
            area.addSubWindow(plain)->showMaximized();
            view = plain;
        }
        QApplication::processEvents();
    }
    ~Editor()
    {
        if (documents)
            documents->sourceDocuments().closeAllDocuments();
    }
    long length() const { return view->SendScintilla(QsciScintillaBase::SCI_GETLENGTH); }
    long styled() const { return view->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED); }

    QMdiArea area;
    std::unique_ptr<editor::DocumentManager> documents;
    QsciScintilla *plain = nullptr;
    QsciScintilla *view = nullptr;
};

enum class Who { Ours, Plain };

// The first Ctrl+End in a freshly opened file: the key, then the painting it asks for, which
// colours everything up to the end. Each run opens the file anew (not timed), so no line state
// or style is left from the run before.
void CtrlEnd(benchmark::State &state, Who who)
{
    const auto &path = sourceFile(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>(who == Who::Ours, path);
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(editor->view, &press);
        editor->view->viewport()->repaint();
        // A paint that colours beyond what it shows starts again on the next turn.
        while (editor->styled() < editor->length())
            QApplication::processEvents();
        QApplication::processEvents();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations())
                            * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK_CAPTURE(CtrlEnd, ours, Who::Ours)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CtrlEnd, plain, Who::Plain)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);

// Colouring the whole text again, without painting; twice the text should take about twice
// the time.
void ColourAll(benchmark::State &state, Who who)
{
    const auto &path = sourceFile(int(state.range(0)));
    Editor editor(who == Who::Ours, path);
    for (auto _ : state) {
        editor.view->SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
        editor.view->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    }
    state.SetBytesProcessed(int64_t(state.iterations())
                            * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK_CAPTURE(ColourAll, ours, Who::Ours)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColourAll, plain, Who::Plain)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
