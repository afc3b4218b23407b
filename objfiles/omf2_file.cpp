/*
 * Turns the record stream of an OMF2 object file into scopes, symbols, types, line pairs and code
 * ranges, then exports them as flat records. Load passes each record to handle, which files its
 * contents in member tables; a type descriptor may pull in further records itself. The stack of
 * open scopes ties symbol and line blocks to the block being read, so record order matters. Symbol
 * types are resolved during Load, against the descriptors read so far, while line ranges are
 * worked out at export. The Export methods therefore belong after Load.
 */
#include "objfiles/omf2_file.h"

#include <algorithm>
#include <cstdint>

namespace qm::objfiles {


// Bytes taken by a basic type index. Other indexes give 0, including descriptor numbers from 128
// up, so a member of such a type takes nothing off readDescriptor's byte counter here; a pointer
// or array descriptor subtracts its own size when it is read.
static int baseSize(unsigned index)
{
    switch (index) {
    case 2:
    case 3: return 1;
    case 4:
    case 5: return 2;
    case 6:
    case 7: return 4;
    default: return 0;
    }
}

// Maps a resolved memory class to the exported symInfo value. The three classes whose addresses
// readSymbols converts as banked, 5, 67 and 68, become 0, and unlisted classes become 7.
static std::uint32_t classToSymInfo(unsigned cls)
{
    switch (cls) {
    case 1:
    case 2:
    case 3:
    case 4: return cls;
    case 5:
    case 67:
    case 68: return 0;
    case 14: return 14;
    default: return 7;
    }
}

// Flattens a raw address whose bits 16 to 19 hold the bank. Bank 0 keeps its 16 bits; a higher
// bank occupies 0x8000 bytes at bank * 0x8000. With banking on, 0x029234 is bank 2 and becomes
// 0x10000 + 0x1234 = 0x11234. The result depends on m_banked, which a 0x9C record sets, so
// addresses converted before that record keep their low 16 bits.
std::int32_t COmf2File::convertAddress(std::uint32_t raw) const
{
    if (!m_banked)
        return std::int32_t(raw & 0xFFFF);
    const unsigned bank = (raw >> 16) & 0x0F;
    if (bank == 0)
        return std::int32_t(raw & 0xFFFF);
    return std::int32_t(bank * 0x8000 + (raw & 0x7FFF));
}

// Consumes five bytes: one skipped, then a 32-bit value. The value comes back raw, since some
// callers need a length or an offset rather than a converted address.
bool COmf2File::readAddress(RecordCursor &c, std::uint32_t &value)
{
    return c.skip(1) && c.u32(value); // the memory-space byte is not kept
}

// The value 0x001F is an escape: the real index is the next 16-bit word. Other values stand for
// themselves, so a type index takes two or four bytes.
bool COmf2File::readTypeIndex(RecordCursor &c, std::uint16_t &index)
{
    if (!c.u16(index))
        return false;
    return index != 0x001F || c.u16(index);
}

// Codes below 128 are classes already; higher ones index the table from the latest 0x82 record, so
// 130 takes the value of its third entry. On failure cls is left untouched and the caller picks
// the fallback.
bool COmf2File::resolveClass(std::uint16_t code, std::uint16_t &cls) const
{
    if (code < 128) {
        cls = code;
        return true;
    }
    if (unsigned(code - 128) < m_classes.size()) {
        cls = m_classes[code - 128].value;
        return true;
    }
    return false;
}

// Name of the scope at the bottom of the stack, the one opened first and still open, or an empty
// string outside any scope.
std::string COmf2File::outermostName() const
{
    return m_stack.empty() ? std::string() : m_scopes[m_stack.front()].name;
}

// Returns true when no damage was noted. Tables filled before a failure stay filled. A type table
// that cannot be read is not damage: it shows in hasTypes, and reading goes on.
bool COmf2File::Load(bool &hasTypes)
{
    hasTypes = false;
    m_typeFailure = false;
    bool ended = false;
    while (!ended) {
        RawRecord rec;
        const Next next = nextRecord(rec);
        if (next == Next::End)
            break;
        if (next == Next::Skipped)
            continue;
        if (next == Next::Damaged)
            return false;
        if (!handle(rec, hasTypes)) {
            noteDamage(rec, "the record ends before its fields");
            return false;
        }
        ended = rec.type == 0xC6;
    }
    // A missing end record is noted just when nothing else was, so an earlier note stays the
    // reported cause.
    if (!ended && damage().empty())
        noteDamageAt(m_bytes.size(), "the file ends before its end record");
    return damage().empty();
}

// Files one record's contents by its type. False means the payload ran out in the middle of a
// field, which Load reports as damage; unhandled types are passed over and count as success.
bool COmf2File::handle(RawRecord &rec, bool &hasTypes)
{
    RecordCursor &c = rec.payload;
    if (m_recordLog) {
        const char *label = rec.type == 0x8C   ? "DEBSYM"
                            : rec.type == 0x8E ? "BLKDEF"
                            : rec.type == 0x90 ? "BLKEND"
                            : rec.type == 0x92 ? "LINNUM"
                                               : nullptr;
        if (label) {
            // The line is written before the stack changes. A BLKDEF at depth 1 gets one tab; its
            // BLKEND finds depth 2 and drops one tab, so the two line up.
            std::size_t tabs = m_stack.size();
            if (rec.type == 0x90 && tabs)
                --tabs;
            logf("%s%s:   ID=%02X, l=%zu\n", std::string(tabs, '\t').c_str(), label, rec.type,
                 c.remaining() + 1);
        }
    }
    std::uint32_t raw = 0;
    switch (rec.type) {
    case 0x82:
        // A new class record replaces the table instead of extending it, so codes from 128 up are
        // read against the latest one.
        m_classes.clear();
        while (!c.atEnd()) {
            ClassName n;
            if (!c.u16(n.value) || !c.name(n.name))
                return false;
            m_classes.push_back(std::move(n));
        }
        return true;
    case 0x84: {
        std::string name;
        std::uint32_t second = 0;
        // Nothing from this record is kept; walking its fields merely checks that they are all
        // present.
        return c.skip(2) && readAddress(c, raw) && readAddress(c, second) && c.skip(2)
               && c.name(name);
    }
    case 0x88:
    case 0x8A:
    case 0x8C:
    case 0xD0:
        return readSymbols(rec.type, c);
    case 0x8E: {
        Scope s;
        if (!c.u16(s.sourceId) || !c.skip(4) || !readAddress(c, raw) || !c.name(s.name))
            return false;
        s.start = convertAddress(raw);
        m_scopes.push_back(std::move(s));
        // The stack holds indexes, not pointers, because m_scopes may reallocate as later scopes
        // are added.
        m_stack.push_back(int(m_scopes.size()) - 1);
        return true;
    }
    case 0x90:
        if (!readAddress(c, raw))
            return false;
        if (!m_stack.empty()) {
            // The address field of a block end holds the block's length, so it is stored without
            // bank conversion. An end with no open block is ignored.
            m_scopes[m_stack.back()].length = raw;
            m_stack.pop_back();
        }
        return true;
    case 0x92: {
        LineBlock b;
        if (!c.u16(b.sourceId) || !c.skip(2))
            return false;
        b.scope = innermostScope();
        b.function = b.scope >= 0 ? m_scopes[b.scope].name : std::string();
        // Lines inside an unnamed inner block are credited to the outermost open scope, so they
        // still carry a function name.
        if (b.function.empty())
            b.function = outermostName();
        while (!c.atEnd()) {
            std::uint16_t line16 = 0;
            LinePair p;
            if (!c.u16(line16) || !readAddress(c, raw))
                return false;
            p.line = line16;
            if (line16 == 0xFFFF && !c.u32(p.line))
                return false;
            p.address = convertAddress(raw);
            b.pairs.push_back(p);
        }
        m_lineBlocks.push_back(std::move(b));
        return true;
    }
    case 0x94: {
        std::uint8_t kind = 0;
        if (!c.skip(4) || !c.u8(kind) || !readAddress(c, raw))
            return false;
        CodeRange code;
        // Content of kind 2 goes through the bank mapping; other kinds keep a plain 16-bit
        // address.
        code.address = kind == 2 ? convertAddress(raw) : std::int32_t(raw & 0xFFFF);
        code.size = std::uint32_t(c.remaining());
        // The offset must be taken before the append. Ranges refer to the shared text by offset
        // because its buffer may move as it grows.
        code.at = m_codeText.size();
        m_codeText.append(reinterpret_cast<const char *>(c.unread()), code.size);
        c.skipRest();
        m_content.push_back(code);
        return true;
    }
    case 0x98:
        // After one failure later type records are ignored, since their numbers would count from
        // an emptied table. The record still counts as handled, so symbols, lines and code go on
        // loading without types.
        if (!m_typeFailure) {
            readTypes(rec);
            hasTypes = !m_typeFailure;
        }
        return true;
    case 0x9A:
        while (!c.atEnd()) {
            SourceName s;
            if (!c.u16(s.id) || !c.skip(1) || !c.name(s.a) || !c.name(s.b) || !c.skip(4))
                return false;
            m_sources.push_back(std::move(s));
        }
        return true;
    case 0x9C:
        m_banked = true;
        return true;
    default:
        return true;
    }
}

// Reads one symbol record into a block tied to the innermost open scope, then files the block by
// record type. Type 0x8A entries have no address field and get -1. Debug blocks, 0x8C, also keep
// the outermost scope's name as their function.
bool COmf2File::readSymbols(std::uint8_t type, RecordCursor &c)
{
    SymbolBlock block;
    block.scope = innermostScope();
    if (type == 0x8C)
        block.outerName = outermostName();
    std::uint16_t previousClass = 0;
    while (!c.atEnd()) {
        Symbol s;
        std::uint32_t raw = 0;
        std::uint16_t code = 0;
        if (type != 0x8A && (!c.skip(2) || !readAddress(c, raw)))
            return false;
        if (!c.u16(code) || !c.u16(s.display) || !c.name(s.name))
            return false;
        // An unknown class code inherits the class of the symbol before it in this record, or 0
        // for the first symbol.
        if (!resolveClass(code, s.memoryClass))
            s.memoryClass = previousClass;
        previousClass = s.memoryClass;
        if (type == 0x8A) {
            s.address = -1;
        } else if (type == 0xD0) {
            s.address = raw & 0xFF;
        } else {
            // The class decides how much of the raw address counts: 5, 67 and 68 take the bank
            // mapping, 2 to 4 the low byte, 14 all 32 bits, and the rest the low 16 bits.
            const unsigned cls = s.memoryClass;
            if (cls == 5 || cls == 67 || cls == 68)
                s.address = convertAddress(raw);
            else if (cls >= 2 && cls <= 4)
                s.address = raw & 0xFF;
            else if (cls == 14)
                s.address = std::int32_t(raw);
            else
                s.address = raw & 0xFFFF;
        }
        // Numbers from 128 up name descriptors, so 130 needs at least three entries in m_types. A
        // number not yet read leaves the symbol without a type tree.
        if (type == 0x8C && s.display >= 128 && s.display - 128u < m_types.size())
            s.type = resolve(s.display, 0);
        block.symbols.push_back(std::move(s));
    }
    auto &list = type == 0x88   ? m_addressed
                 : type == 0xD0 ? m_sfrBits
                 : type == 0x8A ? m_unaddressed
                                : m_debug;
    list.push_back(std::move(block));
    return true;
}

// Moves the cursor to the payload of the following record, dropping what is left of this one. That
// record is consumed here and never reaches handle. End of file, damage and a skipped record all
// count as failure.
bool COmf2File::continueInNextRecord(RecordCursor &c)
{
    c.skipRest();
    RawRecord next;
    if (nextRecord(next) != Next::Ok)
        return false;
    c = next.payload;
    return true;
}

// Reads descriptors until the payload is used up. The cursor is passed by reference and may be
// moved to later records on the way, so the loop carries on in whichever record the last
// descriptor ended. The counter starts at 0 for each call.
bool COmf2File::readTypes(RawRecord &rec)
{
    RecordCursor c = rec.payload;
    int counter = 0;
    while (!c.atEnd()) {
        if (!readDescriptor(c, counter, 0)) {
            // A bad descriptor makes every later type number doubtful: drop them all.
            logTypeTableRemoval();
            m_types.clear();
            m_resolver.clear();
            m_typeFailure = true;
            return false;
        }
    }
    return true;
}

static const char *omf2RemovalLabel(std::uint8_t code)
{
    // A member is part of its list and has no removal line of its own.
    static const char *const removed[] = {"List Removed\n",     "Pointer Removed\n",
                                          "Array Removed\n",    "Function Removed\n",
                                          "Struct Removed\n",   "BitField Removed\n"};
    return code >= 0x21 && code <= 0x26 ? removed[code - 0x21] : nullptr;
}

void COmf2File::logTypeTableRemoval()
{
    if (!logging())
        return;
    // The qualifier is needed: inside the class the plain name finds this member instead of the
    // free function. 128 is the number of the first descriptor.
    objfiles::logTypeTableRemoval(*this, 128, omf2RemovalLabel, true,
                                  [this](const std::string &line) { writeLine(line); });
}

// Reads one descriptor and the nested ones that follow it, appending each to m_types. A
// descriptor's number is 128 plus its slot, so it must be appended before its children are read.
// The counter holds the structure bytes not yet accounted for by members. False, from short data,
// an unknown code or nesting beyond kMaxTypeDepth, makes readTypes discard the whole table.
bool COmf2File::readDescriptor(RecordCursor &c, int &counter, int depth, unsigned item)
{
    if (depth > kMaxTypeDepth)
        return false;
    TypeDescriptor d;
    if (!c.u8(d.code))
        return false;
    const unsigned number = 128 + unsigned(m_types.size());
    switch (d.code) {
    case 0x20: {
        std::uint32_t offset = 0;
        if (!readAddress(c, offset) || !c.skip(2) || !readTypeIndex(c, d.index1) || !c.skip(2)
            || !c.name(d.name))
            return false;
        d.offset = offset;
        if (logging())
            logf("List Item %u: offset:%04X, List TIVal:%d, name:%s\n", item, offset, d.index1,
                 d.name.c_str());
        counter -= baseSize(d.index1);
        m_types.push_back(d);
        // A member whose type number is the very next one is followed at once by that descriptor
        // in the next record. Member 130 of type 131 reads it here, so it lands in slot 3.
        if (d.index1 == number + 1)
            return continueInNextRecord(c) && readDescriptor(c, counter, depth + 1);
        return true;
    }
    case 0x21: {
        std::uint16_t count = 0;
        if (!c.u16(count))
            return false;
        for (unsigned i = 0; i < count; ++i) {
            std::uint16_t idx = 0;
            if (!readTypeIndex(c, idx))
                return false;
            d.list.push_back(idx);
        }
        if (logging())
            logf("TI#%u:List, %u Comp\n", number, count);
        // The list takes its slot before its components do; each component then starts in a record
        // of its own.
        m_types.push_back(d);
        for (unsigned i = 0; i < count; ++i) {
            if (!continueInNextRecord(c) || !readDescriptor(c, counter, depth + 1, i))
                return false;
        }
        return true;
    }
    case 0x22:
        if (!c.u8(d.byteSize) || !c.skip(3) || !c.u16(d.memorySpace) || !c.skip(2)
            || !readTypeIndex(c, d.index1))
            return false;
        // The size is stored in bits, so 24 takes 3 bytes off the counter and is kept as 3.
        counter -= d.byteSize / 8;
        d.byteSize = std::uint8_t(d.byteSize / 8);
        // No line end: the line goes on with whatever is written next.
        if (logging())
            logf("TI#%u:Pointer,(%02X) TI:%d", number, d.code, d.index1);
        break;
    case 0x23: {
        std::uint8_t dims = 0;
        if (!c.u8(dims) || !c.skip(1) || !readTypeIndex(c, d.index1))
            return false;
        long product = 1;
        for (unsigned i = 0; i < dims; ++i) {
            std::uint32_t v = 0;
            if (!c.u32(v))
                return false;
            d.dims.push_back(std::uint16_t(v));
            // A dimension of 0 counts as 1, and the product is capped at 2^24. Dimensions 3 and 4
            // of type 4 give 12 elements of 2 bytes, so 24 bytes come off the counter.
            product = std::min<long>(product * long(v ? v : 1), 1L << 24);
        }
        counter -= int(baseSize(d.index1) * product);
        if (logging()) {
            logf("TI#%u:Array, Dims:%02X, ", number, dims);
            for (unsigned i = 0; i < dims; ++i)
                logf("Dim:%u, Val(%04X), ", i, d.dims[i]);
            logf(" TI:%d\n", d.index1);
        }
        break;
    }
    case 0x24: {
        std::uint16_t unused = 0;
        if (!c.skip(19) || !c.u16(unused) || !readTypeIndex(c, d.index1)
            || !readTypeIndex(c, d.index2))
            return false;
        if (logging())
            logf("TI#%u:Function, Ret TI:%d,Parm TI:%d\n", number, d.index1, d.index2);
        break;
    }
    case 0x25: {
        std::uint32_t size = 0;
        if (!c.skip(1) || !c.u32(size) || !readTypeIndex(c, d.index1) || !c.name(d.name))
            return false;
        d.size = std::uint16_t(size);
        // The structure carries its tag as a name, so there is no tag index to show.
        if (logging())
            logf("TI#%u:Struct, sz:%04X, member TI:%d, tagname TI:%d\n", number, d.size,
                 d.index1, 0);
        // A structure nested in a larger one keeps the larger remaining count, so its loop below
        // also reads the members that follow in the outer one. Otherwise the count starts at this
        // structure's own size.
        if (counter == 0 || counter < int(d.size))
            counter = d.size;
        m_types.push_back(d);
        // Reads descriptors until the members cover the size. For size 3 with members of types 2
        // and 4, the first pass reads the list, which reads both members: 3 - 1 - 2 = 0 ends the
        // loop. An index below 32 brings no member descriptors.
        if (d.index1 >= 32) {
            for (unsigned i = 0; counter > 0; ++i) {
                if (!continueInNextRecord(c) || !readDescriptor(c, counter, depth + 1, i))
                    return false;
            }
        }
        return true;
    }
    case 0x26:
        if (!c.u16(d.index1) || !c.u8(d.b1) || !c.u8(d.b2))
            return false;
        if (logging())
            logf("TI#%u:Bit(%02X), Base:%02X, Offset:%02X, Width:%02X\n", number, d.code,
                 d.index1, d.b1, d.b2);
        break;
    default:
        return false;
    }
    // Reached by the kinds that read no nested descriptors: pointer, array, function and bit
    // field.
    m_types.push_back(std::move(d));
    return true;
}

// Builds the type node for the descriptor at a table slot, resolving the types it refers to along
// the way. The preset code survives only for a descriptor kind not listed here.
TypeRef COmf2File::convertType(std::size_t slot, unsigned, std::uint8_t preset)
{
    const TypeDescriptor &d = m_types[slot];
    auto n = std::make_shared<OmfTypeNode>();
    n->code = preset;
    n->hasPayload = true;
    switch (d.code) {
    case 0x20:
        n->code = TypeMember;
        n->members.push_back({d.offset, resolve(d.index1, 0), d.name});
        break;
    case 0x21:
        n->code = TypeMemberList;
        for (std::uint16_t idx : d.list) {
            OmfMemberItem item;
            item.type = resolve(idx, 0);
            // A list entry that is not a member descriptor has no offset or name of its own.
            if (item.type->code == TypeMember && !item.type->members.empty()) {
                item.offset = item.type->members[0].offset;
                item.name = item.type->members[0].name;
            }
            n->members.push_back(std::move(item));
        }
        break;
    case 0x22:
        n->code = TypePointer;
        n->bytes[0] = 1;
        n->bytes[2] = d.byteSize;
        n->bytes[3] = std::uint8_t(d.memorySpace & 0xFF);
        // The target index's low byte is passed as the preset code here, where the other
        // references pass 0.
        n->target = resolve(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    case 0x23:
        n->code = TypeArray;
        n->dimensions = d.dims;
        n->target = resolve(d.index1, 0);
        break;
    case 0x24:
        n->code = TypeFunction;
        n->target = resolve(d.index1, 0);
        n->parameter = resolve(d.index2, 0);
        break;
    case 0x25:
        n->code = TypeStruct;
        n->size = d.size;
        n->target = resolve(d.index1, 0);
        break;
    case 0x26:
        n->code = TypeBitField;
        n->bytes[2] = std::uint8_t(d.index1 & 0xFF);
        n->bytes[3] = d.b1;
        n->bytes[4] = d.b2;
        break;
    default:
        n->hasPayload = false;
        break;
    }
    // Comes last, once the node's target, parameter and members are in place.
    computeTypeHeight(*n);
    return n;
}

// The first entry with this id wins; its first name is preferred and the second stands in when
// that is empty. An unknown id gives an empty string.
std::string COmf2File::sourceName(std::uint16_t id) const
{
    for (const SourceName &s : m_sources) {
        if (s.id == id)
            return s.a.empty() ? s.b : s.a;
    }
    return {};
}

void COmf2File::scopeLineRange(int scope, std::int32_t &lo, std::int32_t &hi)
{
    lo = hi = -1;
    if (scope < 0 || scope >= int(m_scopes.size()))
        return;
    if (auto it = m_scopeLines.find(scope); it != m_scopeLines.end()) {
        lo = it->second.first;
        hi = it->second.second;
        return;
    }
    if (m_pairsByAddress.empty()) {
        // Every pair once, sorted by address, remembering its place in walk order, so a scope's
        // range costs a search plus its own pairs instead of a walk over the whole file.
        std::uint32_t order = 0;
        for (const LineBlock &b : m_lineBlocks) {
            for (const LinePair &p : b.pairs)
                m_pairsByAddress.push_back({p.address, order++, p.line});
        }
        std::sort(m_pairsByAddress.begin(), m_pairsByAddress.end(),
                  [](const OrderedPair &a, const OrderedPair &b) {
                      return a.address < b.address;
                  });
    }
    const std::int64_t start = m_scopes[scope].start;
    // Summed in 64 bits, so a large length cannot wrap the end below the start.
    const std::int64_t end = start + m_scopes[scope].length;
    auto it = std::lower_bound(m_pairsByAddress.begin(), m_pairsByAddress.end(), start,
                               [](const OrderedPair &p, std::int64_t a) { return p.address < a; });
    std::uint32_t firstOrder = UINT32_MAX, lastOrder = 0;
    for (; it != m_pairsByAddress.end() && it->address < end; ++it) {
        if (it->order < firstOrder) {
            firstOrder = it->order;
            lo = std::int32_t(it->line);
        }
        // The comparison includes equality because lastOrder starts at 0: the pair with order 0
        // must still be able to set hi.
        if (it->order >= lastOrder) {
            lastOrder = it->order;
            hi = std::int32_t(it->line);
        }
    }
    m_scopeLines[scope] = {lo, hi};
}

// Appends to out: addressed symbols first, then the 0xD0 blocks, the unaddressed ones, and last
// the debug symbols, which alone carry module, function, type and ranges.
void COmf2File::ExportSymbols(std::vector<OmfSymbolRecord> &out)
{
    const std::size_t first = out.size();
    const auto plain = [&](const std::vector<SymbolBlock> &blocks, bool sfr) {
        for (const SymbolBlock &b : blocks) {
            for (const Symbol &s : b.symbols) {
                OmfSymbolRecord r;
                r.name = s.name;
                r.symInfo = classToSymInfo(s.memoryClass);
                r.address = std::int32_t(s.address);
                r.displayType = s.display;
                if (sfr)
                    r.displayType = s.display == 1 ? (s.address < 128 ? 1 : 16) : 17;
                out.push_back(std::move(r));
            }
        }
    };
    plain(m_addressed, false);
    plain(m_sfrBits, true);
    plain(m_unaddressed, false);
    for (const SymbolBlock &b : m_debug) {
        const bool validScope = b.scope >= 0 && b.scope < int(m_scopes.size());
        std::int32_t lo = -1, hi = -1;
        scopeLineRange(b.scope, lo, hi);
        // One module name per block, not a search of the source names per symbol.
        const std::string module
            = validScope ? fileNameOf(sourceName(m_scopes[b.scope].sourceId)) : std::string();
        for (const Symbol &s : b.symbols) {
            OmfSymbolRecord r;
            r.name = s.name;
            r.module = module;
            r.function = b.outerName;
            r.symInfo = classToSymInfo(s.memoryClass);
            r.address = std::int32_t(s.address);
            r.displayType = s.display;
            r.type = s.type; // trees are immutable and shared, so no copy is needed
            r.lineLo = lo;
            r.lineHi = hi;
            if (validScope) {
                r.addrLo = m_scopes[b.scope].start;
                r.addrHi = std::int32_t(m_scopes[b.scope].start + m_scopes[b.scope].length);
            }
            out.push_back(std::move(r));
        }
    }
    if (logging()) {
        for (std::size_t i = first; i < out.size(); ++i) {
            const OmfSymbolRecord &s = out[i];
            logf("\nSYMBOL\nNAME: %s\tADDR: %04x\tSYMINFO: %04X\tFUNCTION: %s\tMODULE: %s\n"
                 "ADDRLO: %04X\tADDRHI: %04X\tLINELO: %d\tLINEHI: %d\n",
                 s.name.c_str(), s.address, s.symInfo, s.function.c_str(), s.module.c_str(),
                 s.addrLo, s.addrHi, s.lineLo, s.lineHi);
        }
    }
}

// Gathers the pairs of all blocks, then appends those that survive the duplicate filter. A pair's
// size is the distance to the next pair in its block; the last pair of a block keeps the record's
// default size.
void COmf2File::ExportLines(std::vector<OmfLineRecord> &out)
{
    std::vector<OmfLineRecord> candidates;
    for (const LineBlock &b : m_lineBlocks) {
        const std::string module = toLower(fileNameOf(sourceName(b.sourceId)));
        for (std::size_t i = 0; i < b.pairs.size(); ++i) {
            OmfLineRecord r;
            r.line = b.pairs[i].line;
            r.address = b.pairs[i].address;
            if (i + 1 < b.pairs.size())
                r.size = std::uint32_t(b.pairs[i + 1].address - b.pairs[i].address);
            r.module = module;
            r.function = b.function;
            candidates.push_back(std::move(r));
        }
    }
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Of neighbours at one address the last is kept, also across blocks. Pairs at 100, 100 and
        // 103 have sizes 0 and 3 for the first two, so the entry that covers the bytes stays.
        if (i + 1 < candidates.size() && candidates[i + 1].address == candidates[i].address)
            continue;
        out.push_back(std::move(candidates[i]));
    }
    if (logging()) {
        for (std::size_t i = first; i < out.size(); ++i)
            logf("LINE: %.4d  ADDR: %04x  SIZE: %.4d  FUNCTION: %s MODULE: %s\n",
                 int(out[i].line), out[i].address, int(out[i].size), out[i].function.c_str(),
                 out[i].module.c_str());
    }
}

// Hands over the code bytes with the ranges that index into them. The ranges are cleared
// afterwards, so a second call has none to pass on.
void COmf2File::ExportCode(SymbolTables &out)
{
    adoptCode(out, m_codeText, m_content);
    m_content.clear();
}

} // namespace qm::objfiles
