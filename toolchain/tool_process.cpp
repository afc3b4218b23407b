/*
 * Finds a tool's program, runs it with its output going to a file, and ends it together with the
 * processes in its group. The run call blocks its caller but turns a local event loop, in which
 * timers serve the watcher and the time limit. A stop request, a passed deadline and the
 * destructor lead to the same group shutdown, which depends on prepareToolChild having given the
 * tool a session of its own. Flags set on the way tell run afterwards why the tool ended.
 */
#include "tool_process.h"

#include "toolchain/tool_process_p.h"

#include "platform/paths.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <linux/close_range.h>
#include <sys/types.h>
#include <unistd.h>

namespace qm::toolchain {

namespace {

bool isExecutableFile(const std::string &path)
{
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    return info.isFile() && info.isExecutable();
}

// Takes off one ending at most and keeps the case of the rest: "C51.EXE" gives "C51". A name that
// consists of the ending alone, such as ".exe", stays whole.
std::string withoutWindowsExtension(const std::string &name)
{
    const std::string lowered = platform::lowerAscii(name);
    for (const char *ext : {".exe", ".com", ".bat"}) {
        const std::string e(ext);
        if (lowered.size() > e.size() && lowered.ends_with(e))
            return name.substr(0, name.size() - e.size());
    }
    return name;
}

// True while a process of the group still runs; zombies do not count, they only wait for their
// parent. Read from /proc, as kill(-group, 0) also answers for zombies.
bool groupHasLiveMembers(pid_t group)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // In /proc only the entries made up of digits are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The program name stands in parentheses and may itself hold blanks or ")", so the fields
        // are counted from the last one: "42 (a) b) S 7 42" leaves state S, parent 7 and group 42.
        // A process that has ended meanwhile gives no line and is passed over.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0, processGroup = 0;
        fields >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

QString decoded(const std::string &text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

} // namespace

// Goes from the most exact match to the loosest: the path as given, the path without its Windows
// ending, each also ignoring case, and last the bare file name in the search path.
std::optional<std::string> resolveToolProgram(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    // A path with a drive letter is not looked for at its place; it goes straight to the search by
    // file name.
    if (!platform::hasDriveLetter(path)) {
        const std::string native = platform::toNativePath(path);
        for (const std::string &candidate : {native, withoutWindowsExtension(native)}) {
            if (isExecutableFile(candidate))
                return candidate;
            if (auto found = platform::findFileIgnoringCase(candidate);
                found && isExecutableFile(*found))
                return *found;
        }
    }
    const std::string base = withoutWindowsExtension(platform::GetPathFileName(path));
    if (base.empty())
        return std::nullopt;
    // For "C51.EXE" this asks for "C51" and then for "c51".
    for (const std::string &candidate : {base, platform::lowerAscii(base)}) {
        const QString found = QStandardPaths::findExecutable(decoded(candidate));
        if (!found.isEmpty())
            return QFile::encodeName(found).toStdString();
    }
    return std::nullopt;
}

void prepareToolChild(QProcess &process)
{
    // The function runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed, so keep it to plain system calls.
    process.setChildProcessModifier([] {
        // A session of its own is a process group of its own; descriptors above 2 close at exec
        // (closing them here would also close the pipe that reports a failed exec).
        ::setsid();
        ::close_range(3u, ~0u, CLOSE_RANGE_CLOEXEC);
    });
}

// SIGTERM to the whole group; what has not ended 2 s later gets SIGKILL. The tool itself is
// reaped by QProcess; members that outlive it are waited for within the same grace time.
void endProcessGroup(QProcess &process)
{
    constexpr int graceMs = ToolProcess::kTerminateGraceMs;
    if (process.state() == QProcess::NotRunning)
        return;
    // The tool's process id doubles as the group id, because setsid made the tool the leader of
    // its own group.
    const pid_t group = static_cast<pid_t>(process.processId());
    // Without this test an id of 0 would send the signals to this program's own group.
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    // The clock starts before the wait, so the tool and the members it leaves behind share one
    // grace time: a tool that takes 1.5 s leaves them 0.5 s.
    QElapsedTimer clock;
    clock.start();
    process.waitForFinished(graceMs);
    while (groupHasLiveMembers(group) && clock.elapsed() < graceMs)
        QThread::msleep(10);
    ::kill(-group, SIGKILL);
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(graceMs);
    // SIGKILL is not instant: wait until nothing of the group runs any more.
    clock.restart();
    while (groupHasLiveMembers(group) && clock.elapsed() < graceMs)
        QThread::msleep(5);
}

struct ToolProcess::Private
{
    // Points to a local object of run and is null outside it, which makes endGroup do nothing
    // between runs.
    QProcess *process = nullptr;
    bool running = false;
    bool terminated = false;

    void endGroup()
    {
        if (process)
            endProcessGroup(*process);
    }
};

ToolProcess::ToolProcess()
    : d(std::make_unique<Private>())
{ }

ToolProcess::~ToolProcess()
{
    d->endGroup();
}

bool ToolProcess::isRunning() const
{
    return d->running;
}

void ToolProcess::terminate()
{
    if (!d->running)
        return;
    // Set before the shutdown, so that run reports a termination and not the crash that an end by
    // signal looks like.
    d->terminated = true;
    d->endGroup();
}

ToolRunResult ToolProcess::run(const ToolRun &request, Watcher *watcher)
{
    ToolRunResult result;
    // The event loop below can let other code call run while a tool is at work. There is one
    // process pointer and one set of flags, so the second call is refused.
    if (d->running) {
        result.message = "A tool is already running";
        return result;
    }

    {
        // Creates or empties the file and closes it at the end of the block. A failure is thus
        // reported before any tool starts, and the tool then appends to an empty file.
        QFile output(decoded(request.outputPath));
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.outcome = ToolRunResult::Outcome::OutputNotCreated;
            result.message = "Error has occured creating output file: \n" + request.outputPath
                + "\n" + output.errorString().toStdString();
            return result;
        }
    }

    QProcess process;
    process.setProgram(decoded(request.program));
    QStringList arguments;
    for (const std::string &a : request.arguments)
        arguments << decoded(a);
    process.setArguments(arguments);
    if (!request.workingFolder.empty())
        process.setWorkingDirectory(decoded(request.workingFolder));
    // A tool that asks for input meets an end of file instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(decoded(request.outputPath), QIODevice::Append);
    prepareToolChild(process);

    d->process = &process;
    d->running = true;
    d->terminated = false;
    bool timedOut = false;

    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that could not be started emits no finished signal, so the loop needs this second
    // way out. Other errors are left to finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer ticker;
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (!watcher)
            return;
        watcher->tick();
        // The flag keeps later ticks from starting the shutdown again. The shutdown waits inside
        // this handler, and the finished signal it brings about ends the loop.
        if (watcher->stopRequested() && !d->terminated) {
            d->terminated = true;
            d->endGroup();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        d->endGroup();
    });

    process.start();
    const bool started = process.waitForStarted(-1);
    // A short tool may end during the wait for its start. Its finished signal has then already
    // passed, and the loop would have nothing left to end it.
    if (started && process.state() != QProcess::NotRunning) {
        ticker.start();
        // A negative limit means none. The time counts from the tool's start, not from the call of
        // run.
        if (request.timeoutMs >= 0)
            deadline.start(request.timeoutMs);
        loop.exec();
    }
    ticker.stop();
    deadline.stop();
    if (process.state() != QProcess::NotRunning)
        d->endGroup();

    d->running = false;
    // Cleared before the local process object goes out of scope, so a later terminate or the
    // destructor cannot reach it.
    d->process = nullptr;

    if (!started || process.error() == QProcess::FailedToStart) {
        result.outcome = ToolRunResult::Outcome::FailedToStart;
        result.message = "Warning - Could not create process (" + std::to_string(process.error())
            + ")!!\n" + request.program + "\n" + process.errorString().toStdString()
            + "\nConfirm command path.";
        return result;
    }
    // The order matters: a tool ended by a signal also counts as CrashExit, so the causes known
    // here are tested first, the time limit before a stop request. The exit status is filled in
    // only for a normal end.
    if (timedOut) {
        result.outcome = ToolRunResult::Outcome::TimedOut;
    } else if (d->terminated) {
        result.outcome = ToolRunResult::Outcome::Terminated;
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = ToolRunResult::Outcome::Crashed;
    } else {
        result.outcome = ToolRunResult::Outcome::Exited;
        result.exitStatus = process.exitCode();
    }
    return result;
}

} // namespace qm::toolchain
