#pragma once

#include <cstdint>

// A stand-in for the run state of the connect road, which brings the real one; only the byte
// values the run commands need.
namespace qm::debug::standin {

enum class RunState : uint8_t {
    Running = 0,
    Halted = 1,
    Reset = 2,
    CoreReset = 3,
    CoreSuspend = 4,
    FlashErased = 5,
    Watching = 0x81,
    Failed = 0xFF,
};

constexpr bool isRunningState(RunState s)
{
    return s == RunState::Running || s == RunState::Watching;
}

} // namespace qm::debug::standin
