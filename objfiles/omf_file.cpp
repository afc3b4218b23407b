#include "objfiles/omf_file.h"

#include <algorithm>

namespace qm::objfiles {

// Inline descriptors nest; real types are a few levels deep, so this only stops a hostile file
// from exhausting the stack.
static constexpr int kMaxTypeDepth = 64;

std::int32_t COmfFile::bankedAddress(std::uint8_t segmentId, std::uint16_t offset) const
{
    if (!m_banked && m_vendorCode != 6)
        return offset;
    if (segmentId >= 16)
        return (segmentId - 16) * 0x8000 + (offset & 0x7FFF);
    if (segmentId >= 1)
        return segmentId * 0x8000 + (offset & 0x7FFF);
    return offset;
}

bool COmfFile::Load(bool &hasTypes)
{
    hasTypes = false;
    m_banked = false;
    m_scopes.clear();
    m_currentScope = -1;
    m_debug.clear();
    m_content.clear();
    m_typeTable.clear();
    m_converted.clear();
    m_module.clear();
    m_function.clear();
    m_source.clear();

    bool ended = false;
    while (!ended) {
        RawRecord rec;
        const Next next = nextRecord(rec);
        if (next == Next::End)
            break;
        if (next == Next::Skipped)
            continue; // keep what else is readable; the load still reports the damage
        if (next == Next::Damaged)
            return false;
        if (!handle(rec, hasTypes))
            noteDamage(rec, "the record ends before its fields");
        ended = rec.type == 0x04;
    }
    if (!ended && damage().empty())
        noteDamageAt(m_bytes.size(), "the file ends before its module end record");
    return damage().empty();
}

bool COmfFile::handle(RawRecord &rec, bool &hasTypes)
{
    RecordCursor &c = rec.payload;
    std::string name;
    std::uint8_t b = 0, b2 = 0;
    switch (rec.type) {
    case 0x02:
        if (!c.name(name) || !c.u8(b) || !c.skip(1))
            return false;
        if (m_recordLog)
            logf("Module Header processed: Name = %s, TRNid = %02X\n", name.c_str(), b);
        return true;
    case 0x04:
        if (!c.name(name) || !c.skip(2) || !c.u8(b) || !c.skip(1))
            return false;
        if (m_recordLog)
            logf("Module End processed: Name = %s, REGMSK = %02X\n", name.c_str(), b);
        return true;
    case 0x06: {
        Content content;
        if (!c.u8(content.segmentId) || !c.u16(content.offset)
            || !c.bytes(c.remaining(), content.data))
            return false;
        if (m_recordLog)
            logf("Content Record:  LENGTH=%04zX, SEG ID=%02X, OFFSET=%04X\n", content.data.size(),
                 content.segmentId, content.offset);
        m_content.push_back(std::move(content));
        return true;
    }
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
        return true;
    case 0x10:
        return readScope(c);
    case 0x12:
    case 0x22:
    case 0x42:
        return readDebugItems(rec.type, c);
    case 0x16:
    case 0x18:
        // Public and external definitions feed nothing that is exported.
        c.skipRest();
        return true;
    case 0x20:
        hasTypes = true;
        return readTypeDefinitions(c);
    case 0x24:
        m_source.clear();
        if (!c.skip(3) || !c.name(m_source))
            return false;
        if (m_recordLog)
            logf("m_CurrentSourceName=%s\n", m_source.c_str());
        return true;
    case 0x41:
        m_source.clear();
        if (!c.name(m_source))
            return false;
        if (m_recordLog)
            logf("m_CurrentSourceName=%s\n", m_source.c_str());
        return true;
    case 0x2E:
        // Only its presence matters: from here on the file's addresses carry code banks. The
        // values are not used, so a head announcing more banks than a chip has is harmless.
        m_banked = true;
        if (m_recordLog && c.u8(b) && c.u8(b2))
            logf("Bank Head Record processed:\n?B_MODE          %02X\n", b);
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

bool COmfFile::readScope(RecordCursor &c)
{
    Scope scope;
    if (!c.u8(scope.blockType) || !c.name(scope.name))
        return false;
    if (m_recordLog)
        logf("SR: blktyp = %02X, name = %s\n", scope.blockType, scope.name.c_str());
    int effective = scope.blockType;
    if ((m_banked || m_vendorCode == 6) && effective > 15)
        effective = 2;
    m_scopes.push_back(scope);
    switch (effective) {
    case 0:
        m_currentScope = int(m_scopes.size()) - 1;
        m_module = scope.name;
        break;
    case 2:
        m_currentScope = int(m_scopes.size()) - 1;
        m_function = scope.name;
        break;
    case 3:
        m_module.clear();
        break;
    case 5:
        m_function.clear();
        break;
    default:
        break;
    }
    return true;
}

bool COmfFile::readTypeField(std::uint8_t recordType, RecordCursor &c, TypeRef &type)
{
    if (recordType == 0x12) {
        type = makeScalar(0);
        return c.skip(1);
    }
    if (recordType == 0x22) {
        std::uint16_t index = 0;
        int used = 0;
        if (!c.index(index, used))
            return false;
        type = resolveIndex(index, 0);
        return true;
    }
    return readInline(c, 0, type);
}

bool COmfFile::readDebugItems(std::uint8_t type, RecordCursor &c)
{
    DebugRecord rec;
    if (!c.u8(rec.defType))
        return false;
    bool ok = true;
    while (ok && !c.atEnd()) {
        switch (rec.defType) {
        case 0:
        case 1:
        case 2: {
            SymbolEntry e;
            std::uint8_t info = 0;
            ok = c.u8(e.segmentId) && c.u8(info) && c.u16(e.offset)
                 && readTypeField(type, c, e.type) && c.name(e.name);
            if (!ok)
                break;
            e.symInfo = info;
            if (rec.defType == 2) {
                if (m_recordLog)
                    logf("segment: id=%02X, info==%02X offset=%04X name=%s\n", e.segmentId, info,
                         e.offset, e.name.c_str());
                break;
            }
            e.module = m_module;
            e.function = m_function;
            e.source = m_source;
            if (m_recordLog)
                logf("Sym=%s,%04X,%s,%s\n", e.name.c_str(), e.offset, e.module.c_str(),
                     e.function.c_str());
            rec.symbols.push_back(std::move(e));
            break;
        }
        case 3: {
            LineEntry e;
            ok = c.u8(e.segmentId) && c.u16(e.offset) && c.u16(e.line);
            if (!ok)
                break;
            e.module = m_module;
            e.function = m_function;
            e.source = m_source;
            if (m_currentScope >= 0) {
                Scope &s = m_scopes[m_currentScope];
                if (s.firstOffset == -1) {
                    s.firstOffset = e.offset;
                    s.firstLine = e.line;
                } else {
                    s.lastOffset = e.offset;
                    s.lastLine = e.line;
                }
            }
            if (m_recordLog)
                logf("LINE=%d, SEGID=%02X, OFFSET=%04X, MODNAME=%s, FUNCNAME=%s\n", e.line,
                     e.segmentId, e.offset, e.module.c_str(), e.function.c_str());
            rec.lines.push_back(std::move(e));
            break;
        }
        default:
            if (m_recordLog)
                logf("Unimplemented- %d len \n", int(c.remaining()));
            c.skipRest();
            break;
        }
    }
    if (m_recordLog)
        logf("DebugRec: deftyp = %02X\n", rec.defType);
    m_debug.push_back(std::move(rec));
    return ok;
}

bool COmfFile::readTypeDefinitions(RecordCursor &c)
{
    m_typeTable.clear();
    m_converted.clear();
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
        m_typeTable.push_back(std::move(d));
    }
    return true;
}

TypeRef COmfFile::resolveIndex(unsigned index, std::uint8_t preset)
{
    if (index <= 12)
        return makeScalar(scalarCodeOfBaseIndex(index));
    if (index < 32 || index - 32 >= m_typeTable.size())
        return makeScalar(preset);
    if (auto it = m_converted.find(index); it != m_converted.end())
        return it->second;
    if (m_converting.size() < m_typeTable.size())
        m_converting.resize(m_typeTable.size());
    if (m_converting[index - 32] || m_depth > kMaxTypeDepth) {
        // A type that contains itself (a list node's "next" pointer) is cut at the repeat:
        // a structure is delivered without its members, so every tree stays finite.
        const TypeDescriptor &d = m_typeTable[index - 32];
        if (d.code != 0x25)
            return makeScalar(preset);
        auto shallow = std::make_shared<OmfTypeNode>();
        shallow->code = TypeStruct;
        shallow->hasPayload = true;
        shallow->size = d.size;
        return shallow;
    }
    m_converting[index - 32] = true;
    ++m_depth;
    TypeRef node = convert(m_typeTable[index - 32], index, preset);
    --m_depth;
    m_converting[index - 32] = false;
    if (node->hasPayload)
        m_converted[index] = node;
    return node;
}

TypeRef COmfFile::convert(const TypeDescriptor &d, unsigned number, std::uint8_t preset)
{
    auto n = std::make_shared<OmfTypeNode>();
    n->code = preset;
    switch (d.code) {
    case 0x20:
        n->code = TypeMemberList;
        n->hasPayload = true;
        for (const auto &m : d.members)
            n->members.push_back({m.offset, resolveIndex(m.typeIndex, 0), m.name});
        break;
    case 0x21:
        n->code = TypePointer;
        n->hasPayload = true;
        n->bytes[0] = 1;
        n->target = resolveIndex(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    case 0x22:
        n->code = TypeArray;
        n->hasPayload = true;
        n->dimensions = d.dims;
        n->target = resolveIndex(d.index1, 0);
        break;
    case 0x23:
        n->code = TypeFunction;
        n->hasPayload = true;
        n->target = resolveIndex(d.index1, 0);
        n->parameter = resolveIndex(d.index2, 0);
        break;
    case 0x25: {
        n->code = TypeStruct;
        n->hasPayload = true;
        n->size = d.size;
        n->target = resolveIndex(d.index1, 0);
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
        n->target = resolveIndex(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    case 0x28:
        n->code = TypePointer;
        n->hasPayload = true;
        n->bytes[0] = 0;
        n->bytes[1] = d.b1;
        n->bytes[2] = d.b2;
        n->bytes[3] = d.b3;
        n->bytes[4] = d.b4;
        n->target = resolveIndex(d.index1, std::uint8_t(d.index1 & 0xFF));
        break;
    default: // 0x24 type name and unknown codes set nothing
        break;
    }
    if (logging() && n->hasPayload)
        logf("Converted (TI#%u) code %02X\n", number, n->code);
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
    switch (code) {
    case 0x20: {
        std::uint16_t count = 0;
        if (!c.u16(count))
            return false;
        n->hasPayload = true;
        for (unsigned i = 0; i < count; ++i) {
            OmfMemberItem item;
            std::uint16_t offset = 0;
            if (!c.u16(offset) || !readInline(c, depth + 1, item.type) || !c.name(item.name))
                return false;
            item.offset = offset;
            n->members.push_back(std::move(item));
        }
        return true;
    }
    case 0x21:
        n->hasPayload = true;
        return c.u8(n->bytes[1]) && c.u8(n->bytes[2]) && c.u8(n->bytes[3]) && c.u8(n->bytes[4])
               && readInline(c, depth + 1, n->target);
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
        return readInline(c, depth + 1, n->target);
    }
    case 0x23:
        n->hasPayload = true;
        return readInline(c, depth + 1, n->target) && readInline(c, depth + 1, n->parameter);
    case 0x25:
        n->hasPayload = true;
        return c.u16(n->size) && readInline(c, depth + 1, n->target);
    case 0x26:
        n->hasPayload = true;
        return c.u8(n->bytes[2]) && c.u8(n->bytes[3]) && c.u8(n->bytes[4]);
    default:
        return true;
    }
}

TypeRef COmfFile::exportCopy(const TypeRef &src, std::uint8_t preset,
                             std::map<const OmfTypeNode *, TypeRef> &memo, int depth)
{
    if (!src || !src->hasPayload || depth > kMaxTypeDepth)
        return makeScalar(preset);
    if (auto it = memo.find(src.get()); it != memo.end())
        return it->second;
    auto n = std::make_shared<OmfTypeNode>();
    n->code = src->code;
    n->hasPayload = true;
    auto child = [&](const TypeRef &t) {
        return t ? exportCopy(t, t->code, memo, depth + 1) : TypeRef();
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
    memo[src.get()] = n;
    return n;
}

void COmfFile::findScopeRange(const std::string &name, std::int32_t &lo, std::int32_t &hi) const
{
    lo = hi = -1;
    for (const Scope &s : m_scopes) {
        if ((s.blockType == 2 || s.blockType >= 16) && equalsIgnoreCase(s.name, name)) {
            lo = s.firstLine;
            hi = s.lastLine;
            return;
        }
    }
}

void COmfFile::ExportSymbols(std::vector<OmfSymbolRecord> &out)
{
    std::map<const OmfTypeNode *, TypeRef> memo;
    const std::size_t first = out.size();
    for (const DebugRecord &rec : m_debug) {
        for (const SymbolEntry &e : rec.symbols) {
            OmfSymbolRecord s;
            s.name = e.name;
            s.module = fileNameOf(e.module);
            s.function = e.function;
            s.symInfo = e.symInfo;
            s.address = e.offset;
            const unsigned c = e.type ? e.type->code : 0;
            if (e.symInfo == 2 && e.offset >= 128 && c <= 3)
                s.displayType = 17;
            else if (c == 1)
                s.displayType = e.offset < 128 ? 1 : 16;
            else
                s.displayType = int(c);
            s.type = exportCopy(e.type, 0, memo, 0);
            findScopeRange(e.function.empty() ? e.name : e.function, s.lineLo, s.lineHi);
            out.push_back(std::move(s));
        }
    }
    if (logging()) {
        for (std::size_t i = first; i < out.size(); ++i) {
            const OmfSymbolRecord &s = out[i];
            logf("NAME: %s  MODULE: %s  FUNC: %s SYMINFO: %08x  ADDR: %04x  LSTART: %.4d  "
                 "LEND: %.4d\n",
                 s.name.c_str(), s.module.c_str(), s.function.c_str(), s.symInfo, s.address,
                 s.lineLo, s.lineHi);
        }
    }
}

void COmfFile::ExportLines(std::vector<OmfLineRecord> &out)
{
    std::vector<OmfLineRecord> candidates;
    for (const DebugRecord &rec : m_debug) {
        for (std::size_t i = 0; i < rec.lines.size(); ++i) {
            const LineEntry &e = rec.lines[i];
            OmfLineRecord r;
            r.line = e.line;
            r.address = bankedAddress(e.segmentId, e.offset);
            if (i + 1 < rec.lines.size() && equalsIgnoreCase(rec.lines[i + 1].function, e.function))
                r.size = std::uint16_t(rec.lines[i + 1].offset - e.offset);
            r.module = toLower(fileNameOf(e.source.empty() ? e.module : e.source));
            r.function = e.function;
            candidates.push_back(std::move(r));
        }
    }
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + 1 < candidates.size() && candidates[i + 1].address == candidates[i].address)
            continue;
        out.push_back(std::move(candidates[i]));
    }
    if (logging()) {
        for (std::size_t i = first; i < out.size(); ++i)
            logf("LINE: %.4d  ADDR: %04x  SIZE: %.4d  FUNCTION: %s MODULE: %s  INDEX: %zu\n",
                 int(out[i].line), out[i].address, int(out[i].size), out[i].function.c_str(),
                 out[i].module.c_str(), i - first);
    }
}

void COmfFile::ExportCode(std::vector<OmfCodeRecord> &out)
{
    for (const Content &c : m_content)
        out.push_back({bankedAddress(c.segmentId, c.offset), c.data});
}

} // namespace qm::objfiles
