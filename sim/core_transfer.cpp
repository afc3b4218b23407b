#include "sim/core8051.h"

namespace qm::sim {

namespace {

// @Ri external access: the high address byte comes from P2.
uint16_t riXaddress(Core8051 &core, uint8_t op)
{
    return uint16_t(core.bus().readSfr(0xA0) << 8 | core.reg(op & 1));
}

} // namespace

// MOV, MOVC, MOVX, PUSH, POP, XCH, XCHD.
bool execTransfer(Core8051 &core, uint8_t op)
{
    uint8_t lo = op & 0x0F;
    switch (op) {
    case 0x74: // MOV A, #data
        core.setAcc(core.fetch());
        return true;
    case 0x75: { // MOV direct, #data
        uint8_t addr = core.fetch();
        core.writeDirect(addr, core.fetch());
        return true;
    }
    case 0x76:
    case 0x77: // MOV @Ri, #data
        core.writeIndirect(core.reg(op & 1), core.fetch());
        return true;
    case 0x85: { // MOV direct, direct (source byte first)
        uint8_t src = core.fetch();
        uint8_t dst = core.fetch();
        core.writeDirect(dst, core.readDirect(src));
        return true;
    }
    case 0x86:
    case 0x87: { // MOV direct, @Ri
        uint8_t addr = core.fetch();
        core.writeDirect(addr, core.readIndirect(core.reg(op & 1)));
        return true;
    }
    case 0x90: // MOV DPTR, #data16
        core.setDptr(core.fetch16());
        return true;
    case 0x83: // MOVC A, @A+PC
        core.setAcc(core.bus().readCode(uint16_t(core.pc + core.acc())));
        return true;
    case 0x93: // MOVC A, @A+DPTR
        core.setAcc(core.bus().readCode(uint16_t(core.dptr() + core.acc())));
        return true;
    case 0xA6:
    case 0xA7: // MOV @Ri, direct
        core.writeIndirect(core.reg(op & 1), core.readDirect(core.fetch()));
        return true;
    case 0xC0: // PUSH direct
        core.push(core.readDirect(core.fetch()));
        return true;
    case 0xD0: { // POP direct
        uint8_t addr = core.fetch();
        core.writeDirect(addr, core.pop());
        return true;
    }
    case 0xC5: { // XCH A, direct
        uint8_t addr = core.fetch();
        uint8_t v = core.readDirect(addr);
        core.writeDirect(addr, core.acc());
        core.setAcc(v);
        return true;
    }
    case 0xC6:
    case 0xC7: { // XCH A, @Ri
        uint8_t addr = core.reg(op & 1);
        uint8_t v = core.readIndirect(addr);
        core.writeIndirect(addr, core.acc());
        core.setAcc(v);
        return true;
    }
    case 0xD6:
    case 0xD7: { // XCHD A, @Ri
        uint8_t addr = core.reg(op & 1);
        uint8_t v = core.readIndirect(addr);
        uint8_t a = core.acc();
        core.writeIndirect(addr, uint8_t((v & 0xF0) | (a & 0x0F)));
        core.setAcc(uint8_t((a & 0xF0) | (v & 0x0F)));
        return true;
    }
    case 0xE0: // MOVX A, @DPTR
        core.setAcc(core.bus().readXdata(core.dptr()));
        return true;
    case 0xE2:
    case 0xE3: // MOVX A, @Ri
        core.setAcc(core.bus().readXdata(riXaddress(core, op)));
        return true;
    case 0xF0: // MOVX @DPTR, A
        core.bus().writeXdata(core.dptr(), core.acc());
        return true;
    case 0xF2:
    case 0xF3: // MOVX @Ri, A
        core.bus().writeXdata(riXaddress(core, op), core.acc());
        return true;
    case 0xE5: // MOV A, direct
        core.setAcc(core.readDirect(core.fetch()));
        return true;
    case 0xE6:
    case 0xE7: // MOV A, @Ri
        core.setAcc(core.readIndirect(core.reg(op & 1)));
        return true;
    case 0xF5: // MOV direct, A
        core.writeDirect(core.fetch(), core.acc());
        return true;
    case 0xF6:
    case 0xF7: // MOV @Ri, A
        core.writeIndirect(core.reg(op & 1), core.acc());
        return true;
    default:
        break;
    }
    if (lo < 8)
        return false;
    int n = op & 7;
    switch (op & 0xF8) {
    case 0x78: // MOV Rn, #data
        core.setReg(n, core.fetch());
        return true;
    case 0x88: // MOV direct, Rn
        core.writeDirect(core.fetch(), core.reg(n));
        return true;
    case 0xA8: // MOV Rn, direct
        core.setReg(n, core.readDirect(core.fetch()));
        return true;
    case 0xC8: { // XCH A, Rn
        uint8_t v = core.reg(n);
        core.setReg(n, core.acc());
        core.setAcc(v);
        return true;
    }
    case 0xE8: // MOV A, Rn
        core.setAcc(core.reg(n));
        return true;
    case 0xF8: // MOV Rn, A
        core.setReg(n, core.acc());
        return true;
    default:
        return false;
    }
}

} // namespace qm::sim

// Opcodes: 0x74-0x7F, 0x83, 0x85-0x8F, 0x90, 0x93, 0xA6-0xAF, 0xC0, 0xC5-0xCF, 0xD0, 0xD6, 0xD7,
// 0xE0, 0xE2, 0xE3, 0xE5-0xEF, 0xF0, 0xF2, 0xF3, 0xF5-0xFF.
