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

// Running or Watching: the core runs.
constexpr bool isRunningState(RunState s)
{
    return s == RunState::Running || s == RunState::Watching;
}

// Whether a change is one of the debugger's lifecycle: connect, run and halt, the JTAG reset, the
// flash sequences and their way back, Erase Code Space and its report, failures and disconnects.
bool isAllowedTransition(RunState from, RunState to);

// The status-bar text of a state (pane 5), "Connected" for Unknown.
std::string runStateText(RunState state);

// A run command's sequence of steps and runs: Step Over and Multiple Step.
enum class StepSequence : std::uint8_t { None, StepOver, MultipleStep };

class RunStateCell;

// Told of every change of the cell, after it is made. The frame turns it into the Go/Stop and
// Multiple Step/Stop Stepping swaps. User-interface thread.
class RunStateObserver
{
public:
    virtual ~RunStateObserver() = default;
    virtual void runStateChanged(const RunStateCell &cell) = 0;
};

// Holds the run state and what the run commands do with the core: a run they started, a step
// in flight, a Step Over or Multiple Step under way. Running and stepping are read from here
// alone. Every change of the state is made; one the lifecycle does not list is logged, so an
// unexpected path shows without stopping the debugger.
class RunStateCell
{
public:
    RunState state() const { return m_state; }
    void notifyRunState(RunState to);
    void notifyRunState(std::uint8_t to) { notifyRunState(runStateFromByte(to)); }
    /// A run command set the core going: Running, or Watching with armed watchpoints. The run
    /// lasts until the state leaves those two. (Disconnect leaves the core running too, but no
    /// command runs it.)
    void notifyRunStarted(RunState to);
    /// A step has the core moving while the state stays Halted; so has a sequence's pause that
    /// keeps Stop live (Step Into through code without lines, Step Over between its runs).
    void notifyStepInFlight(bool inFlight);
    void notifySequence(StepSequence sequence);
    /// A failure or a lost target: state Unknown, no run, no step, no sequence.
    void notifyTargetLost();

    /// A run command's run or a step has the core moving.
    bool running() const { return m_runStarted || m_stepInFlight; }
    /// A Step Over or a Multiple Step is under way.
    bool stepping() const { return m_sequence != StepSequence::None; }
    StepSequence sequence() const { return m_sequence; }
    /// No run, no step and no sequence under way: a command may use the core.
    bool idle() const { return !running() && !stepping(); }
    /// Idle and the core not running: its registers and memories may be read and edited. A
    /// paused Step Over is not halted, though the core stands still between its runs.
    bool halted() const { return idle() && !isRunningState(m_state); }
    /// Go shows as Stop while running or stepping; Multiple Step shows as Stop Stepping while
    /// a Multiple Step is under way.
    bool offersStop() const { return running() || stepping(); }
    bool offersStopStepping() const { return m_sequence == StepSequence::MultipleStep; }

    /// The one observer; null for none. Not owned; it must outlive its registration.
    void setObserver(RunStateObserver *observer) { m_observer = observer; }
    RunStateObserver *observer() const { return m_observer; }
    // Changes the lifecycle did not list, since creation.
    int unlistedChanges() const { return m_unlisted; }

private:
    void changeState(RunState to);
    void changed();

    RunState m_state = RunState::Unknown;
    bool m_runStarted = false;
    bool m_stepInFlight = false;
    StepSequence m_sequence = StepSequence::None;
    int m_unlisted = 0;
    RunStateObserver *m_observer = nullptr;
};

// A step in flight for the scope's length.
class StepInFlight
{
public:
    explicit StepInFlight(RunStateCell &cell) : m_cell(cell) { m_cell.notifyStepInFlight(true); }
    ~StepInFlight() { m_cell.notifyStepInFlight(false); }
    StepInFlight(const StepInFlight &) = delete;
    StepInFlight &operator=(const StepInFlight &) = delete;

private:
    RunStateCell &m_cell;
};

} // namespace qm::debug
