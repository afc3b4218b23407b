#include "sim/core8051.h"

#include "objfiles/isa8051/opcode_table.h"
#include "platform/qm_assert.h"

namespace qm::sim {

uint8_t Core8051::readDirect(uint8_t address)
{
    return address < 0x80 ? iram[address] : m_bus.readSfr(address);
}

void Core8051::writeDirect(uint8_t address, uint8_t value)
{
    if (address < 0x80) {
        iram[address] = value;
        return;
    }
    if (address == 0xA8 || address == 0xB8)
        m_interruptRegsWritten = true;
    m_bus.writeSfr(address, value);
}

bool Core8051::readBit(uint8_t bit)
{
    uint8_t byte = bit < 0x80 ? uint8_t(0x20 + bit / 8) : uint8_t(bit & 0xF8);
    return (readDirect(byte) >> (bit & 7)) & 1;
}

void Core8051::writeBit(uint8_t bit, bool value)
{
    uint8_t byte = bit < 0x80 ? uint8_t(0x20 + bit / 8) : uint8_t(bit & 0xF8);
    uint8_t mask = uint8_t(1 << (bit & 7));
    uint8_t v = readDirect(byte);
    writeDirect(byte, value ? uint8_t(v | mask) : uint8_t(v & ~mask));
}

void Core8051::push(uint8_t v)
{
    uint8_t sp = uint8_t(m_bus.readSfr(0x81) + 1);
    m_bus.writeSfr(0x81, sp);
    iram[sp] = v;
}

uint8_t Core8051::pop()
{
    uint8_t sp = m_bus.readSfr(0x81);
    uint8_t v = iram[sp];
    m_bus.writeSfr(0x81, uint8_t(sp - 1));
    return v;
}

uint8_t Core8051::aluOperand(uint8_t op)
{
    switch (op & 0x0F) {
    case 0x4:
        return fetch();
    case 0x5:
        return readDirect(fetch());
    case 0x6:
    case 0x7:
        return iram[reg(op & 1)];
    default:
        return reg(op & 7);
    }
}

uint8_t Core8051::fetch()
{
    QM_ASSERT(m_next < m_length, return 0xFF);
    return m_instruction[m_next++];
}

int Core8051::step()
{
    // The opcode table delimits the instruction; the handlers only interpret its bytes.
    uint16_t start = pc;
    uint8_t op = m_bus.readCode(start);
    const isa8051::OpcodeInfo &info = isa8051::opcodeInfo(op);
    m_length = info.length;
    for (uint8_t i = 0; i < m_length; ++i)
        m_instruction[i] = m_bus.readCode(uint16_t(start + i));
    m_next = 1;
    pc = uint16_t(start + m_length);
    // The table names the class that owns each opcode; 0xA5, the undefined one, runs as a no-op.
    bool known = false;
    switch (info.instructionClass) {
    case isa8051::InstructionClass::Arithmetic:
        known = execArithmetic(*this, op);
        break;
    case isa8051::InstructionClass::Logic:
        known = execLogic(*this, op);
        break;
    case isa8051::InstructionClass::Transfer:
        known = execTransfer(*this, op);
        break;
    case isa8051::InstructionClass::Bit:
        known = execBit(*this, op);
        break;
    case isa8051::InstructionClass::Branch:
        known = execBranch(*this, op);
        break;
    }
    QM_ASSERT(known, );
    QM_ASSERT(m_next == m_length, );
    // PSW.P always mirrors the accumulator's parity.
    uint8_t a = acc();
    a ^= a >> 4;
    a ^= a >> 2;
    a ^= a >> 1;
    uint8_t p = psw();
    if ((p & 1) != (a & 1))
        setPsw(uint8_t((p & 0xFE) | (a & 1)));

    int cycles = info.cycles;
    uint8_t lateFlags = tickTimers(cycles);
    // After RETI or a write to IE/IP one more instruction runs before an interrupt is taken.
    bool hold = m_interruptRegsWritten || op == 0x32;
    m_interruptRegsWritten = false;
    if (op == 0x32)
        m_inService = (m_inService & 2) ? uint8_t(m_inService & 1) : 0;
    sampleInterruptPins(false);
    if (!hold && serviceInterrupt(lateFlags)) {
        // The hardware call: the timers see one machine cycle of it, as in the reference
        // simulator the core is compared with.
        cycles += 1;
        tickTimers(1);
    }
    sampleInterruptPins(true);
    return cycles;
}

} // namespace qm::sim
