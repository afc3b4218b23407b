#pragma once

#include "objfiles/object_context.h"
#include "objfiles/omf_records.h"
#include "objfiles/symbol_tables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::objfiles {

/// The one entry point for absolute object files (OMF-51 and its extended variant): detects
/// the format, runs the reader and answers symbol and line lookups. UI thread only.
class CSymFile
{
public:
    enum Format : std::uint8_t { FormatUnknown = 255, FormatOmf51 = 1, FormatExtended = 2 };

    CSymFile();
    explicit CSymFile(ObjectContext context);

    void setContext(ObjectContext context) { m_context = std::move(context); }
    const ObjectContext &context() const { return m_context; }

    /// The per-path cache: on, one set of tables is kept per loaded path.
    void setCacheEnabled(bool on) { m_cacheEnabled = on; }
    bool cacheEnabled() const { return m_cacheEnabled; }

    /// True when the file opens and is in one of the two object formats.
    bool IsObjectFile(const std::string &path);
    /// True when the tables now hold the whole file. A damaged file is reported (message and
    /// lastError()) and gives false, though the tables keep what was read before the damage.
    bool LoadSymbols(const std::string &path, bool &hasTypes);
    /// Loads an object file already in memory; `path` names it in messages, the log and the
    /// cache. Same result as LoadSymbols.
    bool loadBytes(const std::string &path, std::vector<std::uint8_t> bytes, bool &hasTypes);
    const std::string &lastError() const { return m_lastError; }
    Format format() const { return m_format; }

    void ClearCache() { m_cache.clear(); }
    /// Paths held in the cache, in the order they were loaded.
    std::vector<std::string> cachedPaths() const;

    int FindSourceLine(std::int32_t address, std::string &file) const;
    std::int32_t FindLineAddress(int line, const std::string &path) const;
    bool GetLineRecordAt(std::int32_t address, OmfLineRecord &out) const;
    bool GetSymbolByIndex(std::size_t &index, OmfSymbolRecord &out) const;
    /// `module` may be null (no module test).
    bool FindSymbolInScope(const std::string &name, const std::string *module, int line,
                           OmfSymbolRecord &out) const;
    bool FindSymbol(const std::string &name, OmfSymbolRecord &out) const;
    bool FindScopedSymbol(const std::string &name, const std::string &module,
                          const std::string &function, OmfSymbolRecord &out) const;
    bool FindSymbolAddress(const std::string &name, std::int32_t &address) const;

    std::size_t GetCodeByteCount() const;
    const SymbolTables &tables() const { return *m_tables; }

private:
    struct CacheEntry
    {
        std::string path;
        bool hasTypes = false;
        std::shared_ptr<const SymbolTables> tables;
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        std::size_t contentHash = 0;
    };

    void show(const std::string &text) const;
    bool readFile(const std::string &path, std::vector<std::uint8_t> &bytes);
    static Format sniffFormat(const std::vector<std::uint8_t> &bytes);
    bool moduleMatches(const SymbolEntry &s, const std::string &module) const;

    ObjectContext m_context;
    bool m_cacheEnabled = false;
    std::vector<CacheEntry> m_cache;
    std::shared_ptr<const SymbolTables> m_tables;
    Format m_format = FormatUnknown;
    std::string m_lastError;
};

} // namespace qm::objfiles
