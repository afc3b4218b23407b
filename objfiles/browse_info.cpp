/*
 * Reads a linker's browse file into a table from symbol name to its variants, and turns variants
 * into the lines of a definition or reference list. Load fetches the bytes and Parse walks the
 * records, carrying the current name, type and file table from one record to the next. Each
 * finished group of places goes to commit, which merges it with a variant already known or adds a
 * new one. Callers then use FindSymbol, build lines with definitionLines and let preselectedLine
 * pick one from the caret's place.
 */
#include "objfiles/browse_info.h"

#include "objfiles/common_file_format.h"
#include "platform/user_file.h"


namespace qm::objfiles {

// Browse files come out of the linker beside the object file; cap what we read so a wrong
// path to a huge file cannot exhaust memory.
static constexpr std::size_t kMaxBrowseFileSize = 64u << 20;

// Object files hold Windows paths and the editor native ones: either separator ends a folder.
static std::string fileNameOf(const std::string &file)
{
    const auto cut = file.find_last_of("\\/");
    return cut == std::string::npos ? file : file.substr(cut + 1);
}

// Folder and case are ignored, so "C:\src\Main.c" and "/work/main.c" count as the same file, and
// so do equally named files in different folders.
static std::string comparableName(const std::string &file)
{
    return toUpper(fileNameOf(file));
}

bool CBrowseLocation::IsSameFileAndLine(const CBrowseLocation &other) const
{
    return line == other.line && comparableName(file) == comparableName(other.file);
}

bool CBrowseLocation::PrecedesInSameFile(const CBrowseLocation &other) const
{
    return comparableName(file) == comparableName(other.file) && line <= other.line;
}

// Mode 1 lists the symbols that have a definition, other modes those that have references; the
// text shows the definition's place in both cases, as in "function(int): main.c(12)". Skipped
// symbols make the two lists differ in numbering, so each line keeps its symbol's index.
std::vector<DefinitionLine> definitionLines(const std::vector<CBrowseSymbol> &symbols, int mode)
{
    std::vector<DefinitionLine> lines;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const CBrowseSymbol &s = symbols[i];
        if (mode == 1 ? s.definition.IsEmpty() : s.references.empty())
            continue;
        lines.push_back({std::string(s.typeInfo.GetKindName()) + "("
                             + s.typeInfo.GetDataTypeName() + "): "
                             + fileNameOf(s.definition.file) + "("
                             + std::to_string(s.definition.line) + ")",
                         i});
    }
    return lines;
}

// Expects the symbols the lines were built from. An entry with its definition or a reference on
// the caret's line wins; failing that, the first in list order defined at or above the caret in
// the same file; failing that, entry 0. An empty list gives -1.
int preselectedLine(const std::vector<DefinitionLine> &lines,
                    const std::vector<CBrowseSymbol> &symbols, const CBrowseLocation &caret)
{
    if (lines.empty())
        return -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CBrowseSymbol &s = symbols[lines[i].symbol];
        bool here = s.definition.IsSameFileAndLine(caret);
        for (const CBrowseLocation &ref : s.references)
            here = here || ref.IsSameFileAndLine(caret);
        if (here)
            return int(i);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (symbols[lines[i].symbol].definition.PrecedesInSameFile(caret))
            return int(i);
    }
    return 0;
}

const char *CBrowseTypeInfo::GetKindName() const
{
    switch (kind) {
    case 1: return "macro";
    case 2:
    case 4: return "variable";
    case 8: return "function";
    case 16: return "member";
    case 32: return "tag (union/struct)";
    case 64: return "typedef";
    case 128: return "enum";
    default: return "Unkwown Class";
    }
}

const char *CBrowseTypeInfo::GetDataTypeName() const
{
    switch (dataType) {
    case 0: return "none";
    case 1: return "bit";
    case 2: return "char";
    case 3: return "unsigned char";
    case 4: return "int";
    case 5: return "unsigned int";
    case 6: return "long";
    case 7: return "unsigned long";
    case 8: return "float";
    case 10: return "8-bit pointer";
    case 11: return "16-bit pointer";
    case 12: return "24-bit pointer";
    case 14: return "array";
    case 15: return "struct";
    case 16: return "union";
    case 17: return "function";
    case 18: return "label";
    default: return "Unknown Data Type";
    }
}

// Old symbols go first, so a failed read leaves the table empty. True means only that the file was
// read, even when no symbol was found in it.
bool CBrowseInfo::Load(const std::string &path)
{
    m_symbols.clear();
    std::vector<std::uint8_t> bytes;
    if (platform::readUserFile(path, kMaxBrowseFileSize, bytes))
        return false;
    Parse(bytes.data(), bytes.size());
    return true;
}

namespace {

// Field reads bounded by the record: a field that does not fit keeps its previous value.
struct Record
{
    const std::uint8_t *p;
    std::size_t size;
    bool u16(std::size_t o, std::uint32_t &v) const
    {
        if (o + 1 >= size)
            return false;
        v = p[o] | (p[o + 1] << 8);
        return true;
    }
    bool u32(std::size_t o, std::uint32_t &v) const
    {
        if (o + 3 >= size)
            return false;
        v = std::uint32_t(p[o]) | (std::uint32_t(p[o + 1]) << 8) | (std::uint32_t(p[o + 2]) << 16)
            | (std::uint32_t(p[o + 3]) << 24);
        return true;
    }
    bool name(std::size_t o, std::string &out) const
    {
        // The text's last byte is at o + p[o] and must lie inside the record: at offset 9 with
        // size 12, a length of 2 fits and 3 does not.
        if (o >= size || o + p[o] >= size)
            return false;
        out.assign(reinterpret_cast<const char *>(p + o + 1), p[o]);
        return true;
    }
};

} // namespace

void CBrowseInfo::Parse(const std::uint8_t *data, std::size_t size)
{
    CBrowseSymbol current;
    std::size_t pos = 0;
    // A record is a type byte, a two-byte length with the low byte first, and that many bytes;
    // field offsets count from the type byte. Each step moves at least 3 bytes, so the loop ends,
    // and pos never passes size, so the subtraction cannot wrap. A cut-off record stops the walk
    // and keeps what was read before it.
    while (size - pos > 3) {
        const std::size_t n = data[pos + 1] | (data[pos + 2] << 8);
        if (size - pos < 3 + n)
            break;
        const Record r{data + pos, 3 + n};
        switch (data[pos]) {
        case 'a': {
            std::uint32_t number = 0;
            std::string name;
            r.u16(7, number);
            r.name(9, name);
            // Number 1 starts a new file table. Later places refer to files by position, so a name
            // that could not be read is still added, as an empty one, to keep the positions right.
            if (number == 1)
                m_files.clear();
            m_files.push_back(name);
            break;
        }
        case 'b':
            current.name.clear();
            r.name(7, current.name);
            break;
        case 'c':
            r.u16(3, current.typeInfo.kind);
            r.u16(5, current.typeInfo.second);
            r.u16(7, current.typeInfo.dataType);
            r.u16(9, current.typeInfo.fourth);
            break;
        // Usages 2 and 5 are definitions, 1 and 6 references that belong to the definition before
        // them. A new definition first commits what was gathered: usages 1, 2, 1, 5 commit a lone
        // reference, then the first definition with its reference, and at the end the second
        // definition.
        case 'd': {
            std::uint32_t count = 0;
            r.u32(3, count);
            bool taken = false;
            // The count is only a claim: the entries that fit in the record are read.
            for (std::size_t e = 0, o = 7; e < count && o + 16 <= r.size; ++e, o += 16) {
                std::uint32_t usage = 0, file = 0, line = 0;
                r.u16(o, usage);
                if (usage != 1 && usage != 2 && usage != 5 && usage != 6)
                    continue;
                r.u16(o + 2, file);
                r.u32(o + 4, line);
                // File numbers count from 1; this check also ensures that the table is not empty
                // when front() is called.
                if (file < 1 || file > m_files.size())
                    continue;
                const CBrowseLocation loc{m_files.front(), m_files[file - 1], int(line)};
                if (usage == 1 || usage == 6) {
                    current.references.push_back(loc);
                } else {
                    if (taken)
                        commit(current);
                    current.references.clear();
                    current.definition = loc;
                }
                taken = true;
            }
            if (taken)
                commit(current);
            // Places do not carry over to the next 'd' record, while the name and type stay until
            // other records replace them.
            current.definition = CBrowseLocation();
            current.references.clear();
            break;
        }
        default:
            break;
        }
        pos += 3 + n;
    }
}

void CBrowseInfo::commit(const CBrowseSymbol &current)
{
    auto it = m_symbols.find(current.name);
    if (it == m_symbols.end()) {
        m_symbols.emplace(current.name, std::vector<CBrowseSymbol>{current});
        return;
    }
    const auto variable = [](std::uint32_t k) { return k == 2 || k == 4; };
    for (CBrowseSymbol &s : it->second) {
        const bool strict = s.typeInfo == current.typeInfo
                            && s.definition.IsSameFileAndLine(current.definition);
        const bool loose = (s.typeInfo.kind == current.typeInfo.kind
                            || (variable(s.typeInfo.kind) && variable(current.typeInfo.kind)))
                           && s.typeInfo.second == current.typeInfo.second
                           && s.typeInfo.dataType == current.typeInfo.dataType
                           && (s.definition.IsEmpty() || current.definition.IsEmpty());
        if (!strict && !loose)
            continue;
        for (const CBrowseLocation &ref : current.references) {
            bool known = false;
            for (const CBrowseLocation &have : s.references)
                known = known || have.IsSameFileAndLine(ref);
            if (!known)
                s.references.push_back(ref);
        }
        if (!strict && s.definition.IsEmpty() && !current.definition.IsEmpty())
            s.definition = current.definition;
        return;
    }
    it->second.push_back(current);
}

// The name must match exactly, including case. The result is a copy, so it stays valid after
// another Load, and it is empty when nothing is found.
bool CBrowseInfo::FindSymbol(const std::string &name, std::vector<CBrowseSymbol> &out) const
{
    out.clear();
    const auto it = m_symbols.find(name);
    if (it == m_symbols.end())
        return false;
    out = it->second;
    return true;
}

} // namespace qm::objfiles
