#pragma once

#include "platform/serial_port.h"
#include "adapter/byte_link.h"

namespace qm::adapter {

// The serial adapter's road: one raw termios line (a real port, a USB serial converter or the
// simulated adapter's pty). Replies are waited for in poll(), never by spinning.
class SerialByteLink final : public ByteLink
{
public:
    // A reply must be complete within this many ms of the read starting.
    static constexpr uint32_t DefaultReplyTimeoutMs = 5000;
    // The line takes a frame within this many ms, or the write is incomplete.
    static constexpr int WriteTimeoutMs = 1000;
    // After a timed-out or garbled reply the next purge waits until the line has been silent
    // for the reply time-out (at most ResyncQuietMaxMs, in all at most ResyncMaxMs), so a late
    // reply is dropped with it and never taken as the next command's answer.
    static constexpr int ResyncQuietMaxMs = 1000;
    static constexpr int ResyncMaxMs = 5000;

    SerialByteLink() = default;

    platform::SerialPort &port() { return m_port; }

    AdapterStatus write(const uint8_t *data, size_t length) override;
    AdapterStatus purgeReceive() override;
    AdapterStatus read(uint8_t *buffer, size_t n, size_t extra) override;
    AdapterStatus readQueued(uint8_t *buffer, size_t n) override;
    void setReplyTimeout(uint32_t ms) override { m_timeout = ms; }
    uint32_t replyTimeout() const override { return m_timeout; }
    bool replyArrived(size_t total) override;
    void abandonReply() override;
    bool settled() override;

private:
    void needResync();
    int quietMs() const;

    platform::SerialPort m_port;
    uint32_t m_timeout = DefaultReplyTimeoutMs;
    bool m_resync = false;
    // What settled() has seen of the line since the resync was needed.
    int64_t m_settleStart = -1;
    int64_t m_settleQuietSince = 0;
    size_t m_settleSeen = 0;
    int64_t m_lastWrite = 0;
};

} // namespace qm::adapter
