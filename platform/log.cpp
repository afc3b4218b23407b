#include "log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace qm::log {

static std::mutex s_mutex;
static std::atomic<Level> s_level{Level::Info};

static void stderrSink(Level level, const std::string &category, const std::string &text)
{
    std::fprintf(stderr, "[%s] %s: %s\n", levelName(level), category.c_str(), text.c_str());
}

static Sink &currentSink()
{
    static Sink sink = stderrSink;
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
    if (static_cast<int>(level) > static_cast<int>(s_level.load()))
        return;
    std::lock_guard lock(s_mutex);
    if (currentSink())
        currentSink()(level, category, text);
}

void error(const std::string &category, const std::string &text) { write(Level::Error, category, text); }
void warning(const std::string &category, const std::string &text) { write(Level::Warning, category, text); }
void info(const std::string &category, const std::string &text) { write(Level::Info, category, text); }
void debug(const std::string &category, const std::string &text) { write(Level::Debug, category, text); }
void debugIo(const std::string &category, const std::string &text) { write(Level::DebugIo, category, text); }

void setLevel(Level level) { s_level = level; }
Level level() { return s_level; }

Sink setSink(Sink sink)
{
    std::lock_guard lock(s_mutex);
    Sink old = std::move(currentSink());
    currentSink() = std::move(sink);
    return old;
}

} // namespace qm::log
