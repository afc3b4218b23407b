/*
 * Loads 8051 object files into symbol tables and answers lookups by name, line and address from
 * them. LoadSymbols serves a file from the cache if it is unchanged, and otherwise reads it and
 * hands the bytes to loadBytes, which picks a reader by format, exports its records through a
 * TableBuilder and finishes the tables. The lookups read only m_tables, the tables of the latest
 * load, which the cache may share. A byte buffer kept per thread passes from one read to the next.
 */
#include "objfiles/sym_file.h"

#include "objfiles/omf2_file.h"
#include "objfiles/omf_file.h"
#include "platform/log.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::objfiles {

namespace fs = std::filesystem;

// Object files of an 8051 program are well under a megabyte; anything this big is not one.
static constexpr std::uintmax_t kMaxObjectFileSize = 64u << 20;

// Replaces the first "%s" only. The argument is inserted as plain text, so percent signs in a path
// have no effect.
static std::string format1(const char *pattern, const std::string &arg)
{
    std::string text = pattern;
    const auto at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

// The time is a raw tick count of the file clock, good only for comparing with another stamp. On
// false the outputs must not be used.
static bool fileStamp(const std::string &path, std::uintmax_t &size, std::int64_t &modified)
{
    std::error_code ec;
    size = fs::file_size(path, ec);
    if (ec)
        return false;
    const auto time = fs::last_write_time(path, ec);
    if (ec)
        return false;
    modified = std::int64_t(time.time_since_epoch().count());
    return true;
}

// The byte buffer of the last load on this thread, its size kept: a file read into it clears
// only the part it adds past the last one's size, not its whole size, before the read.
static constexpr std::size_t kKeepBufferBytes = std::size_t(4) << 20;

static std::vector<std::uint8_t> &spareBytes()
{
    static thread_local std::vector<std::uint8_t> spare;
    return spare;
}

static void keepBytes(std::vector<std::uint8_t> &&bytes)
{
    // The larger buffer wins, up to 4 MiB. When the new one is not kept, it stays with the caller
    // and is freed there.
    if (bytes.capacity() <= kKeepBufferBytes && bytes.capacity() > spareBytes().capacity())
        spareBytes() = std::move(bytes);
}

// std::hash values hold only within one run of the program, which is enough for a cache that lives
// in memory.
static std::size_t hashBytes(const std::vector<std::uint8_t> &bytes)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

// Both constructors start with empty tables, so m_tables is never null and the lookups need no
// check for it.
CSymFile::CSymFile() : m_tables(std::make_shared<SymbolTables>()) {}

CSymFile::CSymFile(ObjectContext context)
    : m_context(std::move(context)), m_tables(std::make_shared<SymbolTables>())
{}

void CSymFile::show(const std::string &text) const
{
    log::warning("objfiles", text);
    if (m_context.message)
        m_context.message(text, "Notice!");
}

// On failure this sets m_lastError and shows it, so callers just return. On success m_lastError is
// left as it was.
bool CSymFile::readFile(const std::string &path, std::vector<std::uint8_t> &bytes)
{
    // A load reads its file on every debug start: the buffer of the last one is reused.
    if (bytes.empty())
        bytes.swap(spareBytes());
    const std::optional<platform::FileRefusal> refused
        = platform::readUserFile(path, kMaxObjectFileSize, bytes);
    if (!refused)
        return true;
    m_lastError = refused->kind == platform::FileRefusal::Kind::TooLarge
                      ? format1("The file '%s' is too large to be an object file!", path)
                      : format1("Could not open file '%s'!", path);
    show(m_lastError);
    return false;
}

// Walks the records from the start until one has a type that tells the format; records of other
// types are stepped over. Each has a type byte, a 16-bit length with the low byte first, and that
// many bytes after it.
CSymFile::Format CSymFile::sniffFormat(const std::vector<std::uint8_t> &bytes)
{
    std::size_t pos = 0;
    while (bytes.size() - pos >= 3) {
        const std::uint8_t type = bytes[pos];
        if (type == 0x02 || type == 0x40)
            return FormatOmf51;
        if (type == 0xC4 || type == 0xC8)
            return FormatExtended;
        const std::size_t length = bytes[pos + 1] | (bytes[pos + 2] << 8);
        // A record that runs past the end stops the walk. This also keeps pos within the size, so
        // the unsigned subtractions cannot wrap.
        if (length > bytes.size() - pos - 3)
            break;
        // A record at 0 with length 4 puts the next one at 7.
        pos += 3 + length;
    }
    return FormatUnknown;
}

// Leaves the loaded tables and m_format alone, but a file that cannot be read still shows its
// message.
bool CSymFile::IsObjectFile(const std::string &path)
{
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes))
        return false;
    const bool known = sniffFormat(bytes) != FormatUnknown;
    keepBytes(std::move(bytes));
    return known;
}

std::vector<std::string> CSymFile::cachedPaths() const
{
    std::vector<std::string> paths;
    for (const CacheEntry &e : m_cache)
        paths.push_back(e.path);
    return paths;
}

bool CSymFile::LoadSymbols(const std::string &path, bool &hasTypes)
{
    m_lastError.clear();
    std::vector<std::uint8_t> bytes;
    if (m_cacheEnabled) {
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->path != path)
                continue;
            // A cached file is served only while it is the same file on disk.
            std::uintmax_t size = 0;
            std::int64_t modified = 0;
            // The cheap stamp is compared first, and the file is read and hashed only if it
            // matches. The hash catches a file rewritten with the same size and time.
            if (fileStamp(path, size, modified) && size == it->size && modified == it->modified
                && readFile(path, bytes) && hashBytes(bytes) == it->contentHash) {
                m_tables = it->tables;
                hasTypes = it->hasTypes;
                keepBytes(std::move(bytes));
                return true;
            }
            log::info("objfiles", "cached symbols of " + path + " dropped: the file changed");
            // The erase invalidates the iterator, so the loop must be left right after it.
            m_cache.erase(it);
            // Emptied so that the test below reads the file anew: the buffer may hold the previous
            // load's bytes or those of a failed read.
            bytes.clear();
            break;
        }
    }
    if (bytes.empty() && !readFile(path, bytes))
        return false;
    return loadBytes(path, std::move(bytes), hasTypes);
}

bool CSymFile::loadBytes(const std::string &path, std::vector<std::uint8_t> bytes,
                         bool &hasTypes)
{
    m_lastError.clear();
    // Each load gets new tables instead of clearing the old ones, which a cache entry may still
    // share. They become current at once, so after a failure the lookups no longer see the
    // previous program.
    auto tables = std::make_shared<SymbolTables>();
    m_tables = tables;
    hasTypes = false;
    m_format = sniffFormat(bytes);
    std::unique_ptr<COmfFile> omf;
    std::unique_ptr<COmf2File> omf2;
    CCommonFileFormat *reader = nullptr;
    if (m_format == FormatOmf51) {
        omf = std::make_unique<COmfFile>(m_context.vendorCode);
        reader = omf.get();
    } else if (m_format == FormatExtended) {
        omf2 = std::make_unique<COmf2File>();
        reader = omf2.get();
    } else {
        m_lastError = format1("Could not determine file format '%s'!", path);
        show(m_lastError);
        return false;
    }

    // Size and hash are taken here because the bytes are moved into the reader next.
    const std::uintmax_t fileSize = bytes.size();
    const std::size_t contentHash = m_cacheEnabled ? hashBytes(bytes) : 0;
    reader->setInput(std::move(bytes), path);
    std::FILE *logFile = nullptr;
    if (m_context.recordLog || m_context.typeLog) {
        const fs::path p(path);
        // For "out/main.obj" this gives "out/main.log"; an earlier log of that name is
        // overwritten. If it cannot be opened, the load goes on without a log.
        const std::string logPath = (p.parent_path() / p.stem()).string() + ".log";
        logFile = std::fopen(logPath.c_str(), "wb");
        if (!logFile)
            show(format1("Could not open file '%s'!\r\nOutput file logging cancelled.", logPath));
    }
    if (logFile) {
        reader->setLog([logFile](const std::string &line) {
            std::fwrite(line.data(), 1, line.size(), logFile);
        }, m_context.recordLog, m_context.typeLog);
    }

    bool whole = false;
    TableBuilder builder(*tables);
    // The exports run even when Load reports damage, so the tables hold whatever could be read.
    // One reader writes straight into the builder, while the other fills record lists that are
    // then added one by one.
    if (omf) {
        whole = omf->Load(hasTypes, builder);
        omf->ExportSymbols(builder);
        omf->ExportLines(builder);
        omf->ExportCode(*tables);
    } else {
        whole = omf2->Load(hasTypes);
        std::vector<OmfSymbolRecord> symbols;
        omf2->ExportSymbols(symbols);
        tables->symbols.reserve(symbols.size());
        for (const OmfSymbolRecord &r : symbols)
            builder.addSymbol(r);
        std::vector<OmfLineRecord> lines;
        omf2->ExportLines(lines);
        tables->lines.reserve(lines.size());
        for (const OmfLineRecord &r : lines)
            builder.addLine(r);
        omf2->ExportCode(*tables);
    }
    if (logFile) {
        // The reader outlives the log file, so its callback, which holds the raw handle, is
        // removed before the file is closed.
        reader->setLog({}, false, false);
        std::fclose(logFile);
    }
    // Only after the exports may the input be taken back, since line items stay in the file's
    // bytes until then. Code records view the tables' own text, so they survive reuse of this
    // buffer.
    keepBytes(reader->takeInput());
    builder.finish(TableBuilder::Indexes::Lookups);

    if (!whole) {
        // Part of the file is unreadable: a partial image is never taken for the program, so
        // the file is refused. The tables keep what was read for source association.
        m_lastError = "The object file '" + path + "' is damaged: " + reader->damage()
                      + ".\r\nThe file was refused: nothing was downloaded.";
        show(m_lastError);
        return false;
    }
    if (m_cacheEnabled) {
        CacheEntry entry;
        entry.path = path;
        entry.hasTypes = hasTypes;
        entry.tables = tables;
        // The size comes from the bytes read, and only the time from the stamp below. If the file
        // grew in between, the sizes differ at the next load and the entry is dropped.
        entry.size = fileSize;
        entry.contentHash = contentHash;
        std::uintmax_t size = 0;
        // Without a stamp the file is just not cached; the load still succeeds.
        if (fileStamp(path, size, entry.modified))
            m_cache.push_back(std::move(entry));
    }
    return true;
}

// Adds up the record lengths, so an address covered by two records counts twice.
std::size_t CSymFile::GetCodeByteCount() const
{
    std::size_t n = 0;
    for (const OmfCodeRecord &c : m_tables->code)
        n += c.bytes.size();
    return n;
}

// Returns -1 and leaves `file` alone when no line is found. Otherwise `file` is the module's name,
// or the full path if the context's callback finds one.
int CSymFile::FindSourceLine(std::int32_t address, std::string &file) const
{
    const LineEntry *r = m_tables->lineAt(address);
    if (!r)
        return -1;
    file = m_tables->name(m_tables->moduleOf(*r));
    if (m_context.findSourceFile) {
        const std::string full = m_context.findSourceFile(file);
        if (!full.empty())
            file = full;
    }
    return int(r->line);
}

std::int32_t CSymFile::FindLineAddress(int line, const std::string &path) const
{
    // Lowered because the line records carry lower-case module names.
    const std::string lower = toLower(path);
    std::span<const std::uint32_t> records = m_tables->moduleRange(fileNameOf(lower));
    if (records.empty())
        records = m_tables->moduleRange(baseNameOf(lower));
    for (std::uint32_t i : records) {
        const LineEntry &r = m_tables->lines[i];
        if (std::int64_t(r.line) == line)
            return r.address;
    }
    // front() below needs at least one record.
    if (records.empty())
        return -1;
    // A line that a later one at its address replaced still has that address.
    const std::uint32_t module = m_tables->moduleOf(m_tables->lines[records.front()]);
    for (const LineEntry &r : m_tables->replacedLines) {
        if (std::int64_t(r.line) == line && m_tables->moduleOf(r) == module)
            return r.address;
    }
    return -1;
}

bool CSymFile::GetLineRecordAt(std::int32_t address, OmfLineRecord &out) const
{
    const LineEntry *r = m_tables->lineAt(address);
    if (!r)
        return false;
    // The record's index is its distance from the start of `lines`, which works because lineAt
    // points into that vector.
    out = m_tables->line(std::size_t(r - m_tables->lines.data()));
    return true;
}

// `index` is the caller's cursor: start at 0 and call until false. With three symbols it ends at
// 3, and the fourth call returns false without moving it.
bool CSymFile::GetSymbolByIndex(std::size_t &index, OmfSymbolRecord &out) const
{
    if (index >= m_tables->symbols.size())
        return false;
    out = m_tables->symbol(index++);
    return true;
}

bool CSymFile::moduleMatches(const SymbolEntry &s, const std::string &module) const
{
    const std::string_view own = m_tables->name(s.module);
    return equalsIgnoreCase(own, module) || equalsIgnoreCase(own, baseNameOf(module));
}

// Prefers a symbol whose line range holds `line` and whose module matches, if one is given.
// Failing that, it takes one without a line range, whatever its module. Names spelled exactly are
// tried first, and even a fallback among them keeps the case-insensitive pass from running.
bool CSymFile::FindSymbolInScope(const std::string &name, const std::string *module, int line,
                                 OmfSymbolRecord &out) const
{
    const auto pass = [&](std::span<const std::uint32_t> candidates) {
        bool fallback = false;
        for (std::uint32_t i : candidates) {
            const SymbolEntry &s = m_tables->symbols[i];
            if (s.lineLo <= line && line <= s.lineHi) {
                if (!module || moduleMatches(s, *module)) {
                    out = m_tables->symbol(i);
                    return true;
                }
            } else if (s.lineLo == -1 || s.lineHi == -1) {
                out = m_tables->symbol(i); // a later fallback replaces an earlier one
                fallback = true;
            }
        }
        return fallback;
    };
    return pass(m_tables->namedRange(name)) || pass(m_tables->foldedRange(toUpper(name)));
}

bool CSymFile::FindSymbol(const std::string &name, OmfSymbolRecord &out) const
{
    std::int64_t first = m_tables->firstNamed(name);
    if (first < 0)
        first = m_tables->firstFolded(toUpper(name));
    if (first < 0)
        return false;
    out = m_tables->symbol(std::size_t(first));
    return true;
}

// A symbol of the given function and module ends the search. One from another function is only
// remembered, the last of them winning, and one of the same function in another module is passed
// over. The case-insensitive pass runs only if the exact names gave nothing.
bool CSymFile::FindScopedSymbol(const std::string &name, const std::string &module,
                                const std::string &function, OmfSymbolRecord &out) const
{
    bool copied = false;
    for (std::uint32_t i : m_tables->namedRange(name)) {
        const SymbolEntry &s = m_tables->symbols[i];
        if (m_tables->name(s.function) != function) {
            out = m_tables->symbol(i);
            copied = true;
        } else if (moduleMatches(s, module)) {
            out = m_tables->symbol(i);
            return true;
        }
    }
    if (copied)
        return true;
    for (std::uint32_t i : m_tables->foldedRange(toUpper(name))) {
        const SymbolEntry &s = m_tables->symbols[i];
        // With an empty `function` this pass skips the module test: each candidate is copied and
        // the last one stays.
        if (m_tables->name(s.function) != function || function.empty()) {
            out = m_tables->symbol(i);
            copied = true;
        } else if (moduleMatches(s, module)) {
            out = m_tables->symbol(i);
            return true;
        }
    }
    return copied;
}

// Takes the first symbol with exactly this spelling; unlike FindSymbol it does not fall back to
// ignoring case. `address` is unchanged on false.
bool CSymFile::FindSymbolAddress(const std::string &name, std::int32_t &address) const
{
    const std::int64_t first = m_tables->firstNamed(name);
    if (first < 0)
        return false;
    address = m_tables->symbols[std::size_t(first)].address;
    return true;
}

} // namespace qm::objfiles
