/*
 * Puts hidapi behind the device interfaces. One shared SystemHidDeviceApi initialises the library,
 * lists devices and opens them by path; each opened handle is wrapped in a SystemHidDevice that
 * forwards its calls unchanged. If initialisation failed, m_ready stays false, and listing gives
 * nothing and opening fails without calling hidapi.
 */
#include "hid_device_api.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cwchar>
#include <mutex>

#include <unistd.h>

namespace qm::platform {

namespace {

// Serial texts of USB devices are plain ASCII in practice; anything wider is kept as UTF-8.
std::string utf8(const wchar_t *text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        // On Linux a wchar_t holds a whole code point, so no surrogate pairs need joining.
        const auto c = uint32_t(*text);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // For example 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class SystemHidDevice final : public HidDevice
{
public:
    // Takes over the handle, which the destructor closes; nothing else may close it.
    explicit SystemHidDevice(hid_device *device) : m_device(device) {}
    ~SystemHidDevice() override { hid_close(m_device); }

    int read(uint8_t *buffer, size_t length, int timeoutMs) override
    {
        return hid_read_timeout(m_device, buffer, length, timeoutMs);
    }
    int write(const uint8_t *report, size_t length) override
    {
        return hid_write(m_device, report, length);
    }
    int sendFeature(const uint8_t *report, size_t length) override
    {
        return hid_send_feature_report(m_device, report, length);
    }
    int getFeature(uint8_t *report, size_t length) override
    {
        return hid_get_feature_report(m_device, report, length);
    }

private:
    hid_device *m_device;
};

class SystemHidDeviceApi final : public HidDeviceApi
{
public:
    SystemHidDeviceApi() { m_ready = hid_init() == 0; }

    std::vector<HidDeviceInfo> enumerate(uint16_t vendorId) override
    {
        std::vector<HidDeviceInfo> found;
        if (!m_ready)
            return found;
        std::lock_guard lock(m_mutex);
        // Product 0 matches any product. The entries belong to the list, so their texts are copied
        // before it is freed.
        hid_device_info *list = hid_enumerate(vendorId, 0);
        for (const hid_device_info *d = list; d; d = d->next)
            found.push_back({d->path ? d->path : "", d->vendor_id, d->product_id,
                             utf8(d->serial_number)});
        hid_free_enumeration(list);
        return found;
    }

    std::unique_ptr<HidDevice> open(const std::string &path, HidOpenFailure &failure) override
    {
        failure = HidOpenFailure::None;
        if (!m_ready) {
            failure = HidOpenFailure::Other;
            return nullptr;
        }
        hid_device *device = nullptr;
        {
            std::lock_guard lock(m_mutex);
            device = hid_open_path(path.c_str());
        }
        if (device)
            return std::make_unique<SystemHidDevice>(device);
        // hidapi does not say why; the device node does.
        errno = 0;
        // Existence is asked first, since the second check fails for a missing node too. access
        // tests the real user's rights, and an error other than EACCES there counts as Other.
        if (::access(path.c_str(), F_OK) != 0)
            failure = HidOpenFailure::NotFound;
        else if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
            failure = HidOpenFailure::NoPermission;
        else
            failure = HidOpenFailure::Other;
        return nullptr;
    }

private:
    std::mutex m_mutex; // hid_enumerate and hid_open_path share the library's global state
    bool m_ready = false;
};

} // namespace

std::shared_ptr<HidDeviceApi> systemHidDeviceApi()
{
    // The one instance also means one m_mutex, which is what serialises listing and opening across
    // its callers; the static is set up once, even with several threads calling.
    static std::shared_ptr<HidDeviceApi> api = std::make_shared<SystemHidDeviceApi>();
    return api;
}

} // namespace qm::platform
