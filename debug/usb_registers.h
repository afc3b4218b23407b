#pragma once

#include "debug/peripheral_bus.h"
#include "debug/peripheral_item.h"

#include <array>
#include <cstdint>
#include <span>

namespace qm::debug {

// The USB0 controller's indirect registers as its six register windows show them: 0 the
// interrupt registers 2-11, 1 the common registers 0-1 and 12-15, 2-5 registers 17-23 of
// endpoints 0-3. Each window keeps an image indexed by register number.
inline constexpr int kUsbRegisterWindows = 6;
inline constexpr int kUsbImageSize = 64;
using UsbRegisterImage = std::array<std::uint8_t, kUsbImageSize>;
/// Register 11's bit 7 freezes the interrupt flags while they are read.
inline constexpr std::uint8_t kUsbFreezeRegister = 11;
inline constexpr std::uint8_t kUsbFreezeBit = 0x80;

/// The endpoint index a window reads and writes with.
int usbWindowEndpoint(int window);

/// One window's registers into its image. The interrupt window freezes the flags around its
/// read and always clears the freeze bit again, also after a failure.
AdapterStatus ReadUsbRegisterWindow(PeripheralBus &bus, int window, UsbRegisterImage &image);

/// Every visible window in order (`visible` bit n for window n). A window that fails with
/// 0x81000026 (no USB clock) lets the others go on; any other failure ends it. `statuses`
/// (optional) gets each window's own result, 0 for a window not read.
AdapterStatus RefreshUsbWindows(PeripheralBus &bus, unsigned visible,
                                std::span<UsbRegisterImage, kUsbRegisterWindows> images,
                                std::array<AdapterStatus, kUsbRegisterWindows> *statuses
                                = nullptr);

/// The edited items of a window (numbers are register numbers), least significant byte first;
/// register 11 never gets its freeze bit written. An item's flag clears once it is written.
AdapterStatus WriteBackUsbRegisters(PeripheralBus &bus, std::span<PeripheralItem> items,
                                    int endpoint, UsbRegisterImage &image);

} // namespace qm::debug
