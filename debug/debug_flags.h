#pragma once

#include "adapter/board_protocol.h"
#include "adapter/status_codes.h"
#include "debug/run_state.h"

#include <cstdint>

namespace qm::debug {

// Bits of the debug flag register the status poll reads.
inline constexpr std::uint8_t kFlagBreakpoint = 0x04;
inline constexpr std::uint8_t kFlagStackError = 0x08;
inline constexpr std::uint8_t kFlagWatchpoint = 0x10;

// The debug flag register: SFR 0xB6 on families 5-7, else 0x97 (read on the current page).
std::uint8_t debugFlagSfr(std::uint16_t family);
bool ReadDebugFlags(adapter::CBoardProtocol &protocol, std::uint16_t family, std::uint8_t &flags);

// The watchdog control register takes these two bytes, in this order, to stop the watchdog.
inline constexpr std::uint8_t kWatchdogControlSfr = 0xFF;
inline constexpr std::uint8_t kWatchdogDisableKey1 = 0xDE;
inline constexpr std::uint8_t kWatchdogDisableKey2 = 0xAD;

// Over JTAG: stops the target's watchdog through scan writes, then halts and polls once. A
// failed halt leaves the run state Unknown. Returns the last status.
adapter::AdapterStatus JtagDisableWatchdogAndHalt(adapter::CBoardProtocol &protocol,
                                                  RunStateCell &runState);

} // namespace qm::debug
