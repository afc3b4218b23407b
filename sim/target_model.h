#pragma once

#include "sim/core8051.h"
#include "sim/family_table.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace qm::sim {

// Identification values of the simulated part. The reported family may differ from the modelled
// one, so a test can present an unsupported chip with a working memory model behind it.
struct ChipIdentity
{
    uint8_t familyCode = 0;
    uint8_t derivative = 0;
    uint8_t revision = 0;
    uint8_t dsrVersion = 1;
};

// A peripheral's registers in place of plain SFR storage. Called on every access, by the core and
// by the debugger alike; `page` is the SFR page in force (0 on an unpaged family).
class SfrHook
{
public:
    virtual ~SfrHook() = default;
    virtual uint8_t readSfr(uint8_t address, uint8_t page) = 0;
    virtual void writeSfr(uint8_t address, uint8_t page, uint8_t value) = 0;
};

// The same for a range of external data (a FIFO RAM, a controller's buffers).
class XdataHook
{
public:
    virtual ~XdataHook() = default;
    virtual uint8_t readXdata(uint16_t address) = 0;
    virtual void writeXdata(uint16_t address, uint8_t value) = 0;
};

// The chip behind the adapter: memories, SFRs, the halt register copies, breakpoints and the run
// state. Not thread-safe; the adapter serialises every call.
class TargetModel : public CoreBus
{
public:
    explicit TargetModel(const FamilyRow &family);

    const FamilyRow &family() const { return m_family; }
    Core8051 &core() { return m_core; }

    // Power-on or reset pin: PC 0, SFR reset values. Keeps the run state; a halted core gets
    // fresh halt copies.
    void resetCore();

    bool halted() const { return m_halted; }
    // Writes the halt copies into the private RAM.
    void halt();
    // Takes back the copies the debugger wrote and lets the core run.
    void resume();
    // One instruction from the halt copies, then halted again.
    void stepOne();
    // Bit 7 of the watch control byte, on a JTAG row (C2 rows keep halt copies there).
    bool watchpointsArmed() const;
    // Runs up to `budget` instructions; returns true when a breakpoint halted the core.
    bool advance(int budget);

    // Debugger views of the memories (not the core's).
    uint8_t readDirectDebug(uint8_t address);
    void writeDirectDebug(uint8_t address, uint8_t value);
    uint8_t readIndirectDebug(uint8_t address) { return m_core.iram[address]; }
    void writeIndirectDebug(uint8_t address, uint8_t value) { m_core.iram[address] = value; }
    uint8_t codeByte(uint32_t address) const;
    // Flash programming: bits can only go from 1 to 0. False when the part is write-locked.
    bool programByte(uint32_t address, uint8_t value);
    void erasePage(uint32_t address);
    // A locked part erases only through the page of a lock byte (the whole user space, or the
    // lower half through the lower half's lock byte).
    bool erasableWhileLocked(uint32_t address) const;
    void eraseUserSpace();
    bool locked() const;
    // The lock bytes live in flash; a test sets them directly.
    void setCodeByte(uint32_t address, uint8_t value);
    uint32_t codeSize() const { return uint32_t(m_code.size()); }

    std::vector<uint8_t> &xdata() { return m_xdata; }

    // The UART as the program sees it, without bit timing: a byte written to SBUF is sent at
    // once (TI set); a waiting byte arrives in SBUF (RI set) while REN is set and RI is clear.
    std::deque<uint8_t> uartSent;
    std::deque<uint8_t> uartPending;
    bool uartReceiving() { return readSfr(sfr::kScon) & 0x10; }
    // Scratch-pad flash (empty when the family has none).
    std::vector<uint8_t> &scratch() { return m_scratch; }
    const std::vector<uint8_t> &scratch() const { return m_scratch; }

    // Breakpoint slots. JTAG sets them through indirect registers; C2 family rows read them from
    // their SFR pairs on every check.
    static constexpr int kBreakpointSlots = 4;
    uint16_t jtagBreakpointEnable = 0;
    std::array<uint32_t, kBreakpointSlots> jtagBreakpointAddress{};
    bool breakpointAt(uint16_t pc);

    // JTAG debug flag register: 0x04 breakpoint halt, 0x10 watchpoint match.
    uint8_t debugFlags = 0;
    // Debug logic version: decides how the watchpoint control byte is read.
    uint8_t dsrVersion = 1;

    // Peripheral models (tests/support) take over SFRs and xdata ranges; the hooks must outlive
    // the model. `page` kEveryPage hooks the address on every page. A later hook for the same
    // place wins.
    static constexpr int kEveryPage = -1;
    void attachSfrHook(uint8_t address, int page, SfrHook &hook);
    void attachXdataHook(uint16_t first, uint32_t count, XdataHook &hook);

    // CoreBus
    uint8_t readCode(uint16_t address) override { return codeByte(address); }
    uint8_t readSfr(uint8_t address) override;
    void writeSfr(uint8_t address, uint8_t value) override;
    // Plain storage unless a hook's range is near: the core reads xdata on every MOVX.
    uint8_t readXdata(uint16_t address) override
    {
        return nearXdataHook(address) ? hookedReadXdata(address) : m_xdata[address];
    }
    void writeXdata(uint16_t address, uint8_t value) override
    {
        if (nearXdataHook(address))
            hookedWriteXdata(address, value);
        else
            m_xdata[address] = value;
    }

private:
    // While halted, direct 0x20-0x3F is the debug logic's private RAM: the copies of PC low
    // and high, ACC, PSW, R0-R2, DPL, DPH from 0x20, the family's saved SFRs, and registers
    // of its own (watchpoint comparators) that keep their values across halts.
    static constexpr uint8_t kPrivateBase = 0x20;
    static constexpr int kPrivateSize = 32;
    static constexpr int kCoreCopies = 9;
    // Watchpoint registers in the private RAM: comparators at 0x34-0x3F (address, value, mask
    // from the top), the family's enable byte (space and not-equal bits) and control byte,
    // whose bit 7 arms them.
    bool watchpointsMatch();
    uint8_t liveValueOfCopy(uint8_t address);

    void writeCopies();
    uint16_t xdataPointer();
    // The storage of an SFR on the current page (or the shared one).
    uint8_t &sfrCell(uint8_t address);
    // The storage of an SFR on a given page (the shared cell for SFRs on every page).
    uint8_t &sfrCellOnPage(uint8_t address, uint8_t page);
    void deliverUart();
    bool onEveryPage(uint8_t address) const;
    uint8_t currentPage();
    // Whether some hook takes `address` on some page: one bit of a 256-bit map, so an SFR
    // without a hook costs the core one test.
    bool sfrHooked(uint8_t address) const
    {
        return (m_sfrHooked[address >> 6] >> (address & 63)) & 1;
    }
    SfrHook *sfrHook(uint8_t address);
    // Whether `address` lies between the lowest and the highest byte the xdata hooks take.
    bool nearXdataHook(uint16_t address) const
    {
        return uint32_t(address) - m_xdataHookFirst < m_xdataHookSpan;
    }
    XdataHook *xdataHook(uint16_t address);
    uint8_t hookedReadXdata(uint16_t address);
    void hookedWriteXdata(uint16_t address, uint8_t value);

    struct SfrHookEntry
    {
        uint8_t address;
        int page;
        SfrHook *hook;
    };
    struct XdataHookEntry
    {
        uint16_t first;
        uint32_t count;
        XdataHook *hook;
    };

    const FamilyRow &m_family;
    Core8051 m_core{*this};
    std::vector<uint8_t> m_code;
    std::vector<uint8_t> m_xdata;
    std::array<uint8_t, 128> m_sfr{};                 // unpaged, or shared by all pages
    std::vector<std::array<uint8_t, 128>> m_sfrPages; // 256 pages on a paged family
    std::vector<uint8_t> m_scratch;
    std::vector<SfrHookEntry> m_sfrHooks;     // newest first
    std::vector<XdataHookEntry> m_xdataHooks; // newest first
    std::array<uint64_t, 4> m_sfrHooked{};    // bit per SFR address some hook takes
    uint32_t m_xdataHookFirst = 0;
    uint32_t m_xdataHookSpan = 0; // 0: no xdata hook
    uint8_t m_uartReceived = 0; // SBUF as read; a write goes out instead
    std::array<uint8_t, kPrivateSize> m_private{};
    uint32_t m_privateWritten = 0; // bit per private byte the debugger wrote since the halt
    bool m_halted = false;
    bool m_skipBreakpoint = false;
};

} // namespace qm::sim
