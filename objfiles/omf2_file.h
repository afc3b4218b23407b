#pragma once

#include "objfiles/common_file_format.h"
#include "objfiles/omf_records.h"
#include "objfiles/symbol_tables.h"

#include <map>
#include <vector>

namespace qm::objfiles {

/// Reader of the extended OMF-51 variant written by banking linkers: 32-bit addresses, a scope
/// stack, 32-bit line numbers and a type table numbered from 128.
class COmf2File : public CCommonFileFormat, private TypeDescriptorTable
{
public:
    COmf2File() = default;
    COmf2File(const COmf2File &) = delete;
    COmf2File &operator=(const COmf2File &) = delete;

    /// False when the file is damaged or ends early (see damage()); what was read is kept.
    bool Load(bool &hasTypes);
    void ExportSymbols(std::vector<OmfSymbolRecord> &out);
    void ExportLines(std::vector<OmfLineRecord> &out);
    /// Hands the code over to tables that hold none yet.
    void ExportCode(SymbolTables &out);

    std::int32_t convertAddress(std::uint32_t raw) const;

private:
    struct ClassName
    {
        std::uint16_t value = 0;
        std::string name;
    };
    struct Scope
    {
        std::uint16_t sourceId = 0;
        std::int32_t start = 0;
        std::string name;
        std::uint32_t length = 0;
    };
    struct LinePair
    {
        std::uint32_t line = 0;
        std::int32_t address = 0;
    };
    struct LineBlock
    {
        std::uint16_t sourceId = 0;
        int scope = -1;
        std::string function;
        std::vector<LinePair> pairs;
    };
    struct SourceName
    {
        std::uint16_t id = 0;
        std::string a, b;
    };
    struct Symbol
    {
        std::int64_t address = -1;
        std::uint16_t memoryClass = 0;
        std::uint16_t display = 0; // display code, or the type value of a debug symbol
        TypeRef type;
        std::string name;
    };
    struct SymbolBlock
    {
        int scope = -1;
        std::string outerName;
        std::vector<Symbol> symbols;
    };
    struct TypeDescriptor
    {
        std::uint8_t code = 0;
        std::uint32_t offset = 0;
        std::uint16_t index1 = 0, index2 = 0, size = 0, memorySpace = 0;
        std::uint8_t b1 = 0, b2 = 0, byteSize = 0;
        std::vector<std::uint16_t> list, dims;
        std::string name;
    };

    bool handle(RawRecord &rec, bool &hasTypes);
    bool readAddress(RecordCursor &c, std::uint32_t &value);
    bool readSymbols(std::uint8_t type, RecordCursor &c);
    bool readTypes(RawRecord &rec);
    /// `item` is the descriptor's position in the list being read (0 outside a list).
    bool readDescriptor(RecordCursor &c, int &counter, int depth, unsigned item = 0);
    void logTypeTableRemoval();
    bool continueInNextRecord(RecordCursor &c);
    bool readTypeIndex(RecordCursor &c, std::uint16_t &index);
    std::size_t typeCount() const override { return m_types.size(); }
    std::uint8_t typeCode(std::size_t slot) const override { return m_types[slot].code; }
    std::uint16_t structSize(std::size_t slot) const override { return m_types[slot].size; }
    TypeRef convertType(std::size_t slot, unsigned number, std::uint8_t preset) override;
    TypeRef resolve(unsigned index, std::uint8_t preset)
    {
        return m_resolver.resolve(index, preset);
    }
    bool resolveClass(std::uint16_t code, std::uint16_t &cls) const;
    std::string sourceName(std::uint16_t id) const;
    void scopeLineRange(int scope, std::int32_t &lo, std::int32_t &hi);
    int innermostScope() const { return m_stack.empty() ? -1 : m_stack.back(); }
    std::string outermostName() const;

    bool m_banked = false;
    std::vector<ClassName> m_classes;
    std::vector<CodeRange> m_content; // in m_codeText
    std::string m_codeText;
    std::vector<Scope> m_scopes;
    std::vector<int> m_stack;
    std::vector<LineBlock> m_lineBlocks;
    std::vector<SourceName> m_sources;
    std::vector<SymbolBlock> m_addressed, m_sfrBits, m_unaddressed, m_debug;
    std::vector<TypeDescriptor> m_types; // numbered from 128
    TypeResolver m_resolver{*this, 128};
    std::map<int, std::pair<std::int32_t, std::int32_t>> m_scopeLines;
    struct OrderedPair
    {
        std::int32_t address;
        std::uint32_t order;
        std::uint32_t line;
    };
    std::vector<OrderedPair> m_pairsByAddress;
};

} // namespace qm::objfiles
