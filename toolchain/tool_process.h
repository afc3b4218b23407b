#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {

/// The program a tool path names on this system: the path itself when it is an executable file
/// (found ignoring case, with or without ".exe", ".com" or ".bat"), else that base name on PATH
/// (the Windows install folders of stored projects do not exist here). Nothing when neither is.
std::optional<std::string> resolveToolProgram(const std::string &path);

struct ToolRun
{
    std::string program; ///< an executable path; see resolveToolProgram
    std::vector<std::string> arguments;
    std::string workingFolder;
    std::string outputPath; ///< standard output and error, merged, written as they come
    int timeoutMs = -1; ///< -1: wait until the tool ends
};

struct ToolRunResult
{
    enum class Outcome {
        Exited, ///< ended normally; see exitStatus
        Crashed, ///< ended by a signal
        FailedToStart,
        OutputNotCreated, ///< the tool was not started
        TimedOut, ///< its process group was ended
        Terminated, ///< ended by terminate() or a stop request
    };
    Outcome outcome = Outcome::FailedToStart;
    int exitStatus = -1;
    std::string message; ///< what went wrong, for a message box; empty after an exit
    bool exited(int status) const { return outcome == Outcome::Exited && exitStatus == status; }
};

// Runs one tool as a child process: program, argument vector and working folder, never a shell.
// Standard input is the null device. The tool gets its own process group (a new session, with
// the descriptors above 2 closed at its start), so ending it ends every program it started.
// The wait handles events, so the interface stays alive; every wait ends.
class ToolProcess
{
public:
    ToolProcess();
    /// Ends a tool that still runs (SIGTERM to its group, SIGKILL 2 s later) and reaps it.
    ~ToolProcess();
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    /// Who waits for a run: told every 200 ms while the tool runs, asked then whether to stop.
    class Watcher
    {
    public:
        virtual ~Watcher() = default;
        /// The Build pane's ".".
        virtual void tick() = 0;
        /// True ends the tool's group (a cancellable run).
        virtual bool stopRequested() = 0;
    };

    /// Blocks, handling events, until the tool has ended. Re-entry from an event is refused.
    /// Without a watcher nothing is told and the run is not stopped before its time-out.
    ToolRunResult run(const ToolRun &request, Watcher *watcher = nullptr);

    bool isRunning() const;
    /// Ends the running tool's process group from an event handler (the program closing); the
    /// waiting run returns Terminated.
    void terminate();

    /// How long a tool may take to end after SIGTERM before it gets SIGKILL.
    static constexpr int kTerminateGraceMs = 2000;
    static constexpr int kTickMs = 200;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qm::toolchain
