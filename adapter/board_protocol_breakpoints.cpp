/*
 * Sets the target's hardware breakpoints over either debug interface. JTAG needs one write of the
 * enable mask, while C2 first clears the enables and then writes each selected address and
 * switches it on. The register layout is looked up by family code, and the C2 breakpoint writes go
 * through writeOnPage, which settles how the SFR page is reached.
 */
#include "board_protocol.h"

#include "platform/qm_assert.h"
#include "adapter/wire/adapter_wire.h"
#include "devices/family_capabilities.h"

namespace qm::adapter {

using devices::BreakpointLayout;
using devices::kUnpagedSfr;

// The order of the tests is the priority: the layout's demand for 0xA7 wins over the caller's
// pagedWrite, which in turn also receives unpaged registers and must handle kUnpagedSfr itself.
static AdapterStatus writeOnPage(CBoardProtocol &p, const BreakpointContext &c, uint8_t sfr,
                                 uint8_t value, uint16_t page, bool viaA7)
{
    if (viaA7)
        return p.C2WritePagedSfr(sfr, value, 0xA7, uint8_t(page));
    if (c.pagedWrite)
        return c.pagedWrite(sfr, value, page);
    if (page == kUnpagedSfr)
        return p.C2WriteSfr(sfr, value);
    return p.C2WritePagedSfr(sfr, value, 0xA7, uint8_t(page));
}

AdapterStatus CBoardProtocol::SetHardwareBreakpoints(uint16_t enableMask,
                                                     const BreakpointContext &context)
{
    return byInterface([&] { return c2SetHardwareBreakpoints(enableMask, context); },
                       [&] {
                           // Only the enable mask is written here; the breakpoint addresses must
                           // be written separately, as WriteBreakpointAddressRegisters does.
                           return JtagWriteIndirect(wire::jtag::IrBreakpointEnable, 16,
                                                    enableMask);
                       });
}

AdapterStatus CBoardProtocol::c2SetHardwareBreakpoints(uint16_t enableMask,
                                                       const BreakpointContext &context)
{
    const uint16_t f = m_state.familyCode;
    const BreakpointLayout lay = devices::breakpointLayout(f);
    AdapterStatus r = status::Ok;
    // Old enables are cleared before any address changes. One control register takes a single
    // zero; without it, the high byte of every address pair is zeroed.
    if (lay.control) {
        r = writeOnPage(*this, context, lay.control, 0, lay.page, lay.pagedThroughA7);
    } else {
        for (uint8_t reg : context.registers) {
            r = writeOnPage(*this, context, uint8_t(reg + 1), 0, lay.page, false);
            if (r != status::Ok)
                break;
        }
    }
    // An empty mask means that everything is to be off, which the clearing above has already done.
    if (r != status::Ok || enableMask == 0)
        return r;
    uint8_t control = 0;
    for (const HwBreakpoint &bp : context.breakpoints) {
        if (!(bp.maskBit & enableMask))
            continue;
        // Bits 4 to 7 flag slots whose address lies in a bank above 1; slot 2 gives 0x40. The flag
        // reaches the target with the control write below.
        if (devices::hasBreakpointBankBits(f) && GetCodeBank(bp.address) > 1)
            control = uint8_t(control | 1u << (4 + (bp.slot & 3)));
        r = C2WriteBreakpointAddress(bp.address, bp.slot, true, context);
        if (r != status::Ok)
            return r;
        if (lay.control) {
            // The value accumulates, so enabling one slot keeps the earlier ones on: slot 0 and
            // then slot 2 write 0x01 and 0x05. The address is already in place at this point.
            control = uint8_t(control | 1u << (bp.slot & 7));
            r = writeOnPage(*this, context, lay.control, control, lay.page, lay.pagedThroughA7);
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
    const BreakpointLayout lay = devices::breakpointLayout(m_state.familyCode);
    // One register pair behind a slot select serves up to eight slots; the others have four.
    QM_ASSERT(slot < (lay.slotSelect ? 8 : 4), return status::InvalidArgument);
    uint8_t low = lay.slotSelect ? lay.sharedLow : context.registers[slot];
    // The slot must be selected first, since the shared register pair then refers to that slot.
    if (lay.slotSelect) {
        const AdapterStatus r = C2WriteSfr(lay.slotSelect, slot);
        if (r != status::Ok)
            return r;
    }
    const uint16_t page = context.addressPage.value_or(lay.page);
    uint8_t high = uint8_t((address >> 8) & 0xFF);
    // Here bit 7 of the high byte is the enable and replaces address bit 15: 0x1234 is written as
    // low 0x34, high 0x92.
    if (enabled && lay.highBitEnables())
        high |= 0x80;
    const AdapterStatus r =
        writeOnPage(*this, context, low, uint8_t(address), page, lay.pagedThroughA7);
    if (r != status::Ok)
        return r;
    // The high byte goes last, so an enable bit in it takes effect only once the low byte is
    // written.
    return writeOnPage(*this, context, uint8_t(low + 1), high, page, lay.pagedThroughA7);
}

} // namespace qm::adapter
