/*
 * Holds the one backend through which the whole program reaches the USB adapters. hidLibrary()
 * hands out a shared_ptr copied under the mutex, and installHidLibrary() swaps another backend in
 * under the same mutex. A caller that still holds the old backend therefore keeps it alive until
 * it drops its copy. The lock covers the pointer, not the calls made through it. The version
 * helpers ask whichever backend is installed at that moment and compare its text with a fixed
 * list.
 */
#include "hid_library.h"

#include <array>
#include <mutex>

namespace qm::platform {

namespace {

// Stands in until a real backend is installed: no adapters, and a version start-up accepts, so
// the program runs with USB adapter selection simply finding nothing.
class NoAdapterLibrary final : public HidLibrary
{
public:
    int32_t countDevices(uint32_t &count) override { count = 0; return hidstatus::Ok; }
    int32_t openBySerial(const std::string &) override { return hidstatus::DeviceNotFound; }
    int32_t setTimeout(uint32_t) override { return hidstatus::Ok; }
    int32_t openSerial(std::string &) override { return hidstatus::InvalidHandle; }
    int32_t serialAt(uint32_t, std::string &) override { return hidstatus::DeviceNotFound; }
    int32_t openSelected() override { return hidstatus::NoDeviceSelected; }
    int32_t close() override { return hidstatus::InvalidHandle; }
    int32_t write(const uint8_t *, size_t) override { return hidstatus::InvalidHandle; }
    int32_t version(std::string &text) override { text = "1.9.2.0"; return hidstatus::Ok; }
    int32_t check() override { return hidstatus::Ok; }
    int32_t setFeatureByte(uint8_t, uint8_t) override { return hidstatus::InvalidHandle; }
    int32_t getFeatureByte(uint8_t, uint8_t &) override { return hidstatus::InvalidHandle; }
    int32_t productId(uint16_t &) override { return hidstatus::InvalidHandle; }
    int32_t productIdAt(uint32_t, uint16_t &) override { return hidstatus::DeviceNotFound; }
    int32_t readInputReports(uint8_t *, size_t, size_t &received, uint32_t) override
    {
        // Cleared on failure too, so a reader that goes by the count takes no bytes from the
        // buffer.
        received = 0;
        return hidstatus::InvalidHandle;
    }
    int32_t setFeatureReport(const uint8_t *, size_t) override { return hidstatus::InvalidHandle; }
    int32_t getFeatureReport(uint8_t *, size_t) override { return hidstatus::InvalidHandle; }
    int32_t readThreadClosing() override { return hidstatus::Ok; }
    int32_t setInterruptReport(const uint8_t *, size_t) override
    {
        return hidstatus::InvalidHandle;
    }
};

std::mutex s_mutex;

// Made on first use, so it exists whatever the order of static initialisation. The reference is to
// the shared pointer itself, so callers hold s_mutex while they use it.
std::shared_ptr<HidLibrary> &current()
{
    static std::shared_ptr<HidLibrary> library = std::make_shared<NoAdapterLibrary>();
    return library;
}

} // namespace

std::shared_ptr<HidLibrary> installHidLibrary(std::shared_ptr<HidLibrary> library)
{
    std::lock_guard lock(s_mutex);
    // Null takes the backend out: the adapterless one goes in instead, and hidLibrary() can be
    // called through without a null test.
    if (!library)
        library = std::make_shared<NoAdapterLibrary>();
    // After the swap the parameter holds the previous backend, which a test can keep and install
    // again.
    std::swap(current(), library);
    return library;
}

std::shared_ptr<HidLibrary> hidLibrary()
{
    std::lock_guard lock(s_mutex);
    return current();
}

bool getHidLibraryVersion(std::string &out)
{
    std::string text;
    // Codes such as 0x81040001 have the top bit set and are negative as int32_t; positive results
    // pass as success.
    if (hidLibrary()->version(text) < 0)
        return false;
    out = text.substr(0, HidSerialMax);
    return true;
}

bool isAcceptedHidLibraryVersion(const std::string &text)
{
    static constexpr std::array<const char *, 2> accepted{"1.9.1.0", "1.9.2.0"};
    for (const char *v : accepted) {
        // The whole text must match, so "1.9.2" is refused.
        if (text == v)
            return true;
    }
    return false;
}

} // namespace qm::platform
