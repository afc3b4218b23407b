/*
 * Presents the simulated adapters as devices that are listed, opened by path and exchanged with
 * one report at a time. Listing builds each path from an adapter's index, and opening reads the
 * index back and returns a handle that forwards its calls to the shared FakeHidLibrary. That
 * library has one open adapter at a time, so handles share its state, and destroying a handle
 * closes whatever is open there.
 */
#include "sim/fake_hid_devices.h"

#include "platform/hid_api_library.h"

#include <algorithm>
#include <cstdlib>

namespace qm::sim {

namespace hs = platform::hidstatus;

namespace {

const char kPathPrefix[] = "/dev/sim-hidraw";

class FakeHidDevice final : public platform::HidDevice
{
public:
    explicit FakeHidDevice(std::shared_ptr<FakeHidLibrary> adapters)
        : m_adapters(std::move(adapters))
    {}
    ~FakeHidDevice() override { m_adapters->close(); }

    // Returns the byte count, 0 when nothing arrived in time, or -1 on failure. The local buffer
    // holds exactly one report, so further due reports stay queued for the next call. A timeoutMs
    // of -1 converts to 4294967295 ms, in effect a wait until a report or a close.
    int read(uint8_t *buffer, size_t length, int timeoutMs) override
    {
        uint8_t report[platform::HidReportSize];
        size_t received = 0;
        const int32_t r = m_adapters->readInputReports(report, sizeof report, received,
                                                       uint32_t(timeoutMs));
        if (r == hs::NoData)
            return 0;
        if (r < 0)
            return -1;
        const size_t n = std::min(received, length);
        std::copy(report, report + n, buffer);
        return int(n);
    }
    int write(const uint8_t *report, size_t length) override
    {
        // Success reports the full length, even when the library has only stored the piece and
        // still waits for the rest of the frame.
        return m_adapters->writeOutputReport(report, length) < 0 ? -1 : int(length);
    }
    int sendFeature(const uint8_t *report, size_t length) override
    {
        return m_adapters->setFeatureReport(report, length) < 0 ? -1 : int(length);
    }
    int getFeature(uint8_t *report, size_t length) override
    {
        return m_adapters->getFeatureReport(report, length) < 0 ? -1 : int(length);
    }

private:
    std::shared_ptr<FakeHidLibrary> m_adapters;
};

} // namespace

FakeHidDeviceApi::FakeHidDeviceApi(std::shared_ptr<FakeHidLibrary> adapters)
    : m_adapters(std::move(adapters))
{}

std::vector<platform::HidDeviceInfo> FakeHidDeviceApi::enumerate(uint16_t vendorId)
{
    std::vector<platform::HidDeviceInfo> found;
    if (vendorId != 0 && vendorId != VendorId)
        return found;
    // The path carries the library's own index, so an absent adapter does not renumber the others:
    // with adapter 0 away, adapter 1 is still /dev/sim-hidraw1.
    for (const FakeHidLibrary::Attached &a : m_adapters->attached())
        found.push_back({kPathPrefix + std::to_string(a.index), VendorId, a.productId, a.serial});
    return found;
}

std::unique_ptr<platform::HidDevice> FakeHidDeviceApi::open(const std::string &path,
                                                            platform::HidOpenFailure &failure)
{
    // A configured refusal wins over everything else and leaves the library untouched.
    failure = m_refusal;
    if (failure != platform::HidOpenFailure::None)
        return nullptr;
    failure = platform::HidOpenFailure::NotFound;
    const std::string prefix = kPathPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const long index = std::strtol(path.c_str() + prefix.size(), nullptr, 10);
    const int32_t r = m_adapters->openIndex(int(index));
    if (r < 0) {
        // An index out of range becomes NotFound. An adapter that is still away after a hard
        // reset, or an injected open error with another code, becomes Other.
        failure = r == hs::DeviceNotFound ? platform::HidOpenFailure::NotFound
                                          : platform::HidOpenFailure::Other;
        return nullptr;
    }
    failure = platform::HidOpenFailure::None;
    return std::make_unique<FakeHidDevice>(m_adapters);
}

// Stacks HidApiLibrary on the simulated devices, so its calls reach the same adapters the caller
// can still control through its own pointer.
std::shared_ptr<platform::HidLibrary> throughHidapi(std::shared_ptr<FakeHidLibrary> adapters)
{
    return std::make_shared<platform::HidApiLibrary>(
        std::make_shared<FakeHidDeviceApi>(std::move(adapters)), 0);
}

} // namespace qm::sim
