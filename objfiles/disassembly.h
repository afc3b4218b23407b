#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::objfiles {

struct DisassemblyLine
{
    std::uint32_t address = 0;
    std::uint16_t length = 0;
    std::uint8_t bytes[10] = {};
    std::string text;
};

/// Turns 8051 code bytes into the program's assembly text ("MOV\tA,#12H"). Stateless after
/// construction; the pattern list is built once.
class CDisassembly
{
public:
    CDisassembly();

    /// Decodes the instruction at `code[pos]` and advances `pos` past it. Operand bytes beyond
    /// `size` read as 0, so a cut-off instruction never reads past the buffer.
    std::string DisassembleOne(const std::uint8_t *code, std::size_t size, std::size_t &pos) const;

    /// Decodes from `code[0]` until `count` bytes are consumed; returns the number of lines.
    /// Only `size` bytes are read (an instruction that runs past them gets zero bytes), so the
    /// last line may describe up to two bytes the caller did not supply.
    std::size_t DisassembleBlock(std::vector<DisassemblyLine> &lines, std::uint32_t start,
                                 const std::uint8_t *code, std::size_t size,
                                 std::size_t count) const;

private:
    enum class Format : std::uint8_t {
        None, Bit, BitRel, Rel, Addr16, Direct, Register, Imm16, Ri, Addr11,
        Arith, IncDec, Cjne, Djnz, Mov70, Mov80, MovA0
    };
    struct OpcodePattern
    {
        const char *prefix;
        const char *suffix;
        std::uint8_t mask;
        std::uint8_t match;
        Format format;
    };
    std::vector<OpcodePattern> m_patterns;
};

bool IsJumpOpcode(std::uint8_t opcode);
bool IsReturnOpcode(std::uint8_t opcode);
bool IsCallOpcode(std::uint8_t opcode);
int InstructionLength(std::uint8_t opcode);

} // namespace qm::objfiles
