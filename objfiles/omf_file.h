#pragma once

#include "objfiles/common_file_format.h"
#include "objfiles/omf_records.h"
#include "objfiles/symbol_tables.h"

#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace qm::objfiles {

struct LineItemRun; // one debug record's line items, in omf_line_items_p.h

/// Reader of absolute OMF-51 object files, with the typed debug records (0x20, 0x22, 0x42).
class COmfFile : public CCommonFileFormat, private TypeDescriptorTable
{
public:
    explicit COmfFile(int vendorCode = -1);
    ~COmfFile() override;
    COmfFile(const COmfFile &) = delete;
    COmfFile &operator=(const COmfFile &) = delete;

    /// Reads every record into `out`; false when the file is damaged or ends early (see
    /// damage()). What was read before the damage is kept and exported.
    bool Load(bool &hasTypes, TableBuilder &out);
    /// Completes the symbols Load put in the tables (their scope line ranges, known once every
    /// scope is read) and logs them.
    void ExportSymbols(TableBuilder &out);
    void ExportLines(TableBuilder &out);
    /// Hands the code over to tables that hold none yet; a second call gives nothing.
    void ExportCode(SymbolTables &out);

    bool isBanked() const { return m_banked; }
    /// Whether segment ids move addresses into code banks: in a banked file, and for vendor
    /// code 6 always.
    bool hasCodeBanks() const { return m_banked || m_vendorCode == 6; }

    /// Address of a (segment id, offset) pair, with code banks when the file is banked.
    std::int32_t bankedAddress(std::uint8_t segmentId, std::uint16_t offset) const
    {
        if (!hasCodeBanks())
            return offset;
        if (segmentId >= 16)
            return (segmentId - 16) * 0x8000 + (offset & 0x7FFF);
        if (segmentId >= 1)
            return segmentId * 0x8000 + (offset & 0x7FFF);
        return offset;
    }

private:
    // A function scope. Names read from the file are views into m_bytes, which outlives every
    // export.
    struct Scope
    {
        std::string_view name;
        std::int32_t firstLine = -1, lastLine = -1; // -1 until the scope has lines
        std::int32_t firstOfName = -1; // the first function scope of its name ignoring case
    };
    struct LineItem
    {
        std::uint8_t segmentId = 0;
        std::uint16_t offset = 0, line = 0;
    };
    // The numbers in the tables of the module, function and source names current when an
    // entry is read; taken again only once a record has changed one of the names.
    struct NameNumbers
    {
        std::uint32_t symbolModule = 0, lineModule = 0, function = 0, lineNames = 0;
        // The function scope whose lines the symbols take (see symbolScope).
        std::int32_t symbolScope = -1;
    };
    using LineRun = LineItemRun;
    struct TypeDescriptor
    {
        std::uint8_t code = 0;
        struct Member
        {
            std::uint16_t offset = 0, typeIndex = 0;
            std::string name;
        };
        std::vector<Member> members;
        std::vector<std::uint16_t> dims;
        std::uint16_t index1 = 0, index2 = 0, index3 = 0, size = 0;
        std::uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
        std::string name;
    };

    bool handle(RawRecord &rec, bool &hasTypes);
    // Readers of one record's `n` payload bytes at `p`: false when the bytes end before the
    // record's fields do. `log`: whether to log the record. Defined inline, as the lookup of
    // a name's scope is: the record loop calls them for every record.
    bool readScope(const std::uint8_t *p, std::size_t n, bool log);
    // Out of line: the scope records that close a function, half of them, are read without it.
    void openFunctionScope(std::uint8_t blockType, std::string_view name);
    bool readContent(const std::uint8_t *p, std::size_t n, bool log);
    bool readDebugItems(std::uint8_t type, RecordCursor &c, std::uint8_t checksum);
    bool readLines(const std::uint8_t *p, std::size_t n);
    bool readUntypedSymbols(const std::uint8_t *p, std::size_t n);
    // The entries of a record at `p` whose first item is whole.
    bool addUntypedItems(const std::uint8_t *p, std::size_t n);
    // The entry of a record of one item, once the names are current.
    bool addUntypedItem(const std::uint8_t *p, std::size_t n);
    void addSymbol(const NameNumbers &names, std::uint8_t symInfo, std::uint16_t offset,
                   std::string_view name, TypeRef *type);
    // The current scope's first line is that of its first item, its last that of its last
    // item after the first: `count` items, the first and last with those lines. Line numbers
    // are 16-bit, so a first line of -1 says the scope has none yet.
    void noteScopeLines(std::int32_t first, std::int32_t last, std::size_t count)
    {
        if (m_currentScope < 0)
            return;
        Scope &s = m_scopes[std::size_t(m_currentScope)];
        if (s.firstLine < 0) {
            s.firstLine = first;
            if (count > 1)
                s.lastLine = last;
        } else {
            s.lastLine = last;
        }
    }
    // A symbol in a function takes that function's lines; one outside any takes the lines of
    // a function of its own name, once every scope is read.
    std::int32_t symbolScope() const
    {
        return m_function.empty() ? -1 : m_functionScope >= 0 ? m_functionScope : -2;
    }
    void logBankHead(RecordCursor c, std::uint8_t checksum);
    bool readTypeField(std::uint8_t recordType, RecordCursor &c, TypeRef &type);
    bool readTypeDefinitions(RecordCursor &c);
    void logDescriptor(const TypeDescriptor &d, unsigned number);
    void logTypeTableRemoval();
    bool readInline(RecordCursor &c, int depth, TypeRef &out);
    std::size_t typeCount() const override { return m_typeTable.size(); }
    std::uint8_t typeCode(std::size_t slot) const override { return m_typeTable[slot].code; }
    std::uint16_t structSize(std::size_t slot) const override { return m_typeTable[slot].size; }
    TypeRef convertType(std::size_t slot, unsigned number, std::uint8_t preset) override;
    TypeRef exportCopy(const TypeRef &src, std::uint8_t preset, int depth);
    /// The first function scope of a name ignoring case, or -1; from the hash.
    std::int64_t scopeByHash(std::string_view name) const;
    std::int64_t scopeOfName(std::string_view name, std::size_t &next) const;
    // Most names looked up are not those of a function: a bit per (length, first and last
    // letter ignoring case) of the function scopes turns most of them away before the hash.
    static std::size_t scopeFilterBit(std::string_view name, const unsigned char *upper)
    {
        if (name.empty())
            return 0;
        const std::uint64_t key = name.size()
                                  | std::uint64_t(upper[std::uint8_t(name[0])]) << 8
                                  | std::uint64_t(upper[std::uint8_t(name.back())]) << 16;
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 52);
    }

    int m_vendorCode = -1;
    bool m_banked = false;
    std::vector<Scope> m_scopes; // the function scopes, in file order
    // Function scopes by name ignoring case, as they are read; a name held by several scopes
    // gives the first.
    NameHashIndex m_scopesByName{true};
    std::array<std::uint64_t, 64> m_scopeFilter{}; // see scopeFilterBit
    const unsigned char *m_upper = upperCaseTable();
    int m_currentScope = -1; // the function scope whose lines are read, or -1
    std::int32_t m_functionScope = -1; // of m_function
    TableBuilder *m_out = nullptr; // while loading
    std::uint32_t m_scalarType = 0;
    std::size_t m_firstSymbol = 0; // of this file in the tables
    // Until ExportSymbols, a symbol's lineLo holds the function scope whose lines it takes
    // (symbolScope()): -1 to look one up by its own name, -2 for none.
    bool m_symbolLinesPending = false;
    // The types of typed items as read: they keep the memo's keys alive.
    std::vector<TypeRef> m_symbolTypes;
    std::map<const OmfTypeNode *, TypeRef> m_exportMemo;
    std::vector<LineRun> m_lineRuns;
    // Content records, their bytes in m_bytes and their address as offset << 8 | segment id
    // until the export, when the file's banking is known and the bytes go into the tables.
    std::vector<CodeRange> m_content;
    std::vector<TypeDescriptor> m_typeTable; // numbered from 32
    TypeResolver m_types{*this, 32};
    const NameNumbers &currentNames();
    void numberNames();
    void numberNamesSlowly();
    bool numberFileNames();
    std::string_view m_module, m_function, m_source;
    // The names as they were when m_names was taken; m_numbered says whether it was. The
    // function's is the tables' name of m_names.function.
    std::string_view m_numberedModule, m_numberedSource;
    std::int32_t m_numberedScope = -1;
    bool m_numbered = false;
    bool m_namesChanged = true;
    bool m_fileNamesChanged = true; // the module or source name was set since m_names
    NameNumbers m_names;
};

} // namespace qm::objfiles
