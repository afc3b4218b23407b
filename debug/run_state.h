#pragma once

#include "adapter/connect_road.h"

#include <cstdint>
#include <string>

namespace qm::debug {

// The state of the target core as the debugger last set it. The numbers are the bytes the
// adapter road and the status bar use.
enum class RunState : std::uint8_t {
    Running = adapter::runstate::Running,
    Halted = adapter::runstate::Halted,
    Reset = adapter::runstate::Reset,
    CoreReset = adapter::runstate::CoreReset,
    CoreSuspend = adapter::runstate::CoreSuspend,
    FlashErased = adapter::runstate::FlashErased,
    Watching = adapter::runstate::Watching,
    Unknown = adapter::runstate::Unknown,
};

// A byte from the road as a state; bytes the enum does not name read as Unknown.
RunState runStateFromByte(std::uint8_t value);
constexpr std::uint8_t toByte(RunState state) { return std::uint8_t(state); }

// Whether a change is one of the debugger's lifecycle: connect, run and halt, the JTAG reset, the
// flash sequences and their way back, Erase Code Space and its report, failures and disconnects.
bool isAllowedTransition(RunState from, RunState to);

// The status-bar text of a state (pane 5), "Connected" for Unknown.
std::string runStateText(RunState state);

// Holds the run state. Every change is made; one the lifecycle does not list is logged, so an
// unexpected path shows without stopping the debugger.
class RunStateCell
{
public:
    RunState state() const { return m_state; }
    void notifyRunState(RunState to);
    void notifyRunState(std::uint8_t to) { notifyRunState(runStateFromByte(to)); }
    // Changes the lifecycle did not list, since creation.
    int unlistedChanges() const { return m_unlisted; }

private:
    RunState m_state = RunState::Unknown;
    int m_unlisted = 0;
};

} // namespace qm::debug
