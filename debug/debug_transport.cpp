/*
 * Turns run, halt, step and halt-poll requests into calls on one board protocol, through a C2 or a
 * JTAG back-end. DebugTransports builds both, and select picks one from the link state it is
 * given. A poll is beginPoll followed by finishPoll, and pollHalted simply runs the two back to
 * back. The back-ends keep references, so the protocol and the link state must outlive them.
 */
#include "debug_transport.h"

#include "adapter/board_protocol.h"
#include "adapter/link_state.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/debug_flags.h"
#include "debug/stack_state.h"

namespace qm::debug {

namespace j = wire::jtag;
namespace st = adapter::status;

AdapterStatus DebugTransport::pollHalted(bool &halted)
{
    // Cleared first because a failed beginPoll returns before finishPoll could set it.
    halted = false;
    const AdapterStatus r = beginPoll();
    return r < 0 ? r : finishPoll(halted);
}

AdapterStatus DebugTransport::readDebugStatusRegisters(StackState &state)
{
    state = StackState{};
    return st::Ok;
}

AdapterStatus writeDirectBytes(adapter::CBoardProtocol &protocol, uint8_t address,
                               const uint8_t *data, uint32_t count)
{
    AdapterStatus r = st::Ok;
    // The address wraps within one byte: three bytes from 0xFE go to 0xFE, 0xFF and 0x00. With a
    // count of zero, data is not touched and the result is Ok.
    for (uint32_t i = 0; i < count && r >= 0; ++i)
        r = protocol.WriteSfr(uint8_t(address + i), data[i]);
    return r;
}

namespace {

class C2Transport final : public DebugTransport
{
public:
    explicit C2Transport(adapter::CBoardProtocol &p) : m_p(p) {}
    bool isC2() const override { return true; }
    AdapterStatus run() override { return m_p.C2Run(); }
    AdapterStatus halt() override { return m_p.C2Halt(); }
    AdapterStatus step() override { return m_p.C2Step(); }
    AdapterStatus beginPoll() override { return m_p.C2BeginPollHalt(); }
    AdapterStatus finishPoll(bool &halted) override
    {
        uint8_t b = 0;
        const AdapterStatus r = m_p.C2FinishPollHalt(&b);
        // A status other than Ok leaves halted false even when it is not negative, and the answer
        // must be exactly 1.
        halted = r == st::Ok && b == 1;
        return r;
    }

private:
    adapter::CBoardProtocol &m_p;
};

class JtagTransport final : public DebugTransport
{
public:
    JtagTransport(adapter::CBoardProtocol &p, const adapter::LinkState &state)
        : m_p(p)
        , m_state(state)
    { }
    bool isC2() const override { return false; }
    AdapterStatus run() override { return m_p.JtagRunControl(j::DutNormal, 0); }
    AdapterStatus halt() override { return m_p.JtagRunControl(j::DutHalt, 0); }
    AdapterStatus step() override { return m_p.JtagCmd09(); }
    AdapterStatus beginPoll() override { return m_p.JtagBeginPollHalted(); }
    AdapterStatus finishPoll(bool &halted) override
    {
        uint8_t b = 0;
        const AdapterStatus r = m_p.JtagFinishPollHalted(&b);
        // Unlike the C2 poll, any nonzero answer counts as halted.
        halted = r == st::Ok && b != 0;
        return r;
    }
    AdapterStatus leaveHalt() override { return m_p.JtagCmd09(); }
    AdapterStatus runControl(uint8_t state, uint8_t argument) override
    {
        return m_p.JtagRunControl(state, argument);
    }
    bool readDebugFlags(uint8_t &flags) override
    {
        // The family code is read through the reference on each call, so a later change in the
        // link state takes effect here.
        return ReadDebugFlags(m_p, m_state.familyCode, flags);
    }
    AdapterStatus writeDebugFlags(uint8_t value) override { return m_p.JtagWriteSfr(0, value); }
    AdapterStatus readDebugStatusRegisters(StackState &s) override
    {
        // The fields are filled only after all five reads return Ok, so a failure part way leaves
        // a zeroed record, not a mix.
        s = StackState{};
        uint32_t low = 0, high = 0, bytes = 0, count = 0, limit = 0;
        AdapterStatus r = m_p.JtagReadIndirect(0xA0, 16, &low);
        if (r == st::Ok)
            r = m_p.JtagReadIndirect(0xA1, 16, &high);
        if (r == st::Ok)
            r = m_p.JtagReadIndirect(0xB0, 9, &bytes);
        if (r == st::Ok)
            r = m_p.JtagReadIndirect(0xB1, 9, &count);
        if (r == st::Ok)
            r = m_p.JtagReadIndirect(0xB2, 11, &limit);
        if (r != st::Ok)
            return r;
        // Two 16-bit halves make one word: high 0x1234 and low 0x5678 give 0x12345678.
        s.entryMarkers = (high & 0xFFFF) << 16 | (low & 0xFFFF);
        s.byteCount = uint16_t(bytes & 0x1FF);
        s.count = uint16_t(count & 0x1FF);
        // The last read packs three values: bits 0 to 8 are the limit, bit 9 the overflow check
        // and bit 10 the underflow check. For example, 0x610 gives limit 0x10 with both checks
        // set.
        s.limit = uint16_t(limit & 0x1FF);
        s.underflowCheck = limit & 0x400;
        s.overflowCheck = limit & 0x200;
        return st::Ok;
    }

private:
    adapter::CBoardProtocol &m_p;
    const adapter::LinkState &m_state;
};

} // namespace

DebugTransports::DebugTransports(adapter::CBoardProtocol &protocol,
                                 const adapter::LinkState &state)
    : m_c2(std::make_unique<C2Transport>(protocol))
    , m_jtag(std::make_unique<JtagTransport>(protocol, state))
{ }

DebugTransports::~DebugTransports() = default;

DebugTransport &DebugTransports::select(const adapter::LinkState &state)
{
    // The returned reference is valid only as long as this object lives.
    return state.isC2() ? *m_c2 : *m_jtag;
}

} // namespace qm::debug
