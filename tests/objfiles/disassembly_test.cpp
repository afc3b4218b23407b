/*
 * Checks the 8051 disassembler against hand-written texts, the opcode table and its own single
 * decodes. DisassembleOne decodes at a position and moves it past the instruction;
 * DisassembleBlock sweeps a buffer into a caller's vector, giving each line an address, length,
 * raw bytes and text. The single decode is pinned first, so the long sweep can use it as its
 * reference. The remaining tests cover operands cut off by the buffer's end, vectors reused
 * between sweeps, and the fixed capacity of a line's text.
 */
#include "objfiles/disassembly.h"

#include "objfiles/isa8051/opcode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qm::objfiles;

namespace {

struct Case
{
    std::vector<std::uint8_t> bytes;
    // Mnemonic, a tab, then operands; the tab stays when there are none, as in "RET\t".
    const char *text;
    // Where the position must stand after a decode that starts at 0.
    std::size_t length;
};

} // namespace

TEST(Disassembly, DecodesTheProgramsTextForms)
{
    // Operands worth tracing: ACALL takes its page from the opcode's top three bits, so F1 12
    // gives 7 and 12H, 712H. Bit 12H lies in bit-addressable RAM, at byte 20H + 12H / 8 = 22H, bit
    // 2; from 80H up the byte is the bit address with its low three bits cleared, so E3 is E0.3.
    // Relative jumps show the raw offset byte, not a target.
    const Case cases[] = {
        {{0x85, 0x12, 0x34}, "MOV\t34H,12H", 3}, // destination first
        {{0xF1, 0x12}, "ACALL\t712H", 2},
        {{0x11, 0x12}, "ACALL\t012H", 2},
        {{0x20, 0x12, 0x34}, "JB\t22.2H,34H", 3},
        {{0xC2, 0xE3}, "CLR\tE0.3H", 2},
        {{0xA5}, "illegal opcode", 1},
        {{0xD8, 0x12}, "DJNZ\tR0,12H", 2},
        {{0xD5, 0x30, 0xFE}, "DJNZ\t30H,FEH", 3},
        {{0x02, 0x12, 0x34}, "LJMP\t1234H", 3},
        {{0x90, 0xAB, 0xCD}, "MOV\tDPTR,#ABCDH", 3},
        {{0xB6, 0x05, 0x10}, "CJNE\t@R0,#05H,10H", 3},
        {{0xB5, 0x40, 0x10}, "CJNE\tA,40H,10H", 3},
        {{0x53, 0x80, 0x0F}, "ANL\t80H,#0FH", 3},
        {{0x75, 0x81, 0x07}, "MOV\t81H,#07H", 3},
        {{0xA7, 0x30}, "MOV\t@R1,30H", 2},
        {{0x8F, 0x30}, "MOV\t30H,R7", 2},
        {{0xE3}, "MOVX\tA,@R1", 1},
        {{0xF2}, "MOVX\t@R0,A", 1},
        {{0xFB}, "MOV\tR3,A", 1},
        {{0xE7}, "MOV\tA,@R1", 1},
        {{0x22}, "RET\t", 1},
        {{0x32}, "RETI\t", 1},
        {{0xD6}, "XCHD\tA,@R0", 1},
        {{0x04}, "INC\tA", 1},
        {{0x15, 0x30}, "DEC\t30H", 2},
        {{0xC5, 0xF0}, "XCH\tA,F0H", 2},
        {{0x94, 0x01}, "SUBB\tA,#01H", 2},
        {{0x73}, "JMP\t@A+DPTR", 1},
    };
    CDisassembly dis;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        EXPECT_EQ(dis.DisassembleOne(c.bytes.data(), c.bytes.size(), pos), c.text);
        EXPECT_EQ(pos, c.length);
    }
}

TEST(Disassembly, EveryOpcodeDecodesToItsInstructionLength)
{
    CDisassembly dis;
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        // Three bytes is the longest 8051 instruction, so each opcode finds its operands here.
        const std::uint8_t bytes[3] = {std::uint8_t(op), 0x12, 0x34};
        std::size_t pos = 0;
        const std::string text = dis.DisassembleOne(bytes, 3, pos);
        EXPECT_EQ(pos, std::size_t(InstructionLength(std::uint8_t(op))));
        EXPECT_EQ(text.find('?'), std::string::npos) << text;
        EXPECT_EQ(text.find("unknown"), std::string::npos) << text;
    }
}

TEST(Disassembly, OpcodeClassesAgreeWithTheTable)
{
    // The odd codes from 01 to E1 are AJMP, one for each 2K page, hence the step of 20H; ACALL
    // repeats the pattern from 11.
    const std::vector<int> jumps = {0x01, 0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1, 0xE1, 0x02, 0x10,
                                    0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x73, 0x80, 0xD5};
    const std::vector<int> calls = {0x12, 0x11, 0x31, 0x51, 0x71, 0x91, 0xB1, 0xD1, 0xF1};
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        // CJNE fills B4 to BF and DJNZ on a register D8 to DF; DJNZ on a direct address, D5, is in
        // the list.
        const bool jump = std::find(jumps.begin(), jumps.end(), op) != jumps.end()
                          || (op >= 0xB4 && op <= 0xBF) || (op >= 0xD8 && op <= 0xDF);
        EXPECT_EQ(IsJumpOpcode(std::uint8_t(op)), jump);
        EXPECT_EQ(IsCallOpcode(std::uint8_t(op)),
                  std::find(calls.begin(), calls.end(), op) != calls.end());
        EXPECT_EQ(IsReturnOpcode(std::uint8_t(op)), op == 0x22 || op == 0x32);
    }
}

TEST(Disassembly, BlockStopsAtCountAndNeverReadsPastItsBytes)
{
    CDisassembly dis;
    // A lone LJMP opcode: the line is three bytes long, its missing operands read as zero.
    std::vector<DisassemblyLine> lines;
    const std::uint8_t lone[1] = {0x02};
    ASSERT_EQ(dis.DisassembleBlock(lines, 0x100, lone, 1, 1), 1u);
    EXPECT_EQ(lines[0].length, 3);
    EXPECT_EQ(lines[0].address, 0x100u);
    EXPECT_EQ(lines[0].text, "LJMP\t0000H");

    // Decodes as 2 + 3 + 1 + 2 bytes, at 2000H, 2002H, 2005H and 2006H: the bytes run out at four
    // lines, well before a count of eight.
    const std::uint8_t code[] = {0x74, 0x01, 0x12, 0x00, 0x10, 0x00, 0x80, 0xFE};
    ASSERT_EQ(dis.DisassembleBlock(lines, 0x2000, code, sizeof code, sizeof code), 4u);
    EXPECT_EQ(lines[1].address, 0x2002u);
    EXPECT_EQ(lines[1].text, "LCALL\t0010H");
    EXPECT_EQ(lines[1].bytes[2], 0x10);
    EXPECT_EQ(lines[3].text, "SJMP\tFEH");
    // Every byte pattern decodes within bounds (the sanitizers see any overread).
    for (int op = 0; op < 256; ++op) {
        const std::uint8_t one = std::uint8_t(op);
        dis.DisassembleBlock(lines, 0, &one, 1, 1);
        ASSERT_EQ(lines.size(), 1u);
    }
}

// Sound: a sweep into a vector that held a longer sweep shows only its own lines and bytes.
// Faulty: stale lines at the end, or operand bytes of the earlier instruction in a shorter one.
TEST(Disassembly, ReusedLinesKeepNothingOfTheEarlierSweep)
{
    CDisassembly dis;
    std::vector<DisassemblyLine> lines;
    const std::uint8_t wide[] = {0x02, 0x12, 0x34, 0x90, 0xAB, 0xCD, 0x75, 0x81, 0x07};
    ASSERT_EQ(dis.DisassembleBlock(lines, 0, wide, sizeof wide, sizeof wide), 3u);
    // Two one-byte instructions replace three of three bytes, so the vector must shrink and both
    // operand bytes of each line must return to zero.
    const std::uint8_t narrow[] = {0xE4, 0x22};
    ASSERT_EQ(dis.DisassembleBlock(lines, 0x10, narrow, sizeof narrow, sizeof narrow), 2u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "CLR\tA");
    EXPECT_EQ(lines[1].text, "RET\t");
    EXPECT_EQ(lines[1].address, 0x11u);
    for (const DisassemblyLine &line : lines) {
        EXPECT_EQ(line.length, 1);
        EXPECT_EQ(line.bytes[1], 0);
        EXPECT_EQ(line.bytes[2], 0);
    }
}

// Sound: a sweep of many lines, into an empty vector or one that held fewer or more lines,
// gives each instruction exactly as decoding it alone does. Faulty: lines lost, doubled or
// left stale where the vector grows in steps.
TEST(Disassembly, LongSweepMatchesSingleDecodesWhateverTheVectorHeld)
{
    std::vector<std::uint8_t> code(3000);
    std::uint32_t seed = 12345;
    for (std::uint8_t &b : code) {
        // Unsigned overflow wraps, and the fixed seed gives the same bytes on every run.
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 16);
    }
    CDisassembly dis;
    // 3000 bytes at one to three bytes each make 1000 to 3000 lines, so 300 is always too few and
    // 5000 always too many.
    for (const std::size_t held : {std::size_t(0), std::size_t(300), std::size_t(5000)}) {
        SCOPED_TRACE(held);
        std::vector<DisassemblyLine> lines(held);
        for (DisassemblyLine &line : lines)
            line.text = "stale";
        const std::size_t n = dis.DisassembleBlock(lines, 0x8000, code.data(), code.size(),
                                                   code.size());
        ASSERT_EQ(lines.size(), n);
        std::size_t pos = 0;
        for (const DisassemblyLine &line : lines) {
            ASSERT_EQ(line.address, 0x8000u + pos);
            // Saved first because DisassembleOne moves pos on.
            const std::size_t begin = pos;
            EXPECT_EQ(dis.DisassembleOne(code.data(), code.size(), pos), line.text);
            ASSERT_EQ(line.length, pos - begin);
            // The last instruction may run past the buffer; its missing bytes must be zero.
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(line.bytes[i], i < line.length && begin + i < code.size()
                                             ? code[begin + i] : 0);
        }
        // Not equality: a last instruction cut short still counts its full length, up to two bytes
        // beyond the end.
        EXPECT_GE(pos, code.size());
    }
}

TEST(Disassembly, LineTextIsCutAtItsCapacity)
{
    LineText text;
    text = std::string(LineText::kCapacity + 9, 'x');
    EXPECT_EQ(text, std::string(LineText::kCapacity, 'x'));
    // A short text after a full one must show none of the earlier characters.
    text = "????";
    EXPECT_EQ(text, "????");
    EXPECT_EQ(text.str(), "????");
}
