// The UART terminal's receive: 1 MiB and 4 MiB through OnUartData in 63-byte chunks (one
// report's payload) to the offscreen display, as text with a line end every 80 bytes and as
// hex. The floor, in the same run, appends the same display text in one call. A view that
// stays linear keeps time / floor flat from 1 to 4 MiB; one that lays out the whole text per
// chunk grows it about fourfold. Run by hand: cmake -DQM_BUILD_BENCH=ON, then
// build-*/bench/adapter/terminal_bench.

#include "bench/support/qt_bench_main.h"
#include "tests/adapter/fake_tool_host.h"

#include "adapter/gui/terminal_dlg.h"
#include "adapter/target_link.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <chrono>
#include <memory>
#include <string>

using namespace qm;

namespace {

using Clock = std::chrono::steady_clock;
constexpr qsizetype kChunk = 63;

// Printable lines of 80 bytes with CR LF, or the same bytes for the hex form.
QByteArray received(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const qsizetype column = i % 80;
        bytes.append(column == 78 ? '\r' : column == 79 ? '\n' : char('!' + (i * 7) % 90));
    }
    return bytes;
}

struct Terminal
{
    Terminal()
    {
        dialog.resize(640, 480);
        dialog.show();
        QApplication::processEvents();
    }
    adapter::LoggingLinkHost linkHost;
    adapter::TargetLink link{linkHost};
    adapter::test::FakeToolHost tools;
    adapter::CTerminalDlg dialog{link.uart, link.daisytab, tools};
};

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_TerminalReceive(benchmark::State &state)
{
    const bool hex = state.range(1) != 0;
    const QByteArray data = received(state.range(0) << 20);
    double chunked = 0, floor = 0;
    for (auto _ : state) {
        std::string shown;
        {
            Terminal t;
            t.dialog.setHexFormat(hex);
            const auto t0 = Clock::now();
            for (qsizetype at = 0; at < data.size(); at += kChunk)
                t.dialog.OnUartData(data.mid(at, kChunk));
            QApplication::processEvents();
            chunked += secondsSince(t0);
            shown = t.dialog.received().display(hex);
        }
        Terminal t;
        const QString text = QString::fromLatin1(shown.data(), qsizetype(shown.size()));
        const auto t0 = Clock::now();
        QTextCursor end(t.dialog.display()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        t.dialog.display()->moveCursor(QTextCursor::End);
        QApplication::processEvents();
        floor += secondsSince(t0);
    }
    state.counters["ratio"] = chunked / floor;
    state.counters["chunked_s"] = chunked / double(state.iterations());
    state.counters["floor_s"] = floor / double(state.iterations());
}

BENCHMARK(BM_TerminalReceive)
    ->ArgNames({"MiB", "hex"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
