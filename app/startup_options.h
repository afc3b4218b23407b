#pragma once

#include <string>
#include <vector>

namespace qm::app {

// The start-up switches of the program's arguments. Switch names and the interface letters are
// case-insensitive; values keep their case and their "/", so Linux paths pass unchanged.
struct CommandLineOptions
{
    std::string objectPath{};///< "/o": the object file of a new project record; empty: none
    std::string projectPath{};///< "/p": the workspace to open; the other switches are then ignored
    int port = 0;            ///< "/c": COM port 1-4; 0 when not given or out of range
    int adapterKind = 0;     ///< "/a": adapter kind 1-3; 0 when not given or out of range
    int debugInterface = -1; ///< "/i": 0 JTAG, 1 C2; -1 when not given or not j/c
    bool download = false;   ///< "/d": connect and download the "/o" file
    /// The arguments that are neither a switch nor part of a switch's value, in order.
    std::vector<std::string> otherItems{};
};

// A switch is "/d" alone, or one of "/o", "/p", "/c", "/a", "/i" followed by "=" after optional
// blanks, the "=" in the same argument or the next one ("/opt/x.omf" and "/dev/x" are paths).
// "/o" and "/p" take the rest of their argument and the following ones up to the next switch,
// joined by a blank and trimmed; "/c", "/a" and "/i" take the first character of their value,
// which is the rest of their argument or, when that is empty, the next one. The first
// occurrence of a switch counts.
CommandLineOptions parseCommandLine(const std::vector<std::string> &args);

} // namespace qm::app
