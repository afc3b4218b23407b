#include "sim/core8051.h"

namespace qm::sim {

namespace {

constexpr uint8_t kTcon = 0x88, kTmod = 0x89, kTl0 = 0x8A, kTl1 = 0x8B, kTh0 = 0x8C, kTh1 = 0x8D;
constexpr uint8_t kIe = 0xA8, kIp = 0xB8, kScon = 0x98, kP3 = 0xB0;

struct Source
{
    uint8_t sfr;     // flag register
    uint8_t flag;    // flag bits (any of them requests)
    uint8_t enable;  // IE bit, also the IP bit
    uint16_t vector;
};

// In polling order.
constexpr Source kSources[] = {
    {kTcon, 0x02, 0x01, 0x0003}, // external 0
    {kTcon, 0x20, 0x02, 0x000B}, // timer 0
    {kTcon, 0x08, 0x04, 0x0013}, // external 1
    {kTcon, 0x80, 0x08, 0x001B}, // timer 1
    {kScon, 0x03, 0x10, 0x0023}, // serial port
};

} // namespace

uint8_t Core8051::tickTimers(int cycles)
{
    uint8_t tcon = m_bus.readSfr(kTcon);
    if (!(tcon & 0x50))
        return 0;
    uint8_t tmod = m_bus.readSfr(kTmod);
    uint8_t p3 = m_bus.readSfr(kP3);
    // A timer counts machine cycles while TRn is set and, with GATE, its INTn pin is high.
    // Counter mode counts pin edges, and no pin ever moves here.
    bool run0 = (tcon & 0x10) && !(tmod & 0x04) && (!(tmod & 0x08) || (p3 & 0x04));
    bool run1 = (tcon & 0x40) && !(tmod & 0x40) && (!(tmod & 0x80) || (p3 & 0x08));
    int mode0 = tmod & 3, mode1 = (tmod >> 4) & 3;
    uint8_t tl0 = m_bus.readSfr(kTl0), th0 = m_bus.readSfr(kTh0);
    uint8_t tl1 = m_bus.readSfr(kTl1), th1 = m_bus.readSfr(kTh1);
    uint8_t flags = 0, lastCycle = 0;
    // One machine cycle of a timer in modes 0-2; true on overflow.
    auto count = [](int mode, uint8_t &tl, uint8_t &th) {
        switch (mode) {
        case 0: // 13 bits: TL's low five bits below TH (TL starts again from 0)
            tl = uint8_t(tl + 1);
            if ((tl & 0x1F) != 0)
                return false;
            tl = 0;
            return ++th == 0;
        case 1:
            if (++tl != 0)
                return false;
            return ++th == 0;
        case 2:
            if (++tl != 0)
                return false;
            tl = th;
            return true;
        default:
            return false;
        }
    };
    for (int c = 0; c < cycles; ++c) {
        uint8_t now = 0;
        if (mode0 == 3) {
            // Timer 0 split: TL0 on TR0 sets TF0, TH0 on TR1 sets TF1; timer 1 runs flagless.
            if (run0 && ++tl0 == 0)
                now |= 0x20;
            if ((tcon & 0x40) && ++th0 == 0)
                now |= 0x80;
            if (run1 && mode1 != 3)
                count(mode1, tl1, th1);
        } else {
            if (run0 && count(mode0, tl0, th0))
                now |= 0x20;
            if (run1 && mode1 != 3 && count(mode1, tl1, th1))
                now |= 0x80;
        }
        flags |= now;
        lastCycle = now;
    }
    m_bus.writeSfr(kTl0, tl0);
    m_bus.writeSfr(kTh0, th0);
    m_bus.writeSfr(kTl1, tl1);
    m_bus.writeSfr(kTh1, th1);
    if (flags)
        m_bus.writeSfr(kTcon, uint8_t(m_bus.readSfr(kTcon) | flags));
    return lastCycle;
}

void Core8051::sampleInterruptPins(bool levels)
{
    // Nothing drives the pins from outside, so INT0/INT1 are the P3.2/P3.3 latch bits.
    uint8_t p3 = m_bus.readSfr(kP3);
    uint8_t tcon = m_bus.readSfr(kTcon);
    uint8_t updated = tcon;
    for (int n = 0; n < 2; ++n) {
        uint8_t pin = uint8_t(0x04 << n), it = uint8_t(0x01 << (2 * n)), flag = uint8_t(it << 1);
        bool low = !(p3 & pin);
        if (!levels && (tcon & it) && (m_lastP3 & pin) && low)
            updated |= flag; // falling edge
        if (levels && !(tcon & it))
            updated = low ? uint8_t(updated | flag) : uint8_t(updated & ~flag);
    }
    if (updated != tcon)
        m_bus.writeSfr(kTcon, updated);
    if (levels)
        m_lastP3 = p3;
}

bool Core8051::serviceInterrupt(uint8_t notYet)
{
    uint8_t ie = m_bus.readSfr(kIe);
    if (!(ie & 0x80) || (m_inService & 2))
        return false;
    uint8_t ip = m_bus.readSfr(kIp);
    const Source *chosen = nullptr;
    bool high = false;
    for (int level = 1; level >= 0 && !chosen; --level) {
        if (level == 0 && m_inService)
            break; // a low handler runs: only high ones may interrupt it
        for (const Source &s : kSources) {
            bool isHigh = (ip & s.enable) != 0;
            if (isHigh != (level == 1) || !(ie & s.enable))
                continue;
            uint8_t pending = m_bus.readSfr(s.sfr) & s.flag;
            if (s.sfr == kTcon)
                pending &= uint8_t(~notYet);
            if (pending) {
                chosen = &s;
                high = isHigh;
                break;
            }
        }
    }
    if (!chosen)
        return false;
    // Timer flags, and edge-triggered external flags, are cleared by the hardware call.
    uint8_t tcon = m_bus.readSfr(kTcon);
    if (chosen->vector == 0x000B)
        tcon &= uint8_t(~0x20);
    else if (chosen->vector == 0x001B)
        tcon &= uint8_t(~0x80);
    else if (chosen->vector == 0x0003 && (tcon & 0x01))
        tcon &= uint8_t(~0x02);
    else if (chosen->vector == 0x0013 && (tcon & 0x04))
        tcon &= uint8_t(~0x08);
    m_bus.writeSfr(kTcon, tcon);
    push(uint8_t(pc));
    push(uint8_t(pc >> 8));
    pc = chosen->vector;
    m_inService |= high ? 2 : 1;
    return true;
}

} // namespace qm::sim

// Not instructions: timers 0 and 1, and the five interrupt sources of the 8051.
