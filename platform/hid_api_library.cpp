/*
 * Finds USB adapters, opens one and exchanges reports with it on behalf of the host. Enumeration
 * fills m_found, a choice goes into m_selected, and openLocked turns it into m_device, all under
 * m_mutex. The transfer methods take a shared copy of the device through device(), release m_mutex
 * and then queue on m_ioMutex, so the two mutexes are never held together and close does not wait
 * for a transfer. readInputReports loops in short slices and gives way to calls that announce
 * themselves through CallTurn.
 */
#include "hid_api_library.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace qm::platform {

namespace hs = hidstatus;

namespace {

constexpr size_t kMaxPayload = HidReportSize - 1;

bool isAdapterPid(uint16_t pid)
{
    return pid == HidPidUsbDebugAdapter || pid == HidPidSmallAdapterOld
        || pid == HidPidSmallAdapter;
}

// A call on the open device other than the read loop's: it says that it waits, so the loop,
// which takes the device again right after each slice, lets it in first.
class CallTurn
{
public:
    CallTurn(std::mutex &mutex, std::atomic<int> &waiting)
        : m_mutex(mutex)
    {
        // The count goes up before the lock and down once it is held, so it covers just the wait;
        // the read loop yields while it is above zero.
        ++waiting;
        m_mutex.lock();
        --waiting;
    }
    ~CallTurn() { m_mutex.unlock(); }
    CallTurn(const CallTurn &) = delete;
    CallTurn &operator=(const CallTurn &) = delete;

private:
    std::mutex &m_mutex;
};

} // namespace

uint16_t parseUsbVendorId(const std::string &text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0)
        i += 2;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c == ' ' || c == '\t')
            break;
        // Stops a fifth digit from overflowing 16 bits; leading zeros count too, so "00010" gives
        // 0. "12" runs 0 * 16 + 1 = 1, then 1 * 16 + 2 = 18.
        if (d < 0 || digits >= 4)
            return 0;
        value = value * 16 + uint32_t(d);
    }
    // Blanks may follow the number but nothing else may: "12 " gives 18, "12 3" gives 0.
    if (text.find_first_not_of(" \t", i) != std::string::npos)
        return 0;
    return uint16_t(value);
}

HidApiLibrary::HidApiLibrary(std::shared_ptr<HidDeviceApi> api, uint16_t vendorId)
    : m_api(std::move(api)), m_vendorId(vendorId)
{}

std::vector<HidDeviceInfo> HidApiLibrary::adaptersLocked()
{
    std::vector<HidDeviceInfo> found;
    for (HidDeviceInfo &d : m_api->enumerate(m_vendorId)) {
        if (isAdapterPid(d.productId))
            found.push_back(std::move(d));
    }
    // One adapter can show several interfaces; an adapter is one serial and product.
    std::vector<HidDeviceInfo> unique;
    for (HidDeviceInfo &d : found) {
        // An empty serial cannot tell two adapters apart, so such entries are all kept. Of the
        // interfaces that share serial and product the first listed stays, and its path is the one
        // opened later.
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const HidDeviceInfo &u) {
            return !d.serial.empty() && u.serial == d.serial && u.productId == d.productId;
        });
        if (!seen)
            unique.push_back(std::move(d));
    }
    return unique;
}

int32_t HidApiLibrary::countDevices(uint32_t &count)
{
    std::lock_guard lock(m_mutex);
    // The new list is the one that serialAt and productIdAt index, so an index stays tied to this
    // scan until another call refreshes it.
    m_found = adaptersLocked();
    count = uint32_t(m_found.size());
    return hs::Ok;
}

int32_t HidApiLibrary::serialAt(uint32_t index, std::string &serial)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_found.size())
        m_found = adaptersLocked();
    if (index >= m_found.size())
        return hs::DeviceNotFound;
    serial = m_found[index].serial.substr(0, HidSerialMax);
    return hs::Ok;
}

int32_t HidApiLibrary::productIdAt(uint32_t index, uint16_t &id)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_found.size())
        m_found = adaptersLocked();
    if (index >= m_found.size())
        return hs::DeviceNotFound;
    id = m_found[index].productId;
    return hs::Ok;
}

// Expects m_mutex to be held. An adapter open under the same path is kept; otherwise the old
// handle is dropped first, so a failed open leaves no device open.
int32_t HidApiLibrary::openLocked(const HidDeviceInfo &wanted)
{
    if (m_device && m_open.path == wanted.path)
        return hs::Ok;
    m_device.reset();
    m_noPermission = false;
    HidOpenFailure failure = HidOpenFailure::None;
    std::unique_ptr<HidDevice> device = m_api->open(wanted.path, failure);
    if (!device) {
        // Remembered for openFailureNote, as the status code is the same for each cause.
        m_noPermission = failure == HidOpenFailure::NoPermission;
        return hs::InvalidHandle;
    }
    m_device = std::move(device);
    m_open = wanted;
    return hs::Ok;
}

int32_t HidApiLibrary::openBySerial(const std::string &serial)
{
    std::lock_guard lock(m_mutex);
    m_found = adaptersLocked();
    for (const HidDeviceInfo &d : m_found) {
        if (d.serial == serial) {
            // Chosen before the open is tried, so after a failure openSelected can try the same
            // adapter again.
            m_selected = d;
            return openLocked(d);
        }
    }
    return hs::DeviceNotFound;
}

int32_t HidApiLibrary::openSelected()
{
    std::lock_guard lock(m_mutex);
    if (m_device)
        return hs::Ok;
    m_found = adaptersLocked();
    // A sole adapter needs no choice; with none or several attached and nothing chosen, the call
    // ends in NoDeviceSelected instead of guessing.
    if (!m_selected && m_found.size() == 1)
        m_selected = m_found.front();
    if (!m_selected)
        return hs::NoDeviceSelected;
    // A replugged adapter comes back under another path: it is found again by its serial.
    for (const HidDeviceInfo &d : m_found) {
        if (d.serial == m_selected->serial && d.productId == m_selected->productId)
            return openLocked(d);
    }
    // The chosen adapter is absent, so a permission failure of an earlier attempt must not show in
    // openFailureNote.
    m_noPermission = false;
    return hs::InvalidHandle;
}

int32_t HidApiLibrary::close()
{
    std::lock_guard lock(m_mutex);
    // Ends a read in progress at its next empty slice. That read holds its own reference, so the
    // handle closes when it lets go; m_selected stays for openSelected.
    m_wake = true;
    // Closing what is closed already is no failure: the host closes before each reopen.
    m_device.reset();
    return hs::Ok;
}

int32_t HidApiLibrary::setTimeout(uint32_t ms)
{
    std::lock_guard lock(m_mutex);
    m_timeoutMs = ms;
    return hs::Ok;
}

int32_t HidApiLibrary::openSerial(std::string &serial)
{
    std::lock_guard lock(m_mutex);
    if (!m_device)
        return hs::InvalidHandle;
    serial = m_open.serial.substr(0, HidSerialMax);
    return hs::Ok;
}

int32_t HidApiLibrary::productId(uint16_t &id)
{
    std::lock_guard lock(m_mutex);
    // Falls back from the open adapter to the chosen one and then to a sole entry of the last
    // scan, without scanning itself.
    if (m_device) {
        id = m_open.productId;
        return hs::Ok;
    }
    if (m_selected) {
        id = m_selected->productId;
        return hs::Ok;
    }
    if (m_found.size() == 1) {
        id = m_found.front().productId;
        return hs::Ok;
    }
    return hs::DeviceNotFound;
}

int32_t HidApiLibrary::version(std::string &text)
{
    // The host accepts only the versions of the library it was written against; this backend
    // gives the same results, so it says the newer one.
    text = "1.9.2.0";
    return hs::Ok;
}

int32_t HidApiLibrary::check()
{
    return hs::Ok;
}

std::shared_ptr<HidDevice> HidApiLibrary::device()
{
    // The copy keeps the device alive for the caller's transfer even if close drops m_device
    // meanwhile.
    std::lock_guard lock(m_mutex);
    return m_device;
}

int32_t HidApiLibrary::sendReport(const uint8_t *report, size_t length)
{
    const std::shared_ptr<HidDevice> d = device();
    if (!d)
        return hs::InvalidHandle;
    uint8_t out[HidReportSize] = {};
    // The report goes out at full size: shorter input is padded with zeros, and bytes beyond
    // HidReportSize are cut off.
    std::memcpy(out, report, std::min(length, HidReportSize));
    const CallTurn io(m_ioMutex, m_ioWaiting);
    return d->write(out, sizeof out) < 0 ? hs::WriteError : hs::Ok;
}

int32_t HidApiLibrary::write(const uint8_t *data, size_t length)
{
    const std::shared_ptr<HidDevice> d = device();
    if (!d)
        return hs::InvalidHandle;
    if (length == 0)
        return hs::WriteError;
    // One turn covers the whole frame, so no other transfer falls between its reports. With
    // 64-byte reports, 150 bytes go out as 63, 63 and 24, the last padded with zeros.
    const CallTurn io(m_ioMutex, m_ioWaiting);
    for (size_t off = 0; off < length; off += kMaxPayload) {
        const size_t n = std::min(kMaxPayload, length - off);
        uint8_t report[HidReportSize] = {};
        report[0] = uint8_t(n);
        std::memcpy(report + 1, data + off, n);
        if (d->write(report, sizeof report) < 0)
            return hs::WriteError;
    }
    return hs::Ok;
}

int32_t HidApiLibrary::setInterruptReport(const uint8_t *report, size_t length)
{
    if (length == 0)
        return device() ? hs::WriteError : hs::InvalidHandle;
    return sendReport(report, length);
}

int32_t HidApiLibrary::setFeatureReport(const uint8_t *data, size_t length)
{
    if (length == HidReportSize)
        return sendReport(data, length); // the reset by command is an output report
    const std::shared_ptr<HidDevice> d = device();
    if (!d)
        return hs::InvalidHandle;
    if (length == 0)
        return hs::WriteError;
    const CallTurn io(m_ioMutex, m_ioWaiting);
    return d->sendFeature(data, length) < 0 ? hs::WriteError : hs::Ok;
}

int32_t HidApiLibrary::getFeatureReport(uint8_t *data, size_t length)
{
    const std::shared_ptr<HidDevice> d = device();
    if (!d)
        return hs::InvalidHandle;
    if (length == 0)
        return hs::ReadError;
    const uint8_t id = data[0];
    const CallTurn io(m_ioMutex, m_ioWaiting);
    const int n = d->getFeature(data, length);
    if (n < 0)
        return hs::ReadError;
    // A short answer leaves no stale bytes behind.
    if (size_t(n) < length)
        std::memset(data + n, 0, length - size_t(n));
    // Puts the caller's id back: the transfer may overwrite byte 0, and an answer of length 0 has
    // just had it cleared.
    data[0] = id;
    return hs::Ok;
}

int32_t HidApiLibrary::setFeatureByte(uint8_t reportId, uint8_t value)
{
    const uint8_t report[2] = {reportId, value};
    return setFeatureReport(report, sizeof report);
}

int32_t HidApiLibrary::getFeatureByte(uint8_t reportId, uint8_t &value)
{
    uint8_t report[2] = {reportId, 0};
    const int32_t r = getFeatureReport(report, sizeof report);
    if (r >= 0)
        value = report[1];
    return r;
}

int32_t HidApiLibrary::readInputReports(uint8_t *buffer, size_t size, size_t &received,
                                        uint32_t timeoutMs)
{
    received = 0;
    std::shared_ptr<HidDevice> d = device();
    if (!d)
        return hs::InvalidHandle;
    m_wake = false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t report[HidReportSize];
    // The device is read in short slices, so a write or a close never waits for a whole
    // time-out behind a read that finds nothing.
    while (received + HidReportSize <= size) {
        // Waits just for the first report, up to the slice or the time left (1 ms left gives 1, an
        // overrun gives 0). Once one is in, later reads take what is already queued without
        // waiting.
        int wait = 0;
        if (received == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - Clock::now())
                                  .count();
            wait = int(std::clamp<long long>(left, 0, ReadSliceMs));
        }
        int n = 0;
        {
            // A waiting call goes first: the mutex alone hands the device straight back to
            // this loop, and a write or a feature report could wait behind slice after slice.
            while (m_ioWaiting.load() > 0)
                std::this_thread::yield();
            std::lock_guard io(m_ioMutex);
            n = d->read(report, sizeof report, wait);
        }
        if (n < 0)
            return received > 0 ? hs::Ok : hs::ReadError;
        if (n > 0) {
            // Each report takes a full slot, so the caller can step by HidReportSize; a short one
            // ends in zeros.
            std::memset(report + n, 0, sizeof report - size_t(n));
            std::memcpy(buffer + received, report, HidReportSize);
            received += HidReportSize;
            continue;
        }
        // Checked after the read, so a time-out of 0 still polls the device once.
        if (received > 0 || m_wake || Clock::now() >= deadline)
            break;
        // openLocked can drop the device without setting m_wake, when a switch to another adapter
        // fails.
        if (!device())
            return hs::InvalidHandle;
    }
    return received > 0 ? hs::Ok : hs::NoData;
}

int32_t HidApiLibrary::readThreadClosing()
{
    m_wake = true;
    return hs::Ok;
}

std::string HidApiLibrary::openFailureNote()
{
    std::lock_guard lock(m_mutex);
    if (!m_noPermission)
        return {};
    return "This user may not open the adapter's hidraw device: install the udev rules that "
           "come with Quillmark IDE (60-quillmark-ide-adapters.rules in /etc/udev/rules.d or "
           "/usr/lib/udev/rules.d), then unplug the adapter and plug it in again.";
}

} // namespace qm::platform
