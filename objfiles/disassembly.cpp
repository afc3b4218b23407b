#include "objfiles/disassembly.h"

#include "objfiles/isa8051/opcode_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace qm::objfiles {

namespace {

using isa8051::OperandKind;

constexpr std::string_view kUnknown = "*** unknown machine code ***";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Every operand field has a fixed width, so each opcode's text is one fixed template with at
// most two two-digit holes, one per operand byte. The templates are rendered from the opcode
// table's operand kinds at compile time; decoding copies one and fills its holes without a
// branch per operand.
struct Hole
{
    std::uint8_t at = 0;       // where the two hex digits go
    std::uint8_t from = 0;     // instruction byte they show
    std::uint8_t bitAt = 0;    // where a bit's number goes
    bool bit = false;          // show the bit's byte address rather than the byte itself
};

// Unused holes write here, past the longest text, so every decode fills two of them. The
// last scratch byte stays inside a line's text, so the decode writes there directly.
constexpr std::uint8_t kScratch = LineText::kCapacity - 3;
constexpr std::uint8_t kBitScratch = LineText::kCapacity - 1;

struct Template
{
    char text[24] = {};
    std::uint8_t length = 0;
    Hole holes[2];
};
static_assert(sizeof(Template::text) <= kScratch);

class TemplateBuilder
{
public:
    constexpr explicit TemplateBuilder(Template &t) : m_t(t)
    {
        for (Hole &h : m_t.holes)
            h = Hole{kScratch, 0, kBitScratch, false};
    }
    constexpr void put(char c) { m_t.text[m_t.length++] = c; }
    constexpr void put(std::string_view s)
    {
        for (char c : s)
            put(c);
    }
    // Two digits of instruction byte `from`.
    constexpr void hole(std::uint8_t from)
    {
        m_t.holes[m_holes++] = Hole{m_t.length, from, kBitScratch, false};
        put("??");
    }
    // "22.2H": bits 00-7F sit in RAM bytes 20-2F, a bit from 80 on in the SFR at its address
    // with the low three bits clear (the digit pairs below hold that mapping).
    constexpr void bitHole(std::uint8_t from)
    {
        m_t.holes[m_holes++] = Hole{m_t.length, from, std::uint8_t(m_t.length + 3), true};
        put("??.?H");
    }

private:
    Template &m_t;
    int m_holes = 0;
};

constexpr void renderOperand(TemplateBuilder &b, std::uint8_t op, const isa8051::Operand &o)
{
    switch (o.kind) {
    case OperandKind::None: break;
    case OperandKind::A: b.put('A'); break;
    case OperandKind::C: b.put('C'); break;
    case OperandKind::AB: b.put("AB"); break;
    case OperandKind::Dptr: b.put("DPTR"); break;
    case OperandKind::AtDptr: b.put("@DPTR"); break;
    case OperandKind::AtADptr: b.put("@A+DPTR"); break;
    case OperandKind::AtAPc: b.put("@A+PC"); break;
    case OperandKind::AtRi:
        b.put('@');
        [[fallthrough]];
    case OperandKind::Rn:
        b.put('R');
        b.put(kHexDigits[isa8051::registerIndex(op)]);
        break;
    case OperandKind::Immediate:
        b.put('#');
        [[fallthrough]];
    case OperandKind::Direct:
    case OperandKind::Rel: // the raw offset, not the target
        b.hole(o.offset);
        b.put('H');
        break;
    case OperandKind::NotBit:
        b.put('/');
        [[fallthrough]];
    case OperandKind::Bit:
        b.bitHole(o.offset);
        break;
    case OperandKind::Addr11: // the eleven address bits, not the target: "712H"
        b.put(kHexDigits[op >> 5]);
        b.hole(o.offset);
        b.put('H');
        break;
    case OperandKind::Immediate16:
        b.put('#');
        [[fallthrough]];
    case OperandKind::Addr16:
        b.hole(o.offset);
        b.hole(std::uint8_t(o.offset + 1));
        b.put('H');
        break;
    }
}

constexpr std::array<Template, 256> renderTemplates()
{
    std::array<Template, 256> all{};
    for (int op = 0; op < 256; ++op) {
        const isa8051::OpcodeInfo &info = isa8051::kOpcodes[op];
        TemplateBuilder b(all[op]);
        if (op == 0xA5) {
            b.put("illegal opcode");
            continue;
        }
        b.put(info.mnemonic);
        // RET and RETI keep the tab after the mnemonic, as they always have been shown.
        if (info.operandCount || info.flow == isa8051::Flow::Return)
            b.put('\t');
        for (std::uint8_t i = 0; i < info.operandCount; ++i) {
            if (i)
                b.put(',');
            renderOperand(b, std::uint8_t(op), info.operands[i]);
        }
    }
    return all;
}

constexpr std::array<Template, 256> kTemplates = renderTemplates();

// The two digits a hole shows for each byte value: [0] the byte itself, [1] a bit's byte
// address, so filling a hole is one look-up and one store.
constexpr std::array<std::array<std::array<char, 2>, 256>, 2> makeDigitPairs()
{
    std::array<std::array<std::array<char, 2>, 256>, 2> pairs{};
    for (int b = 0; b < 256; ++b) {
        const int bitByte = b >= 0x80 ? (b & 0xF8) : ((b >> 3) | 0x20);
        pairs[0][b] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
        pairs[1][b] = {kHexDigits[bitByte >> 4], kHexDigits[bitByte & 0x0F]};
    }
    return pairs;
}

constexpr auto kDigitPairs = makeDigitPairs();

static_assert(kUnknown.size() <= LineText::kCapacity);
static_assert(LineText::kCapacity <= CDisassembly::kMaxText);
static_assert(std::string_view(kTemplates[0x85].text) == "MOV\t??H,??H");
static_assert(kTemplates[0x85].holes[0].from == 2 && kTemplates[0x85].holes[1].from == 1);

// Decodes one instruction into `out` (LineText::kCapacity bytes) and `bytes` (its three bytes,
// zero past the instruction or past `size`); returns the text's length and advances `pos`.
std::size_t decode(char *out, std::uint8_t *bytes, const std::uint8_t *code, std::size_t size,
                   std::size_t &pos)
{
    if (!code || pos >= size) {
        ++pos;
        bytes[0] = bytes[1] = bytes[2] = 0;
        std::memcpy(out, kUnknown.data(), kUnknown.size());
        return kUnknown.size();
    }
    const std::uint8_t op = code[pos];
    const std::uint8_t length = isa8051::instructionLength(op);
    bytes[0] = op;
    bytes[1] = length > 1 && pos + 1 < size ? code[pos + 1] : 0;
    bytes[2] = length > 2 && pos + 2 < size ? code[pos + 2] : 0;
    pos += length;

    const Template &t = kTemplates[op];
    std::memcpy(out, t.text, sizeof t.text);
    for (const Hole &h : t.holes) {
        const std::uint8_t b = bytes[h.from];
        std::memcpy(out + h.at, kDigitPairs[h.bit][b].data(), 2);
        out[h.bitAt] = char('0' + (b & 7));
    }
    return t.length;
}

// Lines are added this many at a time, so each batch is cleared while it is in the cache and
// filled straight after.
constexpr std::size_t kLineBatch = 256;

} // namespace

std::size_t CDisassembly::FormatOne(char *out, const std::uint8_t *code, std::size_t size,
                                    std::size_t &pos) const
{
    std::uint8_t bytes[3];
    return decode(out, bytes, code, size, pos);
}

std::string CDisassembly::DisassembleOne(const std::uint8_t *code, std::size_t size,
                                         std::size_t &pos) const
{
    char text[kMaxText];
    return std::string(text, FormatOne(text, code, size, pos));
}

std::size_t CDisassembly::DisassembleBlock(std::vector<DisassemblyLine> &lines,
                                           std::uint32_t start, const std::uint8_t *code,
                                           std::size_t size, std::size_t count) const
{
    // No instruction is shorter than one byte, so `count` lines always suffice and the vector
    // never moves while it grows below.
    lines.reserve(count);
    DisassemblyLine *const first = lines.data();
    // Kept here, as the text stores could alias the vector's own fields for the compiler.
    std::size_t have = lines.size();
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < count) {
        if (n == have) {
            have = std::min(count, n + kLineBatch);
            lines.resize(have);
        }
        DisassemblyLine &line = first[n++];
        const std::size_t begin = pos;
        const std::size_t length = decode(line.text.m_chars, line.bytes, code, size, pos);
        line.text.m_size = std::uint8_t(length);
        line.address = start + std::uint32_t(begin);
        line.length = std::uint16_t(pos - begin);
        std::memset(line.bytes + 3, 0, sizeof line.bytes - 3);
    }
    lines.resize(n);
    return n;
}

LineText &LineText::operator=(std::string_view text)
{
    m_size = std::uint8_t(std::min(text.size(), kCapacity));
    std::memcpy(m_chars, text.data(), m_size);
    return *this;
}

bool IsJumpOpcode(std::uint8_t opcode)
{
    const isa8051::Flow f = isa8051::kOpcodes[opcode].flow;
    return f == isa8051::Flow::Jump || f == isa8051::Flow::CondJump;
}

bool IsReturnOpcode(std::uint8_t opcode)
{
    return isa8051::kOpcodes[opcode].flow == isa8051::Flow::Return;
}

bool IsCallOpcode(std::uint8_t opcode)
{
    return isa8051::kOpcodes[opcode].flow == isa8051::Flow::Call;
}

int InstructionLength(std::uint8_t opcode)
{
    return isa8051::kOpcodes[opcode].length;
}

} // namespace qm::objfiles
