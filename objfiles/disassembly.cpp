#include "objfiles/disassembly.h"

#include "objfiles/isa8051/opcode_table.h"

#include <cstdio>

namespace qm::objfiles {

CDisassembly::CDisassembly()
{
    using F = Format;
    // First match wins, so the fixed opcodes come before the masked groups.
    m_patterns = {
        {"ANL\tC,", "", 0xFF, 0x82, F::Bit},        {"ANL\tC,/", "", 0xFF, 0xB0, F::Bit},
        {"CLR\tA", "", 0xFF, 0xE4, F::None},        {"CLR\tC", "", 0xFF, 0xC3, F::None},
        {"CLR\t", "", 0xFF, 0xC2, F::Bit},          {"CPL\tA", "", 0xFF, 0xF4, F::None},
        {"CPL\tC", "", 0xFF, 0xB3, F::None},        {"CPL\t", "", 0xFF, 0xB2, F::Bit},
        {"DA\tA", "", 0xFF, 0xD4, F::None},         {"DIV\tAB", "", 0xFF, 0x84, F::None},
        {"INC\tDPTR", "", 0xFF, 0xA3, F::None},
        {"JB\t", "", 0xFF, 0x20, F::BitRel},        {"JBC\t", "", 0xFF, 0x10, F::BitRel},
        {"JC\t", "", 0xFF, 0x40, F::Rel},           {"JMP\t@A+DPTR", "", 0xFF, 0x73, F::None},
        {"JNB\t", "", 0xFF, 0x30, F::BitRel},       {"JNC\t", "", 0xFF, 0x50, F::Rel},
        {"JNZ\t", "", 0xFF, 0x70, F::Rel},          {"JZ\t", "", 0xFF, 0x60, F::Rel},
        {"LCALL\t", "", 0xFF, 0x12, F::Addr16},     {"LJMP\t", "", 0xFF, 0x02, F::Addr16},
        {"MOV\tA,", "", 0xFF, 0xE5, F::Direct},     {"MOV\tA,", "", 0xFE, 0xE6, F::Register},
        {"MOV\t", ",A", 0xFF, 0xF5, F::Direct},     {"MOV\tC,", "", 0xFF, 0xA2, F::Bit},
        {"MOV\t", ",C", 0xFF, 0x92, F::Bit},        {"MOV\tDPTR,", "", 0xFF, 0x90, F::Imm16},
        {"MOVC\tA,@A+DPTR", "", 0xFF, 0x93, F::None},
        {"MOVC\tA,@A+PC", "", 0xFF, 0x83, F::None},
        {"MOVX\tA,@", "", 0xFE, 0xE2, F::Ri},       {"MOVX\t@", ",A", 0xFE, 0xF2, F::Ri},
        {"MOVX\tA,@DPTR", "", 0xFF, 0xE0, F::None}, {"MOVX\t@DPTR,A", "", 0xFF, 0xF0, F::None},
        {"MUL\tAB", "", 0xFF, 0xA4, F::None},       {"NOP", "", 0xFF, 0x00, F::None},
        {"ORL\tC,", "", 0xFF, 0x72, F::Bit},        {"ORL\tC,/", "", 0xFF, 0xA0, F::Bit},
        {"POP\t", "", 0xFF, 0xD0, F::Direct},       {"PUSH\t", "", 0xFF, 0xC0, F::Direct},
        {"RET\t", "", 0xFF, 0x22, F::None},         {"RETI\t", "", 0xFF, 0x32, F::None},
        {"RL\tA", "", 0xFF, 0x23, F::None},         {"RLC\tA", "", 0xFF, 0x33, F::None},
        {"RR\tA", "", 0xFF, 0x03, F::None},         {"RRC\tA", "", 0xFF, 0x13, F::None},
        {"SETB\tC", "", 0xFF, 0xD3, F::None},       {"SETB\t", "", 0xFF, 0xD2, F::Bit},
        {"SJMP\t", "", 0xFF, 0x80, F::Rel},         {"SWAP\tA", "", 0xFF, 0xC4, F::None},
        {"XCHD\tA,", "", 0xFE, 0xD6, F::Register},  {"illegal opcode", "", 0xFF, 0xA5, F::None},
        {"ACALL\t", "", 0x1F, 0x11, F::Addr11},     {"AJMP\t", "", 0x1F, 0x01, F::Addr11},
        {"ADD\t", "", 0xF0, 0x20, F::Arith},        {"ADDC\t", "", 0xF0, 0x30, F::Arith},
        {"ANL\t", "", 0xF0, 0x50, F::Arith},        {"CJNE\t", "", 0xF0, 0xB0, F::Cjne},
        {"DEC\t", "", 0xF0, 0x10, F::IncDec},       {"DJNZ\t", "", 0xF0, 0xD0, F::Djnz},
        {"INC\t", "", 0xF0, 0x00, F::IncDec},       {"MOV\tA,", "", 0xF8, 0xE8, F::Register},
        {"MOV\t", "", 0xF0, 0x70, F::Mov70},        {"MOV\t", ",A", 0xF0, 0xF0, F::Register},
        {"MOV\t", "", 0xF0, 0xA0, F::MovA0},        {"MOV\t", "", 0xF0, 0x80, F::Mov80},
        {"ORL\t", "", 0xF0, 0x40, F::Arith},        {"SUBB\t", "", 0xF0, 0x90, F::Arith},
        {"XCH\t", "", 0xF0, 0xC0, F::Arith},        {"XRL\t", "", 0xF0, 0x60, F::Arith},
    };
}

namespace {

// Reads operand bytes; bytes past the end of the buffer read as 0.
struct Operands
{
    const std::uint8_t *code;
    std::size_t size;
    std::size_t pos;
    std::uint8_t next() { return pos < size ? code[pos++] : (++pos, std::uint8_t(0)); }
};

std::string hex2(std::uint8_t v, const char *format = "%02XH")
{
    char buf[8];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string bitText(std::uint8_t b)
{
    const unsigned byte = b >= 0x80 ? (b & 0xF8) : ((b >> 3) | 0x20);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X.%uH", byte, unsigned(b & 7));
    return buf;
}

bool isRegister(std::uint8_t op)
{
    return (op & 0x08) || (op & 0x0E) == 6;
}

std::string registerText(std::uint8_t op)
{
    char buf[8];
    if (op & 0x08)
        std::snprintf(buf, sizeof buf, "R%u", unsigned(op & 7));
    else if ((op & 0x0E) == 6)
        std::snprintf(buf, sizeof buf, "@R%u", unsigned(op & 1));
    else
        return "?";
    return buf;
}

} // namespace

std::string CDisassembly::DisassembleOne(const std::uint8_t *code, std::size_t size,
                                         std::size_t &pos) const
{
    if (!code || pos >= size) {
        ++pos;
        return "*** unknown machine code ***";
    }
    const std::uint8_t op = code[pos];
    Operands in{code, size, pos + 1};
    const OpcodePattern *pattern = nullptr;
    for (const OpcodePattern &p : m_patterns) {
        if ((op & p.mask) == p.match) {
            pattern = &p;
            break;
        }
    }
    if (!pattern) {
        ++pos;
        return "*** unknown machine code ***";
    }
    std::string text = pattern->prefix;
    const unsigned n = op & 0x0F;
    const bool reg = isRegister(op);
    switch (pattern->format) {
    case Format::None:
        break;
    case Format::Bit:
        text += bitText(in.next());
        break;
    case Format::BitRel:
        text += bitText(in.next());
        text.append(",").append(hex2(in.next()));
        break;
    case Format::Rel:
    case Format::Direct:
        text += hex2(in.next());
        break;
    case Format::Addr16:
    case Format::Imm16: {
        const std::uint8_t hi = in.next();
        const std::uint8_t lo = in.next();
        text += hex2(hi, pattern->format == Format::Imm16 ? "#%02X" : "%02X") + hex2(lo);
        break;
    }
    case Format::Register:
        text += registerText(op);
        break;
    case Format::Ri:
        text.append("R").append(std::to_string(op & 1));
        break;
    case Format::Addr11: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%03XH", unsigned(((op & 0xE0) << 3) | in.next()));
        text += buf;
        break;
    }
    case Format::Arith:
        if (reg) {
            text += "A," + registerText(op);
        } else if (n == 5) {
            text += "A," + hex2(in.next());
        } else if (n == 4) {
            text += "A," + hex2(in.next(), "#%02XH");
        } else if (n == 2) {
            text += hex2(in.next()) + ",A";
        } else if (n == 3) {
            text += hex2(in.next());
            text.append(",").append(hex2(in.next(), "#%02XH"));
        } else {
            text += "?";
        }
        break;
    case Format::IncDec:
        text += reg ? registerText(op) : n == 4 ? "A" : n == 5 ? hex2(in.next()) : "?";
        break;
    case Format::Cjne:
        if (n == 5) {
            text += "A," + hex2(in.next());
        } else if (n == 4) {
            text += "A," + hex2(in.next(), "#%02XH");
        } else if (reg) {
            text += registerText(op) + "," + hex2(in.next(), "#%02XH");
        } else {
            text += "?";
            break;
        }
        text.append(",").append(hex2(in.next()));
        break;
    case Format::Djnz:
        if (op & 0x08) {
            text += registerText(op);
        } else if (n == 5) {
            text += hex2(in.next());
        } else {
            text += "?";
            break;
        }
        text.append(",").append(hex2(in.next()));
        break;
    case Format::Mov70:
        if (n == 4) {
            text += "A," + hex2(in.next(), "#%02XH");
        } else if (reg) {
            text += registerText(op) + "," + hex2(in.next(), "#%02XH");
        } else if (n == 5) {
            text += hex2(in.next());
            text.append(",").append(hex2(in.next(), "#%02XH"));
        } else {
            text += "?";
        }
        break;
    case Format::Mov80:
        if (reg) {
            text += hex2(in.next()) + "," + registerText(op);
        } else if (n == 5) {
            // The source byte comes first in the code, the destination is written first.
            const std::uint8_t source = in.next();
            const std::uint8_t dest = in.next();
            text += hex2(dest) + "," + hex2(source);
        } else {
            text += "?";
        }
        break;
    case Format::MovA0:
        text += reg ? registerText(op) + "," + hex2(in.next()) : "?";
        break;
    }
    text += pattern->suffix;
    pos = in.pos;
    return text;
}

std::size_t CDisassembly::DisassembleBlock(std::vector<DisassemblyLine> &lines,
                                           std::uint32_t start, const std::uint8_t *code,
                                           std::size_t size, std::size_t count) const
{
    lines.clear();
    std::size_t pos = 0;
    while (pos < count) {
        DisassemblyLine line;
        line.address = start + std::uint32_t(pos);
        const std::size_t begin = pos;
        line.text = DisassembleOne(code, size, pos);
        line.length = std::uint16_t(pos - begin);
        for (std::size_t i = 0; i < line.length && i < sizeof line.bytes; ++i)
            line.bytes[i] = begin + i < size ? code[begin + i] : 0;
        lines.push_back(std::move(line));
    }
    return lines.size();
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
