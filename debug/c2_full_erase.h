#pragma once

#include "adapter/board_protocol.h"
#include "adapter/status_codes.h"

#include <chrono>
#include <cstdint>

namespace qm::debug {

// Every command succeeded but the final status byte does not confirm the erase (bit 6 clear on a
// family that sets it). Callers tell this from success.
inline constexpr adapter::AdapterStatus kEraseNotConfirmed = 3;

// The longest busy wait of the full erase: as long as the slowest user-space erase.
inline constexpr std::chrono::milliseconds kC2FullEraseBusyBound{15000};

// The C2 flash interface's unlock values (unconfirmed: the simulator takes any). One place only.
inline constexpr std::uint8_t kC2ProgrammingEnable[2] = {0x02, 0x01};
inline constexpr std::uint8_t kC2FlashKey[2] = {0xA5, 0xF1};
inline constexpr std::uint8_t kC2EraseStartCode = 0x03;

// Tables by the family code the C2 device-id register returns.
bool IsOtpDeviceId(std::uint8_t id);
std::uint8_t GetC2PageRegister(std::uint8_t id);
bool UsesErasePageSwitch(std::uint8_t id);

/// Erases the whole flash through the C2 address and data registers. Returns the first failing
/// command's status, 0x81000011 when the busy bit stays set past `busyBound`, the final read's
/// status, or kEraseNotConfirmed. `received` gets the last status byte read.
adapter::AdapterStatus C2FullSpaceErase(adapter::CBoardProtocol &protocol,
                                        std::uint8_t *received = nullptr,
                                        std::chrono::milliseconds busyBound
                                        = kC2FullEraseBusyBound);

} // namespace qm::debug
