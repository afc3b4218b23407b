/*
 * Covers the user's own tools from storage to execution: the text file that holds them, the list
 * that guards a damaged file, and the runner that starts one tool and reports to a host. The
 * runner tests write small shell scripts into a temporary folder, start them, and pump Qt events
 * until the recording host has counted the end of the run. Only then is the collected output
 * compared. They need a POSIX shell at /bin/sh.
 */
#include "toolchain/user_tools.h"

#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace qm::toolchain;
namespace fs = std::filesystem;
using qm::test::readFile;
using qm::test::TempDir;

TEST(UserToolsFile, RoundTripAndDamagedFiles)
{
    TempDir temp;
    const std::string path = temp.file("tools.dat").string();
    // The second tool has only a name. Its three empty fields must still be written as empty
    // lines, because the reader tells the fields apart by their position: four lines for each tool
    // after the two lines at the top.
    const std::vector<UserTool> tools = {{"Lint", "/usr/bin/lint", "-v \"a b\"", "/tmp"},
                                         {"(new tool)", "", "", ""}};
    ASSERT_EQ(writeUserToolsFile(path, tools), std::nullopt);
    EXPECT_EQ(readFile(path), "0x0100\r\n2\r\nLint\r\n/usr/bin/lint\r\n-v \"a b\"\r\n/tmp\r\n"
                              "(new tool)\r\n\r\n\r\n\r\n");
    auto back = readUserToolsFile(path);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, tools);
    // A file that does not exist reads as an empty list, not as an error.
    EXPECT_TRUE(readUserToolsFile(temp.file("none.dat").string())->empty());
    // A line break inside a field would shift every later field by one line, so the writer refuses
    // it.
    EXPECT_EQ(*writeUserToolsFile(path, {{"a\nb", "", "", ""}}), "a field holds a line break");

    const fs::path bad = fs::path(QM_FIXTURES_DIR) / "toolchain" / "bad";
    std::ifstream reasons(bad / "reasons.txt");
    std::string name, reason;
    int line = 0, checked = 0;
    // Each entry in reasons.txt gives a file name, the line number the error must name, and the
    // rest of the line as text the error must contain.
    while (reasons >> name >> line && std::getline(reasons >> std::ws, reason)) {
        if (!name.starts_with("tools_"))
            continue;
        SCOPED_TRACE(name);
        const std::string file = (bad / name).string();
        const std::string before = readFile(file);
        auto read = readUserToolsFile(file);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().rfind("The user tools file cannot be read: " + file + ", line "
                                         + std::to_string(line) + ": ",
                                     0),
                  0u)
            << read.error();
        EXPECT_NE(read.error().find(reason), std::string::npos) << read.error();
        // Reading must leave a damaged file as it was, byte for byte.
        EXPECT_EQ(readFile(file), before);
        ++checked;
    }
    // Without this count the test would pass with nothing checked if reasons.txt could not be
    // opened.
    EXPECT_GE(checked, 5);
}

// Sound: a damaged file is kept beside before the list replaces or deletes it; faulty: the
// user's file was overwritten with an empty list.
TEST(UserToolList, ADamagedFileIsKeptBeforeItIsReplaced)
{
    // Storing a list with a tool rewrites the file, while storing an empty list removes it; the
    // damaged copy must be kept either way.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        TempDir temp;
        // The count promises one tool, but the text ends after its name, with three fields
        // lacking.
        const std::string path = temp.write("tools.dat", "0x0100\r\n1\r\nLint\r\n").string();
        UserToolList list(path);
        ASSERT_TRUE(list.load());
        EXPECT_TRUE(list.tools().empty());
        std::vector<UserTool> tools;
        if (!empty)
            tools.push_back({"Lint", "lint", "", ""});
        EXPECT_EQ(list.store(tools), std::nullopt);
        EXPECT_EQ(readFile(path + ".damaged"), "0x0100\r\n1\r\nLint\r\n");
        EXPECT_EQ(fs::exists(path), !empty);
    }
}

namespace {

// output holds the text of the latest run only, as each clear empties it, whereas clears and ended
// keep counting over all runs of one runner.
struct RecordingToolHost : UserToolRunner::Host
{
    std::string output;
    int clears = 0;
    int ended = 0;
    void clearToolOutput() override
    {
        ++clears;
        output.clear();
    }
    void appendToolOutput(const std::string &text) override { output += text; }
    void userToolEnded() override { ++ended; }
};

// Handles events on this thread while waiting, so that the runner's notifications can arrive; a
// plain sleep would hold them back. It gives up after 10 seconds and returns the final state of
// the condition.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Writes an executable shell script and returns its path. The file needs the execute permission
// because the runner starts it directly.
std::string script(const TempDir &temp, const std::string &name, const std::string &body)
{
    const fs::path path = temp.write(name, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

} // namespace

// Sound: the argument text is split by our own rules and reaches the tool as written; faulty:
// a shell ran the text and the canary file appeared.
TEST(UserToolRunner, ArgumentsReachTheToolWithoutAShell)
{
    TempDir temp;
    const std::string canary = temp.file("canary").string();
    const std::string tool = script(temp, "args.sh", "for a in \"$@\"; do echo \"[$a]\"; done\n");
    RecordingToolHost host;
    UserToolRunner runner(host);
    // Blanks separate arguments and double quotes group them, while the quotes themselves are
    // dropped. So "$(touch ...)" arrives as one argument, whereas the back-quoted text arrives as
    // two, since back quotes do not group.
    const std::string arguments = "a;touch " + canary + " && touch " + canary + " \"$(touch "
                                  + canary + ")\" `touch " + canary + "` \"x y\"";
    ASSERT_EQ(runner.start({"Args", tool, arguments, temp.path().string()}, {}), std::nullopt);
    EXPECT_TRUE(runner.isRunning());
    ASSERT_TRUE(waitFor([&] { return host.ended == 1; }));
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(host.output, "[a;touch]\n[" + canary + "]\n[&&]\n[touch]\n[" + canary
                               + "]\n[$(touch " + canary + ")]\n[`touch]\n[" + canary
                               + "`]\n[x y]\n");
    EXPECT_FALSE(fs::exists(canary));
}

TEST(UserToolRunner, WorkingFolderFallbacksAndStartFailures)
{
    // The tool's own folder comes first, then the folder passed in, then the home folder.
    EXPECT_EQ(UserToolRunner::workingFolder({"t", "x", "", "/opt"}, "/proj"), "/opt");
    EXPECT_EQ(UserToolRunner::workingFolder({"t", "x", "", ""}, "/proj"), "/proj");
    EXPECT_EQ(UserToolRunner::workingFolder({"t", "x", "", ""}, ""),
              QDir::homePath().toStdString());

    TempDir temp;
    RecordingToolHost host;
    UserToolRunner runner(host);
    const std::string pwd = script(temp, "pwd.sh", "pwd\n");
    ASSERT_EQ(runner.start({"Pwd", pwd, "", ""}, temp.path().string()), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host.ended == 1; }));
    // pwd prints the folder with links resolved, so the expected path must be made canonical too.
    EXPECT_EQ(host.output, fs::canonical(temp.path()).string() + "\n");

    const auto missing = runner.start({"Gone", temp.file("gone.sh").string(), "", ""}, {});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rfind("Could not execute tool\n", 0), 0u) << *missing;
    // A failed start must not leave the runner marked as busy, or the next start would be refused.
    EXPECT_FALSE(runner.isRunning());

    // One tool at a time.
    const std::string slow = script(temp, "slow.sh", "sleep 30\n");
    ASSERT_EQ(runner.start({"Slow", slow, "", ""}, {}), std::nullopt);
    EXPECT_TRUE(runner.start({"Pwd", pwd, "", ""}, {}).has_value());
    // No events are pumped between terminate() and the check, so the tool must be gone when the
    // call returns. The 5 second limit shows that it did not wait for the 30 second sleep.
    QElapsedTimer clock;
    clock.start();
    runner.terminate();
    EXPECT_FALSE(runner.isRunning());
    EXPECT_LT(clock.elapsed(), 5000);
}

// Sound: only a "tool.out" this run wrote follows the tool's output; faulty: one left by an
// earlier run was shown as this tool's.
TEST(UserToolRunner, OnlyAFreshToolOutFileIsShown)
{
    TempDir temp;
    temp.write("tool.out", "stale\n");
    const std::string quiet = script(temp, "quiet.sh", "echo ran\n");
    // The script writes tool.out relative to its working folder, which is the folder holding the
    // stale file.
    const std::string writer = script(temp, "writer.sh", "echo ran; echo fresh > tool.out\n");
    RecordingToolHost host;
    UserToolRunner runner(host);
    ASSERT_EQ(runner.start({"Quiet", quiet, "", temp.path().string()}, {}), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host.ended == 1; }));
    EXPECT_EQ(host.output, "ran\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time that differs
    ASSERT_EQ(runner.start({"Writer", writer, "", temp.path().string()}, {}), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host.ended == 2; }));
    // "ran" appears once because the second start cleared the output of the first.
    EXPECT_EQ(host.output, "ran\nfresh\n");
    EXPECT_EQ(host.clears, 2);
}
