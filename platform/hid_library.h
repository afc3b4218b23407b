#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qm::platform {

// The USB adapters are reached through the maker's HID access library; the program talks to it
// through this call table, one method per library export. The program's backend is hidapi
// (hid_api_library.h); tests install the simulated adapters'. Results are 32-bit status codes: 0
// or positive on success, the library's own 0x8104xxxx codes on failure.
//
// Thread use: readInputReports() is called by the HID read thread while the user-interface
// thread calls the others, so a backend must be safe for that pairing. Every call returns
// within its time-out; none blocks for ever.
namespace hidstatus {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t InvalidHandle = int32_t(0x81040001);
inline constexpr int32_t ReadError = int32_t(0x81040002);
inline constexpr int32_t WriteError = int32_t(0x81040003);
inline constexpr int32_t DeviceIoFailed = int32_t(0x81040005);
inline constexpr int32_t ReadTimeout = int32_t(0x81040007);
inline constexpr int32_t SnAccessError = int32_t(0x81040008);
inline constexpr int32_t NotInitialized = int32_t(0x8104000C);
inline constexpr int32_t NoDeviceSelected = int32_t(0x8104000D);
inline constexpr int32_t NoData = int32_t(0x8104000E);
inline constexpr int32_t DeviceNotFound = int32_t(0x810400FF);
} // namespace hidstatus

inline constexpr size_t HidReportSize = 64;
inline constexpr size_t HidSerialMax = 128;

class HidLibrary
{
public:
    virtual ~HidLibrary() = default;

    // Export 1: number of attached adapters.
    virtual int32_t countDevices(uint32_t &count) = 0;
    // Export 3: opens the adapter with this serial number; it becomes the selected adapter.
    virtual int32_t openBySerial(const std::string &serial) = 0;
    // Export 4: transfer time-out in ms (the host passes its reply time-out).
    virtual int32_t setTimeout(uint32_t ms) = 0;
    // Export 5: serial text of the open adapter (at most 128 characters).
    virtual int32_t openSerial(std::string &serial) = 0;
    // Export 6: serial text of the adapter at index.
    virtual int32_t serialAt(uint32_t index, std::string &serial) = 0;
    // Export 7: opens the selected adapter (Ok when it is open already). NoDeviceSelected when
    // none is selected, InvalidHandle when it cannot be opened (gone or in use elsewhere).
    virtual int32_t openSelected() = 0;
    // Export 8: closes the open adapter.
    virtual int32_t close() = 0;
    // Export 10: one command frame to the adapter (at most 64 bytes go in one report).
    virtual int32_t write(const uint8_t *data, size_t length) = 0;
    // Export 13: the library's version text.
    virtual int32_t version(std::string &text) = 0;
    // Export 14: library self-check at start; negative means outdated.
    virtual int32_t check() = 0;
    // Export 15: sets a one-byte feature report.
    virtual int32_t setFeatureByte(uint8_t reportId, uint8_t value) = 0;
    // Export 16: gets a one-byte feature report by id.
    virtual int32_t getFeatureByte(uint8_t reportId, uint8_t &value) = 0;
    // Export 17: USB product id of the open adapter.
    virtual int32_t productId(uint16_t &id) = 0;
    // Export 18: USB product id of the adapter at index.
    virtual int32_t productIdAt(uint32_t index, uint16_t &id) = 0;
    /// Export 19: copies whole 64-byte input reports into buffer (at most size bytes) and sets
    /// received. Blocks until at least one report is pending or timeoutMs has passed; then
    /// NoData with received 0. InvalidHandle when no adapter is open.
    virtual int32_t readInputReports(uint8_t *buffer, size_t size, size_t &received,
                                     uint32_t timeoutMs) = 0;
    // Export 20: sets the feature report whose id is data[0]; with 64 bytes, the output report.
    virtual int32_t setFeatureReport(const uint8_t *data, size_t length) = 0;
    // Export 21: gets the feature report whose id is data[0] into data.
    virtual int32_t getFeatureReport(uint8_t *data, size_t length) = 0;
    // Export 22: the read thread says it is stopping; also wakes a blocked readInputReports().
    virtual int32_t readThreadClosing() = 0;
    // Named export: one interrupt output report (UART data, adapter reset [1, 0xFF]).
    virtual int32_t setInterruptReport(const uint8_t *report, size_t length) = 0;
    /// Optional: one more line for the user about why the last open failed (a missing
    /// permission, say); empty, the default, when there is nothing to add.
    virtual std::string openFailureNote() { return {}; }
};

// The installed backend. Until one is installed, a backend without adapters answers: it counts
// 0 devices, opens none (NoDeviceSelected) and reports an accepted version. Installing is meant
// for start-up and tests, not while an adapter is open. Returns the previous backend.
std::shared_ptr<HidLibrary> installHidLibrary(std::shared_ptr<HidLibrary> library);
std::shared_ptr<HidLibrary> hidLibrary();

// The version text of the installed library; false (and out unchanged) when it fails.
bool getHidLibraryVersion(std::string &out);
// Start-up accepts only the library versions this program was built against.
bool isAcceptedHidLibraryVersion(const std::string &text);

} // namespace qm::platform
