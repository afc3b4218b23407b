#include "uart_bridge.h"

#include "platform/hid_library.h"
#include "platform/log.h"
#include "adapter/frames.h"
#include "adapter/wire/adapter_wire.h"


#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace qm::adapter {

namespace h = wire::hid;

static uint8_t libraryResult(int32_t r)
{
    return r < 0 ? CDaisytab::LibraryFailed : CDaisytab::Done;
}

uint8_t CDaisytab::EnableUart()
{
    if (m_enabled)
        return Done;
    const uint8_t report[2] = {h::FeatureUartEnable, 1};
    const uint8_t r = libraryResult(platform::hidLibrary()->setFeatureReport(report, 2));
    if (r == Done)
        m_enabled = true;
    return r;
}

uint8_t CDaisytab::DisableUart()
{
    if (!m_enabled)
        return Done;
    const uint8_t report[2] = {h::FeatureUartEnable, 0};
    const uint8_t r = libraryResult(platform::hidLibrary()->setFeatureReport(report, 2));
    if (r == Done)
        m_enabled = false;
    return r;
}

uint8_t CDaisytab::GetUartConfig(uint8_t *config)
{
    if (!config)
        return NullArgument;
    uint8_t report[9] = {h::FeatureUartConfig};
    const uint8_t r = libraryResult(platform::hidLibrary()->getFeatureReport(report, 9));
    if (r == Done)
        std::memcpy(config, report + 1, 8);
    return r;
}

uint8_t CDaisytab::SetUartConfig(const uint8_t *config)
{
    if (!config)
        return NullArgument;
    uint8_t report[9] = {h::FeatureUartConfig};
    std::memcpy(report + 1, config, 8);
    return libraryResult(platform::hidLibrary()->setFeatureReport(report, 9));
}

uint8_t CDaisytab::GetInterfaceSettings(uint8_t *settings)
{
    if (!settings)
        return NullArgument;
    uint8_t report[5] = {h::FeatureInterface};
    const uint8_t r = libraryResult(platform::hidLibrary()->getFeatureReport(report, 5));
    if (r == Done)
        std::memcpy(settings, report + 1, 4);
    return r;
}

uint8_t CDaisytab::SetInterfaceSettings(const uint8_t *settings)
{
    if (!settings)
        return NullArgument;
    uint8_t report[5] = {h::FeatureInterface};
    std::memcpy(report + 1, settings, 4);
    return libraryResult(platform::hidLibrary()->setFeatureReport(report, 5));
}

uint8_t CDaisytab::SetReport4B(uint8_t a, uint8_t b)
{
    const uint8_t report[3] = {h::FeatureReport4B, a, b};
    return libraryResult(platform::hidLibrary()->setFeatureReport(report, 3));
}

uint8_t CDaisytab::SendUartData(const uint8_t *data, size_t count, size_t *sent)
{
    if (count == 0)
        return Done;
    if (!data || !sent)
        return NullArgument;
    auto lib = platform::hidLibrary();
    for (const auto &report : uartOutputReports(data, count)) {
        if (lib->setInterruptReport(report.data(), report.size()) < 0)
            return LibraryFailed;
        *sent += size_t(report[0] - h::UartReportBase);
    }
    return Done;
}

UartBridge::UartBridge(HidChannel &channel, CDaisytab &daisytab, LinkHost &host)
    : m_channel(channel), m_daisytab(daisytab), m_host(host)
{}

UartBridge::~UartBridge()
{
    stop();
    delete m_deliverTimer.data(); // its slot points at this bridge
}

void UartBridge::setReceiver(QObject *context, std::function<void(const QByteArray &)> receiver)
{
    delete m_deliverTimer.data();
    m_receiver = std::move(receiver);
    m_hasReceiver = context && m_receiver;
    if (!m_hasReceiver)
        return;
    m_deliverTimer = new QTimer(context);
    QObject::connect(m_deliverTimer.data(), &QTimer::timeout, m_deliverTimer.data(),
                     [this] { deliver(); });
    m_deliverTimer->start(DeliverMs);
}

void UartBridge::deliver()
{
    QByteArray bytes;
    {
        std::lock_guard lock(m_inboxMutex);
        bytes.swap(m_inbox);
    }
    if (!bytes.isEmpty() && m_receiver)
        m_receiver(bytes);
}

int UartBridge::StartUartBridge(uint16_t productId)
{
    if (productId != wire::PidSmallAdapter)
        return 0;
    if (m_daisytab.GetUartConfig(m_current.data()) != CDaisytab::Done) {
        m_host.warn("Unable to get UART Config");
        return 0;
    }
    m_configSaved = true;
    std::array<uint8_t, 8> noFlow = m_current;
    noFlow[5] = 0;
    m_daisytab.SetUartConfig(noFlow.data());
    m_daisytab.SetReport4B(1, 1);
    m_host.waitTicks(100);
    if (m_daisytab.EnableUart() != CDaisytab::Done) {
        m_host.warn("Unable to enable UART");
        return 0;
    }
    m_channel.resetUartReceive(64 * 1024);
    resetRing();
    if (!startThreads())
        return 1;
    m_host.waitTicks(100);
    if (m_daisytab.SetUartConfig(defaultConfig.data()) != CDaisytab::Done) {
        m_host.warn("Unable to set default UART config");
        return 0;
    }
    uint8_t settings[4] = {};
    m_daisytab.GetInterfaceSettings(settings);
    settings[2] = 1;
    m_daisytab.SetInterfaceSettings(settings);
    return 1;
}

bool UartBridge::startThreads()
{
    if (!m_forwarder.joinable() && !m_transmitter.joinable())
        m_stop = false;
    try {
        if (!m_forwarder.joinable())
            m_forwarder = std::thread(&UartBridge::forward, this);
        if (!m_transmitter.joinable())
            m_transmitter = std::thread(&UartBridge::transmit, this);
    } catch (const std::system_error &e) {
        log::error("uart", std::string("cannot start the UART threads: ") + e.what());
        return false;
    }
    return true;
}

void UartBridge::stop()
{
    m_stop = true;
    m_ringCv.notify_all();
    if (m_forwarder.joinable())
        m_forwarder.join();
    if (m_transmitter.joinable())
        m_transmitter.join();
    m_daisytab.DisableUart();
}

void UartBridge::restoreSavedConfig()
{
    if (!m_configSaved)
        return;
    m_daisytab.DisableUart();
    m_daisytab.SetUartConfig(m_current.data());
}

void UartBridge::resetRing()
{
    std::lock_guard lock(m_ringMutex);
    m_write = m_read = 0;
    m_free = RingSize - 1;
    m_directLength = 0;
    m_buffered = 0;
    ++m_discards; // a file report on its way is not counted against the new ring
}

size_t UartBridge::freeCount()
{
    std::lock_guard lock(m_ringMutex);
    return m_free;
}

int UartBridge::QueueUartTransmit(const uint8_t *data, size_t length, bool buffered)
{
    if (!data || length == 0)
        return 0;
    {
        std::lock_guard lock(m_ringMutex);
        if (!buffered) {
            if (length > RingSize)
                return 0;
            m_write = m_read = 0;
            m_free = RingSize - 1;
            m_buffered = 0;
            std::memcpy(m_ring.data(), data, length);
            m_directLength = length;
            ++m_directGeneration;
            ++m_requests;
        } else {
            // Typed text waits at the ring's start until it is sent: file bytes copied now
            // would overwrite it and go out twice.
            if (m_directLength > 0 || length >= m_free)
                return 0;
            for (size_t i = 0; i < length; ++i) {
                m_ring[m_write] = data[i];
                m_write = (m_write + 1) % RingSize;
            }
            m_free -= length;
            m_buffered += length;
            ++m_requests;
        }
    }
    m_ringCv.notify_all();
    return 1;
}

bool UartBridge::waitForRoom(size_t length, int timeoutMs)
{
    // A stopped bridge frees nothing: the wait then simply runs out, so a waiting sender
    // neither spins nor hangs.
    std::unique_lock lock(m_ringMutex);
    return m_ringCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_directLength == 0 && length < m_free; });
}

void UartBridge::discardBuffered()
{
    std::unique_lock lock(m_ringMutex);
    if (m_directLength > 0)
        return; // the ring holds typed text, which resets it anyway
    m_write = m_read = 0;
    m_free = RingSize - 1;
    m_buffered = 0;
    ++m_discards;
    m_ringCv.notify_all();
    // A file report taken from the ring before the discard goes out now or never: after the
    // discard no byte of the file may follow. The bound keeps a hung adapter from hanging here.
    m_ringCv.wait_for(lock, std::chrono::milliseconds(DiscardWaitMs),
                      [this] { return !m_sendingBuffered; });
}

void UartBridge::transmit()
{
    std::vector<uint8_t> chunk;
    while (!m_stop.load()) {
        size_t direct = 0;
        uint32_t generation = 0;
        uint32_t discards = 0;
        {
            std::unique_lock lock(m_ringMutex);
            m_ringCv.wait_for(lock, std::chrono::milliseconds(PollMs),
                              [this] { return m_stop.load() || m_requests > 0; });
            if (m_stop.load())
                break;
            if (m_requests == 0)
                continue;
            m_requests = 0; // all pending requests are taken at once
            direct = m_directLength;
            generation = m_directGeneration;
            discards = m_discards;
            if (direct) {
                chunk.assign(m_ring.begin(), m_ring.begin() + ptrdiff_t(direct));
            } else {
                // File bytes go out in contiguous runs of up to one report.
                const size_t run = std::min({m_buffered, RingSize - m_read,
                                             size_t(wire::hid::MaxPayload)});
                chunk.assign(m_ring.begin() + ptrdiff_t(m_read),
                             m_ring.begin() + ptrdiff_t(m_read + run));
                m_sendingBuffered = !chunk.empty();
            }
        }
        if (chunk.empty())
            continue;
        size_t sent = 0;
        const uint8_t r = m_daisytab.SendUartData(chunk.data(), chunk.size(), &sent);
        {
            std::lock_guard lock(m_ringMutex);
            m_sendingBuffered = false;
            if (r != CDaisytab::Done) {
                // Back to waiting: the bytes stay queued for the next request. Asking again
                // at once would spin on an adapter that has gone away.
                m_ringCv.notify_all(); // a discard may wait for this send
                continue;
            }
            if (direct) {
                // Text queued while this send was on its way is still to go.
                if (m_directGeneration == generation)
                    m_directLength = 0;
            } else if (m_directGeneration == generation && m_discards == discards) {
                m_free += sent;
                m_buffered -= sent;
                m_read = (m_read + sent) % RingSize;
            } // else a direct send reset the ring meanwhile: nothing of it is left to count
            if (m_buffered > 0)
                ++m_requests;
        }
        m_ringCv.notify_all(); // a file sender may wait for the room
    }
}

void UartBridge::forward()
{
    std::vector<uint8_t> buf;
    while (!m_stop.load()) {
        if (!m_channel.waitUartData(PollMs))
            continue;
        if (!m_hasReceiver.load()) {
            // Nobody takes the bytes yet: they stay queued; look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
            continue;
        }
        buf.resize(m_channel.uartReceiveCount());
        const size_t n = m_channel.popUartReceive(buf.data(), buf.size());
        if (n == 0)
            continue;
        // Windows belong to the interface thread: the bytes wait in the inbox for its timer.
        std::lock_guard lock(m_inboxMutex);
        m_inbox.append(reinterpret_cast<const char *>(buf.data()), qsizetype(n));
    }
}

} // namespace qm::adapter
