#pragma once

#include <array>
#include <cstdint>

namespace qm::sim {

// Everything outside the core's internal RAM: code, SFRs and external data. The target model
// implements it, so SFRs with side effects (the XDATA port, lock SFR) live in one place.
class CoreBus
{
public:
    virtual ~CoreBus() = default;
    virtual uint8_t readCode(uint16_t address) = 0;
    virtual uint8_t readSfr(uint8_t address) = 0; // 0x80-0xFF
    virtual void writeSfr(uint8_t address, uint8_t value) = 0;
    virtual uint8_t readXdata(uint16_t address) = 0;
    virtual void writeXdata(uint16_t address, uint8_t value) = 0;
};

// An 8051 core with the standard timers 0 and 1 and the two-level interrupt system. Instruction
// handlers live in one file per instruction class (core_arithmetic.cpp, core_logic.cpp,
// core_transfer.cpp, core_bit.cpp, core_branch.cpp); timers and interrupts in
// core_interrupts.cpp.
class Core8051
{
public:
    explicit Core8051(CoreBus &bus) : m_bus(bus) {}

    // PC := 0, no interrupt in service. SFR reset values belong to the bus owner.
    void reset()
    {
        pc = 0;
        m_inService = 0;
        m_lastP3 = 0xFF;
    }

    // Executes the instruction at pc; returns its machine cycles.
    int step();

    uint16_t pc = 0;
    std::array<uint8_t, 256> iram{};

    // Helpers shared by the instruction handlers. fetch() hands out the operand bytes of the
    // instruction being executed, as the opcode table delimits it; pc already points past it.
    uint8_t fetch();
    uint16_t fetch16()
    {
        uint16_t hi = fetch();
        return uint16_t(hi << 8 | fetch());
    }
    uint8_t readDirect(uint8_t address);
    void writeDirect(uint8_t address, uint8_t value);
    uint8_t readIndirect(uint8_t address) { return iram[address]; }
    void writeIndirect(uint8_t address, uint8_t value) { iram[address] = value; }
    bool readBit(uint8_t bit);
    void writeBit(uint8_t bit, bool value);

    uint8_t acc() { return m_bus.readSfr(0xE0); }
    void setAcc(uint8_t v) { m_bus.writeSfr(0xE0, v); }
    uint8_t psw() { return m_bus.readSfr(0xD0); }
    void setPsw(uint8_t v) { m_bus.writeSfr(0xD0, v); }
    bool carry() { return psw() & 0x80; }
    void setCarry(bool c) { setPsw(uint8_t((psw() & 0x7F) | (c ? 0x80 : 0))); }
    uint8_t regAddress(int n) { return uint8_t((psw() & 0x18) + n); }
    uint8_t reg(int n) { return iram[regAddress(n)]; }
    void setReg(int n, uint8_t v) { iram[regAddress(n)] = v; }
    uint16_t dptr() { return uint16_t(m_bus.readSfr(0x83) << 8 | m_bus.readSfr(0x82)); }
    void setDptr(uint16_t v)
    {
        m_bus.writeSfr(0x82, uint8_t(v));
        m_bus.writeSfr(0x83, uint8_t(v >> 8));
    }
    void push(uint8_t v);
    uint8_t pop();
    void relativeJump(uint8_t rel) { pc = uint16_t(pc + int8_t(rel)); }

    // Low nibble 4..F of the ALU rows: #data / direct / @R0 / @R1 / R0..R7.
    uint8_t aluOperand(uint8_t op);

    CoreBus &bus() { return m_bus; }

    // Standard peripherals, run after every instruction. Returns the timer flags that were set
    // in the last of those cycles: they are polled only after the next instruction.
    uint8_t tickTimers(int cycles);
    // Takes the highest pending enabled interrupt whose flag is not in `notYet`, if its level
    // allows; true when one was taken.
    bool serviceInterrupt(uint8_t notYet);
    // External interrupt pins: edges set their flags before the interrupt check, levels are
    // copied after it (the order the reference simulator shows).
    void sampleInterruptPins(bool levels);

private:
    CoreBus &m_bus;
    std::array<uint8_t, 3> m_instruction{};
    uint8_t m_length = 1;
    uint8_t m_next = 1;
    uint8_t m_inService = 0;        // bit 0: a low-priority handler runs, bit 1: a high one
    uint8_t m_lastP3 = 0xFF;        // for edges on the interrupt pins
    bool m_interruptRegsWritten = false; // IE or IP written: the next instruction runs first
};

// One per instruction class; step() picks the one the opcode table's class column names. Each
// returns false for an opcode that is not its own, so a table row and its handler cannot drift.
bool execArithmetic(Core8051 &core, uint8_t op);
bool execLogic(Core8051 &core, uint8_t op);
bool execTransfer(Core8051 &core, uint8_t op);
bool execBit(Core8051 &core, uint8_t op);
bool execBranch(Core8051 &core, uint8_t op);

} // namespace qm::sim
