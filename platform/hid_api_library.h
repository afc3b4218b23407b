#pragma once

#include "hid_device_api.h"
#include "hid_library.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace qm::platform {

// The USB product ids of the adapters: the USB debug adapter and the two small adapters.
inline constexpr uint16_t HidPidUsbDebugAdapter = 0x8044;
inline constexpr uint16_t HidPidSmallAdapterOld = 0x8045;
inline constexpr uint16_t HidPidSmallAdapter = 0x8253;

/// "USB Vendor Id" as written in the settings: hexadecimal, "0x" optional. Absent, empty or
/// unreadable gives 0, any vendor.
uint16_t parseUsbVendorId(const std::string &text);

// The HID call table over a HID device layer (hidapi in the program). Its report framing:
// - input reports are 64 bytes; their byte 0 classifies them and is handed on unchanged;
// - a command frame goes out as output reports built as the input reports are: byte 0 = n,
//   bytes 1..n the frame, at most 63 to a report, so a longer frame (the bootloader's sector
//   records) is carried by consecutive reports;
// - UART data and the reset [1, 0xFF] go out as the 64-byte report the host built, and so does
//   the 64-byte reset by command;
// - feature reports are set and got by the id in their first byte, at the host's length.
class HidApiLibrary final : public HidLibrary
{
public:
    /// vendorId 0 lists the adapters of any vendor.
    HidApiLibrary(std::shared_ptr<HidDeviceApi> api, uint16_t vendorId);

    int32_t countDevices(uint32_t &count) override;
    int32_t openBySerial(const std::string &serial) override;
    int32_t setTimeout(uint32_t ms) override;
    int32_t openSerial(std::string &serial) override;
    int32_t serialAt(uint32_t index, std::string &serial) override;
    int32_t openSelected() override;
    int32_t close() override;
    int32_t write(const uint8_t *data, size_t length) override;
    int32_t version(std::string &text) override;
    int32_t check() override;
    int32_t setFeatureByte(uint8_t reportId, uint8_t value) override;
    int32_t getFeatureByte(uint8_t reportId, uint8_t &value) override;
    int32_t productId(uint16_t &id) override;
    int32_t productIdAt(uint32_t index, uint16_t &id) override;
    int32_t readInputReports(uint8_t *buffer, size_t size, size_t &received,
                             uint32_t timeoutMs) override;
    int32_t setFeatureReport(const uint8_t *data, size_t length) override;
    int32_t getFeatureReport(uint8_t *data, size_t length) override;
    int32_t readThreadClosing() override;
    int32_t setInterruptReport(const uint8_t *report, size_t length) override;
    std::string openFailureNote() override;

    /// A blocked read looks for close() and readThreadClosing() this often (ms).
    static constexpr int ReadSliceMs = 2;

private:
    std::vector<HidDeviceInfo> adaptersLocked();
    int32_t openLocked(const HidDeviceInfo &wanted);
    std::shared_ptr<HidDevice> device();
    int32_t sendReport(const uint8_t *report, size_t length);

    const std::shared_ptr<HidDeviceApi> m_api;
    const uint16_t m_vendorId;

    std::mutex m_mutex; // the lists, the selection and the open device
    std::vector<HidDeviceInfo> m_found;
    std::optional<HidDeviceInfo> m_selected;
    std::shared_ptr<HidDevice> m_device;
    HidDeviceInfo m_open;
    uint32_t m_timeoutMs = 5000;
    bool m_noPermission = false;

    std::mutex m_ioMutex; // every call on the open device, one at a time
    std::atomic<int> m_ioWaiting{0}; // calls waiting for the device, which go before a read
    std::atomic<bool> m_wake{false};
};

} // namespace qm::platform
