#pragma once

#include "objfiles/common_file_format.h"
#include "objfiles/name_text.h"
#include "objfiles/omf_records.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::objfiles {

/// A name held in the tables' text: its offset and length there.
struct NameRef
{
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

/// The module and function of lines, as numbers of the tables' shared names. Lines of one
/// function share one pair.
struct LineNames
{
    std::uint32_t module = 0; // lower-case file name plus extension
    std::uint32_t function = 0;
};

/// A line record as the tables hold it; its names are a number of the tables' line names.
struct LineEntry
{
    std::uint32_t line;
    std::int32_t address;
    std::uint32_t size;
    std::uint32_t names; // in SymbolTables::lineNames
};

/// A symbol record as the tables hold it: its own name in the text, module and function as
/// numbers of shared names, its type as a number of the tables' types. Plain data, so that
/// tens of thousands of them are copied and freed without a reference count each.
struct SymbolEntry
{
    NameRef name;
    std::uint32_t module = 0;
    std::uint32_t function = 0;
    std::uint32_t symInfo = 0;
    std::int32_t address = -1;
    std::int32_t displayType = 0;
    std::uint32_t type = 0; // in SymbolTables::types
    std::int32_t lineLo = -1;
    std::int32_t lineHi = -1;
    std::int32_t addrLo = -1;
    std::int32_t addrHi = -1;
};

/// Line records by address, the first record of each address. Lines that rise by address are
/// their own order: the index is then every record in turn, held as a count, not a list.
class AddressIndex
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;

        const_iterator() = default;
        const_iterator(const AddressIndex *index, std::size_t at) : m_index(index), m_at(at) {}
        std::uint32_t operator*() const { return (*m_index)[m_at]; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        bool operator==(const const_iterator &o) const { return m_at == o.m_at; }

    private:
        const AddressIndex *m_index = nullptr;
        std::size_t m_at = 0;
    };
    using iterator = const_iterator;
    using value_type = std::uint32_t;
    using size_type = std::size_t;

    std::size_t size() const { return m_every ? m_count : m_list.size(); }
    bool empty() const { return size() == 0; }
    std::uint32_t operator[](std::size_t i) const { return m_every ? std::uint32_t(i) : m_list[i]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    operator std::vector<std::uint32_t>() const;
    bool operator==(const AddressIndex &o) const;
    bool operator==(const std::vector<std::uint32_t> &v) const;

    /// Every record of `count` lines, in record order.
    void assignEvery(std::size_t count)
    {
        m_list.clear();
        m_every = true;
        m_count = count;
    }
    /// The list of record numbers, which the index is from now on.
    std::vector<std::uint32_t> &list()
    {
        m_every = false;
        m_count = 0;
        return m_list;
    }

private:
    std::vector<std::uint32_t> m_list;
    std::size_t m_count = 0;
    bool m_every = false;
};

/// The first record (lowest number) of each distinct symbol name, in a hash table, so that an
/// exact-name lookup costs one probe sequence. Two slots per record keep the table at most half
/// full. A slot holds a record number plus one in its low bits and bits of its name's hash
/// above them, so that a probe compares names only when those bits agree.
class FirstNameIndex
{
public:
    /// Indexes the symbols' names in one pass; names compare as bytes, the first record wins.
    /// False, with the table left empty, when the names crowd together in it (names chosen to
    /// collide): the sorted index answers then.
    bool build(std::string_view text, std::span<const SymbolEntry> symbols);
    /// The first record of `name`, or -1; -1 as well when the table is empty.
    std::int64_t find(std::string_view name, std::string_view text,
                      std::span<const SymbolEntry> symbols) const;
    bool empty() const { return table.empty(); }

    static std::uint64_t hash(std::string_view name);
    /// The slot where a name of this hash is looked for first, in a table of `size` slots.
    static std::size_t home(std::uint64_t hash, std::size_t size)
    {
        return std::size_t(((hash >> 32) * size) >> 32);
    }

    std::vector<std::uint32_t> table; // the slots; 0: empty

private:
    std::uint32_t m_tagMask = 0; // the slot bits that hold hash bits
};

/// The symbol, line and code tables of one loaded object file with their four indexes. Each
/// index is a list of record numbers sorted by key; equal keys keep the order of the records.
/// Every name sits in one text buffer, so a load of many records allocates a few blocks
/// instead of two or three strings per record.
/// A name's first record is found by hash (`firstNames`); the sorted name index serves the
/// lookups of every record of a name and the folded index's build. It, the folded and the file
/// index may be left to the first lookup that needs them (see TableBuilder::finish), which
/// builds them as a full build would.
struct SymbolTables
{
    NameText text; // every name back to back
    mutable std::string foldedText; // `text` upper-cased: a symbol's folded name has its offsets
    std::vector<NameRef> shared; // names that repeat, mostly stored once; number 0 is ""
    std::vector<TypeRef> types; // the distinct types of the symbols
    std::vector<SymbolEntry> symbols;
    std::vector<LineEntry> lines;
    // Lines a later line at the same address replaced: SDCC gives a function's first statement
    // the address of its opening line, and a breakpoint on that statement still finds it.
    std::vector<LineEntry> replacedLines;
    std::vector<LineNames> lineNames; // number 0: no names
    std::vector<OmfCodeRecord> code;
    std::shared_ptr<const void> codeBytes; // owns what the code records view; shared by copies
    mutable std::vector<std::uint32_t> fileIndex; // lines by module
    AddressIndex addressIndex;
    mutable std::vector<std::uint32_t> nameIndex; // symbols by name
    mutable std::vector<std::uint32_t> foldedIndex; // symbols by upper-cased name
    FirstNameIndex firstNames; // the first record of each name
    // false: left to the first lookup
    mutable bool nameIndexBuilt = true, foldedBuilt = true, fileIndexBuilt = true;

    std::string_view name(NameRef r) const { return {text.data() + r.offset, r.size}; }
    /// Valid once the folded index is built (any folded lookup builds it).
    std::string_view folded(NameRef r) const { return {foldedText.data() + r.offset, r.size}; }
    std::string_view name(std::uint32_t sharedName) const { return name(shared[sharedName]); }
    std::uint32_t moduleOf(const LineEntry &l) const { return lineNames[l.names].module; }
    std::uint32_t functionOf(const LineEntry &l) const { return lineNames[l.names].function; }
    OmfLineRecord line(std::size_t i) const;
    OmfSymbolRecord symbol(std::size_t i) const;

    /// Record numbers under one key, in record order.
    std::vector<std::uint32_t> linesOfModule(std::string_view module) const;
    const LineEntry *lineAt(std::int32_t address) const;
    std::vector<std::uint32_t> symbolsNamed(std::string_view name) const;
    std::vector<std::uint32_t> symbolsFolded(std::string_view upperName) const;
    /// The same as views into the indexes, valid until the tables change.
    std::span<const std::uint32_t> moduleRange(std::string_view module) const;
    std::span<const std::uint32_t> namedRange(std::string_view name) const;
    std::span<const std::uint32_t> foldedRange(std::string_view upperName) const;
    /// The first record of a name (lowest record number), or -1; one hash probe.
    std::int64_t firstNamed(std::string_view name) const;
    std::int64_t firstFolded(std::string_view upperName) const;

    /// Builds an index left to its first lookup; nothing when it is built.
    void buildNameIndex() const;
    void buildFoldedIndex() const;
    void buildFileIndex() const;
};

/// A code record while a load reads it: its address and where its bytes are in the load's code
/// text.
struct CodeRange
{
    std::int32_t address = 0;
    std::uint32_t size = 0;
    std::size_t at = 0;
};

/// Gives tables that hold no code yet a load's code text and records; nothing otherwise.
void adoptCode(SymbolTables &t, std::string &text, const std::vector<CodeRange> &ranges);

/// Fills a SymbolTables: names that repeat (modules, functions) are stored once, and the
/// indexes are built in one pass at the end.
class TableBuilder
{
public:
    explicit TableBuilder(SymbolTables &tables);

    SymbolTables &tables() { return m_t; }

    /// The number of the one copy of a repeating name.
    std::uint32_t intern(std::string_view s);
    /// A name that is not looked for again (a symbol's own name).
    NameRef append(std::string_view s)
    {
        const NameRef r{std::uint32_t(m_t.text.size()), std::uint32_t(s.size())};
        m_t.text.append(s.data(), s.size());
        return r;
    }
    /// A shared name or a line-name pair added as given, without looking for an equal one: for a
    /// reader that knows it has not added it yet (its copies cost room, never a wrong answer).
    std::uint32_t addShared(std::string_view s)
    {
        if (s.empty())
            return 0;
        m_t.shared.push_back(append(s));
        return std::uint32_t(m_t.shared.size() - 1);
    }
    std::uint32_t addLineNames(std::uint32_t module, std::uint32_t function)
    {
        if (module == 0 && function == 0)
            return 0;
        m_t.lineNames.push_back({module, function});
        return std::uint32_t(m_t.lineNames.size() - 1);
    }
    /// The number of a (module, function) pair of shared names in the tables' line names.
    std::uint32_t lineNames(std::uint32_t module, std::uint32_t function);

    /// The number of a type in the tables' types; one number per distinct node.
    std::uint32_t typeNumber(const TypeRef &type);
    void addSymbol(const OmfSymbolRecord &r);
    void addLine(const OmfLineRecord &r);
    /// Says that the lines added so far rise strictly by address, so that finish() takes them
    /// in order without reading them again.
    void noteLinesRise() { m_linesRise = true; }
    enum class Indexes { All, Lookups };
    /// The indexes; once, after the last record. `Lookups` builds those of the exact name and
    /// address lookups and leaves the sorted name, folded and file indexes to their first
    /// lookup.
    void finish(Indexes which = Indexes::All);

private:
    SymbolTables &m_t;
    NameHashIndex m_interned;
    std::unordered_map<const OmfTypeNode *, std::uint32_t> m_typeNumbers;
    // (module, function) pairs, as module << 32 | function, to their number in lineNames;
    // open addressing, at most half full. The pair (0, 0) has number 0 and no slot.
    struct PairSlot
    {
        std::uint64_t key = 0;
        std::uint32_t number = 0;
    };
    bool m_linesRise = false;
    std::vector<PairSlot> m_pairSlots;
    std::size_t m_pairCount = 0;
    std::uint32_t *pairSlot(std::uint64_t key, bool &found);
    void growPairSlots(std::size_t slots);
};

} // namespace qm::objfiles
