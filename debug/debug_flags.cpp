/*
 * Reads the debug flag register of a family, and stops a JTAG target's watchdog before halting it.
 */
#include "debug/debug_flags.h"

namespace qm::debug {

std::uint8_t debugFlagSfr(std::uint16_t family)
{
    return family >= 5 && family <= 7 ? 0xB6 : 0x97;
}

bool ReadDebugFlags(adapter::CBoardProtocol &protocol, std::uint16_t family, std::uint8_t &flags)
{
    return protocol.ReadSfr(debugFlagSfr(family), &flags) >= 0;
}

adapter::AdapterStatus JtagDisableWatchdogAndHalt(adapter::CBoardProtocol &protocol,
                                                  RunStateCell &runState)
{
    constexpr std::uint8_t kDebugInstruction = 4;
    protocol.SetRunArgument(0);
    protocol.SetRunState(0x10);
    adapter::AdapterStatus r;
    // The first scan that fails ends the chain with its status, before the run-state cell is
    // changed.
    if ((r = protocol.JtagIrScan(kDebugInstruction)) < 0
        || (r = protocol.JtagWriteSfrByScan(kWatchdogControlSfr, kWatchdogDisableKey1)) < 0
        || (r = protocol.JtagWriteSfrByScan(kWatchdogControlSfr, kWatchdogDisableKey2)) < 0
        || (r = protocol.JtagIrScan(kDebugInstruction)) < 0)
        return r;
    runState.notifyRunState(RunState::Halted);
    r = protocol.JtagRunControl(1, 0);
    if (r < 0) {
        runState.notifyRunState(RunState::Unknown);
        return r;
    }
    // The polled value is dropped: the result tells whether the poll worked, not whether the core
    // has stopped.
    std::uint8_t halted = 0;
    return protocol.JtagPollHalted(&halted);
}

} // namespace qm::debug
