#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qm::isa8051 {

// Operand kinds in assembly order (destination first). Kinds that read instruction bytes carry
// the byte offset they read from, so an executing core needs no per-opcode special cases.
enum class OperandKind : std::uint8_t {
    None,
    A,          // accumulator
    C,          // carry flag
    AB,         // A and B (MUL, DIV)
    Dptr,       // DPTR
    AtDptr,     // @DPTR
    AtADptr,    // @A+DPTR
    AtAPc,      // @A+PC
    Rn,         // R0..R7, number in the opcode's low three bits
    AtRi,       // @R0/@R1, number in the opcode's lowest bit
    Direct,     // one byte: internal RAM address or SFR
    Immediate,  // one byte: #data
    Immediate16,// two bytes, high byte first: #data16
    Bit,        // one byte: bit address
    NotBit,     // one byte: /bit (complemented source)
    Rel,        // one signed byte, relative to the address of the next instruction
    Addr11,     // one byte plus opcode bits 7..5 as address bits 10..8
    Addr16,     // two bytes, high byte first
};

enum class Flow : std::uint8_t { None, Jump, CondJump, Call, Return };

// The simulator's core keeps one handler file per class; the core dispatches on this column.
enum class InstructionClass : std::uint8_t { Arithmetic, Logic, Transfer, Bit, Branch };

struct Operand
{
    OperandKind kind = OperandKind::None;
    std::uint8_t offset = 0; // byte offset within the instruction; 0 when it reads no byte
};

struct OpcodeInfo
{
    std::string_view mnemonic; // upper case; "???" for the reserved opcode 0xA5
    std::uint8_t length = 1;   // 1..3 bytes, opcode included
    std::uint8_t cycles = 1;   // machine cycles of the standard 12-clock core
    Flow flow = Flow::None;
    InstructionClass instructionClass = InstructionClass::Branch;
    std::uint8_t operandCount = 0;
    std::array<Operand, 3> operands{};
};

namespace detail {

constexpr std::uint8_t bytesOf(OperandKind k)
{
    switch (k) {
    case OperandKind::Direct:
    case OperandKind::Immediate:
    case OperandKind::Bit:
    case OperandKind::NotBit:
    case OperandKind::Rel:
    case OperandKind::Addr11:
        return 1;
    case OperandKind::Immediate16:
    case OperandKind::Addr16:
        return 2;
    default:
        return 0;
    }
}

constexpr OpcodeInfo make(InstructionClass cls, std::string_view mnemonic, std::uint8_t cycles,
                          Flow flow, OperandKind a = OperandKind::None,
                          OperandKind b = OperandKind::None, OperandKind c = OperandKind::None)
{
    OpcodeInfo info;
    info.instructionClass = cls;
    info.mnemonic = mnemonic;
    info.cycles = cycles;
    info.flow = flow;
    const OperandKind kinds[3] = {a, b, c};
    std::uint8_t next = 1;
    for (int i = 0; i < 3; ++i) {
        if (kinds[i] == OperandKind::None)
            break;
        const std::uint8_t n = bytesOf(kinds[i]);
        info.operands[i] = Operand{kinds[i], n ? next : std::uint8_t(0)};
        next = std::uint8_t(next + n);
        ++info.operandCount;
    }
    info.length = next;
    return info;
}

constexpr std::array<OpcodeInfo, 256> buildTable()
{
    using K = OperandKind;
    using F = Flow;
    using C = InstructionClass;
    std::array<OpcodeInfo, 256> t{};
    // Columns 1..F of each row follow the regular 8051 layout; fill them first, then the
    // irregular columns 0..5 of every row.
    for (int r = 0; r < 8; ++r) {
        t[0x01 + r * 0x20] = make(C::Branch, "AJMP", 2, F::Jump, K::Addr11);
        t[0x11 + r * 0x20] = make(C::Branch, "ACALL", 2, F::Call, K::Addr11);
    }
    for (int lo = 6; lo < 16; ++lo) {
        const K reg = lo < 8 ? K::AtRi : K::Rn;
        t[0x00 + lo] = make(C::Arithmetic, "INC", 1, F::None, reg);
        t[0x10 + lo] = make(C::Arithmetic, "DEC", 1, F::None, reg);
        t[0x20 + lo] = make(C::Arithmetic, "ADD", 1, F::None, K::A, reg);
        t[0x30 + lo] = make(C::Arithmetic, "ADDC", 1, F::None, K::A, reg);
        t[0x40 + lo] = make(C::Logic, "ORL", 1, F::None, K::A, reg);
        t[0x50 + lo] = make(C::Logic, "ANL", 1, F::None, K::A, reg);
        t[0x60 + lo] = make(C::Logic, "XRL", 1, F::None, K::A, reg);
        t[0x70 + lo] = make(C::Transfer, "MOV", 1, F::None, reg, K::Immediate);
        t[0x80 + lo] = make(C::Transfer, "MOV", 2, F::None, K::Direct, reg);
        t[0x90 + lo] = make(C::Arithmetic, "SUBB", 1, F::None, K::A, reg);
        t[0xA0 + lo] = make(C::Transfer, "MOV", 2, F::None, reg, K::Direct);
        t[0xB0 + lo] = make(C::Branch, "CJNE", 2, F::CondJump, reg, K::Immediate, K::Rel);
        t[0xC0 + lo] = make(C::Transfer, "XCH", 1, F::None, K::A, reg);
        t[0xE0 + lo] = make(C::Transfer, "MOV", 1, F::None, K::A, reg);
        t[0xF0 + lo] = make(C::Transfer, "MOV", 1, F::None, reg, K::A);
        if (lo < 8)
            t[0xD0 + lo] = make(C::Transfer, "XCHD", 1, F::None, K::A, reg);
        else
            t[0xD0 + lo] = make(C::Branch, "DJNZ", 2, F::CondJump, reg, K::Rel);
    }
    // Row 0x0_ and 0x1_
    t[0x00] = make(C::Branch, "NOP", 1, F::None);
    t[0x02] = make(C::Branch, "LJMP", 2, F::Jump, K::Addr16);
    t[0x03] = make(C::Logic, "RR", 1, F::None, K::A);
    t[0x04] = make(C::Arithmetic, "INC", 1, F::None, K::A);
    t[0x05] = make(C::Arithmetic, "INC", 1, F::None, K::Direct);
    t[0x10] = make(C::Bit, "JBC", 2, F::CondJump, K::Bit, K::Rel);
    t[0x12] = make(C::Branch, "LCALL", 2, F::Call, K::Addr16);
    t[0x13] = make(C::Logic, "RRC", 1, F::None, K::A);
    t[0x14] = make(C::Arithmetic, "DEC", 1, F::None, K::A);
    t[0x15] = make(C::Arithmetic, "DEC", 1, F::None, K::Direct);
    // Rows 0x2_ .. 0x3_
    t[0x20] = make(C::Bit, "JB", 2, F::CondJump, K::Bit, K::Rel);
    t[0x22] = make(C::Branch, "RET", 2, F::Return);
    t[0x23] = make(C::Logic, "RL", 1, F::None, K::A);
    t[0x24] = make(C::Arithmetic, "ADD", 1, F::None, K::A, K::Immediate);
    t[0x25] = make(C::Arithmetic, "ADD", 1, F::None, K::A, K::Direct);
    t[0x30] = make(C::Bit, "JNB", 2, F::CondJump, K::Bit, K::Rel);
    t[0x32] = make(C::Branch, "RETI", 2, F::Return);
    t[0x33] = make(C::Logic, "RLC", 1, F::None, K::A);
    t[0x34] = make(C::Arithmetic, "ADDC", 1, F::None, K::A, K::Immediate);
    t[0x35] = make(C::Arithmetic, "ADDC", 1, F::None, K::A, K::Direct);
    // Rows 0x4_ .. 0x6_: the logic group shares one layout
    const struct
    {
        std::uint8_t base;
        std::string_view name;
        std::string_view jump;
        InstructionClass jumpClass; // JC and JNC test the carry bit, JZ the accumulator
    } logic[] = {{0x40, "ORL", "JC", C::Bit}, {0x50, "ANL", "JNC", C::Bit},
                 {0x60, "XRL", "JZ", C::Branch}};
    for (const auto &g : logic) {
        t[g.base + 0] = make(g.jumpClass, g.jump, 2, F::CondJump, K::Rel);
        t[g.base + 2] = make(C::Logic, g.name, 1, F::None, K::Direct, K::A);
        t[g.base + 3] = make(C::Logic, g.name, 2, F::None, K::Direct, K::Immediate);
        t[g.base + 4] = make(C::Logic, g.name, 1, F::None, K::A, K::Immediate);
        t[g.base + 5] = make(C::Logic, g.name, 1, F::None, K::A, K::Direct);
    }
    // Row 0x7_
    t[0x70] = make(C::Branch, "JNZ", 2, F::CondJump, K::Rel);
    t[0x72] = make(C::Bit, "ORL", 2, F::None, K::C, K::Bit);
    t[0x73] = make(C::Branch, "JMP", 2, F::Jump, K::AtADptr);
    t[0x74] = make(C::Transfer, "MOV", 1, F::None, K::A, K::Immediate);
    t[0x75] = make(C::Transfer, "MOV", 2, F::None, K::Direct, K::Immediate);
    // Row 0x8_
    t[0x80] = make(C::Branch, "SJMP", 2, F::Jump, K::Rel);
    t[0x82] = make(C::Bit, "ANL", 2, F::None, K::C, K::Bit);
    t[0x83] = make(C::Transfer, "MOVC", 2, F::None, K::A, K::AtAPc);
    t[0x84] = make(C::Arithmetic, "DIV", 4, F::None, K::AB);
    // MOV direct,direct stores the source byte first, the destination second.
    t[0x85] = make(C::Transfer, "MOV", 2, F::None, K::Direct, K::Direct);
    t[0x85].operands[0].offset = 2;
    t[0x85].operands[1].offset = 1;
    // Row 0x9_
    t[0x90] = make(C::Transfer, "MOV", 2, F::None, K::Dptr, K::Immediate16);
    t[0x92] = make(C::Bit, "MOV", 2, F::None, K::Bit, K::C);
    t[0x93] = make(C::Transfer, "MOVC", 2, F::None, K::A, K::AtADptr);
    t[0x94] = make(C::Arithmetic, "SUBB", 1, F::None, K::A, K::Immediate);
    t[0x95] = make(C::Arithmetic, "SUBB", 1, F::None, K::A, K::Direct);
    // Row 0xA_
    t[0xA0] = make(C::Bit, "ORL", 2, F::None, K::C, K::NotBit);
    t[0xA2] = make(C::Bit, "MOV", 1, F::None, K::C, K::Bit);
    t[0xA3] = make(C::Arithmetic, "INC", 2, F::None, K::Dptr);
    t[0xA4] = make(C::Arithmetic, "MUL", 4, F::None, K::AB);
    t[0xA5] = make(C::Branch, "???", 1, F::None); // reserved; the core runs it as a NOP
    // Row 0xB_
    t[0xB0] = make(C::Bit, "ANL", 2, F::None, K::C, K::NotBit);
    t[0xB2] = make(C::Bit, "CPL", 1, F::None, K::Bit);
    t[0xB3] = make(C::Bit, "CPL", 1, F::None, K::C);
    t[0xB4] = make(C::Branch, "CJNE", 2, F::CondJump, K::A, K::Immediate, K::Rel);
    t[0xB5] = make(C::Branch, "CJNE", 2, F::CondJump, K::A, K::Direct, K::Rel);
    // Row 0xC_
    t[0xC0] = make(C::Transfer, "PUSH", 2, F::None, K::Direct);
    t[0xC2] = make(C::Bit, "CLR", 1, F::None, K::Bit);
    t[0xC3] = make(C::Bit, "CLR", 1, F::None, K::C);
    t[0xC4] = make(C::Logic, "SWAP", 1, F::None, K::A);
    t[0xC5] = make(C::Transfer, "XCH", 1, F::None, K::A, K::Direct);
    // Row 0xD_
    t[0xD0] = make(C::Transfer, "POP", 2, F::None, K::Direct);
    t[0xD2] = make(C::Bit, "SETB", 1, F::None, K::Bit);
    t[0xD3] = make(C::Bit, "SETB", 1, F::None, K::C);
    t[0xD4] = make(C::Arithmetic, "DA", 1, F::None, K::A);
    t[0xD5] = make(C::Branch, "DJNZ", 2, F::CondJump, K::Direct, K::Rel);
    // Row 0xE_
    t[0xE0] = make(C::Transfer, "MOVX", 2, F::None, K::A, K::AtDptr);
    t[0xE2] = make(C::Transfer, "MOVX", 2, F::None, K::A, K::AtRi);
    t[0xE3] = make(C::Transfer, "MOVX", 2, F::None, K::A, K::AtRi);
    t[0xE4] = make(C::Logic, "CLR", 1, F::None, K::A);
    t[0xE5] = make(C::Transfer, "MOV", 1, F::None, K::A, K::Direct);
    // Row 0xF_
    t[0xF0] = make(C::Transfer, "MOVX", 2, F::None, K::AtDptr, K::A);
    t[0xF2] = make(C::Transfer, "MOVX", 2, F::None, K::AtRi, K::A);
    t[0xF3] = make(C::Transfer, "MOVX", 2, F::None, K::AtRi, K::A);
    t[0xF4] = make(C::Logic, "CPL", 1, F::None, K::A);
    t[0xF5] = make(C::Transfer, "MOV", 1, F::None, K::Direct, K::A);
    return t;
}

} // namespace detail

/// The whole 8051 instruction set, indexed by opcode.
inline constexpr std::array<OpcodeInfo, 256> kOpcodes = detail::buildTable();

constexpr const OpcodeInfo &opcodeInfo(std::uint8_t opcode)
{
    return kOpcodes[opcode];
}

constexpr std::uint8_t instructionLength(std::uint8_t opcode)
{
    return kOpcodes[opcode].length;
}

/// Register number of an Rn (0..7) or @Ri (0..1) operand of this opcode.
constexpr std::uint8_t registerIndex(std::uint8_t opcode)
{
    return (opcode & 0x08) ? (opcode & 0x07) : (opcode & 0x01);
}

/// Target of an AJMP/ACALL at `pc`: the page of the following instruction plus 11 bits.
constexpr std::uint16_t addr11Target(std::uint16_t pc, std::uint8_t opcode, std::uint8_t low)
{
    const std::uint16_t next = std::uint16_t(pc + 2);
    return std::uint16_t((next & 0xF800) | ((opcode & 0xE0) << 3) | low);
}

/// Target of a relative jump whose instruction starts at `pc` and is `length` bytes long.
constexpr std::uint16_t relTarget(std::uint16_t pc, std::uint8_t length, std::uint8_t rel)
{
    return std::uint16_t(pc + length + std::int8_t(rel));
}

} // namespace qm::isa8051
