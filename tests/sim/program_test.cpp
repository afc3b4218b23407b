#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qm::sim {
namespace {

using test::Bytes;

// Waits up to `ms` for the child to end; true with its status when it did.
bool waitForExit(pid_t pid, int ms, int &status)
{
    for (int waited = 0; waited <= ms; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        ::usleep(10'000);
    }
    return false;
}

// Ends the child however the test leaves, so a failed assertion leaves no simulator running.
struct ChildGuard
{
    pid_t pid;
    bool reaped = false;
    ~ChildGuard()
    {
        if (reaped)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        waitForExit(pid, 2000, status);
    }
};

// The program as the build made it; the test fails, never skips, when it is missing.
std::filesystem::path programPath()
{
    return QM_SIM_PROGRAM;
}

// The program started with `args` after "--serial": its pty is served to `talk`, then SIGTERM
// ends it cleanly.
template<typename Talk>
void runProgram(std::vector<const char *> args, Talk talk)
{
    std::filesystem::path program = programPath();
    ASSERT_TRUE(std::filesystem::exists(program)) << "not built: " << program;
    args.insert(args.begin(), {program.c_str(), "--serial"});
    args.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execv(program.c_str(), const_cast<char *const *>(args.data()));
        ::_exit(127);
    }
    ::close(out[1]);
    ChildGuard guard{pid};
    std::string path;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        path += c;
    ::close(out[0]);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    {
        test::HostLine line(path);
        ASSERT_TRUE(line.ok());
        EXPECT_EQ(line.exchange({0x55}, 1), Bytes{0x5A});
        EXPECT_EQ(line.exchange({0x01, 3, 0}, 1), Bytes{0});
        EXPECT_EQ(line.exchange({0x06, 0, 0}, 1), Bytes{23});
        talk(line);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(waitForExit(pid, 5000, status)) << "no exit within 5 s of SIGTERM";
    guard.reaped = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Program, PrintsItsPtyAndServesItUntilTerminated)
{
    runProgram({"--family", "0"}, [](test::HostLine &line) {
        EXPECT_EQ(line.exchange({0x0A, 0}, 7), (Bytes{0x21, 0x01, 0, 0, 0, 23, 0x0D}));
    });
}

// A user tries a family the simulator does not model on the row it does.
TEST(Program, PresentsAnotherFamilyOnTheChosenRow)
{
    runProgram({"--present-family", "45", "--derivative", "0xC0"}, [](test::HostLine &line) {
        EXPECT_EQ(line.exchange({0x20}, 1), Bytes{0x0D});
        EXPECT_EQ(line.exchange({0x22}, 3), (Bytes{45, 0x00, 0x0D}));
        const Bytes version = line.exchange({0x23}, 3);
        ASSERT_EQ(version.size(), 3u);
        EXPECT_EQ(version[1], 0xC0);
    });
}

TEST(Program, RefusesAnUnknownFamily)
{
    std::filesystem::path program = programPath();
    ASSERT_TRUE(std::filesystem::exists(program)) << "not built: " << program;
    std::string command = "timeout 10 " + program.string() + " --serial --family 99 2>/dev/null";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

} // namespace
} // namespace qm::sim
