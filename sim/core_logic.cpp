#include "sim/core8051.h"

namespace qm::sim {

namespace {

uint8_t apply(uint8_t hi, uint8_t a, uint8_t b)
{
    switch (hi) {
    case 0x40:
        return a | b;
    case 0x50:
        return a & b;
    default:
        return a ^ b;
    }
}

} // namespace

// ORL 0x42-0x4F, ANL 0x52-0x5F, XRL 0x62-0x6F; CLR/CPL A, rotates, SWAP.
bool execLogic(Core8051 &core, uint8_t op)
{
    uint8_t hi = op & 0xF0, lo = op & 0x0F;
    if ((hi == 0x40 || hi == 0x50 || hi == 0x60) && lo >= 2) {
        if (lo == 2) { // op direct, A
            uint8_t addr = core.fetch();
            core.writeDirect(addr, apply(hi, core.readDirect(addr), core.acc()));
        } else if (lo == 3) { // op direct, #data
            uint8_t addr = core.fetch();
            uint8_t data = core.fetch();
            core.writeDirect(addr, apply(hi, core.readDirect(addr), data));
        } else {
            core.setAcc(apply(hi, core.acc(), core.aluOperand(op)));
        }
        return true;
    }
    uint8_t a = core.acc();
    switch (op) {
    case 0xE4: // CLR A
        core.setAcc(0);
        return true;
    case 0xF4: // CPL A
        core.setAcc(uint8_t(~a));
        return true;
    case 0x03: // RR A
        core.setAcc(uint8_t(a >> 1 | a << 7));
        return true;
    case 0x23: // RL A
        core.setAcc(uint8_t(a << 1 | a >> 7));
        return true;
    case 0x13: { // RRC A
        bool c = core.carry();
        core.setCarry(a & 1);
        core.setAcc(uint8_t(a >> 1 | (c ? 0x80 : 0)));
        return true;
    }
    case 0x33: { // RLC A
        bool c = core.carry();
        core.setCarry(a & 0x80);
        core.setAcc(uint8_t(a << 1 | (c ? 1 : 0)));
        return true;
    }
    case 0xC4: // SWAP A
        core.setAcc(uint8_t(a << 4 | a >> 4));
        return true;
    default:
        return false;
    }
}

} // namespace qm::sim

// Opcodes: 0x03, 0x13, 0x23, 0x33, 0x42-0x4F, 0x52-0x5F, 0x62-0x6F, 0xC4, 0xE4, 0xF4.
