#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::objfiles {

/// An instruction's text, held inside its line: a sweep into a fresh vector allocates nothing
/// per line, and lines copy and clear as plain bytes. Reads as a `std::string_view`.
class LineText
{
public:
    static constexpr std::size_t kCapacity = 31;

    /// A text longer than kCapacity is cut there.
    LineText &operator=(std::string_view text);

    std::string_view view() const { return {m_chars, m_size}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    friend bool operator==(const LineText &a, std::string_view b) { return a.view() == b; }

private:
    friend class CDisassembly;
    char m_chars[kCapacity] = {};
    std::uint8_t m_size = 0;
};

struct DisassemblyLine
{
    std::uint32_t address = 0;
    std::uint16_t length = 0;
    std::uint8_t bytes[10] = {};
    LineText text;
};

/// Turns 8051 code bytes into the program's assembly text ("MOV\tA,#12H"). Stateless: every
/// instruction's text follows from the shared opcode table's mnemonic and operand kinds.
class CDisassembly
{
public:
    /// Room `FormatOne` needs in `out`: the longest text and a few bytes of scratch.
    static constexpr std::size_t kMaxText = 32;

    /// Decodes the instruction at `code[pos]` and advances `pos` past it. Operand bytes beyond
    /// `size` read as 0, so a cut-off instruction never reads past the buffer.
    std::string DisassembleOne(const std::uint8_t *code, std::size_t size, std::size_t &pos) const;

    /// As `DisassembleOne`, writing the text to `out` (at least kMaxText bytes, no terminator);
    /// returns the text's length.
    std::size_t FormatOne(char *out, const std::uint8_t *code, std::size_t size,
                          std::size_t &pos) const;

    /// Decodes from `code[0]` until `count` bytes are consumed; returns the number of lines.
    /// Only `size` bytes are read (an instruction that runs past them gets zero bytes), so the
    /// last line may describe up to two bytes the caller did not supply. Lines already in
    /// `lines` are reused, so a repeated sweep allocates nothing.
    std::size_t DisassembleBlock(std::vector<DisassemblyLine> &lines, std::uint32_t start,
                                 const std::uint8_t *code, std::size_t size,
                                 std::size_t count) const;
};

bool IsJumpOpcode(std::uint8_t opcode);
bool IsReturnOpcode(std::uint8_t opcode);
bool IsCallOpcode(std::uint8_t opcode);
int InstructionLength(std::uint8_t opcode);

} // namespace qm::objfiles
