#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::views {

// An external register definition file as read: register lines (a label and an offset from
// the base address), then from the "PreRead" line on a script of bus operations run around
// every read and write of the registers.
struct ExtRegDefinition
{
    /// Label -> absolute address (base + offset), ordered byte-wise by label; the first line
    /// of a label wins.
    std::map<std::string, std::uint32_t> registers;
    std::vector<std::string> script; ///< from "PreRead" on, in file order
    int accessFlag = 0;              ///< 1: 16-bit values behind the index/data registers
    int indirectNumber = 0;          ///< non-zero: PreRead/PostRead set up the bus timing
    std::uint32_t baseAddress = 0;
    int registerLines = 0;
    /// Lines the reader could not take ("name line n: why"); the rest of the file still counts.
    std::vector<std::string> problems;
};

/// Reads a definition file's bytes. Lines end with LF, CR LF or a lone CR; empty lines are
/// skipped. `name` prefixes the problems. Never fails: what it cannot use it names in problems.
ExtRegDefinition parseExtRegDefinition(std::string_view bytes, const std::string &name);

/// A number of a script line: hexadecimal when it holds an "x" (at most 7 digits after it),
/// else decimal; blanks are ignored. Decimals too large for 32 bits stop at 0xFFFFFFFF.
std::uint32_t parseScriptNumber(std::string_view text);

// One script line split into its command name and arguments (blanks inside the parentheses
// dropped); "ReadData" has none.
struct ScriptLine
{
    std::string command;
    std::vector<std::uint32_t> arguments;
};
ScriptLine splitScriptLine(const std::string &line);

} // namespace qm::views
