#include "board_protocol.h"

#include "platform/qm_assert.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <initializer_list>

namespace qm::adapter {

namespace {

constexpr uint16_t Unpaged = 256;

struct BreakpointLayout
{
    uint16_t page;   // SFR page of the breakpoint registers, Unpaged for none
    uint8_t control; // breakpoint control register, 0 for none
    bool viaA7;      // paged through SFR 0xA7 by the protocol itself
};

bool in(uint16_t f, std::initializer_list<uint16_t> list)
{
    return std::find(list.begin(), list.end(), f) != list.end();
}

BreakpointLayout layoutOf(uint16_t f)
{
    if (f == 11)
        return {15, 0, false};
    if (in(f, {12, 14, 17, 18, 19, 23, 24, 25, 26, 38}))
        return {1, 0, false};
    if (in(f, {16, 27}))
        return {0, 0, false};
    if (in(f, {15, 21, 40, 44, 51}))
        return {1, 0xE5, false};
    if (in(f, {22, 31, 37, 41, 42, 46, 47, 48, 50, 52, 54}))
        return {1, 0xF4, false};
    if (f == 49)
        return {Unpaged, 0xF4, false};
    if (in(f, {28, 32, 33, 34}))
        return {1, 0xD6, false};
    if (f == 39)
        return {0, 0xD6, false};
    if (in(f, {30, 35}))
        return {1, 0xCB, true};
    if (f == 36)
        return {Unpaged, 0xF1, false};
    if (f == 43)
        return {1, 0xCD, false};
    if (f == 45)
        return {0, 0xF9, false};
    if (in(f, {53, 56}))
        return {0, 0xFD, false};
    return {Unpaged, 0, false}; // 13, 20, 29, 55, below 11, above 56
}

// Families whose enabled breakpoints carry bit 7 in their high address register.
bool highBitEnables(uint16_t f)
{
    const bool hasControl = in(f, {15, 21, 22, 28, 30, 31, 32, 33, 34, 35, 36, 37, 39, 41, 42,
                                   43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 56});
    return !hasControl && f != 40;
}

} // namespace

static AdapterStatus writeOnPage(CBoardProtocol &p, const BreakpointContext &c, uint8_t sfr,
                                 uint8_t value, uint16_t page, bool viaA7)
{
    if (viaA7)
        return p.C2WritePagedSfr(sfr, value, 0xA7, uint8_t(page));
    if (c.pagedWrite)
        return c.pagedWrite(sfr, value, page);
    if (page == Unpaged)
        return p.C2WriteSfr(sfr, value);
    return p.C2WritePagedSfr(sfr, value, 0xA7, uint8_t(page));
}

AdapterStatus CBoardProtocol::SetHardwareBreakpoints(uint16_t enableMask,
                                                     const BreakpointContext &context)
{
    if (!m_state.isC2())
        return JtagWriteIndirect(wire::jtag::IrBreakpointEnable, 16, enableMask);
    const uint16_t f = m_state.familyCode;
    const BreakpointLayout lay = layoutOf(f);
    AdapterStatus r = status::Ok;
    if (lay.control) {
        r = writeOnPage(*this, context, lay.control, 0, lay.page, lay.viaA7);
    } else {
        for (uint8_t reg : context.registers) {
            r = writeOnPage(*this, context, uint8_t(reg + 1), 0, lay.page, false);
            if (r != status::Ok)
                break;
        }
    }
    if (r != status::Ok || enableMask == 0)
        return r;
    uint8_t control = 0;
    for (const HwBreakpoint &bp : context.breakpoints) {
        if (!(bp.maskBit & enableMask))
            continue;
        if ((f == 32 || f == 42) && GetCodeBank(bp.address) > 1)
            control = uint8_t(control | 1u << (4 + (bp.slot & 3)));
        r = C2WriteBreakpointAddress(bp.address, bp.slot, true, context);
        if (r != status::Ok)
            return r;
        if (lay.control) {
            control = uint8_t(control | 1u << (bp.slot & 7));
            r = writeOnPage(*this, context, lay.control, control, lay.page, lay.viaA7);
            if (r != status::Ok)
                return r;
        }
    }
    return status::Ok;
}

AdapterStatus CBoardProtocol::C2WriteBreakpointAddress(uint32_t address, uint8_t slot,
                                                       bool enabled,
                                                       const BreakpointContext &context)
{
    QM_ASSERT(slot < 4, return status::InvalidArgument);
    const uint16_t f = m_state.familyCode;
    const BreakpointLayout lay = layoutOf(f);
    uint8_t low = context.registers[slot];
    AdapterStatus r = status::Ok;
    if (f == 36) {
        // One register pair serves every slot: the slot number selects it first.
        r = C2WriteSfr(0xF3, slot);
        if (r != status::Ok)
            return r;
        low = 0xF4;
    }
    uint8_t high = uint8_t((address >> 8) & 0xFF);
    if (enabled && highBitEnables(f))
        high |= 0x80;
    const uint16_t page = (f == 39 || f == 53) ? 0 : lay.page;
    r = writeOnPage(*this, context, low, uint8_t(address), page, lay.viaA7);
    if (r != status::Ok)
        return r;
    return writeOnPage(*this, context, uint8_t(low + 1), high, page, lay.viaA7);
}

} // namespace qm::adapter
