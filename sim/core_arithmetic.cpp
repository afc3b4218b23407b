/*
 * Executes the 8051 opcodes that add, subtract, increment, decrement, multiply, divide and
 * decimal-adjust, after step() has loaded the instruction. execArithmetic selects by opcode row,
 * leaves the addressing mode to aluOperand or incDec, and returns false for opcodes it does not
 * own. The PSW parity bit is carried over unchanged, because step() recomputes it afterwards.
 */
#include "sim/core8051.h"

namespace qm::sim {

namespace {

void addToAcc(Core8051 &core, uint8_t b, bool withCarry)
{
    uint8_t a = core.acc();
    unsigned c = withCarry && core.carry() ? 1 : 0;
    unsigned sum = unsigned(a) + b + c;
    bool cy = sum > 0xFF;
    bool ac = ((a & 0x0F) + (b & 0x0F) + c) > 0x0F;
    bool c6 = ((a & 0x7F) + (b & 0x7F) + c) > 0x7F;
    uint8_t psw = core.psw() & 0x3B;
    // OV is set when the carries out of bit 7 and bit 6 differ: 0x7F + 0x01 carries only from bit
    // 6 and sets it, 0xFF + 0x01 carries from both and does not.
    psw |= (cy ? 0x80 : 0) | (ac ? 0x40 : 0) | ((cy != c6) ? 0x04 : 0);
    core.setPsw(psw);
    core.setAcc(uint8_t(sum));
}

void subbFromAcc(Core8051 &core, uint8_t b)
{
    uint8_t a = core.acc();
    int c = core.carry() ? 1 : 0;
    int diff = int(a) - b - c;
    uint8_t r = uint8_t(diff);
    bool cy = diff < 0;
    bool ac = int(a & 0x0F) - int(b & 0x0F) - c < 0;
    // Signed overflow needs operands of different sign and a result whose sign differs from A:
    // 0x80 - 0x01 = 0x7F sets OV, with CY clear.
    bool ov = ((a ^ b) & (a ^ r) & 0x80) != 0;
    uint8_t psw = core.psw() & 0x3B;
    psw |= (cy ? 0x80 : 0) | (ac ? 0x40 : 0) | (ov ? 0x04 : 0);
    core.setPsw(psw);
    core.setAcc(r);
}

// INC/DEC rows: A, direct, @R0, @R1, R0..R7 (low nibble 4..F).
void incDec(Core8051 &core, uint8_t op, int delta)
{
    switch (op & 0x0F) {
    case 0x4:
        core.setAcc(uint8_t(core.acc() + delta));
        break;
    case 0x5: {
        // Kept for both the read and the write, since a second fetch() would run past the only
        // operand byte.
        uint8_t addr = core.fetch();
        core.writeDirect(addr, uint8_t(core.readDirect(addr) + delta));
        break;
    }
    case 0x6:
    case 0x7: {
        uint8_t addr = core.reg(op & 1);
        core.writeIndirect(addr, uint8_t(core.readIndirect(addr) + delta));
        break;
    }
    default:
        core.setReg(op & 7, uint8_t(core.reg(op & 7) + delta));
        break;
    }
}

} // namespace

bool execArithmetic(Core8051 &core, uint8_t op)
{
    uint8_t hi = op & 0xF0, lo = op & 0x0F;
    if (lo >= 4 && (hi == 0x00 || hi == 0x10)) { // INC 0x04-0x0F, DEC 0x14-0x1F
        incDec(core, op, hi == 0x00 ? 1 : -1);
        return true;
    }
    if (lo >= 4 && (hi == 0x20 || hi == 0x30)) { // ADD 0x24-0x2F, ADDC 0x34-0x3F
        addToAcc(core, core.aluOperand(op), hi == 0x30);
        return true;
    }
    if (lo >= 4 && hi == 0x90) { // SUBB 0x94-0x9F
        subbFromAcc(core, core.aluOperand(op));
        return true;
    }
    switch (op) {
    case 0xA3: // INC DPTR
        core.setDptr(uint16_t(core.dptr() + 1));
        return true;
    case 0xA4: { // MUL AB
        unsigned product = unsigned(core.acc()) * core.bus().readSfr(0xF0);
        core.setAcc(uint8_t(product));
        core.bus().writeSfr(0xF0, uint8_t(product >> 8));
        // The mask clears CY and OV but keeps AC. 0x50 * 0xA0 = 0x3200 leaves A = 0x00, B = 0x32
        // and OV set.
        core.setPsw(uint8_t((core.psw() & 0x7B) | (product > 0xFF ? 0x04 : 0)));
        return true;
    }
    case 0x84: { // DIV AB
        uint8_t a = core.acc(), b = core.bus().readSfr(0xF0);
        if (b == 0) {
            // Quotient and remainder are undefined; OV says so and both stay as they were.
            core.setPsw(uint8_t((core.psw() & 0x7B) | 0x04));
            return true;
        }
        core.setAcc(uint8_t(a / b));
        core.bus().writeSfr(0xF0, uint8_t(a % b));
        core.setPsw(uint8_t(core.psw() & 0x7B));
        return true;
    }
    case 0xD4: { // DA A
        unsigned a = core.acc();
        uint8_t psw = core.psw();
        bool cy = psw & 0x80;
        if ((a & 0x0F) > 9 || (psw & 0x40))
            a += 0x06;
        // A carry out of the low correction must also trigger the high one. 0x9A becomes 0xA0,
        // then 0x100, so A = 0x00 and CY is set; a CY already set stays set.
        if (a > 0xFF)
            cy = true;
        if (((a >> 4) & 0x0F) > 9 || cy)
            a += 0x60;
        if (a > 0xFF)
            cy = true;
        core.setAcc(uint8_t(a));
        core.setPsw(uint8_t((psw & 0x7F) | (cy ? 0x80 : 0)));
        return true;
    }
    default:
        return false;
    }
}

} // namespace qm::sim

// Opcodes: 0x04-0x0F, 0x14-0x1F, 0x24-0x2F, 0x34-0x3F, 0x84, 0x94-0x9F, 0xA3, 0xA4, 0xD4.
