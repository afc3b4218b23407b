// A clean SDCC build of a generated project (40 C modules, main and 2 assembly modules) through
// the build road, against the floor of the same argument vectors run by a bare spawn-and-wait.
// Run by hand:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
//   cmake --build build-bench --target toolchain_bench
//   build-bench/bench/toolchain/toolchain_bench
#include "toolchain/build_host.h"
#include "toolchain/build_road.h"
#include "toolchain/tool_argv.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_process.h"
#include "toolchain/tool_defaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qm::toolchain;

namespace {

// Keeps the Build pane's text: the commands the road ran are read back from it.
class PaneHost : public SilentBuildHost
{
public:
    void appendBuildOutput(const std::string &text) override { pane += text; }
    // commands() parses whatever text is in the pane, so it is this clear that keeps the commands
    // of earlier builds out of its result.
    void clearBuildOutput() override { pane.clear(); }
    void clearListOutput() override { }
    std::string pane;
};

// The generated sources, the build record and the road that builds them. The folder name is fixed
// and the folder is wiped at both ends of the object's life, so only one run at a time can use it.
struct Project
{
    Project()
    {
        folder = fs::temp_directory_path() / "qm-build-bench";
        fs::remove_all(folder);
        fs::create_directories(folder);
        RememberedTools tools{kVendorSdcc, "", "", ""};
        record = NewBuildConfig(true, {}, tools);
        record->workspacePath = (folder / "bench.wsp").string();
        std::string calls;
        for (int m = 0; m < 40; ++m) {
            const std::string name = "mod" + std::to_string(m);
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete before it is added. For m = 3 this writes mod3.c, whose mod3_add returns a
            // + b * 3, and main.c later gets the line x += mod3_add(x, 3).
            std::ofstream(folder / (name + ".c"))
                << "int " << name << "_add(int a, int b) { return a + b * " << m << "; }\n"
                << "unsigned char " << name << "_sum(const unsigned char *p, int n)\n"
                << "{ unsigned char s = 0; while (n--) s += *p++; return s; }\n";
            add(name + ".c");
            calls += "    x += " + name + "_add(x, " + std::to_string(m) + ");\n";
        }
        std::ofstream(folder / "main.c")
            << "void nop1(void);\nvoid nop2(void);\n"
            << [&] {
                   std::string decls;
                   for (int m = 0; m < 40; ++m)
                       decls += "int mod" + std::to_string(m) + "_add(int a, int b);\n";
                   return decls;
               }()
            << "void main(void)\n{\n    volatile int x = 1;\n" << calls
            << "    nop1();\n    nop2();\n}\n";
        add("main.c");
        for (const char *a : {"nop1", "nop2"}) {
            // The label has a leading underscore because SDCC puts one before C names: nop1() in
            // main.c links to _nop1.
            std::ofstream(folder / (std::string(a) + ".asm"))
                << "\t.module " << a << "\n\t.globl _" << a << "\n\t.area CSEG (CODE)\n_" << a
                << ":\n\tnop\n\tret\n";
            add(std::string(a) + ".asm");
        }
        // The road gets a plain pointer, while record keeps the ownership. It is declared before
        // road and so outlives it.
        road.setRecord(record.get());
    }
    ~Project() { fs::remove_all(folder); }
    void add(const std::string &name)
    {
        AddFileToGroup(*record, "", (folder / name).string(), 0);
        AddFileToBuild(*record, name, false);
    }
    // The argument vectors of the last build, as the Build pane shows them.
    std::vector<std::vector<std::string>> commands() const
    {
        std::vector<std::vector<std::string>> out;
        std::istringstream lines(host.pane);
        std::string line;
        while (std::getline(lines, line)) {
            // The match is on the whole line, and only the one line after a heading is taken as a
            // command. If the road's heading text changes, its commands drop out of the list and
            // the floor looks cheaper than it is.
            if (line == "Compiling...." || line == "Assembling...." || line == "Linking....") {
                std::string command;
                std::getline(lines, command);
                out.push_back(splitCommandLine(command));
            }
        }
        return out;
    }

    fs::path folder;
    std::unique_ptr<ProjectBuildConfig> record;
    PaneHost host;
    BuildRoad road{host};
};

Project &project()
{
    // Built on the first call, when a benchmark runs, and not while the BENCHMARK lines register;
    // later calls share the same files and road.
    static Project p;
    return p;
}

void BM_RoadCleanBuild(benchmark::State &state)
{
    for (auto _ : state) {
        project().road.Rebuild();
        if (!project().road.lastBuildSucceeded()) {
            state.SkipWithError("the build failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
}
// The work is done in child processes, which this process's own CPU time would miss, so wall time
// is used.
BENCHMARK(BM_RoadCleanBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSpawnFloor(benchmark::State &state)
{
    // An untimed build that puts the commands in the pane, so this benchmark also works when a
    // filter selects it alone.
    project().road.Rebuild();
    const auto commands = project().commands();
    const QString folder = QString::fromStdString(project().folder.string());
    const QString out = folder + "/bare.out";
    for (auto _ : state) {
        // Strictly one after another in the road's order, since the link needs the object files of
        // the earlier commands.
        for (const auto &argv : commands) {
            QProcess p;
            QStringList args;
            for (std::size_t i = 1; i < argv.size(); ++i)
                args << QString::fromStdString(argv[i]);
            p.setWorkingDirectory(folder);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setStandardOutputFile(out);
            p.start(QString::fromStdString(argv[0]), args);
            // No time limit. Without the wait, p's destructor would kill the tool while it was
            // still running.
            p.waitForFinished(-1);
        }
    }
    // With one command for each source and one for the link this is 41 + 2 + 1 = 44; zero means
    // that no heading was found in the pane.
    state.counters["tools"] = static_cast<double>(commands.size());
}
BENCHMARK(BM_BareSpawnFloor)->Unit(benchmark::kMillisecond)->UseRealTime();


// One short tool, run by the road's runner and by a bare spawn-and-wait.
void BM_RunnerTrue(benchmark::State &state)
{
    // One runner serves every iteration, while BM_BareTrue makes a new QProcess each time, so
    // construction is timed only there.
    ToolProcess process;
    ToolRun run;
    run.program = "/bin/true";
    run.workingFolder = project().folder.string();
    run.outputPath = (project().folder / "true.out").string();
    for (auto _ : state)
        process.run(run);
}
BENCHMARK(BM_RunnerTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareTrue(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QString::fromStdString((project().folder / "true.out").string()));
        p.start("/bin/true", {});
        p.waitForFinished(-1);
    }
}
BENCHMARK(BM_BareTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Written out in place of BENCHMARK_MAIN so that a QCoreApplication exists while the benchmarks
// start processes. The exit code is 0 even when a benchmark was skipped with an error.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
