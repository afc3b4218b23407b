#pragma once

#include "platform/atomic_file.h"
#include "platform/result.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {

// An outside program of the user's on the Tools menu.
struct UserTool
{
    std::string menuText;
    std::string executable;
    std::string arguments; ///< split by the Windows command-line rules, never by a shell
    std::string folder; ///< where it runs; empty: the project's folder, else the home folder

    bool operator==(const UserTool &) const = default;
};

inline constexpr int kMaxUserTools = 9;

/// "tools.dat" in the user's files folder.
std::string userToolsFilePath();

/// A missing or empty file holds no tools; so does one that cannot be read at all (not a
/// regular file, too large, unreadable), which sets `skipped`. A damaged one gives
/// "The user tools file cannot be read: <path>, line <n>: <reason>".
Result<std::vector<UserTool>> readUserToolsFile(const std::string &path,
                                                bool *skipped = nullptr);
/// Replaces the file atomically; the reason on failure, the old file kept.
std::optional<std::string> writeUserToolsFile(const std::string &path,
                                              const std::vector<UserTool> &tools,
                                              platform::FileWriteCall *writeCall = nullptr);

// The frame's list of user tools and its file. A damaged file is kept as "tools.dat.damaged"
// before a later store replaces or deletes it.
class UserToolList
{
public:
    explicit UserToolList(std::string path);

    /// Reads the file; the message to show when it is damaged (the list is then empty). One
    /// that cannot be read gives no message and no tools.
    std::optional<std::string> load();
    /// Stores the list: written, or the file deleted when the list is empty. The message of a
    /// failure.
    std::optional<std::string> store(std::vector<UserTool> tools);

    const std::vector<UserTool> &tools() const { return m_tools; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    std::vector<UserTool> m_tools;
    bool m_damaged = false;
};

// Runs one user tool at a time, without waiting: the tool may run as long as the user likes.
class UserToolRunner
{
public:
    // Where a run reports. Called on the user-interface thread from events.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual void clearToolOutput() = 0;
        /// The tool's merged output as it arrives.
        virtual void appendToolOutput(const std::string &text) = 0;
        /// The run has ended (also after a failure to start); the commands may change.
        virtual void userToolEnded() = 0;
    };

    /// `host` outlives the runner.
    explicit UserToolRunner(Host &host);
    /// Ends a running tool's process group (SIGTERM, SIGKILL 2 s later) and reaps it.
    ~UserToolRunner();
    UserToolRunner(const UserToolRunner &) = delete;
    UserToolRunner &operator=(const UserToolRunner &) = delete;

    /// Starts the tool; "Could not execute tool" and the reason when it cannot start.
    /// `projectFolder` may be empty.
    std::optional<std::string> start(const UserTool &tool, const std::string &projectFolder);
    bool isRunning() const;
    void terminate();

    /// The folder a tool runs in.
    static std::string workingFolder(const UserTool &tool, const std::string &projectFolder);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qm::toolchain
