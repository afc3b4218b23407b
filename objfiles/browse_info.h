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
    /// Same line, and the file names after their last backslash agree ignoring case.
    bool IsSameFileAndLine(const CBrowseLocation &other) const;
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

/// Where symbols are defined and used, from the cross-reference records of an object file.
class CBrowseInfo
{
public:
    /// True when the file was read and parsed; false (and an empty map) when it cannot be read.
    bool Load(const std::string &path);
    /// Parses browse records from bytes already in memory.
    void Parse(const std::uint8_t *data, std::size_t size);
    std::size_t GetSymbolCount() const { return m_symbols.size(); }
    bool FindSymbols(const std::string &name, std::vector<CBrowseSymbol> &out) const;

private:
    void commit(const CBrowseSymbol &current);

    std::map<std::string, std::vector<CBrowseSymbol>> m_symbols;
    std::vector<std::string> m_files; // numbered from 1
};

} // namespace qm::objfiles
