#include "sim/core8051.h"

namespace qm::sim {

// Bit instructions and the jumps on a bit: 0x10/0x20/0x30 JBC/JB/JNB, 0x40/0x50 JC/JNC,
// 0x72/0x82/0xA0/0xB0 ORL/ANL C, 0x92/0xA2 MOV, 0xB2/0xB3 CPL, 0xC2/0xC3 CLR, 0xD2/0xD3 SETB.
bool execBit(Core8051 &core, uint8_t op)
{
    switch (op) {
    case 0x10:
    case 0x20:
    case 0x30: {
        uint8_t bit = core.fetch();
        uint8_t rel = core.fetch();
        bool v = core.readBit(bit);
        bool jump = op == 0x30 ? !v : v;
        if (op == 0x10 && v)
            core.writeBit(bit, false);
        if (jump)
            core.relativeJump(rel);
        return true;
    }
    case 0x40:
    case 0x50: {
        uint8_t rel = core.fetch();
        if (core.carry() == (op == 0x40))
            core.relativeJump(rel);
        return true;
    }
    case 0x72:
        core.setCarry(core.carry() | core.readBit(core.fetch()));
        return true;
    case 0x82:
        core.setCarry(core.carry() & core.readBit(core.fetch()));
        return true;
    case 0xA0:
        core.setCarry(core.carry() | !core.readBit(core.fetch()));
        return true;
    case 0xB0:
        core.setCarry(core.carry() & !core.readBit(core.fetch()));
        return true;
    case 0x92:
        core.writeBit(core.fetch(), core.carry());
        return true;
    case 0xA2:
        core.setCarry(core.readBit(core.fetch()));
        return true;
    case 0xB2: {
        uint8_t bit = core.fetch();
        core.writeBit(bit, !core.readBit(bit));
        return true;
    }
    case 0xB3:
        core.setCarry(!core.carry());
        return true;
    case 0xC2:
        core.writeBit(core.fetch(), false);
        return true;
    case 0xC3:
        core.setCarry(false);
        return true;
    case 0xD2:
        core.writeBit(core.fetch(), true);
        return true;
    case 0xD3:
        core.setCarry(true);
        return true;
    default:
        return false;
    }
}

} // namespace qm::sim

// Opcodes: 0x10, 0x20, 0x30, 0x40, 0x50, 0x72, 0x82, 0x92, 0xA0, 0xA2, 0xB0, 0xB2, 0xB3, 0xC2,
// 0xC3, 0xD2, 0xD3.
