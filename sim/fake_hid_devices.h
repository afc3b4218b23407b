#pragma once

#include "platform/hid_device_api.h"
#include "sim/fake_hid.h"

#include <atomic>
#include <memory>

namespace qm::sim {

// The simulated USB adapters as a HID device layer shows them: enumerated with their product
// ids and serials, read and written one 64-byte report at a time, feature reports by id. Put
// behind the program's hidapi backend, they let the tests run that backend's own code.
class FakeHidDeviceApi final : public platform::HidDeviceApi
{
public:
    static constexpr uint16_t VendorId = 0x1D6B;

    explicit FakeHidDeviceApi(std::shared_ptr<FakeHidLibrary> adapters);

    /// Every open fails with `why` (None: opens work again), as a missing permission does.
    void refuseOpens(platform::HidOpenFailure why) { m_refusal = why; }

    std::vector<platform::HidDeviceInfo> enumerate(uint16_t vendorId) override;
    std::unique_ptr<platform::HidDevice> open(const std::string &path,
                                              platform::HidOpenFailure &failure) override;

private:
    std::shared_ptr<FakeHidLibrary> m_adapters;
    std::atomic<platform::HidOpenFailure> m_refusal{platform::HidOpenFailure::None};
};

/// The hidapi backend over the simulated adapters of `adapters`, which stay the test's handle
/// for adding adapters and faults.
std::shared_ptr<platform::HidLibrary> throughHidapi(std::shared_ptr<FakeHidLibrary> adapters);

} // namespace qm::sim
