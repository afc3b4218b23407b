#pragma once

#include "platform/hid_library.h"
#include "sim/adapter.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::sim {

// Faults of the library layer itself (the adapter's own faults are in Faults).
struct HidFaults
{
    int32_t openError = 0;           // openSelected/openBySerial fail with this code
    int32_t readError = 0;           // readInputReports fails with this code ...
    int readErrorCount = 0;          // ... this many times
    bool missingResetReply = false;  // the soft reset report gets no 0xFF answer
    int hardResetMs = 1000;          // how long a hard-reset adapter stays away
    std::string versionText = "1.9.2.0";
    int32_t checkResult = 0;
};

// The USB adapters behind the HID call table: one command frame per write(), answers queued as
// 64-byte input reports for readInputReports(). Safe for the host's read thread plus its
// user-interface thread.
class FakeHidLibrary : public platform::HidLibrary
{
public:
    FakeHidLibrary() = default;

    // Attaches an adapter; returns its index.
    int addAdapter(Personality personality, uint8_t familyCode, const std::string &serial);

    // Runs `fn` on adapter `index` under the library's lock.
    template<typename Fn>
    auto with(int index, Fn fn)
    {
        std::lock_guard lock(m_mutex);
        return fn(m_adapters[size_t(index)]->sim);
    }
    void setFaults(const HidFaults &faults);
    // Queues UART data from the target on the small adapter's bridge.
    void queueUart(const std::vector<uint8_t> &bytes);
    // Queues one raw input report (e.g. a kind the host must ignore).
    void queueRawReport(const std::vector<uint8_t> &report);
    // Bytes the small adapter's bridge sent to the target so far.
    std::vector<uint8_t> uartSent();
    bool isOpen();

    // The same adapters one HID report at a time, as a HID device layer sees them (see
    // fake_hid_devices.h): the attached ones, open by index, and one output report.
    struct Attached
    {
        int index;
        uint16_t productId;
        std::string serial;
    };
    std::vector<Attached> attached();
    int32_t openIndex(int index);
    int32_t writeOutputReport(const uint8_t *report, size_t length);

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

    uint32_t timeoutMs()
    {
        std::lock_guard lock(m_mutex);
        return m_timeoutMs;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Report
    {
        Clock::time_point due;
        std::array<uint8_t, platform::HidReportSize> bytes{};
    };
    struct Device
    {
        Device(Personality p, uint8_t family, std::string s) : sim(p, family), serial(std::move(s))
        {}
        AdapterSim sim;
        std::string serial;
        Clock::time_point awayUntil{};
        bool uartEnabled = false;
        std::array<uint8_t, 9> uartConfig{0x46};
        std::array<uint8_t, 5> interfaceSettings{0x49};
        std::array<uint8_t, 3> report4B{0x4B};
        std::vector<uint8_t> framePieces; // a command frame that came in several reports
    };

    bool away(const Device &d) const { return Clock::now() < d.awayUntil; }
    int32_t openLocked(int index);
    void queueReply(const std::vector<uint8_t> &answer, int delayMs);
    void queueReport(const uint8_t *bytes, size_t n, int delayMs);
    int32_t smallFeatureSet(Device &d, const uint8_t *data, size_t length);
    // Bytes the target's UART sent go up the small adapter's bridge as UART reports.
    void forwardTargetUart(Device &d);
    uint16_t pidOf(const Device &d) const;
    bool featureByte(Device &d, uint8_t reportId, uint8_t &value);

    std::mutex m_mutex;
    std::condition_variable m_reportsReady;
    std::vector<std::unique_ptr<Device>> m_adapters;
    int m_selected = -1;
    int m_open = -1;
    uint32_t m_timeoutMs = 5000;
    HidFaults m_faults;
    std::deque<Report> m_reports;
    std::vector<uint8_t> m_uartSent;
    bool m_wake = false;
};

} // namespace qm::sim
