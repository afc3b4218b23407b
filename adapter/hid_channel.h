#pragma once

#include "platform/hid_library.h"
#include "adapter/byte_link.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm::adapter {

// Reads pending input reports through the library and maps its codes onto the link's own:
// invalid handle and read error become NoResponse, a read time-out HidNoData, "no data" is
// success with the count the library set, any other failure ReceiveBufferFailure.
AdapterStatus ReadUsbReports(platform::HidLibrary &library, uint8_t *buffer, size_t size,
                             uint32_t timeoutMs, size_t &count);

// The USB adapters' input stream: one thread reads 64-byte input reports and splits them into
// debug replies (a one-reply mailbox) and UART data (the receive queue).
//
// Locks: the mailbox lock is taken before the receive-queue lock, never the other way round;
// the read thread pushes UART data while it holds the mailbox lock.
class HidChannel
{
public:
    // The read thread blocks in the library for at most this long, so it sees its stop flag
    // within that time and never spins.
    static constexpr uint32_t ReadBlockMs = 50;
    static constexpr size_t ReadBufferSize = 32768;
    // A library whose reads keep failing (an unplugged adapter) is retried after a pause that
    // doubles from 1 ms up to this, so the thread does not spin; the log says so once per run
    // of failures, at the ReadFailuresBeforeWarning-th.
    static constexpr uint32_t ReadErrorPauseMaxMs = 200;
    static constexpr int ReadFailuresBeforeWarning = 8;
    static_assert((1u << ReadFailuresBeforeWarning) >= ReadErrorPauseMaxMs,
                  "the pause reaches its longest by the warning");
    static constexpr uint32_t DefaultReplyTimeoutMs = 5000;
    // How long stop() waits for the thread before it says so in the log (it still joins).
    static constexpr int StopWaitMs = 2000;
    // After a timed-out or wrong-length reply the next purge drops replies until the channel
    // has been quiet for the reply time-out (at most ResyncQuietMaxMs, in all ResyncMaxMs), so
    // a late reply never answers the next command.
    static constexpr int ResyncQuietMaxMs = 1000;
    static constexpr int ResyncMaxMs = 5000;

    HidChannel() = default;
    ~HidChannel();
    HidChannel(const HidChannel &) = delete;
    HidChannel &operator=(const HidChannel &) = delete;

    /// Starts the read thread on the installed library when it is not running. UI thread.
    void start();
    /// Sets the stop flag and joins the thread (it ends within ReadBlockMs on a working
    /// library, at once during a pause after a failed read). Safe to call when not running. UI
    /// thread.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    /// Waits at most the reply time-out for a debug reply (blocking on a condition variable,
    /// not polling). The reply must be exactly expectedLength bytes long; its first n answer
    /// bytes are copied. The reply is consumed either way. UsbReplyTimeout when none arrives,
    /// TooFewBytes for a reply of another length.
    AdapterStatus waitReply(uint8_t *dest, size_t n, size_t expectedLength);
    // Frees a pending reply; returns 0.
    AdapterStatus freeReply();
    // Drops a pending reply and, after a time-out, late replies until the channel is quiet.
    void purge();
    bool hasReply() const { return m_hasReply.load(); }

    void setReplyTimeout(uint32_t ms);
    uint32_t replyTimeout() const { return m_replyTimeout.load(); }

    /// Splits one batch of 64-byte input reports (the read thread's step; public for tests).
    void processReports(const uint8_t *data, size_t length);

    // UART receive queue (any thread).
    void pushUartReceive(const uint8_t *data, size_t count);
    size_t popUartReceive(uint8_t *dest, size_t maximum);
    size_t uartReceiveCount() const;
    void resetUartReceive(size_t reserve);
    /// Waits until UART data is queued or timeoutMs has passed; true when data is queued.
    bool waitUartData(int timeoutMs);

private:
    void run(std::shared_ptr<platform::HidLibrary> library);
    // Waits ms or until stop() is called.
    void pause(uint32_t ms);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_stateMutex; // start/stop handshake
    std::condition_variable m_stateCv;
    bool m_ended = false;

    mutable std::mutex m_replyMutex; // mailbox: taken before m_rxMutex
    std::condition_variable m_replyCv;
    std::optional<std::vector<uint8_t>> m_reply; // length byte and the answer bytes
    std::atomic<bool> m_hasReply{false};
    std::atomic<uint32_t> m_replyTimeout{DefaultReplyTimeoutMs};
    bool m_resync = false; // UI thread only

    mutable std::mutex m_rxMutex; // UART receive queue
    std::condition_variable m_rxCv;
    std::vector<uint8_t> m_rx;
};

// The USB road as a byte link: frames go out through the library's write call, answers come
// back through the channel's mailbox.
class HidByteLink final : public ByteLink
{
public:
    explicit HidByteLink(HidChannel &channel) : m_channel(channel) {}

    AdapterStatus write(const uint8_t *data, size_t length) override;
    AdapterStatus purgeReceive() override;
    AdapterStatus read(uint8_t *buffer, size_t n, size_t extra) override;
    AdapterStatus readQueued(uint8_t *buffer, size_t n) override;
    void setReplyTimeout(uint32_t ms) override { m_channel.setReplyTimeout(ms); }
    uint32_t replyTimeout() const override { return m_channel.replyTimeout(); }

private:
    HidChannel &m_channel;
};

} // namespace qm::adapter
