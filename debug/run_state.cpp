#include "debug/run_state.h"

#include "platform/log.h"

#include <cstdio>

namespace qm::debug {

RunState runStateFromByte(std::uint8_t value)
{
    switch (value) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 0x81:
        return RunState(value);
    default:
        return RunState::Unknown;
    }
}

bool isAllowedTransition(RunState from, RunState to)
{
    using S = RunState;
    if (from == to)
        return true;
    switch (to) {
    case S::Unknown: // failures, failed halts and resets, disconnects
    case S::Halted:  // connect, reset, every halt, the Erase Code Space report
        return true;
    case S::Running: // Go; Disconnect
        return from != S::FlashErased;
    case S::Watching: // Go with watchpoints armed
        return from == S::Halted;
    case S::Reset: // the JTAG reset of connect and Reset, the flash sequences
        return from == S::Unknown || from == S::Halted || from == S::Running
               || from == S::Watching || from == S::CoreSuspend;
    case S::CoreReset: // family 7 passes system reset, then core reset
        return from == S::Halted || from == S::Reset || from == S::CoreSuspend;
    case S::CoreSuspend:
        return from == S::Halted || from == S::Reset || from == S::CoreReset
               || from == S::Running || from == S::Watching || from == S::Unknown;
    case S::FlashErased: // Erase Code Space, after connecting and the erase sequence
        return from == S::Halted || from == S::Reset || from == S::CoreReset
               || from == S::CoreSuspend || from == S::Unknown;
    }
    return false;
}

std::string runStateText(RunState state)
{
    switch (state) {
    case RunState::Running: return "Running";
    case RunState::Halted: return "Halted";
    case RunState::Reset: return "Reset";
    case RunState::CoreReset: return "Core Reset";
    case RunState::CoreSuspend: return "Core Suspend";
    case RunState::FlashErased: return "Flash Erased\n";
    case RunState::Watching: return "Watching";
    case RunState::Unknown: break;
    }
    return "Connected";
}

void RunStateCell::changeState(RunState to)
{
    if (!isAllowedTransition(m_state, to)) {
        ++m_unlisted;
        char text[64];
        std::snprintf(text, sizeof text, "unlisted run-state change 0x%02X -> 0x%02X",
                      unsigned(m_state), unsigned(to));
        log::warning("debug", text);
    }
    m_state = to;
    // A halt, a reset, a flash sequence or a failure ends the run a command started.
    if (!isRunningState(to))
        m_runStarted = false;
}

void RunStateCell::changed()
{
    if (m_observer)
        m_observer->runStateChanged(*this);
}

void RunStateCell::notifyRunState(RunState to)
{
    changeState(to);
    changed();
}

void RunStateCell::notifyRunStarted(RunState to)
{
    changeState(to);
    m_runStarted = isRunningState(to);
    changed();
}

void RunStateCell::notifyStepInFlight(bool inFlight)
{
    m_stepInFlight = inFlight;
    changed();
}

void RunStateCell::notifySequence(StepSequence sequence)
{
    m_sequence = sequence;
    changed();
}

void RunStateCell::notifyTargetLost()
{
    changeState(RunState::Unknown);
    m_stepInFlight = false;
    m_sequence = StepSequence::None;
    changed();
}

} // namespace qm::debug
