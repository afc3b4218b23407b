#pragma once

#include "debug/peripheral_bus.h"
#include "debug/peripheral_item.h"

#include <cstdint>
#include <span>

namespace qm::debug {

// The ADC0 calibration registers 1-20 behind 0xBE (index) and 0xBD (data), with bit 0 of 0xBC
// set during the access. The window shows 22 bytes: five 12-bit values packed from registers
// 1-8 (items 0, 2, 4, 6, 8, each its low byte and then its high nibble), then registers 9-20.
inline constexpr int kAdc0CalibrationSize = 22;

/// Families whose calibration registers have this layout; on others the window shows zeros.
bool hasAdc0CalibrationLayout(int family);

AdapterStatus ReadAdc0CalibrationRegisters(PeripheralBus &bus,
                                           std::span<std::uint8_t, kAdc0CalibrationSize> out);
/// Kind 1 items are the 12-bit values, written as read-modify-writes of the two registers that
/// share their nibbles; kind 0 items (numbers 10-21) one register each.
AdapterStatus WriteAdc0CalibrationFields(PeripheralBus &bus, std::span<PeripheralItem> items);

} // namespace qm::debug
