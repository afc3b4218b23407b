#pragma once

#include "adapter/status_codes.h"

#include <cstdint>
#include <memory>

namespace qm::adapter {
class CBoardProtocol;
struct LinkState;
} // namespace qm::adapter

namespace qm::debug {

struct StackState;

using adapter::AdapterStatus;

// Run control of one on-chip debug interface: each method is one adapter exchange (or none) of
// `CBoardProtocol`, with the protocol's reply time-out; a failure leaves the target as the
// adapter left it and the caller decides what it means. The run commands keep their own
// sequences per interface; this only names the frames. User-interface thread only.
class DebugTransport
{
public:
    virtual ~DebugTransport() = default;

    virtual bool isC2() const = 0;

    // Lets a halted target run: C2 Run 0x24, JTAG run control 0 (go).
    virtual AdapterStatus run() = 0;
    // Stops a running target: C2 Halt 0x25, JTAG run control 1 (halt).
    virtual AdapterStatus halt() = 0;
    // One instruction from the halt: C2 Step 0x26, JTAG [0x09, 0] (which a halted JTAG core
    // takes as "leave the halt state for one instruction").
    virtual AdapterStatus step() = 0;
    // One poll for a halt: C2 0x27 (answer 1), JTAG [0x13, 0] (bit 0). `halted` is false on
    // failure.
    AdapterStatus pollHalted(bool &halted);
    // The same poll in two halves, for a caller that keeps the interface running while the
    // answer is on its way: beginPoll sends the frame, finishPoll reads its answer once the
    // link has it (`CBoardIF`'s deferred reply), waiting the reply time-out at most.
    virtual AdapterStatus beginPoll() = 0;
    virtual AdapterStatus finishPoll(bool &halted) = 0;
    // JTAG [0x09, 0]: leave the halt state. C2: nothing is sent.
    virtual AdapterStatus leaveHalt() { return adapter::status::Ok; }
    // JTAG run control with a state byte (bit 7 is not sent). C2: nothing is sent.
    virtual AdapterStatus runControl(uint8_t, uint8_t) { return adapter::status::Ok; }
    // The debug flag register (0x04 breakpoint, 0x08 stack error, 0x10 watchpoint match).
    // C2 has none: false, nothing sent.
    virtual bool readDebugFlags(uint8_t &) { return false; }
    // JTAG [0x03, 2, 0x00, value]. C2: nothing is sent.
    virtual AdapterStatus writeDebugFlags(uint8_t) { return adapter::status::Ok; }
    // The stack monitor registers into a zeroed record; C2 reads nothing and returns Ok.
    virtual AdapterStatus readDebugStatusRegisters(StackState &state);
};

// Direct-space bytes written one at a time through the SFR write, as the debug logic's registers
// in the data RAM want them; the first failure ends it.
AdapterStatus writeDirectBytes(adapter::CBoardProtocol &protocol, uint8_t address,
                               const uint8_t *data, uint32_t count);

// Both back-ends over one protocol; `select` picks by the debug-interface selector when each
// command starts.
class DebugTransports
{
public:
    DebugTransports(adapter::CBoardProtocol &protocol, const adapter::LinkState &state);
    ~DebugTransports();
    DebugTransports(const DebugTransports &) = delete;
    DebugTransports &operator=(const DebugTransports &) = delete;

    DebugTransport &select(const adapter::LinkState &state);
    DebugTransport &c2() { return *m_c2; }
    DebugTransport &jtag() { return *m_jtag; }

private:
    std::unique_ptr<DebugTransport> m_c2;
    std::unique_ptr<DebugTransport> m_jtag;
};

} // namespace qm::debug
