#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::platform {

// The few calls of a HID device layer that the hidapi backend of the HID call table uses. Its
// production form is hidapi (hidraw); tests put the simulated adapters behind it, so the
// backend's own framing and bookkeeping are what the tests run.

struct HidDeviceInfo
{
    std::string path;   ///< what open() takes
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string serial; ///< UTF-8; empty when the device has none
};

enum class HidOpenFailure { None, NotFound, NoPermission, Other };

/// One open device; destroying it closes it. Not for concurrent use: the backend serialises
/// every call on one device (hidapi keeps per-handle error state that two threads would race on).
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    /// One input report into buffer. Bytes read, 0 when none came within timeoutMs (0: no wait),
    /// -1 when the device failed (unplugged, I/O error).
    virtual int read(uint8_t *buffer, size_t length, int timeoutMs) = 0;
    /// One output report; report[0] is its report id. Bytes written or -1.
    virtual int write(const uint8_t *report, size_t length) = 0;
    /// Sets the feature report whose id is report[0]. Bytes written or -1.
    virtual int sendFeature(const uint8_t *report, size_t length) = 0;
    /// Gets the feature report whose id is report[0] into report. Bytes read (the id included)
    /// or -1.
    virtual int getFeature(uint8_t *report, size_t length) = 0;
};

class HidDeviceApi
{
public:
    virtual ~HidDeviceApi() = default;
    /// Every HID device of this vendor (0: any vendor) that is attached now.
    virtual std::vector<HidDeviceInfo> enumerate(uint16_t vendorId) = 0;
    /// Null on failure, with its cause.
    virtual std::unique_ptr<HidDevice> open(const std::string &path, HidOpenFailure &failure) = 0;
};

/// hidapi over the kernel's hidraw devices.
std::shared_ptr<HidDeviceApi> systemHidDeviceApi();

} // namespace qm::platform
