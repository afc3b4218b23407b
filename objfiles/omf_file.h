#pragma once

#include "objfiles/common_file_format.h"
#include "objfiles/omf_records.h"
#include "objfiles/symbol_tables.h"

#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace qm::objfiles {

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

    /// Address of a (segment id, offset) pair, with code banks when the file is banked.
    std::int32_t bankedAddress(std::uint8_t segmentId, std::uint16_t offset) const
    {
        if (!m_banked && m_vendorCode != 6)
            return offset;
        if (segmentId >= 16)
            return (segmentId - 16) * 0x8000 + (offset & 0x7FFF);
        if (segmentId >= 1)
            return segmentId * 0x8000 + (offset & 0x7FFF);
        return offset;
    }

private:
    // Names read from the file are views into m_bytes, which outlives every export.
    struct Scope
    {
        std::string_view name;
        std::int32_t firstLine = -1, lastLine = -1;
        std::uint8_t blockType = 0;
        bool hasLines = false;
        std::uint32_t functionRef = 0; // its name in the tables, once a context names it
    };
    struct LineItem
    {
        std::uint8_t segmentId = 0;
        std::uint16_t offset = 0, line = 0;
        std::uint32_t context = 0;
    };
    // The module, function and source names current when an entry was read, and their
    // numbers in the tables. Entries share one per change of names.
    struct NameContext
    {
        std::string_view module, function, source;
        std::int32_t functionScope = -1; // the first function scope of that name, if named
        // Their numbers in the tables, given when the context is made.
        std::uint32_t symbolModuleRef = 0, lineModuleRef = 0, functionRef = 0, lineNamesRef = 0;
    };
    // One debug record's line items, left in the file's bytes (five each: segment, offset,
    // line number) until the export turns them into line records. A line's size reaches only
    // to the next line of the same record, and all of a record's lines share one context.
    struct LineRun
    {
        std::size_t at = 0; // offset of the first item in m_bytes
        std::uint32_t count = 0;
        std::uint32_t context = 0;
    };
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
    bool readScope(RecordCursor &c);
    bool readContent(RecordCursor &c);
    bool readDebugItems(std::uint8_t type, RecordCursor &c, std::uint8_t checksum);
    bool readLineItems(RecordCursor &c, LineRun &run);
    bool readUntypedSymbols(RecordCursor &c);
    void addSymbol(std::uint32_t context, std::uint8_t symInfo, std::uint16_t offset,
                   std::string_view name, TypeRef *type);
    // A symbol in a function takes that function's lines; one outside any takes the lines of
    // a function of its own name, once every scope is read.
    static std::int32_t symbolScope(const NameContext &ctx)
    {
        return ctx.function.empty() ? -1 : ctx.functionScope >= 0 ? ctx.functionScope : -2;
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
    void findScopeRange(std::string_view name, std::int32_t &lo, std::int32_t &hi) const;
    std::int64_t firstScopeNamed(std::string_view name) const;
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
    std::vector<Scope> m_scopes;
    // Function scopes by name ignoring case, as they are read; a name held by several scopes
    // gives the first.
    NameHashIndex m_scopesByName{true};
    std::array<std::uint64_t, 64> m_scopeFilter{}; // see scopeFilterBit
    const unsigned char *m_upper = upperCaseTable();
    int m_currentScope = -1;
    std::int32_t m_functionScope = -1; // of m_function
    std::int32_t m_functionRecord = -1; // the scope record that named m_function
    TableBuilder *m_out = nullptr; // while loading
    std::uint32_t m_scalarType = 0;
    std::size_t m_firstSymbol = 0; // of this file in the tables
    // Per symbol of this file: the function scope whose lines it takes, -1 to look up a
    // function scope by the symbol's own name, -2 for none.
    std::vector<std::int32_t> m_symbolScopes;
    // The types of typed items as read: they keep the memo's keys alive.
    std::vector<TypeRef> m_symbolTypes;
    std::map<const OmfTypeNode *, TypeRef> m_exportMemo;
    std::vector<LineRun> m_lineRuns;
    // Content records in m_codeText, their address as segment id << 16 | offset until the
    // export, when the file's banking is known.
    std::vector<CodeRange> m_content;
    std::string m_codeText; // every content record's bytes back to back
    std::vector<TypeDescriptor> m_typeTable; // numbered from 32
    TypeResolver m_types{*this, 32};
    std::uint32_t currentContext()
    {
        if (m_contextDirty || m_contexts.empty())
            addContext();
        return std::uint32_t(m_contexts.size() - 1);
    }
    void addContext();
    void numberNames(NameContext &ctx, TableBuilder &out);
    std::string_view m_module, m_function, m_source;
    std::vector<NameContext> m_contexts;
    bool m_contextDirty = true;
};

} // namespace qm::objfiles
