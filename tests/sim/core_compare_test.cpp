// Runs programs in the simulated core and in s51 (the reference 8051 simulator) from the same
// zeroed state to the same self-jump, then compares registers, internal and external RAM.
#include "sim/family_table.h"
#include "sim/target_model.h"
#include "tests/support/s51_runner.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qm::sim {
namespace {

using Bytes = std::vector<uint8_t>;
// External RAM is compared at 0x0000 to 0x0FFF. The same number cuts our snapshot, is passed to
// s51 and bounds the loop in expectSame. The last "movx at the top" case writes 0x0FFF, so its
// address has to move with this value.
constexpr uint32_t kXramCompared = 0x1000;

// End state of one run. runOurs and runReference each fill one, and expectSame sets the two side
// by side.
struct Snapshot
{
    uint16_t pc = 0;
    std::array<uint8_t, 256> iram{};
    std::map<uint8_t, uint8_t> sfrs; // the ones both sides must agree on
    Bytes xram;
};

// This list picks the registers runOurs captures and expectSame checks. An address added here must
// also appear in what s51 dumps, or every comparison stops at the ASSERT_NE for it.
const uint8_t kComparedSfrs[] = {0xE0, 0xF0, 0xD0, 0x81, 0x82, 0x83, 0x80, 0x90, 0xA0, 0xB0,
                                 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0xA8, 0xB8};

// Intel HEX data records into a code image (0xFF elsewhere).
bool loadHex(const std::string &text, Bytes &code)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the '\r' of a CRLF file on the line, where it would count towards the
        // length checks below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A record without data is a colon and ten hex digits, 11 characters. Anything shorter or
        // without the colon is skipped, not treated as an error.
        if (line.size() < 11 || line[0] != ':')
            continue;
        // Pair i starts at character 1 + 2 * i: pair 0 is the byte count, 1 and 2 the address with
        // the high byte first, 3 the type, and data starts at 4.
        auto byteAt = [&](size_t i) {
            return uint8_t(std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        uint8_t n = byteAt(0);
        uint16_t address = uint16_t(byteAt(1) << 8 | byteAt(2));
        uint8_t type = byteAt(3);
        // The end record finishes the load, and lines after it are not read.
        if (type == 1)
            return true;
        // Only data records are left to accept, so extended address records make the load fail.
        // The length check keeps byteAt inside the line: 16 data bytes need 11 + 32 = 43
        // characters.
        if (type != 0 || line.size() < size_t(11 + 2 * n))
            return false;
        for (uint8_t i = 0; i < n; ++i) {
            // The sum is an int, so it does not wrap at 16 bits. With a 0x8080 byte image the last
            // address accepted is 0x807F.
            if (address + i >= code.size())
                return false;
            code[address + i] = byteAt(4 + i);
        }
    }
    return true;
}

// Writes the program as records of up to 16 bytes, loaded from address 0. The address field has
// four digits, so a program must stay within 64 KB.
std::string toHex(const Bytes &program)
{
    std::string out;
    char buf[80];
    for (size_t off = 0; off < program.size(); off += 16) {
        size_t n = std::min<size_t>(16, program.size() - off);
        // The checksum covers the count and both address bytes as well as the data. The type is 0
        // and adds nothing.
        unsigned sum = unsigned(n) + (off >> 8) + (off & 0xFF);
        std::snprintf(buf, sizeof buf, ":%02zX%04zX00", n, off);
        out += buf;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", program[off + i]);
            out += buf;
            sum += program[off + i];
        }
        // The checksum brings the record's byte sum to a multiple of 256. For 74 9A D4 80 FE at
        // address 0 the sum is 0x365, so 0x100 - 0x65 gives 9B. The outer mask turns 0x100 into 00
        // when the low byte is already zero.
        std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += buf;
    }
    return out + ":00000001FF\n";
}

// Our core: runs until the instruction at PC jumps to itself. False when it never gets there.
bool runOurs(const Bytes &code, Snapshot &snap)
{
    // A new model for each run, so no RAM or register value carries over from the program before.
    TargetModel model(*findFamily(0));
    for (uint32_t a = 0; a < code.size(); ++a)
        model.setCodeByte(a, code[a]);
    Core8051 &core = model.core();
    // The step limit turns a program that runs away into a failed test, not a hang.
    for (int i = 0; i < 5'000'000; ++i) {
        // 0x80 0xFE is SJMP with offset -2, a jump to itself. Testing before step() leaves it
        // unexecuted, as a breakpoint there does. The first self-jump reached ends the run even if
        // an interrupt is still pending, so interrupt programs need filler instructions before
        // theirs.
        if (model.codeByte(core.pc) == 0x80 && model.codeByte(core.pc + 1) == 0xFE) {
            snap.pc = core.pc;
            snap.iram = core.iram;
            for (uint8_t s : kComparedSfrs)
                snap.sfrs[s] = model.readSfr(s);
            // xdata() must hold at least kXramCompared bytes, or the end iterator passes its end.
            snap.xram.assign(model.xdata().begin(), model.xdata().begin() + kXramCompared);
            return true;
        }
        core.step();
    }
    return false;
}

// s51 from the same zeroed state, stopped by a breakpoint on the self-jump.
bool runReference(const std::string &hexPath, uint16_t stopAt, const std::string &dir,
                  Snapshot &snap, std::string &transcript)
{
    char stop[32];
    std::snprintf(stop, sizeof stop, "break 0x%04x", stopAt);
    qm::test::S51State ref;
    // On failure snap stays as it was, and the caller has the transcript to print.
    if (!qm::test::runS51(hexPath, {stop, "run"}, dir, ref, transcript, kXramCompared))
        return false;
    snap.pc = ref.pc;
    snap.iram = ref.iram;
    snap.sfrs = ref.sfrs;
    snap.xram = ref.xram;
    return true;
}

void expectSame(const Snapshot &ours, const Snapshot &ref)
{
    EXPECT_EQ(ours.pc, ref.pc);
    // The casts to int make gtest print numbers; a uint8_t would come out as a character.
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(int(ours.iram[size_t(a)]), int(ref.iram[size_t(a)]))
            << "iram 0x" << std::hex << a;
    for (uint8_t s : kComparedSfrs) {
        auto it = ref.sfrs.find(s);
        // Fatal, because the next line dereferences the iterator. It also leaves the function, so
        // external RAM is not compared then.
        ASSERT_NE(it, ref.sfrs.end()) << "s51 did not dump SFR " << int(s);
        EXPECT_EQ(int(ours.sfrs.at(s)), int(it->second)) << "SFR 0x" << std::hex << int(s);
    }
    for (uint32_t a = 0; a < kXramCompared; ++a) {
        // Only the first difference is reported, since one wrong block could otherwise give up to
        // 4096 failures.
        if (ours.xram[a] != ref.xram[a]) {
            ADD_FAILURE() << "xram 0x" << std::hex << a << ": " << int(ours.xram[a]) << " vs "
                          << int(ref.xram[a]);
            break;
        }
    }
}

// code and the file at hexPath must hold the same program, as our core runs the first and s51 the
// second. A failed ASSERT returns from here only, so a caller's loop goes on to its next case.
void compare(const Bytes &code, const std::string &hexPath, const std::string &dir)
{
    Snapshot ours, ref;
    // Our core has to run first: the PC where it stops becomes the breakpoint for s51.
    ASSERT_TRUE(runOurs(code, ours)) << "the program never reached its self-jump";
    std::string transcript;
    ASSERT_TRUE(runReference(hexPath, ours.pc, dir, ref, transcript)) << transcript;
    expectSame(ours, ref);
}

class SdccProgram : public ::testing::TestWithParam<const char *>
{};

TEST_P(SdccProgram, EndsInTheSameStateAsTheReference)
{
    std::string hexPath = std::string(QM_FIXTURES_DIR) + "/sim/" + GetParam() + ".ihx";
    Bytes code(0x8080, 0xFF);
    ASSERT_TRUE(loadHex(qm::test::readFile(hexPath), code)) << hexPath;
    qm::test::TempDir dir;
    compare(code, hexPath, dir.path().string());
}

// Each name is the base name of an .ihx file in the fixtures' sim directory.
INSTANTIATE_TEST_SUITE_P(Fixtures, SdccProgram,
                         ::testing::Values("calls_loops", "bits_muldiv", "xram_bcd", "timer_irq"));

// Single instructions after a short set-up, chosen where flags and addressing are easy to get
// wrong. Each program ends on a self-jump.
// A program with a handler at `vector` and main code at 0x30 (reached by LJMP from 0).
Bytes withVector(uint8_t vector, const Bytes &handler, const Bytes &main)
{
    // 0x30 bytes of NOP, so that main, appended below, starts at 0x30.
    Bytes p(0x30, 0x00);
    p[0] = 0x02;
    p[1] = 0x00;
    p[2] = 0x30;
    Bytes body = handler.empty() ? Bytes{0x80, 0xFE} : handler; // empty: stop at the vector
    // The handler overwrites the NOPs in place and must end by 0x30, since copy does not grow p.
    // Four bytes at 0x1B end at 0x1E. A vector below 3 would overwrite the LJMP.
    std::copy(body.begin(), body.end(), p.begin() + vector);
    p.insert(p.end(), main.begin(), main.end());
    return p;
}

struct InstructionCase
{
    const char *name;
    Bytes program;
};

// Programs load at address 0 and leave out the final self-jump, which the test appends. Jump
// operands rely on both: in "lcall and register bank" the SJMP at 3 goes to 5 + 7 = 12, just past
// its 12 bytes, where the appended jump sits. Adding or removing a byte means adjusting such
// operands.
const InstructionCase kInstructionCases[] = {
    {"add overflow and aux carry", {0x74, 0x7F, 0x24, 0x01}},
    {"add carry out", {0x74, 0xF0, 0x24, 0x20}},
    {"addc with carry in", {0xD3, 0x74, 0x0F, 0x34, 0xF0}},
    {"subb borrow and overflow", {0x74, 0x80, 0xD3, 0x94, 0x01}},
    {"subb nibble borrow", {0x74, 0x10, 0x94, 0x01}},
    {"da after bcd add", {0x74, 0x59, 0x24, 0x38, 0xD4}},
    {"da with carry", {0x74, 0x99, 0x24, 0x99, 0xD4}},
    {"mul overflow", {0x74, 0x50, 0x75, 0xF0, 0xA0, 0xA4}},
    {"div remainder", {0x74, 0xFB, 0x75, 0xF0, 0x12, 0x84}},
    {"div by zero", {0x74, 0x33, 0x75, 0xF0, 0x00, 0x84}},
    {"rlc and rrc through carry", {0x74, 0x81, 0x33, 0x33, 0x13}},
    {"rl rr swap", {0x74, 0x96, 0x23, 0x03, 0x03, 0xC4}},
    {"cjne sets carry when less", {0x74, 0x10, 0xB4, 0x20, 0x00}},
    {"cjne indirect", {0x78, 0x30, 0x76, 0x05, 0xB6, 0x04, 0x00}},
    {"djnz loop counts down", {0x7A, 0x05, 0x05, 0x40, 0xDA, 0xFC}},
    {"djnz direct", {0x75, 0x31, 0x03, 0x04, 0xD5, 0x31, 0xFC}},
    {"xch and xchd", {0x78, 0x40, 0x76, 0xAB, 0x74, 0x12, 0xD6, 0xC8}},
    {"movc relative to pc", {0x74, 0x02, 0x83, 0x80, 0x02, 0x11, 0x22}},
    {"movc from dptr", {0x90, 0x00, 0x08, 0x74, 0x01, 0x93, 0x80, 0x02, 0x5A, 0xA5}},
    {"jbc clears the bit", {0xD2, 0x05, 0x10, 0x05, 0x00, 0x74, 0x01}},
    {"accumulator bits", {0xD2, 0xE3, 0xB2, 0xE0, 0xA2, 0xE3, 0x92, 0x07}},
    {"anl orl with complemented bit", {0xD3, 0xD2, 0x01, 0xB0, 0x01, 0x72, 0x01, 0xA0, 0x02}},
    {"push pop", {0x75, 0x81, 0x50, 0x74, 0x77, 0xC0, 0xE0, 0xD0, 0x60}},
    {"acall and ret", {0x11, 0x04, 0x80, 0x03, 0x74, 0x42, 0x22}},
    {"lcall and register bank",
     {0x12, 0x00, 0x06, 0x80, 0x07, 0x00, 0x75, 0xD0, 0x10, 0x79, 0x99, 0x22}},
    {"movx through r0 and p2", {0x75, 0xA0, 0x02, 0x78, 0x10, 0x74, 0x3C, 0xF2, 0xE4, 0xE2, 0xFF}},
    {"inc dptr carries", {0x90, 0x00, 0xFF, 0xA3, 0x74, 0x01, 0xF0, 0xE0}},
    {"logic on direct", {0x75, 0x30, 0xF0, 0x63, 0x30, 0xFF, 0x43, 0x30, 0x81, 0x53, 0x30, 0x7E}},
    {"jmp through dptr", {0x90, 0x00, 0x04, 0x74, 0x04, 0x73, 0x74, 0x09}},
    {"mov direct to direct", {0x75, 0x40, 0x5A, 0x85, 0x40, 0x41, 0x86, 0x42}},
    {"dec wraps", {0x14, 0x15, 0x50, 0x18, 0x16}},
    {"addc aux carry from the carry in", {0xD3, 0x74, 0x0F, 0x34, 0x00}},
    {"subb borrow in and nibble borrow", {0xD3, 0x74, 0x20, 0x94, 0x0F}},
    {"subb positive minus negative overflows", {0xC3, 0x74, 0x7F, 0x94, 0xFF}},
    {"add of two negatives overflows", {0x74, 0x80, 0x24, 0x80}},
    {"da from aux carry alone", {0x74, 0x09, 0x24, 0x08, 0xD4}},
    {"da high nibble with carry", {0x74, 0x90, 0x24, 0x90, 0xD4}},
    {"da low digit carries out of the byte", {0x74, 0x9A, 0xD4}},
    {"mul and div clear the carry",
     {0xD3, 0x74, 0x03, 0x75, 0xF0, 0x04, 0xA4, 0xF5, 0x30, 0xD3, 0x74, 0x07, 0x75, 0xF0, 0x02,
      0x84}},
    {"rrc and rlc carry in", {0xD3, 0x74, 0x02, 0x13, 0xF5, 0x30, 0x33}},
    {"cjne equal, direct and register",
     {0xD3, 0x74, 0x20, 0xB4, 0x20, 0x00, 0x92, 0x00, 0x75, 0x30, 0x50, 0x74, 0x40, 0xB5, 0x30,
      0x00, 0x92, 0x01, 0x7F, 0x80, 0xBF, 0x7F, 0x00}},
    {"bits of b", {0xD2, 0xF7, 0xB2, 0xF0, 0xA2, 0xF7, 0x92, 0x00, 0xB2, 0xF7}},
    {"jbc on an accumulator bit", {0x74, 0x81, 0x10, 0xE0, 0x00, 0x04}},
    {"highest bit of the bit ram", {0xD2, 0x7F, 0x20, 0x7F, 0x02, 0x74, 0x11, 0x74, 0x22}},
    {"register bank 3 through @r1", {0x75, 0xD0, 0x18, 0x79, 0x60, 0x77, 0xAA, 0x07, 0xE7}},
    {"indirect upper ram is not the sfrs", {0x78, 0x90, 0x76, 0x12, 0xE6, 0x75, 0x90, 0x34}},
    {"stack grows into upper ram",
     {0x75, 0x81, 0x7E, 0x74, 0x5A, 0xC0, 0xE0, 0xC0, 0xE0, 0xD0, 0x30}},
    {"movx at the top of the compared xram", {0x90, 0x0F, 0xFF, 0x74, 0x77, 0xF0, 0xE4, 0xE0}},
    // Interrupts: a vector at its address, then main code from 0x30.
    {"software external interrupt while timer 0 counts",
     withVector(0x03, {0xC2, 0x8C, 0x80, 0xFE},
                {0x75, 0x89, 0x01, 0xD2, 0x88, 0xD2, 0xA8, 0xD2, 0xAF, 0xD2, 0x8C, 0xD2, 0x89,
                 0x00, 0x00, 0x00, 0x00})},
    {"timer 1 overflow in mode 1",
     withVector(0x1B, {0xC2, 0x8E, 0x80, 0xFE},
                {0x75, 0x89, 0x10, 0x75, 0x8D, 0xFF, 0x75, 0x8B, 0xF8, 0xD2, 0xAB, 0xD2, 0xAF,
                 0xD2, 0x8E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
    {"timer 0 in mode 2 reloads and interrupts",
     withVector(0x0B, {0xC2, 0x8C, 0x80, 0xFE},
                {0x75, 0x89, 0x02, 0x75, 0x8C, 0xF0, 0x75, 0x8A, 0xFC, 0xD2, 0xA9, 0xD2, 0xAF,
                 0xD2, 0x8C, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0x00})},
    {"level interrupt set by software", withVector(0x03, {}, {0xD2, 0xA8, 0xD2, 0xAF, 0xD2,
                                                            0x89, 0x00, 0x00, 0x00, 0x00})},
    {"level interrupt from the pin", withVector(0x03, {}, {0xD2, 0xA8, 0xD2, 0xAF, 0xC2, 0xB2,
                                                         0x00, 0x00, 0x00, 0x00})},
    {"edge interrupt from the pin", withVector(0x03, {}, {0xD2, 0x88, 0xD2, 0xA8, 0xD2, 0xAF,
                                                        0xC2, 0xB2, 0x00, 0x00, 0x00, 0x00})},
    {"timer 0 in mode 0",
     Bytes{0x75, 0x89, 0x00, 0x75, 0x8C, 0x12, 0x75, 0x8A, 0xFA, 0xD2, 0x8C, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x00, 0xC2, 0x8C}},
};

TEST(CoreInstructions, MatchTheReference)
{
    qm::test::TempDir dir;
    for (const InstructionCase &c : kInstructionCases) {
        // Puts the case name on any failure reported inside compare.
        SCOPED_TRACE(c.name);
        Bytes program = c.program;
        program.push_back(0x80); // sjmp .
        program.push_back(0xFE);
        std::string hexPath = dir.file("case.ihx").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // s51 opens it. Opening it also truncates the previous case, which used the same name.
        std::ofstream(hexPath) << toHex(program);
        // A fresh image for each case, so the tail of a longer earlier program cannot remain
        // behind a shorter one.
        Bytes code(0x8080, 0xFF);
        std::copy(program.begin(), program.end(), code.begin());
        compare(code, hexPath, dir.path().string());
    }
}

} // namespace
} // namespace qm::sim
