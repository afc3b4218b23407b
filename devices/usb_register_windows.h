#pragma once

#include "devices/peripheral_windows.h"

#include <string_view>
#include <vector>

namespace qm::devices {

// The register windows of a chip's USB0 controller: 0 the interrupt registers, 1 the common
// registers, 2-5 the index registers of endpoints 0-3. A line's address is the controller's
// register number behind USB0ADR, not an SFR.
inline constexpr int kUsbRegisterWindowCount = 6;

struct UsbRegisterWindowDef
{
    std::string_view title;
    int command = 0; ///< the View command
    std::vector<RegisterDescriptor> registers;
};

/// Window `window` (0-5); an empty definition outside that range.
UsbRegisterWindowDef usbRegisterWindow(int window);

/// Register windows of a chip with `fifoCount` FIFO windows: the index registers of endpoints
/// 2 and 3 exist only where those endpoints do.
int usbRegisterWindowCount(int fifoCount);

// The FIFO windows, one per endpoint.
struct UsbFifoWindowDef
{
    std::string_view title;
    std::string_view endpointName;
    int command = 0;
    int bytes = 0;          ///< each of the endpoint's FIFOs
    int addressDigits = 3;  ///< of the offset column
    std::uint8_t inSpace = 0, outSpace = 0; ///< memory-space codes of the two FIFOs
};
UsbFifoWindowDef usbFifoWindow(int endpoint);

} // namespace qm::devices
