#pragma once

#include "adapter/wire/adapter_wire.h"
#include "devices/target_device_record.h"

#include <cstdint>
#include <string>

namespace qm::adapter {

// The connection state the link and the protocol read. The adapter connection writes its
// settings, the connect road the device record's part and the connection itself.
struct LinkState
{
    int32_t connected = 0;
    devices::DebugInterface debugInterface = devices::DebugInterface::C2;
    uint32_t adapterKind = wire::AdapterKindSerial;
    int32_t serialPort = -1;    // COM number, -1 when none is valid

    // From the target device record.
    uint16_t familyCode = 0;
    uint8_t addressWidth = 16;
    bool writeOnce = false;

    // USB adapter.
    bool smallAdapter = false;
    uint16_t productId = 0;
    std::string adapterSerial;    // of the open adapter
    std::string rememberedSerial; // the adapter to open
    uint32_t usbPower = 8;        // argument of the USB power command: 0 or 8
    uint8_t adapterModel = 0;     // 1 selects the interrupt-report reset

    uint8_t c2StrobeTime = 0;
    uint8_t identifyDerivative = 1;
    uint8_t fallbackDerivative = 0;
    uint8_t bootloaderMode = 0;
    uint8_t firmwareVersion = 0;

    bool isC2() const { return debugInterface == devices::DebugInterface::C2; }
    bool isUsb() const { return adapterKind == wire::AdapterKindUsb; }
};

// True when the low byte of kind is 1, 2 or 3.
constexpr bool IsValidAdapterType(uint32_t kind)
{
    const uint32_t k = kind & 0xFF;
    return k >= 1 && k <= 3;
}

} // namespace qm::adapter
