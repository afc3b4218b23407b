/*
 * Checks the 256-entry table of 8051 opcodes against itself, then against known instruction counts
 * and worked addresses, and finally against the sdas8051 assembler and sdld linker. For that last
 * check asmOperand writes each operand as source text and expectedBytes gives the bytes that text
 * must become. Both use the same fixed operand values, so a value changed in one has to change in
 * the other. The linked bytes are read from the Intel HEX output and the clock counts from the
 * assembler's listing, and both are matched by address while walking the opcodes in order.
 */
#include "objfiles/isa8051/opcode_table.h"

#include "tests/support/temp_dir.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

using namespace qm::isa8051;

namespace {

// Bytes an operand adds after the opcode byte. Kinds that fall to the default, such as a register
// number, are encoded in the opcode itself. Addr11 counts as one because its upper three bits sit
// in the opcode.
std::uint8_t operandBytes(OperandKind k)
{
    switch (k) {
    case OperandKind::Immediate16:
    case OperandKind::Addr16:
        return 2;
    case OperandKind::Direct:
    case OperandKind::Immediate:
    case OperandKind::Bit:
    case OperandKind::NotBit:
    case OperandKind::Rel:
    case OperandKind::Addr11:
        return 1;
    default:
        return 0;
    }
}

} // namespace

TEST(OpcodeTable, EveryOpcodeIsConsistent)
{
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        const OpcodeInfo &info = kOpcodes[op];
        ASSERT_FALSE(info.mnemonic.empty());
        // Operand bytes cover exactly the bytes after the opcode, each read once.
        std::vector<int> used(info.length, 0);
        // Starts at 1 for the opcode byte: CJNE A,#data,rel adds 0, 1 and 1 to reach its length of
        // 3.
        int sum = 1;
        for (int i = 0; i < info.operandCount; ++i) {
            const Operand &o = info.operands[i];
            const int n = operandBytes(o.kind);
            ASSERT_NE(o.kind, OperandKind::None);
            sum += n;
            if (n == 0) {
                EXPECT_EQ(o.offset, 0);
                continue;
            }
            // These bounds are ASSERTs because the loop below indexes `used` with the offset, and
            // a bad one would write outside the vector.
            ASSERT_GE(o.offset, 1);
            ASSERT_LE(o.offset + n, info.length);
            for (int b = 0; b < n; ++b)
                ++used[o.offset + b];
            if (o.kind == OperandKind::Rn) {
                EXPECT_TRUE(op & 0x08);
            }
        }
        EXPECT_EQ(sum, info.length);
        for (int b = 1; b < info.length; ++b)
            EXPECT_EQ(used[b], 1) << "byte " << b;
        for (int i = info.operandCount; i < 3; ++i)
            EXPECT_EQ(info.operands[i].kind, OperandKind::None);
        EXPECT_GE(info.cycles, 1);
        EXPECT_LE(info.cycles, 4);
        // Every branch ends in its target operand; relative targets are always last.
        const bool relative = info.operandCount
                              && info.operands[info.operandCount - 1].kind == OperandKind::Rel;
        if (info.flow == Flow::CondJump) {
            EXPECT_TRUE(relative);
        }
        if (info.flow == Flow::Call) {
            EXPECT_TRUE(info.operands[0].kind == OperandKind::Addr11
                        || info.operands[0].kind == OperandKind::Addr16);
        }
    }
}

TEST(OpcodeTable, FlowClassesMatchTheInstructionSet)
{
    std::map<Flow, int> counts;
    for (const OpcodeInfo &info : kOpcodes)
        ++counts[info.flow];
    // 8 AJMP + LJMP + SJMP + JMP @A+DPTR; JBC JB JNB JC JNC JZ JNZ + 12 CJNE + 9 DJNZ;
    // 8 ACALL + LCALL; RET RETI.
    EXPECT_EQ(counts[Flow::Jump], 11);
    EXPECT_EQ(counts[Flow::CondJump], 28);
    EXPECT_EQ(counts[Flow::Call], 9);
    EXPECT_EQ(counts[Flow::Return], 2);
    // 0xE9 is MOV A,R1, whose low three bits hold the register. 0xE7 is MOV A,@R1, where only the
    // lowest bit counts, so the result is 1 and not 7.
    EXPECT_EQ(registerIndex(0xE9), 1);
    EXPECT_EQ(registerIndex(0xE7), 1);
    // The page comes from the address after the two-byte instruction: 0x0FFE + 2 = 0x1000. The
    // opcode gives (0xE0 << 3) = 0x700 and the operand 0x34, together 0x1734. Taking the page from
    // 0x0FFE itself would give 0x0F34.
    EXPECT_EQ(addr11Target(0x0FFE, 0xE1, 0x34), 0x1734);
    // The displacement is signed and counts from the next instruction: 0x0100 + 2 - 2.
    EXPECT_EQ(relTarget(0x0100, 2, 0xFE), 0x0100);
}

namespace {

// One assembler line per opcode, with operand values chosen so that every operand byte is
// recognisable in the output: branches jump to themselves, ACALL/AJMP stay in page 0.
std::string asmOperand(std::uint8_t op, const Operand &o)
{
    char buf[32];
    switch (o.kind) {
    case OperandKind::A: return "a";
    case OperandKind::C: return "c";
    case OperandKind::AB: return "ab";
    case OperandKind::Dptr: return "dptr";
    case OperandKind::AtDptr: return "@dptr";
    case OperandKind::AtADptr: return "@a+dptr";
    case OperandKind::AtAPc: return "@a+pc";
    case OperandKind::Rn: std::snprintf(buf, sizeof buf, "r%d", registerIndex(op)); return buf;
    case OperandKind::AtRi: std::snprintf(buf, sizeof buf, "@r%d", registerIndex(op)); return buf;
    case OperandKind::Direct:
        // The value depends on the byte position, so MOV direct,direct, which encodes its source
        // first, shows a mix-up of its two offsets.
        std::snprintf(buf, sizeof buf, "0x%02x", o.offset == 1 ? 0x31 : 0x42);
        return buf;
    case OperandKind::Immediate: return "#0x5a";
    case OperandKind::Immediate16: return "#0x1234";
    case OperandKind::Bit: return "0x2b";
    case OperandKind::NotBit: return "/0x2b";
    case OperandKind::Rel: return ".";
    case OperandKind::Addr11:
        // The opcode's top three bits become address bits 8 to 10, so 0xE1 gives 0x0712 and
        // linking must restore the same opcode. At most 3 bytes for each of 256 opcodes keeps the
        // program below 0x0800, within one 2K page.
        std::snprintf(buf, sizeof buf, "0x%04x", ((op & 0xE0) << 3) | 0x12);
        return buf;
    case OperandKind::Addr16: return "0x1234";
    case OperandKind::None: break;
    }
    return "?";
}

// Builds the instruction from the table's length and offsets, so a wrong entry there shows up as a
// difference from the assembled bytes.
std::vector<std::uint8_t> expectedBytes(std::uint8_t op)
{
    const OpcodeInfo &info = kOpcodes[op];
    std::vector<std::uint8_t> bytes(info.length, 0);
    bytes[0] = op;
    for (int i = 0; i < info.operandCount; ++i) {
        const Operand &o = info.operands[i];
        switch (o.kind) {
        case OperandKind::Direct: bytes[o.offset] = o.offset == 1 ? 0x31 : 0x42; break;
        case OperandKind::Immediate: bytes[o.offset] = 0x5A; break;
        case OperandKind::Bit:
        case OperandKind::NotBit: bytes[o.offset] = 0x2B; break;
        // A branch to itself goes back by its own length: 0xFE for two bytes, 0xFD for three.
        case OperandKind::Rel: bytes[o.offset] = std::uint8_t(-info.length); break;
        case OperandKind::Addr11: bytes[o.offset] = 0x12; break;
        case OperandKind::Immediate16:
        case OperandKind::Addr16:
            bytes[o.offset] = 0x12;
            bytes[o.offset + 1] = 0x34;
            break;
        default: break;
        }
    }
    return bytes;
}

// Runs a program in `dir`, so relative file names resolve there, and succeeds only on a normal
// exit with code 0. Standard error is merged into `output` so that a failed assertion can print
// it.
bool runTool(const QString &program, const QStringList &args, const QString &dir,
             std::string &output)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        output = "time-out";
        return false;
    }
    output = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(OpcodeTable, AgreesWithTheSdccAssembler)
{
    const QString as = QStandardPaths::findExecutable("sdas8051");
    const QString ld = QStandardPaths::findExecutable("sdld");
    ASSERT_FALSE(as.isEmpty()) << "sdas8051 not found (scripts/setup.sh installs sdcc)";
    ASSERT_FALSE(ld.isEmpty()) << "sdld not found";

    qm::test::TempDir dir;
    std::ostringstream src;
    src << "\t.area CODE (ABS)\n\t.org 0\n";
    for (int op = 0; op < 256; ++op) {
        const OpcodeInfo &info = kOpcodes[op];
        // 0xA5 is not a defined 8051 instruction, so it goes in as a data byte to keep the opcodes
        // in sequence.
        if (op == 0xA5) {
            src << "\t.db 0xa5\n";
            continue;
        }
        std::string line = "\t" + std::string(info.mnemonic);
        for (int i = 0; i < info.operandCount; ++i)
            line.append(i ? "," : " ").append(asmOperand(std::uint8_t(op), info.operands[i]));
        for (char &c : line)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        src << line << "\n";
    }
    dir.write("ops.asm", src.str());
    const QString d = QString::fromStdString(dir.path().string());
    std::string out;
    // Must leave both ops.rel for the linker and ops.lst for the clock counts read below.
    ASSERT_TRUE(runTool(as, {"-plosgff", "ops.asm"}, d, out)) << out;
    ASSERT_TRUE(runTool(ld, {"-i", "ops.ihx", "ops.rel"}, d, out)) << out;

    // Intel HEX data records into one image.
    std::vector<std::uint8_t> image;
    std::istringstream hex(qm::test::readFile(dir.file("ops.ihx")));
    for (std::string rec; std::getline(hex, rec);) {
        // A record is a colon, two digits of length, four of address, two of type, the data and a
        // two-digit checksum, hence at least 11 characters. Only type 00 carries data, which
        // starts at index 9.
        if (rec.size() < 11 || rec[0] != ':' || rec.substr(7, 2) != "00")
            continue;
        const int n = std::stoi(rec.substr(1, 2), nullptr, 16);
        const int addr = std::stoi(rec.substr(3, 4), nullptr, 16);
        if (image.size() < size_t(addr + n))
            image.resize(addr + n);
        for (int i = 0; i < n; ++i)
            image[addr + i] = std::uint8_t(std::stoi(rec.substr(9 + 2 * i, 2), nullptr, 16));
    }
    // The listing gives clock counts per address ("[24]" is two machine cycles).
    std::map<int, int> clocks;
    std::istringstream lst(qm::test::readFile(dir.file("ops.lst")));
    for (std::string l; std::getline(lst, l);) {
        const auto open = l.find('[');
        const auto close = l.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        unsigned addr = 0;
        if (std::sscanf(l.c_str(), " %x", &addr) == 1)
            clocks[int(addr)] = std::stoi(l.substr(open + 1, close - open - 1));
    }

    size_t pos = 0;
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        const std::vector<std::uint8_t> want = expectedBytes(std::uint8_t(op));
        // Stops before the iterators below could pass the end of the image.
        ASSERT_LE(pos + want.size(), image.size());
        const std::vector<std::uint8_t> got(image.begin() + long(pos),
                                            image.begin() + long(pos + want.size()));
        EXPECT_EQ(got, want);
        // The listing counts AJMP/ACALL before their page bits are linked in, so it shows the
        // clocks of the unlinked byte; those two keep the published two cycles.
        const bool addr11 = kOpcodes[op].operands[0].kind == OperandKind::Addr11;
        if (op != 0xA5 && !addr11) {
            // A machine cycle is 12 clocks, so two cycles must read 24. An address absent from the
            // listing reads as 0 and fails.
            EXPECT_EQ(clocks[int(pos)], kOpcodes[op].cycles * 12);
        }
        // Advances by the table's own length, so one wrong length also shifts the opcodes after
        // it.
        pos += want.size();
    }
    // No assembled bytes may remain after the last opcode.
    EXPECT_EQ(pos, image.size());
}
