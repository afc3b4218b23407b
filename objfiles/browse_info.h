#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm::objfiles {

struct CBrowseLocation
{
    std::string module; // first file named for the location's module
    std::string file;   // as written in the object file
    int line = 0;

    bool IsEmpty() const { return module.empty() && file.empty() && line == 0; }
    /// Same line, and the file names after their last separator (either kind) agree ignoring
    /// case, so an object file's "C:\\SRC\\MAIN.C" meets a native "/src/main.c".
    bool IsSameFileAndLine(const CBrowseLocation &other) const;
    /// Same file name as above, and this line at or before the other's.
    bool PrecedesInSameFile(const CBrowseLocation &other) const;
};

struct CBrowseTypeInfo
{
    std::uint32_t kind = 0;
    std::uint32_t second = 0;
    std::uint32_t dataType = 0;
    std::uint32_t fourth = 0;

    const char *GetKindName() const;
    const char *GetDataTypeName() const;
    bool operator==(const CBrowseTypeInfo &) const = default;
};

struct CBrowseSymbol
{
    std::string name;
    CBrowseTypeInfo typeInfo;
    CBrowseLocation definition;
    std::vector<CBrowseLocation> references;

    void Clear() { *this = CBrowseSymbol(); }
};

/// One line of the definition list: its text and the symbol's position in the list given.
struct DefinitionLine
{
    std::string text;
    std::size_t symbol = 0;
};

/// The definition list's lines, "kind(data type): file.ext(line)". Mode 1 (definitions) leaves
/// out the symbols without a definition, mode 0 (references) those without references.
std::vector<DefinitionLine> definitionLines(const std::vector<CBrowseSymbol> &symbols, int mode);

/// The line to preselect: the first whose symbol is defined or used at the caret, else the
/// first defined in the caret's file at or before its line, else 0. The caret's line counts
/// from 1; -1 for no lines.
int preselectedLine(const std::vector<DefinitionLine> &lines,
                    const std::vector<CBrowseSymbol> &symbols, const CBrowseLocation &caret);

/// Where symbols are defined and used, from the cross-reference records of an object file.
class CBrowseInfo
{
public:
    /// True when the file was read and parsed; false (and an empty map) when it cannot be read.
    bool Load(const std::string &path);
    /// Parses browse records from bytes already in memory.
    void Parse(const std::uint8_t *data, std::size_t size);
    std::size_t GetSymbolCount() const { return m_symbols.size(); }
    bool FindSymbol(const std::string &name, std::vector<CBrowseSymbol> &out) const;

private:
    void commit(const CBrowseSymbol &current);

    std::map<std::string, std::vector<CBrowseSymbol>> m_symbols;
    std::vector<std::string> m_files; // numbered from 1
};

} // namespace qm::objfiles
