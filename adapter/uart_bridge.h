#pragma once

#include "adapter/hid_channel.h"
#include "adapter/link_host.h"
#include "adapter/terminal_model.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qm::adapter {

// The small adapter's UART as feature reports and interrupt reports. Each operation returns 0
// done, 4 when the library call failed, 6 for a null argument.
class CDaisytab
{
public:
    static constexpr uint8_t Done = 0;
    static constexpr uint8_t LibraryFailed = 4;
    static constexpr uint8_t NullArgument = 6;

    virtual ~CDaisytab() = default;

    uint8_t EnableUart();
    uint8_t DisableUart();
    uint8_t GetUartConfig(uint8_t *config);
    uint8_t SetUartConfig(const uint8_t *config);
    uint8_t GetInterfaceSettings(uint8_t *settings);
    uint8_t SetInterfaceSettings(const uint8_t *settings);
    uint8_t SetReport4B(uint8_t a, uint8_t b);
    // Splits data into UART output reports of at most 63 bytes; sent counts what went out.
    uint8_t SendUartData(const uint8_t *data, size_t count, size_t *sent);

    bool enabled() const { return m_enabled.load(); }

private:
    std::atomic<bool> m_enabled{false};
};

// The terminal's UART bridge: a receive forwarder that hands queued UART bytes to the user
// interface thread, and a transmit thread that sends the transmit ring. Both end by stop flag
// and join. The ring's lock is never held together with another.
class UartBridge final : public UartTransmitQueue
{
public:
    static constexpr size_t RingSize = 4096;
    static constexpr int PollMs = 20;

    UartBridge(HidChannel &channel, CDaisytab &daisytab, LinkHost &host);
    ~UartBridge() override;
    UartBridge(const UartBridge &) = delete;
    UartBridge &operator=(const UartBridge &) = delete;

    /// Where received UART bytes go. Call it on the interface thread: the receiver runs there,
    /// from a timer owned by context, never on the forwarder's thread. While no receiver is
    /// set the bytes stay queued.
    void setReceiver(QObject *context, std::function<void(const QByteArray &)> receiver);
    static constexpr int DeliverMs = 10;

    /// Starts the bridge for the adapter with productId (only the UART-bridge adapter); 1 when
    /// running, 0 after a message.
    int StartUartBridge(uint16_t productId);
    // Starts the two threads (each only when it is not running).
    bool startThreads();
    // Stops both threads (disconnect, frame teardown) and switches the UART off.
    void stop();
    bool running() const { return m_forwarder.joinable() || m_transmitter.joinable(); }

    /// Direct (typed text): replaces the ring with data and asks for one send. Buffered (file
    /// sender): appends to the ring; refused (0) when length is not below the free count.
    int QueueUartTransmit(const uint8_t *data, size_t length, bool buffered);
    void resetRing();
    size_t freeCount();

    // The file sender's queue: the buffered transmit, and a wait for the transmit thread to
    // free ring space (it tells every send it accounts for).
    int queueBuffered(const uint8_t *data, size_t length) override
    {
        return QueueUartTransmit(data, length, true);
    }
    bool waitForRoom(size_t length, int timeoutMs) override;
    /// Drops the file bytes still in the ring (a cancelled file send); typed text stays. A file
    /// report already on its way is waited for (at most DiscardWaitMs), so none follows.
    void discardBuffered();
    static constexpr int DiscardWaitMs = 1000;

    /// Switches the UART off and puts back the configuration StartUartBridge found on the
    /// adapter; nothing when the bridge never read one.
    void restoreSavedConfig();
    /// Whether a target is connected behind the bridge's adapter (set by Connect and
    /// Disconnect, read by the terminal).
    void setTargetConnected(bool connected) { m_targetConnected = connected; }
    bool targetConnected() const { return m_targetConnected.load(); }

    const std::array<uint8_t, 8> &currentConfig() const { return m_current; }
    std::array<uint8_t, 8> defaultConfig{0x00, 0xC2, 0x01, 0x00, 0, 0, 8, 0}; // 115200 8N1

private:
    void forward();
    void transmit();

    HidChannel &m_channel;
    CDaisytab &m_daisytab;
    LinkHost &m_host;
    std::array<uint8_t, 8> m_current{};
    bool m_configSaved = false;
    std::atomic<bool> m_targetConnected{false};

    void deliver();

    // Interface thread only.
    QPointer<QTimer> m_deliverTimer;
    std::function<void(const QByteArray &)> m_receiver;
    // Bytes the forwarder took from the receive queue for the interface thread.
    std::mutex m_inboxMutex;
    QByteArray m_inbox;
    std::atomic<bool> m_hasReceiver{false};

    std::mutex m_ringMutex; // the transmit ring
    std::condition_variable m_ringCv;
    std::array<uint8_t, RingSize> m_ring{};
    size_t m_write = 0;
    size_t m_read = 0;
    size_t m_free = RingSize - 1;
    size_t m_directLength = 0;
    uint32_t m_directGeneration = 0; // counts direct sends, so one queued mid-send is kept
    size_t m_buffered = 0; // ring bytes queued by the file sender and not yet sent
    uint32_t m_discards = 0; // counts ring resets, so a file send on its way is not counted
    bool m_sendingBuffered = false; // a file report is between the ring and the adapter
    int m_requests = 0;

    std::atomic<bool> m_stop{false};
    std::thread m_forwarder;
    std::thread m_transmitter;
};

} // namespace qm::adapter
