#pragma once

#include "debug/run_state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qm::debug {

// What the status bar shows of the debug state.
struct StatusInputs
{
    bool connected = false;
    bool targetRunning = false;
    bool multipleStep = false; ///< a Step Over or a Multiple Step is under way
    bool stepOver = false;     ///< ... and it is a Step Over, whose steps and runs show no text
    RunState runState = RunState::Unknown;
    std::uint16_t pc = 0;
    bool watchpointsEnabled = false;
    bool watchpointMatch = false;
    bool usbAdapter = false;
    std::string adapterSerial;
    int serialPort = 0;
    std::uint16_t family = 0;
    bool readSfrPage = false;
    // The page register as read for pane 1; empty when the read failed.
    std::optional<std::uint8_t> sfrPage;
};

// How pane 1 gets its page: from the halt copy of the page register, from the live register, or
// it is not shown at all.
enum class SfrPageSource { HaltCopy, LiveRegister, None };
SfrPageSource sfrPageSourceFor(std::uint16_t family);

struct StatusPanes
{
    std::string runText;     // pane 5
    std::string pcText;      // pane 3
    std::string watchText;   // pane 4
    std::string adapterText; // pane 6
    // Pane 1; empty optional leaves the pane as it is.
    std::optional<std::string> sfrPageText;
    // Flash Erased is reported once to the Build pane and the state then reads Halted.
    bool reportFlashErased = false;
    RunState nextRunState = RunState::Unknown;
};

// The pane texts for one status-bar update. Pure: the caller reads the page beforehand when
// sfrPageSourceFor(family) is not None and readSfrPage is set.
StatusPanes statusPanes(const StatusInputs &in);

} // namespace qm::debug
