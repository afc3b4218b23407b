#include "objfiles/omf_file.h"

#include "objfiles/omf_line_items_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qm::objfiles {

static std::string_view fileNameView(std::string_view path)
{
    std::size_t start = path.size();
    const auto separator = [](char c) { return c == '/' || c == '\\' || c == ':'; };
    while (start > 0 && !separator(path[start - 1]))
        --start;
    return path.substr(start);
}

COmfFile::COmfFile(int vendorCode) : m_vendorCode(vendorCode) {}

COmfFile::~COmfFile() = default;

bool COmfFile::Load(bool &hasTypes, TableBuilder &out)
{
    m_out = &out;
    SymbolTables &t = out.tables();
    m_firstSymbol = t.symbols.size();
    m_scalarType = out.typeNumber(makeScalar(0)); // a type without payload
    // Symbol records and names are a part of the file: half of it is room for most.
    t.text.reserve(t.text.size() + m_bytes.size() / 2 + 4096);
    // A shared name and a line-name pair a function: room for those of most files.
    t.shared.reserve(t.shared.size() + m_bytes.size() / 64);
    t.lineNames.reserve(t.lineNames.size() + m_bytes.size() / 64);
    // Room for as many symbols as most files could hold (seven bytes an item at least), made
    // once: grown as they are read, the symbols would be copied through a chain of lists, each
    // fresh memory that the allocator hands back to the system once the load is over, to take
    // it again, page by page, on the next load. Room not written costs no memory.
    t.symbols.reserve(t.symbols.size() + m_bytes.size() / 7);
    m_symbolLinesPending = true;
    m_exportMemo.clear();
    hasTypes = false;
    m_banked = false;
    m_scopes.clear();
    m_scopesByName.clear();
    // Room for the function scopes of most files, without a rehash while they are read, and
    // for their content and line records, without the copies of a list grown by doubling.
    m_scopesByName.reserve(m_bytes.size() / 128);
    m_scopes.reserve(m_bytes.size() / 128);
    m_lineRuns.reserve(m_bytes.size() / 64);
    m_content.reserve(m_bytes.size() / 64);
    m_scopeFilter.fill(0);
    m_currentScope = -1;
    m_functionScope = -1;
    m_symbolTypes.clear();
    m_lineRuns.clear();
    m_content.clear();
    m_typeTable.clear();
    m_types.clear();
    m_module = m_function = m_source = {};
    m_numberedModule = m_numberedSource = {};
    m_numberedScope = -1;
    m_numbered = false;
    m_namesChanged = m_fileNamesChanged = true;
    m_names = {};

    // The place and the record count are locals while the fast road reads.
    const std::uint8_t *const begin = m_bytes.data();
    const std::uint8_t *const end = begin + m_bytes.size();
    // With the log on every record takes the general road, which logs.
    const bool log = m_recordLog;
    const std::uint8_t *head = begin + m_pos;
    int count = m_recordCount;
    bool ended = false;
    while (!ended) {
        // Scope, debug and content records are most of a file: a whole one is read here,
        // without the general record's fields and switch. Anything else, or a record that
        // fails its framing, takes the general road below.
        const std::size_t length = log ? 0 : wholeRecordAt(head, std::size_t(end - head));
        if (length != 0) {
            const std::uint8_t *const payload = head + 3;
            const std::size_t n = length - 1;
            bool fast = true, read = false;
            switch (head[0]) {
            case 0x10:
                read = readScope(payload, n, false);
                break;
            case 0x12:
                // Untyped symbol items and line items: straight to their readers.
                if (n >= 1 && payload[0] <= 1)
                    read = readUntypedSymbols(payload + 1, n - 1);
                else if (n >= 1 && payload[0] == 3)
                    read = readLines(payload + 1, n - 1);
                else {
                    RecordCursor c(payload, n);
                    read = readDebugItems(0x12, c, head[2 + length]);
                }
                break;
            case 0x06:
                read = readContent(payload, n, false);
                break;
            default:
                fast = false;
                break;
            }
            if (fast) {
                ++count;
                if (!read) {
                    RawRecord rec;
                    rec.type = head[0];
                    rec.offset = std::size_t(head - begin);
                    rec.number = count;
                    noteDamage(rec, "the record ends before its fields");
                }
                head = payload + length;
                continue;
            }
        }
        m_pos = std::size_t(head - begin);
        m_recordCount = count;
        RawRecord rec;
        const Next next = nextRecord(rec);
        head = begin + m_pos;
        count = m_recordCount;
        if (next == Next::End)
            break;
        if (next == Next::Skipped)
            continue; // keep what else is readable; the load still reports the damage
        if (next == Next::Damaged)
            break;
        if (!handle(rec, hasTypes))
            noteDamage(rec, "the record ends before its fields");
        ended = rec.type == 0x04;
    }
    m_pos = std::size_t(head - begin);
    m_recordCount = count;
    if (!ended && damage().empty())
        noteDamageAt(m_bytes.size(), "the file ends before its module end record");
    m_out = nullptr;
    return damage().empty();
}

bool COmfFile::handle(RawRecord &rec, bool &hasTypes)
{
    RecordCursor &c = rec.payload;
    std::string name;
    std::uint8_t b = 0;
    switch (rec.type) {
    case 0x02:
        if (!c.name(name) || !c.u8(b) || !c.skip(1))
            return false;
        if (m_recordLog)
            logf("Module Header processed: Name = %s, TRNid = %02X, CS= %02X\n", name.c_str(), b,
                 rec.checksum);
        return true;
    case 0x04:
        if (!c.name(name) || !c.skip(2) || !c.u8(b) || !c.skip(1))
            return false;
        if (m_recordLog)
            logf("Module End processed: Name = %s, REGMSK = %02X, CS= %02X\n", name.c_str(), b,
                 rec.checksum);
        return true;
    case 0x06:
        return readContent(c.unread(), c.remaining(), m_recordLog);
    case 0x0E:
        while (!c.atEnd()) {
            std::uint8_t id = 0, info = 0, rel = 0;
            std::uint16_t base = 0, size = 0;
            if (!c.u8(id) || !c.u8(info) || !c.u8(rel) || !c.skip(1) || !c.u16(base)
                || !c.u16(size) || !c.name(name))
                return false;
            if (m_recordLog) {
                logf("SegDef name=%s,segid=%02X,info=%02X", name.c_str(), id, info);
                logf("reltyp=%02X, base=%04X,size=%04X\n", rel, base, size);
            }
        }
        if (m_recordLog)
            logf("segdefn: CS= %02X\n", rec.checksum);
        return true;
    case 0x10:
        return readScope(c.unread(), c.remaining(), m_recordLog);
    case 0x12:
    case 0x22:
    case 0x42:
        return readDebugItems(rec.type, c, rec.checksum);
    case 0x16:
    case 0x18:
        // Public and external definitions feed nothing that is exported; they are checked
        // and logged only.
        while (!c.atEnd()) {
            std::uint8_t first = 0, second = 0;
            if (!c.u8(first) || !c.u8(second) || !c.u8(b))
                return false;
            if (rec.type == 0x16) {
                std::uint8_t high = 0;
                if (!c.u8(high) || !c.skip(1) || !c.name(name))
                    return false;
                if (m_recordLog) {
                    logf("Pub name=%s,segid=%02X,syminfo=%02X", name.c_str(), first, second);
                    logf("offset=%04X\n", b | (high << 8));
                }
            } else {
                if (!c.skip(1) || !c.name(name))
                    return false;
                if (m_recordLog) {
                    logf("Ext name=%s,idblk=%02X,extid=%02X", name.c_str(), first, second);
                    logf("syminfo=%02X\n", b);
                }
            }
        }
        if (m_recordLog)
            logf(rec.type == 0x16 ? "Pub: CS= %02X\n" : "Ext: CS= %02X\n", rec.checksum);
        return true;
    case 0x20:
        hasTypes = true;
        return readTypeDefinitions(c);
    case 0x24:
        m_namesChanged = m_fileNamesChanged = true;
        m_source = {};
        if (!c.skip(3) || !c.name(m_source))
            return false;
        if (m_recordLog)
            logf("m_CurrentSourceName=%s\n", std::string(m_source).c_str());
        return true;
    case 0x41:
        m_namesChanged = m_fileNamesChanged = true;
        m_source = {};
        if (!c.name(m_source))
            return false;
        if (m_recordLog)
            logf("m_CurrentSourceName=%s\n", std::string(m_source).c_str());
        return true;
    case 0x2E:
        // From here on the file's addresses carry code banks. The values are only logged; a
        // head that announces more than 32 banks has its first 32 logged.
        m_banked = true;
        if (m_recordLog)
            logBankHead(c, rec.checksum);
        c.skipRest();
        return true;
    case 0x40:
        if (!c.u8(b))
            return false;
        if (m_recordLog)
            logf("Brenwick Debug Enable:%d\n", b);
        return true;
    default:
        if (m_recordLog)
            logf("Skip Record ID=%02X, l=%zu\n", rec.type, c.remaining() + 1);
        c.skipRest();
        return true;
    }
}

void COmfFile::logBankHead(RecordCursor c, std::uint8_t checksum)
{
    std::uint8_t mode = 0, banks = 0, mask = 0, current = 0;
    std::uint16_t port = 0, start = 0, end = 0, jumpStart = 0, jumpCount = 0, interval = 0;
    if (!c.u8(mode) || !c.u8(banks) || !c.u8(mask) || !c.u8(current) || !c.u16(port)
        || !c.u16(start) || !c.u16(end) || !c.u16(jumpStart) || !c.u16(jumpCount)
        || !c.u16(interval) || !c.skip(8))
        return;
    writeLine("Bank Head Record processed:\n");
    logf("?B_MODE          %02X\n", mode);
    logf("?B_NBANKS        %02X\n", banks);
    logf("?B_MASK          %02X\n", mask);
    logf("?B_CURRENTBANK   %02X\n", current);
    logf("?B_XDATAPORT     %04X\n", port);
    logf("BANKSTART        %04X\n", start);
    logf("BANKEND          %04X\n", end);
    logf("JMPSTART         %04X\n", jumpStart);
    logf("JMPCNT           %04X\n", jumpCount);
    logf("JMPINTERVAL      %02X\n", interval);
    for (int bank = 0; bank < 32 && bank < banks; ++bank) {
        std::uint8_t enable = 0;
        std::uint16_t entry = 0, bankStart = 0;
        if (!c.u8(enable) || !c.skip(1) || !c.u16(entry) || !c.u16(bankStart))
            break;
        logf("BANK%d\tENABLE %02X  ENTRY %04X  START %04X\n", bank, enable, entry, bankStart);
    }
    logf("CHECKSUM = %02X\n", checksum);
}

inline bool COmfFile::readContent(const std::uint8_t *p, std::size_t n, bool log)
{
    // Segment id, 16-bit offset, the bytes; these stay in the file's bytes until the export.
    // The address is kept as offset << 8 | segment id until the file's banking is known.
    if (n < 3)
        return false;
    const CodeRange &content = m_content.emplace_back(
        CodeRange{std::int32_t(p[0] | p[1] << 8 | p[2] << 16), std::uint32_t(n - 3),
                  std::size_t(p + 3 - m_bytes.data())});
    if (log)
        logf("Content Record:  LENGTH=%04X, SEG ID=%02X, OFFSET=%04X\n", content.size, p[0],
             unsigned(content.address >> 8));
    return true;
}

inline bool COmfFile::readScope(const std::uint8_t *p, std::size_t n, bool log)
{
    // Block type, name length, name; bytes after the name are not read.
    if (n < 2 || n - 2 < p[1])
        return false;
    const std::uint8_t blockType = p[0];
    const std::string_view name(reinterpret_cast<const char *>(p + 2), p[1]);
    if (log)
        logf("SR: blktyp = %02X, name = %.*s\n", blockType, int(name.size()), name.data());
    if (blockType == 2 || blockType >= 16) {
        openFunctionScope(blockType, name);
    } else if (blockType == 5) {
        // Only the size: an empty name's pointer is not read.
        m_function.remove_suffix(m_function.size());
        m_functionScope = -1;
        m_namesChanged = true;
    } else if (blockType == 0) {
        // The lines of a module's own scope are not looked up: they are not kept.
        m_currentScope = -1;
        m_module = name;
        m_namesChanged = m_fileNamesChanged = true;
    } else if (blockType == 3) {
        m_module = {};
        m_namesChanged = m_fileNamesChanged = true;
    }
    return true;
}

void COmfFile::openFunctionScope(std::uint8_t blockType, std::string_view name)
{
    // Only function scopes are looked up once read, by name or for their lines: they alone are
    // kept.
    const auto number = std::uint32_t(m_scopes.size());
    // The hash reads the names of the scopes it holds only: this one is added after.
    auto first = std::int32_t(m_scopesByName.findOrInsert(
        number, name, [this](std::uint32_t i) { return m_scopes[i].name; }));
    if (first < 0) {
        first = std::int32_t(number);
        const std::size_t bit = scopeFilterBit(name, m_upper);
        m_scopeFilter[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    m_scopes.push_back(Scope{name, -1, -1, first});
    // A code bank's scope (16 and up) opens a function only in a banked file or for
    // vendor code 6.
    if (blockType == 2 || hasCodeBanks()) {
        m_currentScope = int(number);
        m_function = name;
        m_functionScope = first;
        m_namesChanged = true;
    }
}

bool COmfFile::readTypeField(std::uint8_t recordType, RecordCursor &c, TypeRef &type)
{
    if (recordType == 0x12) {
        type.reset(); // untyped: exported as scalar 0, without a node per symbol
        return c.skip(1);
    }
    if (recordType == 0x22) {
        std::uint16_t index = 0;
        int used = 0;
        if (!c.index(index, used))
            return false;
        type = m_types.resolve(index, 0);
        return true;
    }
    return readInline(c, 0, type);
}

bool COmfFile::readDebugItems(std::uint8_t type, RecordCursor &c, std::uint8_t checksum)
{
    std::uint8_t defType = 0;
    if (!c.u8(defType))
        return false;
    if (type == 0x12 && defType <= 1 && !m_recordLog)
        return readUntypedSymbols(c.unread(), c.remaining());
    if (defType == 3 && !m_recordLog)
        return readLines(c.unread(), c.remaining());
    LineRun run;
    run.at = std::size_t(c.unread() - m_bytes.data());
    bool ok = true;
    while (ok && !c.atEnd()) {
        switch (defType) {
        case 0:
        case 1:
        case 2: {
            std::uint8_t segmentId = 0, info = 0;
            std::uint16_t offset = 0;
            std::string_view name;
            TypeRef itemType;
            ok = c.u8(segmentId) && c.u8(info) && c.u16(offset)
                 && readTypeField(type, c, itemType) && c.name(name);
            if (!ok)
                break;
            if (defType == 2) {
                if (m_recordLog)
                    logf("segment: id=%02X, info==%02X offset=%04X name=%s\n", segmentId, info,
                         offset, std::string(name).c_str());
                break;
            }
            const NameNumbers &names = currentNames();
            if (m_recordLog)
                logf("Sym=%s,%04X,%s,%s\n", std::string(name).c_str(), offset,
                     std::string(m_module).c_str(), std::string(m_function).c_str());
            addSymbol(names, info, offset, name, itemType ? &itemType : nullptr);
            break;
        }
        case 3: {
            LineItem e;
            ok = c.u8(e.segmentId) && c.u16(e.offset) && c.u16(e.line);
            if (!ok)
                break;
            const std::uint32_t lineNames = currentNames().lineNames;
            noteScopeLines(e.line, e.line, 1);
            if (m_recordLog)
                logf("LINE=%d, SEGID=%02X, OFFSET=%04X, MODNAME=%s, FUNCNAME=%s\n", e.line,
                     e.segmentId, e.offset, std::string(m_module).c_str(),
                     std::string(m_function).c_str());
            // The item stays in the file's bytes; the run counts it.
            run.lineNames = lineNames;
            ++run.count;
            break;
        }
        default:
            if (m_recordLog)
                logf("Unimplemented- %d len ", int(c.remaining()));
            c.skipRest();
            break;
        }
    }
    if (m_recordLog)
        logf("DebugRec: deftyp = %02X, CS= %02X\n", defType, checksum);
    if (run.count > 0)
        m_lineRuns.push_back(run);
    return ok;
}

inline bool COmfFile::readUntypedSymbols(const std::uint8_t *const start, std::size_t n)
{
    // Segment, symbol info, 16-bit offset, a type byte that untyped records leave unread, and
    // the name: the items of most symbol records, read without a check per field.
    if (n < 6 || n - 6 < start[5])
        return n == 0; // no whole item: no names taken either
    if (n - 6 != start[5])
        return addUntypedItems(start, n);
    // One item, as most of SDCC's records: the names are made current here, and the entry is
    // added by a small call of its own that saves no registers.
    currentNames();
    return addUntypedItem(start, n);
}

namespace {

// What every untyped entry of one record shares.
struct UntypedShared
{
    std::uint32_t module, function, type;
    std::int32_t scope; // in lineLo until the export
};

// The entry of the untyped item at `p`, its name at `nameAt` in the text.
SymbolEntry untypedEntry(const std::uint8_t *p, std::uint32_t nameAt, UntypedShared shared)
{
    SymbolEntry s;
    s.name = {nameAt, p[5]};
    s.module = shared.module;
    s.function = shared.function;
    s.symInfo = p[1];
    s.address = p[2] | p[3] << 8;
    s.displayType = s.symInfo == 2 && s.address >= 128 ? 17 : 0; // as a scalar of type 0
    s.type = shared.type;
    s.lineLo = shared.scope;
    return s;
}

} // namespace

bool COmfFile::addUntypedItem(const std::uint8_t *const start, std::size_t n)
{
    SymbolTables &t = m_out->tables();
    std::vector<SymbolEntry> &symbols = t.symbols;
    // A record copied as one chunk into room already made, as most are: nothing grows, so
    // there is no call and no register to save.
    if (n > NameText::kChunk
        || std::size_t(m_bytes.data() + m_bytes.size() - start) < NameText::kChunk
        || !t.text.chunkFits() || symbols.size() == symbols.capacity())
        return addUntypedItems(start, n);
    const auto recordAt = std::uint32_t(t.text.size());
    // The entry before the text: a store of the text's bytes could be the list's own fields.
    symbols.push_back(untypedEntry(
        start, recordAt + 6,
        {m_names.symbolModule, m_names.function, m_scalarType, m_names.symbolScope}));
    t.text.appendChunk(reinterpret_cast<const char *>(start), n);
    return true;
}

bool COmfFile::addUntypedItems(const std::uint8_t *const start, std::size_t n)
{
    const NameNumbers &names = currentNames();
    // Copied first: a store of an entry or of the text could be any of these members, which
    // would be read again for every entry.
    const UntypedShared shared{names.symbolModule, names.function, m_scalarType,
                               names.symbolScope};
    SymbolTables &t = m_out->tables();
    // The record goes into the tables' text whole, item heads too: one copy instead of one a
    // name, so a name's place in the text is its place in the record.
    const auto recordAt = std::uint32_t(t.text.size());
    t.text.appendFrom(reinterpret_cast<const char *>(start), n,
                      reinterpret_cast<const char *>(m_bytes.data() + m_bytes.size()));
    std::vector<SymbolEntry> &symbols = t.symbols;
    // Room for as many entries as the bytes could hold items, six bytes each at least, the
    // room at least doubled as push_back would.
    if (symbols.capacity() - symbols.size() < n / 6)
        symbols.reserve(std::max(symbols.size() + n / 6, 2 * symbols.capacity()));
    std::size_t at = 0;
    while (n - at >= 6 && n - at - 6 >= start[at + 5]) {
        symbols.push_back(untypedEntry(start + at, recordAt + std::uint32_t(at) + 6, shared));
        at += 6 + std::size_t(start[at + 5]);
    }
    // Bytes left after the whole items are a partial item: the record ends before its fields.
    return at == n;
}

inline bool COmfFile::readLines(const std::uint8_t *p, std::size_t n)
{
    // Line items are five bytes each (segment, offset, line number): most of a large file.
    const std::size_t count = n / 5;
    if (count != 0) {
        m_lineRuns.push_back({std::size_t(p - m_bytes.data()), std::uint32_t(count),
                              currentNames().lineNames});
        const auto lineAt = [p](std::size_t i) { return lineItemLine(p + 5 * i); };
        noteScopeLines(lineAt(0), lineAt(count - 1), count);
    }
    return count * 5 == n; // a partial item left over: the record ends before its fields
}

static const char *omfRemovalLabel(std::uint8_t code)
{
    static const char *const removed[] = {"List Removed\n",     "Pointer Removed\n",
                                          "Array Removed\n",    "Function Removed\n",
                                          "Type Removed\n",     "Struct Removed\n",
                                          "BitField Removed\n", "SpacePtr Removed\n",
                                          "GPtr Removed\n"};
    return code >= 0x20 && code <= 0x28 ? removed[code - 0x20] : nullptr;
}

void COmfFile::logTypeTableRemoval()
{
    if (!logging())
        return;
    objfiles::logTypeTableRemoval(*this, 32, omfRemovalLabel, false,
                                  [this](const std::string &line) { writeLine(line); });
}

bool COmfFile::readTypeDefinitions(RecordCursor &c)
{
    logTypeTableRemoval();
    m_typeTable.clear();
    m_types.clear();
    if (m_typeLog || m_recordLog)
        logf("\nProcessing TypeDef Record, Len=%zu\n", c.remaining() + 1);
    while (!c.atEnd()) {
        TypeDescriptor d;
        int used = 0;
        bool ok = c.u8(d.code);
        switch (d.code) {
        case 0x20: {
            std::uint16_t count = 0;
            ok = ok && c.u16(count);
            for (unsigned i = 0; ok && i < count; ++i) {
                TypeDescriptor::Member m;
                ok = c.u16(m.offset) && c.index(m.typeIndex, used) && c.name(m.name);
                if (ok)
                    d.members.push_back(std::move(m));
            }
            break;
        }
        case 0x21:
            ok = ok && c.index(d.index1, used);
            break;
        case 0x22: {
            std::uint8_t n = 0;
            ok = ok && c.u8(n);
            for (unsigned i = 0; ok && i < n; ++i) {
                std::uint16_t v = 0;
                ok = c.u16(v);
                d.dims.push_back(v);
            }
            ok = ok && c.index(d.index1, used);
            break;
        }
        case 0x23:
            ok = ok && c.index(d.index1, used) && c.index(d.index2, used);
            break;
        case 0x24:
            ok = ok && c.index(d.index1, used) && c.name(d.name);
            break;
        case 0x25:
            ok = ok && c.u16(d.size) && c.index(d.index1, used) && c.index(d.index2, used);
            break;
        case 0x26:
            ok = ok && c.u8(d.b1) && c.u8(d.b2) && c.u8(d.b3);
            break;
        case 0x27:
            ok = ok && c.index(d.index1, used) && c.u8(d.b1) && c.u8(d.b2);
            break;
        case 0x28:
            ok = ok && c.u8(d.b1) && c.u8(d.b2) && c.u8(d.b3) && c.u8(d.b4) && c.skip(1)
                 && c.u16(d.size) && c.index(d.index1, used);
            break;
        default:
            if (m_typeLog || m_recordLog)
                logf("Skipping:%02X rec.(%zu bytes)\n", d.code, c.remaining());
            c.skipRest();
            return true;
        }
        if (!ok)
            return false;
        if (logging())
            logDescriptor(d, unsigned(32 + m_typeTable.size()));
        m_typeTable.push_back(std::move(d));
    }
    return true;
}

void COmfFile::logDescriptor(const TypeDescriptor &d, unsigned n)
{
    switch (d.code) {
    case 0x20:
        logf("TI#%u:List, %zu Comp\n", n, d.members.size());
        for (std::size_t i = 0; i < d.members.size(); ++i)
            logf("List Item %zu: offset:%04X, List TIVal:%d, name:%s\n", i, d.members[i].offset,
                 d.members[i].typeIndex, d.members[i].name.c_str());
        break;
    case 0x21:
        logf("TI#%u:Pointer,(%02X) TI:%d", n, d.code, d.index1);
        break;
    case 0x22: {
        std::string line;
        char buf[64];
        std::snprintf(buf, sizeof buf, "TI#%u:Array, Dims:%02zX, ", n, d.dims.size());
        line = buf;
        for (std::size_t i = 0; i < d.dims.size(); ++i) {
            std::snprintf(buf, sizeof buf, "Dim:%zu, Val(%04X), ", i, d.dims[i]);
            line += buf;
        }
        std::snprintf(buf, sizeof buf, " TI:%d\n", d.index1);
        writeLine(line + buf);
        break;
    }
    case 0x23:
        logf("TI#%u:Function, Ret TI:%d,Parm TI:%d\n", n, d.index1, d.index2);
        break;
    case 0x24:
        logf("TI#%u:Type, TI:%d, name:%s\n", n, d.index1, d.name.c_str());
        break;
    case 0x25:
        logf("TI#%u:Struct, sz:%04X, member TI:%d, tagname TI:%d\n", n, d.size, d.index1,
             d.index2);
        break;
    case 0x26:
        logf("TI#%u:Bit(%02X), Base:%02X, Offset:%02X, Width:%02X\n", n, d.code, d.b1, d.b2,
             d.b3);
        break;
    case 0x27:
        logf("TI#%u:SpPtr(%02X), PtrLen:%02X, MS:%02X, bTI:%d\n", n, d.code, d.b1, d.b2,
             d.index1);
        break;
    case 0x28:
        logf("TI#%u:GP(%02X), Attr:%02X,MS:%02X,TI:%d\n", n, d.code, d.b1, d.b3, d.index1);
        break;
    default:
        break;
    }
}

TypeRef COmfFile::convertType(std::size_t slot, unsigned number, std::uint8_t preset)
{
    const TypeDescriptor &d = m_typeTable[slot];
    auto n = std::make_shared<OmfTypeNode>();
    n->code = preset;
    switch (d.code) {
    case 0x20:
        n->code = TypeMemberList;
        n->hasPayload = true;
        for (const auto &m : d.members)
            n->members.push_back({m.offset, m_types.resolve(m.typeIndex, 0), m.name});
        break;
    case 0x21:
        n->code = TypePointer;
        n->hasPayload = true;
        n->bytes[0] = 1;
        n->target = m_types.resolve(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    case 0x22:
        n->code = TypeArray;
        n->hasPayload = true;
        n->dimensions = d.dims;
        n->target = m_types.resolve(d.index1, 0);
        break;
    case 0x23:
        n->code = TypeFunction;
        n->hasPayload = true;
        n->target = m_types.resolve(d.index1, 0);
        n->parameter = m_types.resolve(d.index2, 0);
        break;
    case 0x25: {
        n->code = TypeStruct;
        n->hasPayload = true;
        n->size = d.size;
        n->target = m_types.resolve(d.index1, 0);
        const unsigned tag = d.index2;
        if (tag >= 32 && tag - 32 < m_typeTable.size()
            && m_typeTable[tag - 32].name.find("union") != std::string::npos)
            n->isUnion = true;
        break;
    }
    case 0x26:
        n->code = TypeBitField;
        n->hasPayload = true;
        n->bytes[2] = d.b1;
        n->bytes[3] = d.b2;
        n->bytes[4] = d.b3;
        break;
    case 0x27:
        n->code = TypePointer;
        n->hasPayload = true;
        n->bytes[0] = 2;
        n->bytes[2] = d.b1;
        n->bytes[3] = d.b2;
        n->target = m_types.resolve(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    case 0x28:
        n->code = TypePointer;
        n->hasPayload = true;
        n->bytes[0] = 0;
        n->bytes[1] = d.b1;
        n->bytes[2] = d.b2;
        n->bytes[3] = d.b3;
        n->bytes[4] = d.b4;
        n->target = m_types.resolve(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    default: // 0x24 type name and unknown codes set nothing
        break;
    }
    if (logging()) {
        const std::uint8_t target = n->target ? n->target->code : 0;
        switch (d.code) {
        case 0x20:
            logf("Convert List (TI#%u) to %zu comp. list\n", number, n->members.size());
            for (std::size_t i = 0; i < n->members.size(); ++i)
                logf("List Item %zu: offset:%04X, List Type:%04X, name:%s\n", i,
                     n->members[i].offset, n->members[i].type->code, n->members[i].name.c_str());
            break;
        case 0x21: logf("Converted 0x21 Ptr (TI#%u), DT TYPE:%02X\n", number, target); break;
        case 0x22:
            logf(" Converted (TI#%u) %zu-dimensional array of %02X\n", number,
                 n->dimensions.size(), target);
            break;
        case 0x23:
            logf("Converted Keil Function (TI#%u), Ret TI:%02X,Parm TI:%02X\n", number, d.index1,
                 d.index2);
            break;
        case 0x24: break;
        case 0x25:
            logf("Converted struct (TI#%u) : sz:%04X, TD:%02X\n", number, n->size, target);
            break;
        case 0x26:
            logf("Converted Bit (TI#%u), Base:%02X, Offset:%02X, Width:%02X\n", number,
                 n->bytes[2], n->bytes[3], n->bytes[4]);
            break;
        case 0x27:
            logf("Converted 0x27 Ptr (TI#%u) , Sz:%02X, Mspace:%02X, DT TYPE:%02X\n", number,
                 n->bytes[2], n->bytes[3], target);
            break;
        case 0x28:
            logf("Converted 0x27 (TI#%u) Ptr, Sz:%02X, Mspace:%02X, ATTR:%02X, DT TYPE:%02X\n",
                 number, n->bytes[2], n->bytes[3], n->bytes[1], target);
            break;
        default: logf("Unimplemented Convert case:%02X\n", d.code); break;
        }
    }
    computeTypeHeight(*n);
    return n;
}

bool COmfFile::readInline(RecordCursor &c, int depth, TypeRef &out)
{
    if (depth > kMaxTypeDepth)
        return false;
    std::uint8_t code = 0;
    if (!c.u8(code))
        return false;
    auto n = std::make_shared<OmfTypeNode>();
    n->code = code;
    out = n;
    // Children are complete before this node's height is taken, on every way out.
    struct HeightOnExit
    {
        OmfTypeNode &node;
        ~HeightOnExit() { computeTypeHeight(node); }
    } finish{*n};
    switch (code) {
    case 0x20: {
        std::uint16_t count = 0;
        if (!c.u16(count))
            return false;
        n->hasPayload = true;
        if (logging())
            logf("List(%02X),N Comp:%04X\n", code, count);
        for (unsigned i = 0; i < count; ++i) {
            OmfMemberItem item;
            std::uint16_t offset = 0;
            if (!c.u16(offset) || !readInline(c, depth + 1, item.type) || !c.name(item.name))
                return false;
            item.offset = offset;
            if (logging())
                logf("List Item %u: offset:%04X, List Type:%04X, name:%s\n", i, offset,
                     item.type->code, item.name.c_str());
            n->members.push_back(std::move(item));
        }
        return true;
    }
    case 0x21:
        n->hasPayload = true;
        if (!c.u8(n->bytes[1]) || !c.u8(n->bytes[2]) || !c.u8(n->bytes[3]) || !c.u8(n->bytes[4])
            || !readInline(c, depth + 1, n->target))
            return false;
        if (logging())
            logf("Ptr(%02X), Attr:%02X,SZ:%02X,MSp:%02X,pSpec:%02X,TDid%02X\n", code,
                 n->bytes[1], n->bytes[2], n->bytes[3], n->bytes[4], n->target->code);
        return true;
    case 0x22: {
        std::uint8_t dims = 0;
        if (!c.u8(dims))
            return false;
        n->hasPayload = true;
        for (unsigned i = 0; i < dims; ++i) {
            std::uint16_t v = 0;
            if (!c.u16(v))
                return false;
            n->dimensions.push_back(v);
        }
        if (!readInline(c, depth + 1, n->target))
            return false;
        // Written once the element is read, so nested lines never split the array's line.
        if (logging()) {
            logf("Array(%02X), Dims:%02X, ", code, dims);
            for (unsigned i = 0; i < dims; ++i)
                logf("Dim:%u, Val(%04X), ", i, n->dimensions[i]);
            logf(" DTid:%02X\n", n->target->code);
        }
        return true;
    }
    case 0x23:
        n->hasPayload = true;
        if (!readInline(c, depth + 1, n->target) || !readInline(c, depth + 1, n->parameter))
            return false;
        if (logging())
            logf("Function(%02X),Ret TI:%04X,Parm TI:%04X\n", code, n->target->code,
                 n->parameter->code);
        return true;
    case 0x25:
        n->hasPayload = true;
        if (!c.u16(n->size) || !readInline(c, depth + 1, n->target))
            return false;
        if (logging())
            logf("Struct(%02X), sz:%04X, TD:%02X\n", code, n->size, n->target->code);
        return true;
    case 0x26:
        n->hasPayload = true;
        if (!c.u8(n->bytes[2]) || !c.u8(n->bytes[3]) || !c.u8(n->bytes[4]))
            return false;
        if (logging())
            logf("Bit(%02X), Base:%02X, Offset:%02X, Width:%02X\n", code, n->bytes[2],
                 n->bytes[3], n->bytes[4]);
        return true;
    default:
        return true;
    }
}

TypeRef COmfFile::exportCopy(const TypeRef &src, std::uint8_t preset, int depth)
{
    if (!src || !src->hasPayload || depth > kMaxTypeDepth)
        return makeScalar(preset);
    if (auto it = m_exportMemo.find(src.get()); it != m_exportMemo.end())
        return it->second;
    auto n = std::make_shared<OmfTypeNode>();
    n->code = src->code;
    n->hasPayload = true;
    auto child = [&](const TypeRef &t) {
        return t ? exportCopy(t, t->code, depth + 1) : TypeRef();
    };
    switch (src->code) {
    case TypeMemberList:
        for (const OmfMemberItem &m : src->members)
            n->members.push_back({m.offset, child(m.type), m.name});
        break;
    case TypePointer:
        n->bytes[0] = 1;
        n->bytes[1] = src->bytes[1];
        n->bytes[3] = src->bytes[3];
        n->bytes[4] = src->bytes[4];
        n->bytes[2] = (src->bytes[3] == 2 || src->bytes[3] == 5) ? 2 : 1;
        n->target = child(src->target);
        break;
    case TypeArray:
        n->dimensions = src->dimensions;
        n->target = child(src->target);
        break;
    case TypeFunction:
        n->target = child(src->target);
        n->parameter = child(src->parameter);
        break;
    case TypeStruct:
        n->size = src->size;
        n->isUnion = src->isUnion;
        n->target = child(src->target);
        break;
    case TypeBitField:
        n->bytes[2] = src->bytes[2];
        n->bytes[3] = src->bytes[3];
        n->bytes[4] = src->bytes[4];
        break;
    default:
        return makeScalar(preset);
    }
    computeTypeHeight(*n);
    m_exportMemo[src.get()] = n;
    return n;
}

std::int64_t COmfFile::scopeByHash(std::string_view name) const
{
    return m_scopesByName.find(name, [this](std::uint32_t i) { return m_scopes[i].name; });
}

const COmfFile::NameNumbers &COmfFile::currentNames()
{
    if (m_namesChanged)
        numberNames();
    return m_names;
}

// Names change a function at a time: the module and source names mostly stay, and are
// compared only once a record has set one of them.
void COmfFile::numberNames()
{
    // A new function scope in the same files, its name (a view into the file's bytes) short
    // enough to be stored as one chunk in room the tables have, as most are: numbered as
    // numberNamesSlowly would, without a call.
    SymbolTables &t = m_out->tables();
    const std::string_view f = m_function;
    const auto *const fileEnd = m_bytes.data() + m_bytes.size();
    if (m_fileNamesChanged || m_numberedScope == m_functionScope || f.empty()
        || f.size() > NameText::kChunk
        || std::size_t(fileEnd - reinterpret_cast<const std::uint8_t *>(f.data()))
               < NameText::kChunk
        || !t.text.chunkFits() || t.shared.size() == t.shared.capacity()
        || t.lineNames.size() == t.lineNames.capacity()) {
        numberNamesSlowly();
        return;
    }
    NameNumbers &n = m_names;
    const auto function = std::uint32_t(t.shared.size());
    t.shared.push_back({std::uint32_t(t.text.size()), std::uint32_t(f.size())});
    n.lineNames = std::uint32_t(t.lineNames.size());
    t.lineNames.push_back({n.lineModule, function}); // one pair a function
    n.function = function;
    n.symbolScope = symbolScope();
    m_numberedScope = m_functionScope;
    m_namesChanged = false;
    // The bytes last: a store of them could be any of the members above.
    t.text.appendChunk(f.data(), f.size());
}

void COmfFile::numberNamesSlowly()
{
    const bool pairChanged = m_fileNamesChanged && numberFileNames();
    NameNumbers &n = m_names;
    TableBuilder &out = *m_out;
    // A function's name is stored once per function scope record, unlooked-for: every
    // function of a large program is a new name, and a copy is only room. A record is current
    // only until the next scope opens or closes, and never again: its name is stored here
    // once at most, with no number kept in the scope. The name numbered last is the tables'
    // name of its number.
    const bool newName = m_numberedScope != m_functionScope
                         || !sameName(out.tables().name(n.function), m_function);
    const std::uint32_t function = newName ? out.addShared(m_function) : n.function;
    if (newName)
        m_numberedScope = m_functionScope;
    if (pairChanged || function != n.function)
        n.lineNames = out.addLineNames(n.lineModule, function); // one pair a function
    n.function = function;
    n.symbolScope = symbolScope();
    m_namesChanged = false;
}

// Takes the module and source names again once a record has set one. Says whether the pair
// of line names must be taken again: on the first numbering, or when the lines' module
// changed.
bool COmfFile::numberFileNames()
{
    NameNumbers &n = m_names;
    const std::uint32_t lastModule = n.lineModule;
    const bool first = !m_numbered;
    if (first || m_numberedModule != m_module || m_numberedSource != m_source) {
        // Symbols name the file of their module; lines the lower-case file of their source, or
        // of the module when no source is named.
        TableBuilder &out = *m_out;
        n.symbolModule = out.intern(fileNameView(m_module));
        n.lineModule = out.intern(toLower(fileNameView(m_source.empty() ? m_module : m_source)));
        m_numberedModule = m_module;
        m_numberedSource = m_source;
    }
    m_numbered = true;
    m_fileNamesChanged = false;
    return first || lastModule != n.lineModule;
}

void COmfFile::addSymbol(const NameNumbers &names, std::uint8_t symInfo, std::uint16_t offset,
                         std::string_view name, TypeRef *type)
{
    std::vector<SymbolEntry> &symbols = m_out->tables().symbols;
    SymbolEntry &s = symbols.emplace_back();
    s.name = m_out->append(name);
    s.module = names.symbolModule;
    s.function = names.function;
    s.symInfo = symInfo;
    s.address = offset;
    s.lineLo = names.symbolScope;
    const unsigned c = type ? (*type)->code : 0;
    if (symInfo == 2 && offset >= 128 && c <= 3)
        s.displayType = 17;
    else if (c == 1)
        s.displayType = offset < 128 ? 1 : 16;
    else
        s.displayType = int(c);
    s.type = m_scalarType;
    if (type) {
        if ((*type)->hasPayload)
            s.type = m_out->typeNumber(exportCopy(*type, 0, 0));
        m_symbolTypes.push_back(std::move(*type));
    }
}

// The first function scope of a name ignoring case, or -1. SDCC writes its publics in the order
// of their functions: the function scope after the last one found (`next`) is tried first as
// it is spelled, then the filter, which turns away most names that are no function's, that
// scope ignoring case, and the hash.
inline std::int64_t COmfFile::scopeOfName(std::string_view name, std::size_t &next) const
{
    const bool hasNext = next < m_scopes.size();
    if (hasNext && sameName(m_scopes[next].name, name))
        return m_scopes[next++].firstOfName;
    const std::size_t bit = scopeFilterBit(name, m_upper);
    if ((m_scopeFilter[bit / 64] >> (bit % 64) & 1) == 0)
        return -1;
    if (hasNext && equalsIgnoreCase(m_scopes[next].name, name))
        return m_scopes[next++].firstOfName;
    const std::int64_t scope = scopeByHash(name);
    if (scope >= 0)
        next = std::size_t(scope) + 1;
    return scope;
}

void COmfFile::ExportSymbols(TableBuilder &out)
{
    SymbolTables &t = out.tables();
    const std::size_t first = m_firstSymbol;
    if (m_symbolLinesPending) {
        std::size_t next = 0;
        // Through plain pointers: the symbols' stores would otherwise have the lists' ends
        // read again for every symbol.
        const Scope *const scopes = m_scopes.data();
        const char *const text = t.text.data();
        SymbolEntry *const end = t.symbols.data() + t.symbols.size();
        for (SymbolEntry *s = t.symbols.data() + first; s != end; ++s) {
            std::int64_t scope = s->lineLo;
            if (scope == -1)
                scope = scopeOfName(std::string_view(text + s->name.offset, s->name.size), next);
            s->lineLo = scope >= 0 ? scopes[scope].firstLine : -1;
            s->lineHi = scope >= 0 ? scopes[scope].lastLine : -1;
        }
    }
    m_symbolLinesPending = false;
    if (logging()) {
        for (std::size_t i = first; i < t.symbols.size(); ++i) {
            const OmfSymbolRecord s = t.symbol(i);
            logf("NAME: %s  MODULE: %s  FUNC: %s SYMINFO: %08x  ADDR: %04x  LSTART: %.4d  "
                 "LEND: %.4d\n",
                 s.name.c_str(), s.module.c_str(), s.function.c_str(), s.symInfo, s.address,
                 s.lineLo, s.lineHi);
        }
    }
}

void COmfFile::ExportLines(TableBuilder &out)
{
    SymbolTables &t = out.tables();
    const std::size_t first = t.lines.size();
    const bool plain = !hasCodeBanks();
    std::array<LineBank, 256> banks;
    if (!plain) {
        for (unsigned id = 0; id < 256; ++id) {
            const std::int32_t low = bankedAddress(std::uint8_t(id), 0);
            banks[id] = {low, std::uint32_t(bankedAddress(std::uint8_t(id), 0xFFFF) - low)};
        }
    }
    const bool fell = !writeLineRuns(m_lineRuns, m_bytes, plain ? nullptr : &banks, t.lines,
                                     t.replacedLines);
    m_lineRuns.clear();
    // Lines of rising addresses (a replaced candidate leaves no two alike side by side) are
    // their own address index.
    if (first == 0 && !fell)
        out.noteLinesRise();
    if (logging()) {
        for (std::size_t i = first; i < t.lines.size(); ++i) {
            const OmfLineRecord r = t.line(i);
            logf("LINE: %.4d  ADDR: %04x  SIZE: %.4d  FUNCTION: %s MODULE: %s  INDEX: %zu\n",
                 int(r.line), r.address, int(r.size), r.function.c_str(), r.module.c_str(),
                 i - first);
        }
    }
}

void COmfFile::ExportCode(SymbolTables &out)
{
    if (!out.codeBytes && !m_content.empty()) {
        // The bytes come out of the file into one text that the tables then share, written
        // record by record.
        std::size_t total = 0;
        for (const CodeRange &c : m_content)
            total += c.size;
        // Records of at most 16 bytes, as most are, are copied as 16 whether they hold them or
        // not: the bytes past a record's own are written over by the next one's, or go into
        // the 16 spare bytes at the end.
        constexpr std::size_t kBlock = 16;
        std::shared_ptr<char[]> text = std::make_shared_for_overwrite<char[]>(total + kBlock);
        out.code.reserve(out.code.size() + m_content.size());
        char *to = text.get();
        const bool banks = hasCodeBanks();
        for (const CodeRange &c : m_content) {
            if (c.size <= kBlock && m_bytes.size() - c.at >= kBlock)
                std::memcpy(to, m_bytes.data() + c.at, kBlock);
            else
                std::memcpy(to, m_bytes.data() + c.at, c.size);
            // The address holds the offset above the segment id until now.
            const auto segment = std::uint8_t(c.address & 0xFF);
            const auto offset = std::uint16_t(c.address >> 8);
            out.code.push_back({banks ? bankedAddress(segment, offset) : offset,
                                std::string_view(to, c.size)});
            to += c.size;
        }
        out.codeBytes = std::move(text);
    }
    m_content.clear();
}

} // namespace qm::objfiles
