/*
 * Sends log messages to one replaceable sink, stderr until another is set. The short forms for
 * each level end in write(), which drops what lies above the current level, copies the sink's
 * shared_ptr under the mutex and calls the sink after releasing it. That copy keeps a sink alive
 * for a call under way while setSink() puts another in its place.
 */
#include "log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace qm::log {

static std::mutex s_mutex; // guards the sink pointer, never held while a sink runs
// Atomic, so write() can drop a message without taking the mutex.
static std::atomic<Level> s_level{Level::Info};

static void stderrSink(Level level, const std::string &category, const std::string &text)
{
    std::fprintf(stderr, "[%s] %s: %s\n", levelName(level), category.c_str(), text.c_str());
}

static std::shared_ptr<const Sink> &currentSink()
{
    static std::shared_ptr<const Sink> sink = std::make_shared<const Sink>(stderrSink);
    return sink;
}

const char *levelName(Level level)
{
    switch (level) {
    case Level::Error: return "error";
    case Level::Warning: return "warning";
    case Level::Info: return "info";
    case Level::Debug: return "debug";
    case Level::DebugIo: return "io";
    }
    return "?";
}

void write(Level level, const std::string &category, const std::string &text)
{
    // Levels count up from Error 0 to DebugIo 4: at Info (2), Warning (1) passes and Debug (3) is
    // dropped.
    if (static_cast<int>(level) > static_cast<int>(s_level.load()))
        return;
    // The sink runs outside the lock: a slow sink holds up no other thread, and one that logs
    // (or waits for a thread that logs) cannot deadlock.
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(s_mutex);
        sink = currentSink();
    }
    // An empty function as sink silences the log; calling it would throw std::bad_function_call.
    if (sink && *sink)
        (*sink)(level, category, text);
}

void error(const std::string &category, const std::string &text)
{
    write(Level::Error, category, text);
}
void warning(const std::string &category, const std::string &text)
{
    write(Level::Warning, category, text);
}
void info(const std::string &category, const std::string &text)
{
    write(Level::Info, category, text);
}
void debug(const std::string &category, const std::string &text)
{
    write(Level::Debug, category, text);
}
void debugIo(const std::string &category, const std::string &text)
{
    write(Level::DebugIo, category, text);
}

void setLevel(Level level) { s_level = level; }
Level level() { return s_level; }

Sink setSink(Sink sink)
{
    // A new object, not an assignment into the old one, which another thread may be running at
    // this moment.
    auto replacement = std::make_shared<const Sink>(std::move(sink));
    std::lock_guard lock(s_mutex);
    Sink old = currentSink() ? *currentSink() : Sink();
    currentSink() = std::move(replacement);
    return old;
}

} // namespace qm::log
