#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qm::app {

/// What one search looks for; the worker keeps its own copy.
struct FindInFilesSettings
{
    std::string findText;
    std::string fileTypes; ///< masks separated by ";"
    std::string folder;
    bool matchCase = false;
    bool wholeWord = false;
    bool subfolders = false;
};

/// Where a search's text goes. Called on the worker's thread, in order.
class FindResultSink
{
public:
    virtual ~FindResultSink() = default;
    virtual void clear() = 0;
    /// Whole lines, each ending in "\n", except the closing count or "Cancelled".
    virtual void append(const std::string &text) = 0;
};

/// The masks of a file-types text, in order, trimmed; empty parts between ";" are kept as they
/// are, an empty last part is dropped.
std::vector<std::string> splitFileMasks(const std::string &fileTypes);
/// A file name against one mask ("*" any run, "?" one character), ignoring case; "*.*" matches
/// every name, as a mask ending in ".*" matches the name without an extension too.
bool matchesFileMask(const std::string &name, const std::string &mask);

/// Runs one search on the calling thread and returns the number of lines reported. It writes
/// "Searching for '...'...", then a "path(line):text" line per matching line (lines counted from
/// 0), then the count, or "Cancelled" when `running` was cleared. Only regular files are read;
/// links to folders are not walked.
long long searchFiles(const FindInFilesSettings &settings, const std::atomic<bool> &running,
                      FindResultSink &sink);

// The search worker: one std::thread at a time, with a stop flag, joined before the next search
// and on destruction. User-interface thread only, except where said.
class FindInFiles
{
public:
    FindInFiles() = default;
    ~FindInFiles();
    FindInFiles(const FindInFiles &) = delete;
    FindInFiles &operator=(const FindInFiles &) = delete;

    /// Waits for a worker that is still ending, then starts one on a copy of `settings`.
    /// `finished` runs on the worker's thread after its last text; the sink outlives the
    /// worker. False when the thread could not be started (nothing runs then).
    bool start(const FindInFilesSettings &settings, FindResultSink &sink,
               std::function<void()> finished = {});
    /// Asks the worker to stop; it ends within one buffer of reading and writes "Cancelled".
    void stop() { m_running = false; }
    /// Stops and waits for the worker.
    void stopAndWait();
    /// True while a search is wanted (it may be ending); any thread.
    bool isRunning() const { return m_running; }

private:
    std::thread m_worker;
    std::atomic<bool> m_running{false};
};

} // namespace qm::app
