#include "objfiles/disassembly.h"

#include "objfiles/isa8051/opcode_table.h"

#include <cstring>
#include <string_view>

namespace qm::objfiles {

namespace {

using isa8051::OperandKind;

constexpr std::string_view kUnknown = "*** unknown machine code ***";
static_assert(kUnknown.size() <= CDisassembly::kMaxText);

// Appends to a buffer the caller sized for the longest instruction: no bounds checks, no
// formatting calls, no temporaries.
class TextWriter
{
public:
    explicit TextWriter(char *out) : m_begin(out), m_end(out) {}

    void put(char c) { *m_end++ = c; }
    void put(std::string_view s)
    {
        std::memcpy(m_end, s.data(), s.size());
        m_end += s.size();
    }
    void digit(unsigned v) { put("0123456789ABCDEF"[v & 0x0F]); }
    void hex2(std::uint8_t v)
    {
        digit(v >> 4);
        digit(v);
    }
    // "12H": a byte the way every address, direct operand and offset is written.
    void byte(std::uint8_t v)
    {
        hex2(v);
        put('H');
    }
    // Bits 00-7F sit in RAM bytes 20-2F; a bit from 80 on belongs to the SFR at its address
    // with the low three bits clear. Shown as "22.2H".
    void bit(std::uint8_t b)
    {
        hex2(b >= 0x80 ? std::uint8_t(b & 0xF8) : std::uint8_t((b >> 3) | 0x20));
        put('.');
        digit(b & 7);
        put('H');
    }
    std::size_t size() const { return std::size_t(m_end - m_begin); }

private:
    char *m_begin;
    char *m_end;
};

// `bytes` holds the whole instruction, opcode first.
void writeOperand(TextWriter &w, const isa8051::Operand &operand, const std::uint8_t *bytes)
{
    const std::uint8_t op = bytes[0];
    const std::uint8_t value = bytes[operand.offset];
    switch (operand.kind) {
    case OperandKind::None:
        break;
    case OperandKind::A:
        w.put('A');
        break;
    case OperandKind::C:
        w.put('C');
        break;
    case OperandKind::AB:
        w.put("AB");
        break;
    case OperandKind::Dptr:
        w.put("DPTR");
        break;
    case OperandKind::AtDptr:
        w.put("@DPTR");
        break;
    case OperandKind::AtADptr:
        w.put("@A+DPTR");
        break;
    case OperandKind::AtAPc:
        w.put("@A+PC");
        break;
    case OperandKind::AtRi:
        w.put('@');
        [[fallthrough]];
    case OperandKind::Rn:
        w.put('R');
        w.digit(isa8051::registerIndex(op));
        break;
    case OperandKind::Immediate:
        w.put('#');
        [[fallthrough]];
    case OperandKind::Direct:
    case OperandKind::Rel: // the raw offset, not the target
        w.byte(value);
        break;
    case OperandKind::NotBit:
        w.put('/');
        [[fallthrough]];
    case OperandKind::Bit:
        w.bit(value);
        break;
    case OperandKind::Addr11: // the eleven address bits, not the target: "712H"
        w.digit(op >> 5);
        w.byte(value);
        break;
    case OperandKind::Immediate16:
        w.put('#');
        [[fallthrough]];
    case OperandKind::Addr16:
        w.hex2(value);
        w.byte(bytes[operand.offset + 1]);
        break;
    }
}

} // namespace

std::size_t CDisassembly::FormatOne(char *out, const std::uint8_t *code, std::size_t size,
                                    std::size_t &pos) const
{
    if (!code || pos >= size) {
        ++pos;
        std::memcpy(out, kUnknown.data(), kUnknown.size());
        return kUnknown.size();
    }
    const std::uint8_t op = code[pos];
    const isa8051::OpcodeInfo &info = isa8051::opcodeInfo(op);
    std::uint8_t bytes[3] = {op, 0, 0};
    for (std::size_t i = 1; i < info.length && pos + i < size; ++i)
        bytes[i] = code[pos + i];
    pos += info.length;

    TextWriter w(out);
    if (op == 0xA5) {
        w.put("illegal opcode");
        return w.size();
    }
    w.put(info.mnemonic);
    // RET and RETI keep the tab after the mnemonic, as they always have been shown.
    if (info.operandCount || info.flow == isa8051::Flow::Return)
        w.put('\t');
    for (std::uint8_t i = 0; i < info.operandCount; ++i) {
        if (i)
            w.put(',');
        writeOperand(w, info.operands[i], bytes);
    }
    return w.size();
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
    // No instruction is shorter than one byte, so `count` lines always suffice.
    lines.reserve(count);
    std::size_t n = 0;
    std::size_t pos = 0;
    char text[kMaxText];
    while (pos < count) {
        const std::size_t begin = pos;
        const std::size_t length = FormatOne(text, code, size, pos);
        if (n == lines.size())
            lines.emplace_back();
        DisassemblyLine &line = lines[n++];
        line.address = start + std::uint32_t(begin);
        line.length = std::uint16_t(pos - begin);
        line.text.assign(text, length);
        for (std::size_t i = 0; i < sizeof line.bytes; ++i)
            line.bytes[i] = i < line.length && begin + i < size ? code[begin + i] : 0;
    }
    lines.resize(n);
    return n;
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
