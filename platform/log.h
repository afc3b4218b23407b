#pragma once

#include <functional>
#include <string>

namespace qm::log {

// Levels mean fixed things: Error lost work or a failed operation, Warning a recovered problem,
// Info a step a user would care about, Debug developer detail, DebugIo every byte on a wire.
enum class Level { Error, Warning, Info, Debug, DebugIo };

using Sink = std::function<void(Level, const std::string &category, const std::string &text)>;

// Messages carry no full stop at the end. Thread-safe.
void write(Level level, const std::string &category, const std::string &text);
void error(const std::string &category, const std::string &text);
void warning(const std::string &category, const std::string &text);
void info(const std::string &category, const std::string &text);
void debug(const std::string &category, const std::string &text);
void debugIo(const std::string &category, const std::string &text);

// Messages at or below this level are written; DebugIo is off unless asked for.
void setLevel(Level level);
Level level();

// Replaces the sink (stderr by default); returns the previous one. Tests capture with it. The
// sink is called without any lock held, from whichever thread logs, possibly from several at
// once; a sink just replaced may still finish a call already under way.
Sink setSink(Sink sink);

const char *levelName(Level level);

} // namespace qm::log
