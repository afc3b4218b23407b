/*
 * Models the chip behind the adapter: an 8051-style core with its code flash, lock bytes, xdata
 * and SFRs, and the debug logic that halts, steps and watches it. Halting copies core registers
 * into a private RAM; the host reads and edits the copies there, and resuming loads back only the
 * edited ones. advance() runs instructions until a breakpoint or watchpoint halts the core again.
 * SFR accesses try attached hooks first, then the registers with a behavior of their own, and end
 * in plain storage chosen by the current page.
 */
#include "sim/target_model.h"

#include <algorithm>

namespace qm::sim {

// Page storage is allocated only for families with a page register; elsewhere an empty m_sfrPages
// is the test for an unpaged part.
TargetModel::TargetModel(const FamilyRow &family)
    : m_family(family)
    , m_code(family.codeSize, 0xFF)
    , m_xdata(0x10000, 0)
    , m_sfrPages(family.sfrPageRegister != 0 ? 256 : 0)
    , m_scratch(family.scratchSize, 0xFF)
{
    resetCore();
}

void TargetModel::resetCore()
{
    // The breakpoint SFR pairs belong to the debug logic: a target reset keeps them.
    std::array<std::array<uint8_t, 2>, 4> breakpoints{};
    // A low address of 0 marks an unused slot. JTAG rows have only such slots, so nothing is
    // carried over for them here.
    for (size_t n = 0; n < breakpoints.size(); ++n) {
        uint8_t low = m_family.breakpointLowSfrs[n];
        if (low != 0)
            breakpoints[n] = {sfrCell(low), sfrCell(uint8_t(low + 1))};
    }
    // This register is reached by its explicit page, since it need not be shared: family 15 has it
    // at 0xE5 on page 1 only.
    uint8_t control = 0;
    if (m_family.breakpointControl != 0)
        control = sfrCellOnPage(m_family.breakpointControl, m_family.breakpointControlPage);
    m_sfr.fill(0);
    for (auto &page : m_sfrPages)
        page.fill(0);
    m_sfr[sfr::kSp - 0x80] = 0x07;
    for (uint8_t port : {sfr::kP0, sfr::kP1, sfr::kP2, sfr::kP3})
        m_sfr[port - 0x80] = 0xFF;
    for (size_t n = 0; n < breakpoints.size(); ++n) {
        uint8_t low = m_family.breakpointLowSfrs[n];
        if (low != 0) {
            sfrCell(low) = breakpoints[n][0];
            sfrCell(uint8_t(low + 1)) = breakpoints[n][1];
        }
    }
    if (m_family.breakpointControl != 0)
        sfrCellOnPage(m_family.breakpointControl, m_family.breakpointControlPage) = control;
    m_core.reset();
    // A reset while halted refreshes the copies and forgets pending edits, so a later resume()
    // does not load values from before the reset.
    if (m_halted)
        writeCopies();
}

// The order here is the private RAM layout that resume() and liveValueOfCopy() rely on: PC low and
// high, ACC, PSW, three RAM bytes, DPL, DPH. The RAM bytes are addresses 0 to 2, whichever
// register bank PSW selects.
void TargetModel::writeCopies()
{
    uint16_t pc = m_core.pc;
    const uint8_t core[kCoreCopies] = {uint8_t(pc), uint8_t(pc >> 8), m_core.acc(), m_core.psw(),
                                       m_core.iram[0], m_core.iram[1], m_core.iram[2],
                                       readSfr(sfr::kDpl), readSfr(sfr::kDph)};
    std::copy(core, core + kCoreCopies, m_private.begin());
    for (const auto &[sfrAddress, slot] : m_family.savedSfrs) {
        if (sfrAddress != 0)
            m_private[slot - kPrivateBase] = readSfr(sfrAddress);
    }
    // One bit per private byte records a host write since the halt; fresh copies start with none.
    m_privateWritten = 0;
}

void TargetModel::halt()
{
    if (m_halted)
        return;
    m_halted = true;
    writeCopies();
}

void TargetModel::resume()
{
    if (!m_halted)
        return;
    auto written = [this](int i) { return (m_privateWritten >> i) & 1; };
    const std::array<uint8_t, kPrivateSize> &c = m_private;
    // Writing one half of the PC is enough, because the other half still holds its value from the
    // halt: with the PC at 0x1234, writing 0x00 to the low byte resumes at 0x1200.
    if (written(0) || written(1))
        m_core.pc = uint16_t(c[1] << 8 | c[0]);
    if (written(2))
        m_core.setAcc(c[2]);
    if (written(3))
        m_core.setPsw(c[3]);
    for (int r = 0; r < 3; ++r) {
        if (written(4 + r))
            m_core.iram[size_t(r)] = c[size_t(4 + r)];
    }
    if (written(7))
        writeSfr(sfr::kDpl, c[7]);
    if (written(8))
        writeSfr(sfr::kDph, c[8]);
    for (const auto &[sfrAddress, slot] : m_family.savedSfrs) {
        if (sfrAddress != 0 && written(slot - kPrivateBase))
            writeSfr(sfrAddress, c[size_t(slot - kPrivateBase)]);
    }
    m_halted = false;
    // Lets the first instruction run even if a breakpoint sits on it; otherwise a run started from
    // a breakpoint would stop again at once.
    m_skipBreakpoint = true;
}

// Goes through resume() so that edited registers take effect before the instruction, then halts
// again with fresh copies. No breakpoint is tested before the step, only at the address it lands
// on.
void TargetModel::stepOne()
{
    if (!m_halted)
        return;
    resume();
    m_core.step();
    m_halted = true;
    writeCopies();
    // A step that lands on a breakpoint reports it, so a multiple step stops there.
    if (breakpointAt(m_core.pc))
        debugFlags |= 0x04;
}

bool TargetModel::watchpointsArmed() const
{
    // Only the JTAG debug logic has comparators; on C2 rows those private bytes are copies.
    return m_family.iface == DebugInterface::Jtag
           && (m_private[m_family.watchControl - kPrivateBase] & 0x80) != 0;
}

// Breakpoints are tested before an instruction and watchpoints after it. True means one of them
// halted the core; false means the budget ran out or the core was halted already.
bool TargetModel::advance(int budget)
{
    // Read once for the whole run, since debug writes reach the private RAM only while halted.
    const bool watching = watchpointsArmed();
    for (int i = 0; i < budget && !m_halted; ++i) {
        if (!m_skipBreakpoint && breakpointAt(m_core.pc)) {
            debugFlags |= 0x04;
            halt();
            return true;
        }
        m_skipBreakpoint = false;
        m_core.step();
        deliverUart();
        if (watching && watchpointsMatch()) {
            debugFlags |= 0x10;
            halt();
            return true;
        }
    }
    return false;
}

// The copies are stale while the core runs, so a watchpoint naming one needs the register behind
// it. On family 5, private address 0x33 leads to SFR 0x8F.
uint8_t TargetModel::liveValueOfCopy(uint8_t address)
{
    switch (address) {
    case 0x22:
        return m_core.acc();
    case 0x23:
        return m_core.psw();
    case 0x24:
    case 0x25:
    case 0x26:
        return m_core.iram[size_t(address - 0x24)];
    case 0x27:
        return readSfr(sfr::kDpl);
    case 0x28:
        return readSfr(sfr::kDph);
    default:
        break;
    }
    for (const auto &[sfrAddress, slot] : m_family.savedSfrs) {
        if (sfrAddress != 0 && slot == address)
            return readSfr(sfrAddress);
    }
    // An SFR that has no copy is compared live.
    if (address >= 0x80)
        return readSfr(address);
    return m_core.iram[address];
}

bool TargetModel::watchpointsMatch()
{
    const uint8_t control = m_private[m_family.watchControl - kPrivateBase] & 0x7F;
    const uint8_t enable = m_private[m_family.watchEnable - kPrivateBase];
    // The host encodes count and all/any by the debug logic's version.
    int count;
    bool all;
    // Two comparators that must both match are 0x22 in the newer form and 0x20 in the older one;
    // 0x04 in the older form means either of two.
    if (dsrVersion > 4) {
        count = control >> 4;
        all = control & 0x02;
    } else if ((control & 0x0F) == 0) {
        count = control >> 4;
        all = true;
    } else {
        count = ((control >> 2) & 3) + 1;
        all = false;
    }
    // Four comparators fill 0x3F down to 0x34. A count of zero must return early, or the test for
    // all would hold with nothing compared.
    count = std::min(count, 4);
    if (count == 0)
        return false;
    int matches = 0;
    for (int n = 0; n < count; ++n) {
        // Comparator n: address, value, mask downwards from 0x3F.
        size_t top = size_t(0x3F - 3 * n - kPrivateBase);
        uint8_t address = m_private[top], value = m_private[top - 1], mask = m_private[top - 2];
        bool copy = enable & (0x10 << n); // the address names a debug copy
        uint8_t actual;
        if (copy)
            actual = liveValueOfCopy(address);
        else
            actual = address < 0x80 ? m_core.iram[address] : readSfr(address);
        // Only bits set in the mask take part, so a mask of 0 compares equal whatever the value.
        // The low half of the enable byte reverses the result per comparator.
        bool equal = (actual & mask) == (value & mask);
        bool notEqual = enable & (1 << n);
        if (equal != notEqual)
            ++matches;
    }
    return all ? matches == count : matches > 0;
}

// Reads the breakpoint registers through the raw cells, so that testing them triggers no hook and
// moves no data pointer.
bool TargetModel::breakpointAt(uint16_t pc)
{
    if (m_family.iface == DebugInterface::Jtag) {
        for (int n = 0; n < kBreakpointSlots; ++n) {
            if ((jtagBreakpointEnable >> n & 1) && (jtagBreakpointAddress[n] & 0xFFFF) == pc)
                return true;
        }
        return false;
    }
    uint8_t control = 0;
    if (m_family.breakpointControl != 0)
        control = sfrCellOnPage(m_family.breakpointControl, m_family.breakpointControlPage);
    for (size_t n = 0; n < m_family.breakpointLowSfrs.size(); ++n) {
        uint8_t low = m_family.breakpointLowSfrs[n];
        if (low == 0)
            continue;
        uint8_t hi = sfrCell(uint8_t(low + 1));
        if (m_family.breakpointControl != 0) {
            // With a control register both bytes are address. In the other form bit 7 of the high
            // byte is the enable, so 0x92 and 0x34 stop at 0x1234 and only addresses below 0x8000
            // can be reached.
            if ((control >> n & 1) && uint16_t(hi << 8 | sfrCell(low)) == pc)
                return true;
        } else if ((hi & 0x80) && uint16_t((hi & 0x7F) << 8 | sfrCell(low)) == pc) {
            return true;
        }
    }
    return false;
}

uint8_t TargetModel::readDirectDebug(uint8_t address)
{
    // While halted the private RAM hides the internal RAM at the same addresses, so this test must
    // come first. While running, the same addresses reach the internal RAM.
    if (m_halted && address >= kPrivateBase && address < kPrivateBase + kPrivateSize)
        return m_private[address - kPrivateBase];
    if (address < 0x80)
        return m_core.iram[address];
    if (m_family.debugFlagSfr != 0 && address == m_family.debugFlagSfr)
        return debugFlags;
    return readSfr(address);
}

void TargetModel::writeDirectDebug(uint8_t address, uint8_t value)
{
    if (m_halted && address >= kPrivateBase && address < kPrivateBase + kPrivateSize) {
        m_private[address - kPrivateBase] = value;
        // Marks the byte so that resume() loads it into the core; an unmarked copy is ignored
        // there.
        m_privateWritten |= uint32_t(1) << (address - kPrivateBase);
        return;
    }
    if (address < 0x80) {
        m_core.iram[address] = value;
        return;
    }
    if (m_family.debugFlagSfr != 0 && address == m_family.debugFlagSfr) {
        debugFlags = value;
        return;
    }
    writeSfr(address, value);
}

// Unused entries of the list are 0 and match no SFR, as those start at 0x80. The page register
// itself counts as shared, because sfrCell() reads it from the common storage to find the page.
bool TargetModel::onEveryPage(uint8_t address) const
{
    for (uint8_t shared : m_family.allPageSfrs) {
        if (shared == address)
            return true;
    }
    return address == m_family.sfrPageRegister;
}

// Gives the raw storage, without hooks or side effects. There are 256 pages, so whatever the page
// register holds is a valid index.
uint8_t &TargetModel::sfrCell(uint8_t address)
{
    if (m_sfrPages.empty() || onEveryPage(address))
        return m_sfr[address & 0x7F];
    return m_sfrPages[m_sfr[m_family.sfrPageRegister & 0x7F]][address & 0x7F];
}

uint8_t &TargetModel::sfrCellOnPage(uint8_t address, uint8_t page)
{
    if (m_sfrPages.empty() || onEveryPage(address))
        return m_sfr[address & 0x7F];
    return m_sfrPages[page][address & 0x7F];
}

uint16_t TargetModel::xdataPointer()
{
    return uint16_t(sfrCell(m_family.xadrh) << 8 | sfrCell(m_family.xadrl));
}

// Newer hooks go to the front and win where two overlap. The hook is kept by pointer and must
// outlive its use here. The bitmap ignores pages and only spares unhooked addresses the search:
// 0xC6 sets bit 6 of word 3.
void TargetModel::attachSfrHook(uint8_t address, int page, SfrHook &hook)
{
    m_sfrHooks.insert(m_sfrHooks.begin(), SfrHookEntry{address, page, &hook});
    m_sfrHooked[address >> 6] |= uint64_t(1) << (address & 63);
}

void TargetModel::attachXdataHook(uint16_t first, uint32_t count, XdataHook &hook)
{
    if (count == 0)
        return;
    m_xdataHooks.insert(m_xdataHooks.begin(), XdataHookEntry{first, count, &hook});
    // The span is one range around all hooks: 0x10 bytes at 0x1000 and 0x100 at 0x2000 give a
    // first address of 0x1000 and a span of 0x1100. Addresses in the gap find no hook and use
    // plain memory.
    uint32_t low = first, high = first + count;
    if (m_xdataHookSpan != 0) {
        low = std::min(low, m_xdataHookFirst);
        high = std::max(high, m_xdataHookFirst + m_xdataHookSpan);
    }
    m_xdataHookFirst = low;
    m_xdataHookSpan = high - low;
}

uint8_t TargetModel::currentPage()
{
    return m_sfrPages.empty() ? 0 : m_sfr[m_family.sfrPageRegister & 0x7F];
}

SfrHook *TargetModel::sfrHook(uint8_t address)
{
    const int page = currentPage();
    for (const SfrHookEntry &e : m_sfrHooks) {
        if (e.address == address && (e.page == kEveryPage || e.page == page))
            return e.hook;
    }
    return nullptr;
}

XdataHook *TargetModel::xdataHook(uint16_t address)
{
    for (const XdataHookEntry &e : m_xdataHooks) {
        if (address >= e.first && uint32_t(address - e.first) < e.count)
            return e.hook;
    }
    return nullptr;
}

uint8_t TargetModel::hookedReadXdata(uint16_t address)
{
    if (XdataHook *hook = xdataHook(address))
        return hook->readXdata(address);
    return m_xdata[address];
}

void TargetModel::hookedWriteXdata(uint16_t address, uint8_t value)
{
    if (XdataHook *hook = xdataHook(address))
        hook->writeXdata(address, value);
    else
        m_xdata[address] = value;
}

// Reading can change state: the data port advances its pointer and a hook may act. A hook takes
// precedence over the built-in registers.
uint8_t TargetModel::readSfr(uint8_t address)
{
    if (sfrHooked(address)) {
        if (SfrHook *hook = sfrHook(address))
            return hook->readSfr(address, currentPage());
    }
    if (m_family.xramSize != 0 && address == m_family.xdataPort) {
        // The data port reads on-chip xdata and moves the pointer on.
        uint16_t p = xdataPointer();
        // Only the access wraps at the size of the on-chip memory; the pointer counts on in 16
        // bits. With 2048 bytes, pointer 0x0801 reads byte 1 and becomes 0x0802.
        uint8_t v = readXdata(uint16_t(p % m_family.xramSize));
        p = uint16_t(p + 1);
        sfrCell(m_family.xadrl) = uint8_t(p);
        sfrCell(m_family.xadrh) = uint8_t(p >> 8);
        return v;
    }
    if (m_family.iface == DebugInterface::C2 && address == m_family.lockSfr) {
        // An erased lock byte of 0xFF thus reads as 0x00 on complemented parts and as 0xFF on
        // family 12.
        const uint8_t lock = codeByte(m_family.lockRead);
        return m_family.lockSfrComplemented ? uint8_t(~lock) : lock;
    }
    if (address == sfr::kSbuf)
        return m_uartReceived;
    return sfrCell(address);
}

void TargetModel::deliverUart()
{
    if (uartPending.empty())
        return;
    uint8_t scon = sfrCell(sfr::kScon);
    // A byte is delivered only with the receiver enabled (0x10) and the receive flag (0x01) clear,
    // so one the program has not yet acknowledged is not overwritten.
    if (!(scon & 0x10) || (scon & 0x01))
        return;
    m_uartReceived = uartPending.front();
    uartPending.pop_front();
    sfrCell(sfr::kScon) = uint8_t(scon | 0x01);
}

void TargetModel::writeSfr(uint8_t address, uint8_t value)
{
    if (sfrHooked(address)) {
        if (SfrHook *hook = sfrHook(address)) {
            hook->writeSfr(address, currentPage(), value);
            return;
        }
    }
    if (address == sfr::kSbuf) {
        // Nobody may be reading the line: keep only the latest bytes.
        if (uartSent.size() >= 4096)
            uartSent.pop_front();
        uartSent.push_back(value);
        // The transmit flag is set at once, so a program waiting for the end of the transmission
        // continues without delay.
        sfrCell(sfr::kScon) |= 0x02;
        return;
    }
    if (m_family.xramSize != 0 && address == m_family.xdataPort) {
        uint16_t p = xdataPointer();
        writeXdata(uint16_t(p % m_family.xramSize), value);
        p = uint16_t(p + 1);
        sfrCell(m_family.xadrl) = uint8_t(p);
        sfrCell(m_family.xadrh) = uint8_t(p >> 8);
        return;
    }
    sfrCell(address) = value;
}

// Addresses past the end read like erased flash.
uint8_t TargetModel::codeByte(uint32_t address) const
{
    return address < m_code.size() ? m_code[address] : 0xFF;
}

bool TargetModel::locked() const
{
    return codeByte(m_family.lockRead) != 0xFF || codeByte(m_family.lockWrite) != 0xFF;
}

// Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30, and the result is still
// true. False means out of range or locked.
bool TargetModel::programByte(uint32_t address, uint8_t value)
{
    if (address >= m_code.size())
        return false;
    // A lock byte may always be programmed (that is how a part gets locked); the rest of the
    // user space only while unlocked.
    if (locked() && address != m_family.lockRead && address != m_family.lockWrite)
        return false;
    m_code[address] &= value;
    return true;
}

void TargetModel::erasePage(uint32_t address)
{
    if (address >= m_code.size())
        return;
    // Rounds down to the page start, so 0x7DFF erases 0x7C00 to 0x7DFF. The end is capped because
    // family 0 finishes in a partial page at 0x8080.
    uint32_t start = address / m_family.pageSize * m_family.pageSize;
    uint32_t end = std::min<uint32_t>(start + m_family.pageSize, uint32_t(m_code.size()));
    // Erasing the lock page of a locked part is how it is unlocked: the whole user space goes.
    if (locked() && m_family.lockRead >= start && m_family.lockRead < end) {
        eraseUserSpace();
        return;
    }
    if (locked() && m_family.lowerHalfLock != 0 && m_family.lowerHalfLock >= start
        && m_family.lowerHalfLock < end) {
        // On family 5 the page of 0x7FFF ends at 0x8000, so this clears the lower half and leaves
        // the lock bytes at 0xFDFE and 0xFDFF set.
        std::fill(m_code.begin(), m_code.begin() + end, 0xFF);
        return;
    }
    std::fill(m_code.begin() + start, m_code.begin() + end, 0xFF);
}

// Tells which pages a locked part still accepts for erasing; erasePage() itself does not refuse
// the others. A lowerHalfLock of 0 means there is none and must not match page 0.
bool TargetModel::erasableWhileLocked(uint32_t address) const
{
    uint32_t page = address / m_family.pageSize;
    auto samePage = [&](uint32_t lock) { return lock / m_family.pageSize == page; };
    return samePage(m_family.lockRead) || (m_family.lowerHalfLock != 0
                                           && samePage(m_family.lowerHalfLock));
}

// On family 0 this clears 0x0000 to 0x7DFF and also the 0x80 bytes from 0x8000, which lie beyond
// the reserved area.
void TargetModel::eraseUserSpace()
{
    // Everything but the reserved area, which holds the lock page on no simulated row.
    for (uint32_t a = 0; a < m_code.size(); ++a) {
        if (a < m_family.reservedStart || a >= m_family.reservedEnd)
            m_code[a] = 0xFF;
    }
}

// Stores the byte as given, past the lock and the rule that programming only clears bits.
// Addresses outside the flash are ignored.
void TargetModel::setCodeByte(uint32_t address, uint8_t value)
{
    if (address < m_code.size())
        m_code[address] = value;
}

} // namespace qm::sim
