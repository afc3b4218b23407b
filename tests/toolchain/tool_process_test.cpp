/*
 * Runs a scripted fake tool through ToolProcess and checks how the run ended and what reached the
 * output file. The fixture writes a script, starts the tool in a temporary folder and captures
 * standard output and error together in tmp.out. Further tests end a run by time limit, by a
 * watcher's request or by terminate(), and look up the child's process id to see that nothing is
 * left running. The last test covers the step before a run, turning a configured path into a
 * program that exists here.
 */
#include "toolchain/tool_process.h"

#include "fake_tool.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace qm::toolchain;
using qm::test::FakeTool;
using qm::test::TempDir;
using Outcome = ToolRunResult::Outcome;

namespace {

// Counts the ticks of a run and asks it to stop once `stopAfter` ticks have come.
struct CountingWatcher : ToolProcess::Watcher
{
    void tick() override { ++ticks; }
    // A negative stopAfter means the run isn't asked to stop, so the watcher just counts.
    bool stopRequested() override { return stopAfter >= 0 && ticks >= stopAfter; }
    int ticks = 0;
    int stopAfter = -1;
};

struct RunnerFixture : ::testing::Test
{
    TempDir dir;
    // Declared after the folder it is installed in, because members are set up in the order of
    // declaration.
    FakeTool tool = FakeTool::install(dir.file("bin"), "tool");

    // Replaces the tool's script before each run. The tool's run log isn't reset, so tests can
    // count runs over several calls.
    ToolRunResult run(const std::string &script, std::vector<std::string> args = {},
                      int timeoutMs = 20000, ToolProcess::Watcher *watcher = nullptr)
    {
        tool.script(script);
        ToolProcess process;
        return process.run({tool.pathString(), std::move(args), dir.path().string(),
                            dir.file("tmp.out").string(), timeoutMs},
                           watcher);
    }
    std::string output() { return qm::test::readFile(dir.file("tmp.out")); }
};

// Signal 0 sends nothing and only tests whether the process can be signalled. If it can, the
// process may still be a zombie, which counts as gone.
bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    // A zombie no longer runs; it is its parent's to reap, and its parent is not us.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The state is the third field as long as the command name in the second holds no blank.
    std::string pidText, comm, state;
    stat >> pidText >> comm >> state;
    return state == "Z";
}

} // namespace

TEST_F(RunnerFixture, OutcomesAndCapture)
{
    const std::string big(200 * 1024 / 8, 'x');
    const struct
    {
        const char *name;
        std::string script;
        Outcome outcome;
        int status;
        std::string output;
    } cases[] = {
        {"exit 0", "write ok\\n\nexit 0\n", Outcome::Exited, 0, "ok\n"},
        {"exit 1", "stderr bad\\n\nexit 1\n", Outcome::Exited, 1, "bad\n"},
        {"silent", "exit 0\n", Outcome::Exited, 0, ""},
        {"crash", "write before\\n\ncrash\n", Outcome::Crashed, -1, "before\n"},
        {"merged in order", "write a\nstderr b\nwrite c\n", Outcome::Exited, 0, "abc"},
        {"no final line end", "write last", Outcome::Exited, 0, "last"},
        {"crlf", "write a\\r\\nb\\r\\n", Outcome::Exited, 0, "a\r\nb\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRunResult r = run(c.script);
        EXPECT_EQ(r.outcome, c.outcome);
        // A crash has no exit status to compare, so the -1 in that row isn't checked.
        if (c.outcome == Outcome::Exited) {
            EXPECT_EQ(r.exitStatus, c.status);
        }
        EXPECT_EQ(output(), c.output);
    }
    // A silent success runs once.
    EXPECT_EQ(tool.runs().size(), std::size(cases));

    // 25600 lines of 8 bytes are 204800 bytes, more than the 64 KiB a Linux pipe holds by default,
    // so a tool whose output wasn't taken in time would hang.
    const ToolRunResult r = run("repeat 25600 xxxxxxx\\n\n");
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(output().size(), 25600u * 8);
}

TEST_F(RunnerFixture, ArgumentsFolderAndStdinReachTheTool)
{
    // Each of these would be split, changed or run if the command went through a shell. The empty
    // string at the end has to arrive as an argument too.
    const std::vector<std::string> hostile
        = {"a b",       "q\"uote", "semi;colon", "&", "|", "$(touch canary)", "`touch canary`",
           "line\nend", ""};
    EXPECT_TRUE(run("exit 0\n", hostile).exited(0));
    const auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, hostile);
    EXPECT_EQ(runs[0].folder, dir.path().string());
    EXPECT_TRUE(runs[0].stdinEmpty);
    // The tool runs in this folder, so a shell that carried out the touch would have left the file
    // here.
    EXPECT_FALSE(std::filesystem::exists(dir.file("canary")));
}

TEST_F(RunnerFixture, StartFailuresSayWhy)
{
    ToolProcess process;
    ToolRunResult r = process.run(
        {dir.file("missing").string(), {}, dir.path().string(), dir.file("tmp.out").string()});
    EXPECT_EQ(r.outcome, Outcome::FailedToStart);
    EXPECT_NE(r.message.find("Could not create process"), std::string::npos);

    r = process.run(
        {tool.pathString(), {}, dir.path().string(), dir.file("no/such/folder/tmp.out").string()});
    EXPECT_EQ(r.outcome, Outcome::OutputNotCreated);
    EXPECT_NE(r.message.find("Error has occured creating output file: "), std::string::npos);
    // The tool exists in the second case, so an empty log shows that a failed output file stops
    // the run before the tool starts.
    EXPECT_TRUE(tool.runs().empty());
}

TEST_F(RunnerFixture, TicksWhileWaitingAndTimeOutEndsTheGroup)
{
    CountingWatcher watcher;
    EXPECT_TRUE(run("sleep 700\nexit 0\n", {}, 20000, &watcher).exited(0));
    EXPECT_GE(watcher.ticks, 2);

    // The tool ignores the request to end, starts a child and sleeps far beyond the 300 ms limit,
    // so a run that stopped the tool alone would leave the child.
    const ToolRunResult r = run("ignore-term\nchild\nsleep 60000\n", {}, 300);
    EXPECT_EQ(r.outcome, Outcome::TimedOut);
    std::ifstream childFile(tool.pathString() + ".child");
    pid_t child = 0;
    childFile >> child;
    // Must hold before the check below: kill() with id 0 addresses the caller's own process group.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(processGone(child));
}

TEST_F(RunnerFixture, StopRequestEndsACancellableRun)
{
    CountingWatcher watcher;
    watcher.stopAfter = 1;
    EXPECT_EQ(run("sleep 60000\n", {}, 20000, &watcher).outcome, Outcome::Terminated);
}

// Sound: closing the program mid-run ends the tool, its child and reaps them; faulty: an
// orphaned tool keeps running after the IDE is gone.
TEST_F(RunnerFixture, TerminateFromAnEventLeavesNoProcess)
{
    tool.script("ignore-term\nchild\nsleep 60000\n");
    ToolProcess process;
    // The timer can fire only if run() keeps handling Qt events while it waits for the tool.
    QTimer::singleShot(300, [&] { process.terminate(); });
    const ToolRunResult r
        = process.run({tool.pathString(), {}, dir.path().string(), dir.file("tmp.out").string()});
    EXPECT_EQ(r.outcome, Outcome::Terminated);
    EXPECT_FALSE(process.isRunning());
    pid_t child = 0;
    std::ifstream(tool.pathString() + ".child") >> child;
    ASSERT_GT(child, 0);
    EXPECT_TRUE(processGone(child));
}

TEST(ResolveToolProgram, FindsPathsThenPathNames)
{
    TempDir dir;
    const FakeTool tool = FakeTool::install(dir.path(), "mytool");
    EXPECT_EQ(resolveToolProgram(tool.pathString()), tool.pathString());
    // The Windows default folders do not exist: the base name is looked up on PATH.
    const auto sh = resolveToolProgram("C:\\Program Files\\Shells\\SH.EXE");
    ASSERT_TRUE(sh.has_value());
    // The name looked up is "sh": folder and .EXE are dropped and the case is lowered.
    EXPECT_TRUE(sh->ends_with("/sh"));
    EXPECT_EQ(resolveToolProgram("C:\\nowhere\\no-such-tool-here.exe"), std::nullopt);
    EXPECT_EQ(resolveToolProgram(""), std::nullopt);
    // A plain file is no program.
    dir.write("data.txt", "x");
    EXPECT_EQ(resolveToolProgram(dir.file("data.txt").string()), std::nullopt);
}
