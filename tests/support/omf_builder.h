/*
 * Assembles binary object and browse records in memory as input for their readers. A Payload
 * collects field bytes, record() frames them and appends the result to one growing string, and the
 * convenience calls go through record(). Browse uses the same framing for its own records and
 * hands the finished bytes to a CBrowseInfo in load(). Records land in call order, so the caller
 * is responsible for a sensible sequence.
 */
#pragma once

#include "objfiles/browse_info.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

// Builds object files record by record: type, 16-bit length, payload, checksum.
class OmfBuilder
{
public:
    struct Payload
    {
        std::string bytes;
        Payload &u8(unsigned v)
        {
            bytes += char(v & 0xFF);
            return *this;
        }
        // Low byte first: 0x1234 is appended as 34 12, and bits above 15 are dropped.
        Payload &u16(unsigned v) { return u8(v).u8(v >> 8); }
        Payload &u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
        Payload &name(const std::string &s)
        {
            // The length byte keeps only the low 8 bits, so a name must not exceed 255 characters.
            u8(unsigned(s.size()));
            bytes += s;
            return *this;
        }
        Payload &raw(const std::string &s)
        {
            bytes += s;
            return *this;
        }
        // An extended-format address: memory-space byte, then 32 bits.
        Payload &addr(std::uint32_t v, unsigned space = 0) { return u8(space).u32(v); }
    };

    OmfBuilder &record(unsigned type, const Payload &p)
    {
        // The length counts the payload and the checksum byte, not the type and length fields; it
        // has to fit 16 bits.
        const std::size_t length = p.bytes.size() + 1;
        std::string rec;
        rec += char(type);
        rec += char(length & 0xFF);
        rec += char(length >> 8);
        rec += p.bytes;
        unsigned sum = 0;
        for (unsigned char c : rec)
            sum += c;
        // Makes all bytes of the record add up to 0 modulo 256. header("A") gives 02 05 00 01 41
        // 00 00 with sum 0x49, so B7 follows. The outer mask turns 0x100 into 0 when the sum is
        // already 0.
        rec += char((0x100 - (sum & 0xFF)) & 0xFF);
        m_bytes += rec;
        return *this;
    }
    // Appended without framing or checksum, so a test can also place bytes that form no proper
    // record.
    OmfBuilder &rawBytes(const std::string &bytes)
    {
        m_bytes += bytes;
        return *this;
    }

    // OMF-51 conveniences.
    OmfBuilder &header(const std::string &module)
    {
        return record(0x02, P().name(module).u8(0).u8(0));
    }
    OmfBuilder &end(const std::string &module)
    {
        return record(0x04, P().name(module).u16(0).u8(0).u8(0));
    }
    OmfBuilder &scope(unsigned blockType, const std::string &name)
    {
        return record(0x10, P().u8(blockType).name(name));
    }
    OmfBuilder &content(unsigned seg, unsigned offset, const std::string &data)
    {
        return record(0x06, P().u8(seg).u16(offset).raw(data));
    }

    static Payload P() { return Payload(); }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Browse records are framed like object records; their fields sit at fixed offsets from the
// record start, so the builder pads to them. It adds a checksum the reader ignores.
struct Browse
{
    OmfBuilder b;
    Browse &file(unsigned number, const std::string &name)
    {
        b.record('a', OmfBuilder::P().u32(0).u16(number).name(name));
        return *this;
    }
    Browse &symbol(const std::string &name)
    {
        b.record('b', OmfBuilder::P().u32(0).name(name));
        return *this;
    }
    Browse &type(unsigned kind, unsigned dataType)
    {
        // After the 3-byte type and length, kind lies at offset 3 and dataType at offset 7.
        b.record('c', OmfBuilder::P().u16(kind).u16(0).u16(dataType).u16(0));
        return *this;
    }
    struct Use
    {
        unsigned usage, file, line;
    };
    Browse &uses(const std::vector<Use> &entries)
    {
        OmfBuilder::Payload p;
        p.u32(std::uint32_t(entries.size()));
        // Each use takes 16 bytes, the last 8 of them padding.
        for (const Use &u : entries)
            p.u16(u.usage).u16(u.file).u32(u.line).u32(0).u32(0);
        b.record('d', p);
        return *this;
    }
    const std::string &bytes() const { return b.bytes(); }
    std::vector<objfiles::CBrowseSymbol> load(objfiles::CBrowseInfo &info, const std::string &name)
    {
        info.Parse(reinterpret_cast<const std::uint8_t *>(b.bytes().data()), b.bytes().size());
        std::vector<objfiles::CBrowseSymbol> out;
        info.FindSymbol(name, out);
        return out;
    }
};


} // namespace qm::test
