/*
 * Plays the adapters' side of a HID connection: host calls go to the simulated adapter that is
 * open, and what it answers waits in one queue of input reports until readInputReports() collects
 * it. Simulated time moves on in that read, which ticks the adapter and forwards its UART output
 * before waiting. One mutex guards all shared state and is not recursive, so public calls take it
 * while private helpers expect it held. An adapter has to be opened before reports can flow, and a
 * hard reset or close() ends that until the next open.
 */
#include "sim/fake_hid.h"

#include "platform/log.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <cstring>

namespace qm::sim {

namespace hs = platform::hidstatus;

namespace {
const char *kLog = "sim.hid";
// Budget handed to the adapter's tick() once per readInputReports() call, so a host that stops
// reading also stops the simulated target's progress through this path.
constexpr int kTickBudget = 2000;
} // namespace

// The returned index is the adapter's position in m_adapters. Nothing here removes entries, so it
// stays valid for openIndex() and with(). A serial longer than HidSerialMax is cut, and
// openBySerial() then matches only the cut form.
int FakeHidLibrary::addAdapter(Personality personality, uint8_t familyCode,
                               const std::string &serial)
{
    std::lock_guard lock(m_mutex);
    m_adapters.push_back(std::make_unique<Device>(personality, familyCode,
                                                  serial.substr(0, platform::HidSerialMax)));
    return int(m_adapters.size()) - 1;
}

void FakeHidLibrary::setFaults(const HidFaults &faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

bool FakeHidLibrary::isOpen()
{
    std::lock_guard lock(m_mutex);
    return m_open >= 0;
}

uint16_t FakeHidLibrary::pidOf(const Device &d) const
{
    return personalityInfo(d.sim.personality()).productId;
}

// Call with m_mutex held. Input longer than one report is cut, and shorter input leaves the rest
// of the report zero, because Report starts out zeroed.
void FakeHidLibrary::queueReport(const uint8_t *bytes, size_t n, int delayMs)
{
    Report r;
    r.due = Clock::now() + std::chrono::milliseconds(delayMs);
    // The due times in the queue never decrease, which lets the reader look at the front entry
    // only. For example, if a reply due in 300 ms is followed by one with no delay, the second
    // also becomes due at the 300 ms mark.
    std::memcpy(r.bytes.data(), bytes, std::min(n, r.bytes.size()));
    // Reports keep their order even when one of them is late.
    if (!m_reports.empty() && m_reports.back().due > r.due)
        r.due = m_reports.back().due;
    m_reports.push_back(r);
    m_reportsReady.notify_all();
}

void FakeHidLibrary::queueReply(const std::vector<uint8_t> &answer, int delayMs)
{
    // A debug reply: byte 0 is the answer's length.
    std::vector<uint8_t> report;
    // Length byte and copied data use the same limit, so they agree even when an answer longer
    // than MaxPayload is cut.
    report.push_back(uint8_t(std::min<size_t>(answer.size(), wire::hid::MaxPayload)));
    report.insert(report.end(), answer.begin(),
                  answer.begin() + long(std::min<size_t>(answer.size(), wire::hid::MaxPayload)));
    queueReport(report.data(), report.size(), delayMs);
}

void FakeHidLibrary::queueUart(const std::vector<uint8_t> &bytes)
{
    std::lock_guard lock(m_mutex);
    // Data is split into reports of at most MaxPayload bytes, and the first byte of each is
    // UartReportBase plus its count. With MaxPayload + 5 bytes the loop queues one full report and
    // then one marked UartReportBase + 5. Empty input queues nothing.
    for (size_t off = 0; off < bytes.size(); off += wire::hid::MaxPayload) {
        size_t n = std::min<size_t>(wire::hid::MaxPayload, bytes.size() - off);
        std::vector<uint8_t> report{uint8_t(wire::hid::UartReportBase + n)};
        report.insert(report.end(), bytes.begin() + long(off), bytes.begin() + long(off + n));
        queueReport(report.data(), report.size(), 0);
    }
}

void FakeHidLibrary::queueRawReport(const std::vector<uint8_t> &report)
{
    std::lock_guard lock(m_mutex);
    queueReport(report.data(), report.size(), 0);
}

// Returns a copy, so the caller can inspect it while other threads go on sending. Nothing clears
// the record on open, close or reset, so it covers every adapter used so far.
std::vector<uint8_t> FakeHidLibrary::uartSent()
{
    std::lock_guard lock(m_mutex);
    return m_uartSent;
}

std::vector<FakeHidLibrary::Attached> FakeHidLibrary::attached()
{
    std::lock_guard lock(m_mutex);
    std::vector<Attached> out;
    for (size_t i = 0; i < m_adapters.size(); ++i) {
        if (!away(*m_adapters[i]))
            out.push_back({int(i), pidOf(*m_adapters[i]), m_adapters[i]->serial});
    }
    return out;
}

int32_t FakeHidLibrary::openIndex(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || size_t(index) >= m_adapters.size())
        return hs::DeviceNotFound;
    // The choice is stored before the open is tried, so a later openSelected() retries this
    // adapter even if this attempt fails.
    m_selected = index;
    return openLocked(index);
}

// Sorts an output report by its first byte: the full-size reset report, UART data, or a piece of a
// command frame whose first byte is the payload length. Pieces collect in framePieces until the
// frame is complete, and write() then receives it whole. A piece that does not finish the frame
// still returns Ok.
int32_t FakeHidLibrary::writeOutputReport(const uint8_t *report, size_t length)
{
    if (length == 0)
        return hs::WriteError;
    const uint8_t id = report[0];
    if (id == wire::hid::ResetOutputId && length == platform::HidReportSize)
        return setFeatureReport(report, length);
    if (id > wire::hid::UartReportBase && id <= wire::hid::UartReportBase + wire::hid::MaxPayload)
        return setInterruptReport(report, length);
    std::vector<uint8_t> frame;
    bool reset = false;
    {
        // The lock covers only this block. setInterruptReport() and write() lock the same mutex
        // themselves, so calling them from inside it would deadlock; the decision leaves the block
        // in reset and frame.
        std::lock_guard lock(m_mutex);
        if (m_open < 0)
            return hs::InvalidHandle;
        if (id == 0 || id > wire::hid::MaxPayload || length < size_t(id) + 1) {
            log::warning(kLog, "output report of an unknown kind " + std::to_string(id));
            return hs::Ok;
        }
        Device &d = *m_adapters[size_t(m_open)];
        // [1, 0xFF] between frames is the reset; inside a block's data it is a data byte.
        reset = id == 1 && report[1] == wire::hid::ResetInterruptValue && d.framePieces.empty()
             && !d.sim.awaitingData();
        if (!reset) {
            d.framePieces.insert(d.framePieces.end(), report + 1, report + 1 + id);
            // A full report may be continued by the next; the frame's code says where it ends.
            bool complete = id < wire::hid::MaxPayload || d.sim.awaitingData();
            // Only a full report outside a data block gets here. An empty result from
            // frameLengthOf() ends the frame at once, a length of 0 keeps collecting, and any
            // other length must be reached. With 100 bytes needed and 63 collected, the frame
            // stays open for the next report.
            if (!complete) {
                const std::optional<size_t> need = d.sim.frameLengthOf(d.framePieces);
                complete = !need || (*need > 0 && *need <= d.framePieces.size());
            }
            if (!complete)
                return hs::Ok;
            // The swap also leaves framePieces empty, so the next report starts a new frame.
            frame.swap(d.framePieces);
        }
    }
    if (reset)
        return setInterruptReport(report, length);
    return write(frame.data(), frame.size());
}

int32_t FakeHidLibrary::countDevices(uint32_t &count)
{
    std::lock_guard lock(m_mutex);
    count = 0;
    for (const auto &d : m_adapters)
        count += away(*d) ? 0 : 1;
    return hs::Ok;
}

// Call with m_mutex held and an index already checked against m_adapters. A failed open leaves
// m_open as it was.
int32_t FakeHidLibrary::openLocked(int index)
{
    if (m_faults.openError != 0)
        return m_faults.openError;
    Device &d = *m_adapters[size_t(index)];
    if (away(d))
        return hs::InvalidHandle;
    // Opening the adapter that is already open changes nothing: queued reports and frame pieces
    // survive, and no bootloader reset happens.
    if (m_open == index)
        return hs::Ok;
    m_open = index;
    // Reports and half-collected frames from an earlier session must not be taken for answers in
    // the new one.
    m_reports.clear();
    d.framePieces.clear();
    // The USB debug adapter starts in its bootloader at every open; the small adapter keeps
    // its state byte.
    if (d.sim.personality() == Personality::UsbDebug)
        d.sim.resetToBootloader();
    return hs::Ok;
}

int32_t FakeHidLibrary::openBySerial(const std::string &serial)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_adapters.size(); ++i) {
        if (m_adapters[i]->serial == serial) {
            m_selected = int(i);
            return openLocked(int(i));
        }
    }
    return hs::DeviceNotFound;
}

int32_t FakeHidLibrary::setTimeout(uint32_t ms)
{
    std::lock_guard lock(m_mutex);
    m_timeoutMs = ms;
    return hs::Ok;
}

int32_t FakeHidLibrary::openSerial(std::string &serial)
{
    std::lock_guard lock(m_mutex);
    if (m_open < 0)
        return hs::InvalidHandle;
    serial = m_adapters[size_t(m_open)]->serial;
    return hs::Ok;
}

int32_t FakeHidLibrary::serialAt(uint32_t index, std::string &serial)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_adapters.size())
        return hs::DeviceNotFound;
    serial = m_adapters[index]->serial;
    return hs::Ok;
}

// Falls back to the only adapter when none was chosen. With two or more attached and no earlier
// choice, the result is NoDeviceSelected.
int32_t FakeHidLibrary::openSelected()
{
    std::lock_guard lock(m_mutex);
    if (m_selected < 0 && m_adapters.size() == 1)
        m_selected = 0;
    if (m_selected < 0)
        return hs::NoDeviceSelected;
    return openLocked(m_selected);
}

// Keeps m_selected, so openSelected() can reopen the same adapter. A reader blocked in
// readInputReports() is woken, finds m_open negative and returns InvalidHandle.
int32_t FakeHidLibrary::close()
{
    std::lock_guard lock(m_mutex);
    m_open = -1;
    m_reports.clear();
    m_wake = true;
    m_reportsReady.notify_all();
    return hs::Ok;
}

int32_t FakeHidLibrary::write(const uint8_t *data, size_t length)
{
    std::lock_guard lock(m_mutex);
    if (m_open < 0 || away(*m_adapters[size_t(m_open)]))
        return hs::InvalidHandle;
    if (length == 0)
        return hs::WriteError;
    Device &d = *m_adapters[size_t(m_open)];
    // A link that died is an adapter pulled out: every call on it fails from then on.
    if (d.sim.linkDead())
        return hs::InvalidHandle;
    // The replies are queued before this call returns, but the reader sees each one only after its
    // delay has passed.
    for (const Reply &r : d.sim.receiveFrame(data, length))
        queueReply(r.bytes, r.delayMs);
    return hs::Ok;
}

int32_t FakeHidLibrary::version(std::string &text)
{
    std::lock_guard lock(m_mutex);
    text = m_faults.versionText;
    return hs::Ok;
}

int32_t FakeHidLibrary::check()
{
    std::lock_guard lock(m_mutex);
    return m_faults.checkResult;
}

int32_t FakeHidLibrary::setFeatureByte(uint8_t reportId, uint8_t value)
{
    // Two bytes are too short for the full-size reset test in setFeatureReport(), so a byte set
    // this way is handled as an ordinary feature.
    uint8_t report[2] = {reportId, value};
    return setFeatureReport(report, 2);
}

// Returns false for an id that has no single-byte value, leaving value untouched. getFeatureByte()
// turns that into DeviceIoFailed, while getFeatureReport() goes on to its stored reports.
bool FakeHidLibrary::featureByte(Device &d, uint8_t reportId, uint8_t &value)
{
    switch (reportId) {
    case wire::hid::FeatureBootMode:
        value = d.sim.bootloaderMode;
        return true;
    case wire::hid::FeatureFirmwareVersion:
        value = d.sim.firmwareVersion;
        return true;
    case wire::hid::FeatureGetState:
        value = d.sim.mode() == AdapterMode::Firmware ? 1 : 0;
        return true;
    default:
        return false;
    }
}

int32_t FakeHidLibrary::getFeatureByte(uint8_t reportId, uint8_t &value)
{
    std::lock_guard lock(m_mutex);
    if (m_open < 0)
        return hs::InvalidHandle;
    return featureByte(*m_adapters[size_t(m_open)], reportId, value) ? hs::Ok
                                                                     : hs::DeviceIoFailed;
}

int32_t FakeHidLibrary::productId(uint16_t &id)
{
    std::lock_guard lock(m_mutex);
    // Uses the open adapter first, then the selected one, then a sole adapter. Unlike
    // openSelected(), this query does not record the fallback as the selection.
    int index = m_open >= 0 ? m_open : m_selected;
    if (index < 0 && m_adapters.size() == 1)
        index = 0;
    if (index < 0)
        return hs::DeviceNotFound;
    id = pidOf(*m_adapters[size_t(index)]);
    return hs::Ok;
}

int32_t FakeHidLibrary::productIdAt(uint32_t index, uint16_t &id)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_adapters.size())
        return hs::DeviceNotFound;
    id = pidOf(*m_adapters[index]);
    return hs::Ok;
}

int32_t FakeHidLibrary::readInputReports(uint8_t *buffer, size_t size, size_t &received,
                                         uint32_t timeoutMs)
{
    received = 0;
    std::unique_lock lock(m_mutex);
    if (m_open < 0)
        return hs::InvalidHandle;
    // An injected error uses up one count and returns before tick(), so a failed read does not
    // advance the target.
    if (m_faults.readErrorCount > 0) {
        --m_faults.readErrorCount;
        return m_faults.readError;
    }
    if (m_adapters[size_t(m_open)]->sim.linkDead())
        return hs::InvalidHandle;
    // The read thread polls all the time; a running target runs a little on each poll.
    Device &d = *m_adapters[size_t(m_open)];
    d.sim.tick(kTickBudget);
    forwardTargetUart(d);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Clears a wake left by an earlier close() or readThreadClosing(), which would otherwise cut
    // this wait short.
    m_wake = false;
    for (;;) {
        // Checked on every pass because waiting releases the mutex, and another thread may close
        // the adapter or hard-reset it meanwhile.
        if (m_open < 0)
            return hs::InvalidHandle;
        auto now = Clock::now();
        if (!m_reports.empty() && m_reports.front().due <= now)
            break;
        if (now >= deadline || m_wake)
            return hs::NoData;
        // Sleeps until the deadline or until the front report is due, whichever comes first. With
        // a 500 ms timeout and a report due in 200 ms it wakes at 200 ms. An early wakeup is
        // harmless, since the loop tests everything again.
        auto until = deadline;
        if (!m_reports.empty())
            until = std::min(until, m_reports.front().due);
        m_reportsReady.wait_until(lock, until);
    }
    // Hands out as many due reports as fit whole. A 128-byte buffer takes two 64-byte reports and
    // a third stays queued. A buffer smaller than one report gets NoData and the queue keeps its
    // entries.
    while (!m_reports.empty() && m_reports.front().due <= Clock::now()
           && received + platform::HidReportSize <= size) {
        std::memcpy(buffer + received, m_reports.front().bytes.data(), platform::HidReportSize);
        received += platform::HidReportSize;
        m_reports.pop_front();
    }
    return received > 0 ? hs::Ok : hs::NoData;
}

void FakeHidLibrary::forwardTargetUart(Device &d)
{
    std::deque<uint8_t> &sent = d.sim.target().uartSent;
    if (sent.empty())
        return;
    if (d.sim.personality() != Personality::SmallBridge || !d.uartEnabled) {
        // Dropping them now keeps old output from appearing when the bridge is enabled later.
        sent.clear(); // no bridge: the bytes go nowhere
        return;
    }
    while (!sent.empty()) {
        size_t n = std::min<size_t>(wire::hid::MaxPayload, sent.size());
        std::vector<uint8_t> report{uint8_t(wire::hid::UartReportBase + n)};
        report.insert(report.end(), sent.begin(), sent.begin() + long(n));
        sent.erase(sent.begin(), sent.begin() + long(n));
        queueReport(report.data(), report.size(), 0);
    }
}

// Call with m_mutex held and at least one byte, since data[0] selects the feature. Stored reports
// keep that id at index 0. A short report overwrites only the bytes it has: three bytes of UART
// configuration leave entries 3 to 8 unchanged.
int32_t FakeHidLibrary::smallFeatureSet(Device &d, const uint8_t *data, size_t length)
{
    switch (data[0]) {
    case wire::hid::FeatureSetMode:
        if (length >= 2 && data[1] == 1)
            d.sim.resetToBootloader(); // state 0
        return hs::Ok;
    case wire::hid::FeaturePrepareBoot:
        d.sim.enterFirmware(); // stays in the bootloader without a valid firmware
        return hs::Ok;
    case wire::hid::FeatureUartEnable:
        d.uartEnabled = length >= 2 && data[1] != 0;
        return hs::Ok;
    case wire::hid::FeatureUartConfig:
        std::memcpy(d.uartConfig.data(), data, std::min(length, d.uartConfig.size()));
        return hs::Ok;
    case wire::hid::FeatureInterface:
        std::memcpy(d.interfaceSettings.data(), data,
                    std::min(length, d.interfaceSettings.size()));
        return hs::Ok;
    case wire::hid::FeatureReport4B:
        std::memcpy(d.report4B.data(), data, std::min(length, d.report4B.size()));
        return hs::Ok;
    default:
        log::debug(kLog, "unmodelled feature report " + std::to_string(data[0]));
        return hs::Ok;
    }
}

int32_t FakeHidLibrary::setFeatureReport(const uint8_t *data, size_t length)
{
    std::lock_guard lock(m_mutex);
    if (m_open < 0)
        return hs::InvalidHandle;
    if (length == 0)
        return hs::WriteError;
    Device &d = *m_adapters[size_t(m_open)];
    if (length == platform::HidReportSize && data[0] == wire::hid::ResetOutputId) {
        // The USB debug adapter's reset output report: [0x40, 2] soft, [0x40, 1] hard.
        if (length >= 2 && data[1] == 0x01) {
            log::info(kLog, "hard reset: the adapter goes away for a while");
            // Until this time passes, attached() and countDevices() leave the adapter out and
            // openLocked() refuses it. The host must open it again afterwards, because m_open is
            // cleared below.
            d.awayUntil = Clock::now() + std::chrono::milliseconds(m_faults.hardResetMs);
            d.sim.resetToBootloader();
            m_open = -1;
            m_reports.clear();
            return hs::Ok;
        }
        d.sim.resetToBootloader();
        if (!m_faults.missingResetReply)
            queueReply({wire::hid::ResetAnswer}, 0);
        return hs::Ok;
    }
    if (personalityInfo(d.sim.personality()).isSmall)
        return smallFeatureSet(d, data, length);
    return hs::Ok;
}

int32_t FakeHidLibrary::getFeatureReport(uint8_t *data, size_t length)
{
    std::lock_guard lock(m_mutex);
    if (m_open < 0)
        return hs::InvalidHandle;
    if (length == 0)
        return hs::ReadError;
    Device &d = *m_adapters[size_t(m_open)];
    // The caller's data[0] already holds the id, so copying starts at index 1. For a 64-byte
    // buffer and the 9-byte UART configuration, 8 bytes land in data[1] to data[8] and the rest of
    // the buffer is not written.
    auto fill = [&](const uint8_t *src, size_t n) {
        std::memcpy(data + 1, src + 1, std::min(length, n) - 1);
        return hs::Ok;
    };
    uint8_t value = 0;
    if (featureByte(d, data[0], value)) {
        std::memset(data + 1, 0, length - 1);
        if (length >= 2)
            data[1] = value;
        return hs::Ok;
    }
    switch (data[0]) {
    case wire::hid::FeatureUartConfig:
        return fill(d.uartConfig.data(), d.uartConfig.size());
    case wire::hid::FeatureInterface:
        return fill(d.interfaceSettings.data(), d.interfaceSettings.size());
    default:
        std::memset(data + 1, 0, length - 1);
        return hs::Ok;
    }
}

int32_t FakeHidLibrary::readThreadClosing()
{
    std::lock_guard lock(m_mutex);
    m_wake = true;
    m_reportsReady.notify_all();
    return hs::Ok;
}

int32_t FakeHidLibrary::setInterruptReport(const uint8_t *report, size_t length)
{
    std::lock_guard lock(m_mutex);
    if (m_open < 0)
        return hs::InvalidHandle;
    if (length == 0)
        return hs::WriteError;
    Device &d = *m_adapters[size_t(m_open)];
    if (report[0] == wire::hid::ResetInterruptId && length >= 2
        && report[1] == wire::hid::ResetInterruptValue) {
        d.sim.resetToBootloader();
        if (!m_faults.missingResetReply)
            queueReply({wire::hid::ResetAnswer}, 0);
        return hs::Ok;
    }
    if (report[0] > wire::hid::UartReportBase && report[0] <= wire::hid::LastUartKind) {
        // Takes the smaller of the count in the first byte and the bytes really passed, so the
        // copy stays inside the report.
        size_t n = std::min<size_t>(report[0] - wire::hid::UartReportBase, length - 1);
        // Recorded before the uartEnabled test, so uartSent() also shows bytes sent while the
        // bridge was off.
        m_uartSent.insert(m_uartSent.end(), report + 1, report + 1 + n);
        if (!d.uartEnabled)
            return hs::Ok;
        // A target listening on its UART gets the bytes; otherwise the line echoes them.
        TargetModel &t = d.sim.target();
        if (t.uartReceiving())
            t.uartPending.insert(t.uartPending.end(), report + 1, report + 1 + n);
        else
            queueReport(report, n + 1, 0);
        return hs::Ok;
    }
    return hs::Ok;
}

} // namespace qm::sim
