#pragma once

#include "devices/target_device_record.h"
#include "devices/target_reads.h"

#include <cstdint>
#include <string_view>

namespace qm::devices {

// What the chip reported when it was identified.
struct DeviceIdentity
{
    std::uint8_t dsrVersion = 0;
    std::uint8_t derivativeId = 0;
    std::uint16_t familyCode = 0;
    std::uint8_t revision = 0;
    std::uint8_t firmwareVersion = 0;  // accepted and not used
};

/// Describes a chip: fills `record` and the device-dependent `state` from the built-in tables.
/// Returns 0, kStatusUnknownFamily for family 55 and codes above 56 (nothing written), or the
/// status of the family-36 breakpoint-count read through `reads` (kStatusNotConnected when
/// `reads` is null); the fields written before a failure stay. Tables that do not list the
/// derivative leave their fields as the previous load wrote them.
std::uint32_t loadDeviceInfo(const DeviceIdentity &identity, DebugInterface debugInterface,
                             TargetReads *reads, TargetDeviceRecord &record,
                             DeviceState &state);

// A zero-filled record loaded with family 0, derivative 0, whether or not the load succeeded.
TargetDeviceRecord createTargetDevice(DebugInterface debugInterface, DeviceState &state);

// Whether this environment can debug the identified chip; the DSR version is not used.
bool isSupportedDevice(std::uint16_t family, std::uint8_t dsrVersion, std::uint8_t derivative);

// Family 36 reports in SFR 0xF2 how many of its eight breakpoints are free to the debugger.
int breakpointCountFromSfrF2(std::uint8_t value);

// Shown by Connect when the support check refuses a chip.
inline constexpr std::string_view kUnsupportedTargetMessage =
    "Detected un-supported target revision.\r\n"
    "This version of Quillmark IDE cannot debug it. Please get a newer version from the\r\n"
    "Quillmark web site or from your Quillmark sales representative.";

} // namespace qm::devices
