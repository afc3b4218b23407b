#include "sim/core8051.h"

namespace qm::sim {

namespace {

void call(Core8051 &core, uint16_t target)
{
    core.push(uint8_t(core.pc));
    core.push(uint8_t(core.pc >> 8));
    core.pc = target;
}

void compareJump(Core8051 &core, uint8_t a, uint8_t b)
{
    uint8_t rel = core.fetch();
    core.setCarry(a < b);
    if (a != b)
        core.relativeJump(rel);
}

} // namespace

// Jumps, calls, returns, CJNE, DJNZ, JZ/JNZ and NOP.
bool execBranch(Core8051 &core, uint8_t op)
{
    if ((op & 0x1F) == 0x01) { // AJMP: 0x01, 0x21, ... 0xE1
        uint8_t low = core.fetch();
        core.pc = uint16_t((core.pc & 0xF800) | (op & 0xE0) << 3 | low);
        return true;
    }
    if ((op & 0x1F) == 0x11) { // ACALL: 0x11, 0x31, ... 0xF1
        uint8_t low = core.fetch();
        call(core, uint16_t((core.pc & 0xF800) | (op & 0xE0) << 3 | low));
        return true;
    }
    if (op >= 0xB8) {
        if (op <= 0xBF) { // CJNE Rn, #data, rel
            uint8_t data = core.fetch();
            compareJump(core, core.reg(op & 7), data);
            return true;
        }
        if (op >= 0xD8 && op <= 0xDF) { // DJNZ Rn, rel
            uint8_t rel = core.fetch();
            uint8_t v = uint8_t(core.reg(op & 7) - 1);
            core.setReg(op & 7, v);
            if (v != 0)
                core.relativeJump(rel);
            return true;
        }
    }
    switch (op) {
    case 0x00: // NOP
    case 0xA5: // undefined: a one-byte no-op
        return true;
    case 0x02: // LJMP
        core.pc = core.fetch16();
        return true;
    case 0x12: { // LCALL
        uint16_t target = core.fetch16();
        call(core, target);
        return true;
    }
    case 0x22: // RET
    case 0x32: { // RETI (no interrupt priority state to restore)
        uint16_t hi = core.pop();
        core.pc = uint16_t(hi << 8 | core.pop());
        return true;
    }
    case 0x80: // SJMP
        core.relativeJump(core.fetch());
        return true;
    case 0x73: // JMP @A+DPTR
        core.pc = uint16_t(core.dptr() + core.acc());
        return true;
    case 0x60:
    case 0x70: { // JZ, JNZ
        uint8_t rel = core.fetch();
        if ((core.acc() == 0) == (op == 0x60))
            core.relativeJump(rel);
        return true;
    }
    case 0xB4: { // CJNE A, #data, rel
        uint8_t data = core.fetch();
        compareJump(core, core.acc(), data);
        return true;
    }
    case 0xB5: { // CJNE A, direct, rel
        uint8_t v = core.readDirect(core.fetch());
        compareJump(core, core.acc(), v);
        return true;
    }
    case 0xB6:
    case 0xB7: { // CJNE @Ri, #data, rel
        uint8_t data = core.fetch();
        compareJump(core, core.readIndirect(core.reg(op & 1)), data);
        return true;
    }
    case 0xD5: { // DJNZ direct, rel
        uint8_t addr = core.fetch();
        uint8_t rel = core.fetch();
        uint8_t v = uint8_t(core.readDirect(addr) - 1);
        core.writeDirect(addr, v);
        if (v != 0)
            core.relativeJump(rel);
        return true;
    }
    default:
        return false;
    }
}

} // namespace qm::sim

// Opcodes: 0x00, 0x01/0x11 and every 0x20 after, 0x02, 0x12, 0x22, 0x32, 0x60, 0x70, 0x73, 0x80,
// 0xA5, 0xB4-0xBF, 0xD5, 0xD8-0xDF.
