#pragma once

#include "adapter/status_codes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qm::adapter {

// The byte pipe under the adapter protocol: a termios serial line (or pty), the USB HID channel,
// or an in-process responder. Every command is one exchange on the user-interface thread:
// purgeReceive(), write() of one frame, then one read of a known length. Nothing is pipelined.
class ByteLink
{
public:
    virtual ~ByteLink() = default;

    /// Sends one whole frame. Returns 0, or WriteIncomplete / a port error; the link stays usable.
    virtual AdapterStatus write(const uint8_t *data, size_t length) = 0;

    /// Drops everything received and not taken, so a byte left over from the previous reply is
    /// never read as this command's answer. After a reply timed out it also lets the line go
    /// quiet first (bounded), so that a late reply is dropped and not taken as the next answer.
    virtual AdapterStatus purgeReceive() = 0;

    /// Waits at most the link's reply time-out for a reply of exactly n + extra bytes and copies
    /// the first n (extra is the status byte that follows data, not examined here). A reply of
    /// another length is an error, never data. Failure: TooFewBytes (serial) or UsbReplyTimeout
    /// (USB); what was received stays for the next purge.
    virtual AdapterStatus read(uint8_t *buffer, size_t n, size_t extra) = 0;

    /// As read() with extra 0, but exactly n bytes must be waiting already; no wait on serial.
    virtual AdapterStatus readQueued(uint8_t *buffer, size_t n) = 0;

    // The reply time-out in ms (serial: 5000 by default).
    virtual void setReplyTimeout(uint32_t ms) = 0;
    virtual uint32_t replyTimeout() const = 0;

    // A reply collected later, so the caller's interface runs while it is on the way. None of
    // these waits; a link that cannot tell keeps the defaults, and its read() waits as usual.

    /// Whether at least `total` bytes have arrived since the last purge.
    virtual bool replyArrived(size_t total) { (void)total; return true; }
    /// Gives up on the reply of the last frame: the line is settled again before the next frame,
    /// as after a read that timed out.
    virtual void abandonReply() {}
    /// False while a reply given up on may still arrive (the line has not been quiet long
    /// enough); true when the next purge will not wait for the line to settle.
    virtual bool settled() { return true; }
};

// An in-process adapter: every frame written is handed to the responder, whose answer bytes
// are what the next read sees. For tests and benchmarks that play the adapter in code.
class InProcessByteLink final : public ByteLink
{
public:
    using Responder = std::function<std::vector<uint8_t>(const std::vector<uint8_t> &frame)>;
    explicit InProcessByteLink(Responder responder) : m_responder(std::move(responder)) {}

    AdapterStatus write(const uint8_t *data, size_t length) override;
    AdapterStatus purgeReceive() override;
    AdapterStatus read(uint8_t *buffer, size_t n, size_t extra) override;
    AdapterStatus readQueued(uint8_t *buffer, size_t n) override;
    void setReplyTimeout(uint32_t ms) override { m_timeout = ms; }
    uint32_t replyTimeout() const override { return m_timeout; }
    bool replyArrived(size_t total) override { return m_rx.size() >= total; }

    const std::vector<uint8_t> &pending() const { return m_rx; }

private:
    Responder m_responder;
    std::vector<uint8_t> m_rx;
    uint32_t m_timeout = 5000;
};

} // namespace qm::adapter
