/*
 * Moves USB adapter input from a background read thread to the callers that wait for it. The
 * thread reads batches of reports and sorts them into a one-reply mailbox and a UART byte queue,
 * each with its own mutex and condition variable. A command purges the mailbox, writes its frame
 * through the library and then blocks for the answer; a failed wait marks the channel so that the
 * next purge also drains stragglers. The byte link at the end maps its operations onto these
 * steps.
 */
#include "hid_channel.h"

#include "platform/log.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace qm::adapter {

using namespace std::chrono_literals;
namespace hs = platform::hidstatus;

AdapterStatus ReadUsbReports(platform::HidLibrary &library, uint8_t *buffer, size_t size,
                             uint32_t timeoutMs, size_t &count)
{
    count = 0;
    const int32_t r = library.readInputReports(buffer, size, count, timeoutMs);
    // Non-negative library results pass through unchanged, so callers should test for a negative
    // status, not for equality with Ok.
    if (r >= 0)
        return r;
    switch (r) {
    case hs::InvalidHandle:
    case hs::ReadError:
        return status::NoResponse;
    case hs::ReadTimeout:
        return status::HidNoData;
    case hs::NoData:
        return status::Ok;
    default:
        return status::ReceiveBufferFailure;
    }
}

HidChannel::~HidChannel()
{
    stop();
}

void HidChannel::start()
{
    // A thread stays joinable until it is joined, so a second start does nothing until stop() has
    // run.
    if (m_thread.joinable())
        return;
    m_stop = false;
    {
        // Cleared before the thread exists; a leftover true from the previous run would end the
        // timed wait in stop() at once.
        std::lock_guard lock(m_stateMutex);
        m_ended = false;
    }
    m_thread = std::thread(&HidChannel::run, this, platform::hidLibrary());
}

void HidChannel::stop()
{
    if (!m_thread.joinable())
        return;
    {
        // The flag is set under the mutex that pause() waits on. Otherwise the notification could
        // fall between its check of the flag and its sleep, and the pause would run its full
        // length.
        std::lock_guard lock(m_stateMutex);
        m_stop = true;
    }
    m_stateCv.notify_all();
    {
        std::unique_lock lock(m_stateMutex);
        if (!m_stateCv.wait_for(lock, std::chrono::milliseconds(StopWaitMs),
                                [this] { return m_ended; }))
            log::warning("hid", "read thread did not stop within 2 s; waiting for it");
    }
    m_thread.join();
}

// The shared pointer keeps the library alive for the whole run, even if another one is installed
// meanwhile.
void HidChannel::run(std::shared_ptr<platform::HidLibrary> library)
{
    std::vector<uint8_t> buffer(ReadBufferSize);
    int failures = 0;
    while (!m_stop.load()) {
        size_t count = 0;
        const AdapterStatus r = ReadUsbReports(*library, buffer.data(), buffer.size(),
                                               ReadBlockMs, count);
        if (r == status::HidNoData) {
            // A read that timed out found the library working: retried after a short pause.
            failures = 0;
            pause(1);
            continue;
        }
        if (r < 0) {
            // Counted up to one past the warning, which is as far as the pause grows.
            failures = std::min(failures + 1, ReadFailuresBeforeWarning + 1);
            if (failures == ReadFailuresBeforeWarning) {
                char text[96];
                std::snprintf(text, sizeof text,
                              "input reports keep failing (status 0x%08X); backing off to "
                              "one retry per %u ms",
                              unsigned(r), unsigned(ReadErrorPauseMaxMs));
                log::warning("hid", text);
            }
            // The first failure waits 1 ms, the fourth 8 ms and the eighth 128 ms; from the ninth
            // on, 256 is capped to 200.
            pause(std::min<uint32_t>(ReadErrorPauseMaxMs, 1u << (failures - 1)));
            continue;
        }
        failures = 0;
        if (count > 0)
            processReports(buffer.data(), std::min(count, buffer.size()));
    }
    // Called before m_ended is set, so the library has finished its closing work when stop() sees
    // the end.
    library->readThreadClosing();
    {
        std::lock_guard lock(m_stateMutex);
        m_ended = true;
    }
    m_stateCv.notify_all();
}

void HidChannel::pause(uint32_t ms)
{
    std::unique_lock lock(m_stateMutex);
    m_stateCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void HidChannel::processReports(const uint8_t *data, size_t length)
{
    const size_t rs = wire::hid::ReportSize;
    bool replied = false;
    {
        std::lock_guard lock(m_replyMutex);
        // Only whole reports are handled: with 130 bytes, those at offsets 0 and 64 are read and
        // the last two bytes are ignored.
        for (size_t off = 0; off + rs <= length; off += rs) {
            const uint8_t *report = data + off;
            const uint8_t kind = report[0];
            if (kind <= wire::hid::LastReplyLength) {
                // A newer reply replaces an uncollected one; never copy past the report.
                const size_t n = std::min<size_t>(kind, wire::hid::MaxPayload);
                // The length byte is stored as received, even when n was clipped, so waitReply()
                // sees the mismatch and rejects the reply.
                m_reply.emplace(report, report + 1 + n);
                replied = true;
            } else if (kind <= wire::hid::LastUartKind) {
                const size_t n = std::min<size_t>(kind - wire::hid::UartReportBase,
                                                  wire::hid::MaxPayload);
                pushUartReceive(report + 1, n);
            }
        }
        if (replied)
            m_hasReply = true;
    }
    if (replied)
        m_replyCv.notify_all();
}

AdapterStatus HidChannel::waitReply(uint8_t *dest, size_t n, size_t expectedLength)
{
    std::unique_lock lock(m_replyMutex);
    if (!m_replyCv.wait_for(lock, std::chrono::milliseconds(m_replyTimeout.load()),
                            [this] { return m_reply.has_value(); })) {
        m_resync = true;
        return status::UsbReplyTimeout;
    }
    // The reply is taken out under the lock, so checking and copying it do not hold up the read
    // thread.
    std::vector<uint8_t> reply = std::move(*m_reply);
    m_reply.reset();
    m_hasReply = false;
    lock.unlock();
    if (reply[0] != expectedLength || reply.size() != size_t(1) + reply[0]) {
        m_resync = true;
        log::debug("hid", "reply of " + std::to_string(reply[0]) + " bytes, expected "
                              + std::to_string(expectedLength));
        return status::TooFewBytes;
    }
    // The length check covers all expected bytes, but the copy stops at n, the room the caller
    // gave.
    std::memcpy(dest, reply.data() + 1, std::min(n, expectedLength));
    return status::Ok;
}

AdapterStatus HidChannel::freeReply()
{
    std::lock_guard lock(m_replyMutex);
    m_reply.reset();
    m_hasReply = false;
    return status::Ok;
}

void HidChannel::purge()
{
    std::unique_lock lock(m_replyMutex);
    if (m_resync) {
        // With the default time-out of 5000 ms the quiet period is 1000 ms. Each late reply is
        // dropped and starts it anew; waiting releases the mutex, so the read thread can still
        // deliver.
        const auto quiet = std::chrono::milliseconds(
            std::min<uint32_t>(m_replyTimeout.load(), ResyncQuietMaxMs));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ResyncMaxMs);
        for (;;) {
            m_reply.reset();
            if (!m_replyCv.wait_for(lock, quiet,
                                    [this] { return m_reply.has_value(); }))
                break;
            if (std::chrono::steady_clock::now() >= end)
                break;
        }
        m_resync = false;
    }
    m_reply.reset();
    m_hasReply = false;
}

void HidChannel::setReplyTimeout(uint32_t ms)
{
    m_replyTimeout = ms;
    platform::hidLibrary()->setTimeout(ms);
}

void HidChannel::pushUartReceive(const uint8_t *data, size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard lock(m_rxMutex);
        m_rx.insert(m_rx.end(), data, data + count);
    }
    m_rxCv.notify_all();
}

size_t HidChannel::popUartReceive(uint8_t *dest, size_t maximum)
{
    std::lock_guard lock(m_rxMutex);
    const size_t k = std::min(maximum, m_rx.size());
    if (k == 0)
        return 0;
    std::memcpy(dest, m_rx.data(), k);
    m_rx.erase(m_rx.begin(), m_rx.begin() + ptrdiff_t(k));
    return k;
}

size_t HidChannel::uartReceiveCount() const
{
    std::lock_guard lock(m_rxMutex);
    return m_rx.size();
}

void HidChannel::resetUartReceive(size_t reserve)
{
    std::lock_guard lock(m_rxMutex);
    // Swapping with an empty vector gives back the old storage, which clear() would keep.
    std::vector<uint8_t>().swap(m_rx);
    m_rx.reserve(reserve);
}

// Leaves the data queued; popUartReceive() takes it out.
bool HidChannel::waitUartData(int timeoutMs)
{
    std::unique_lock lock(m_rxMutex);
    return m_rxCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return !m_rx.empty(); });
}

AdapterStatus HidByteLink::write(const uint8_t *data, size_t length)
{
    const int32_t r = platform::hidLibrary()->write(data, length);
    return r < 0 ? r : status::Ok;
}

AdapterStatus HidByteLink::purgeReceive()
{
    m_channel.purge();
    return status::Ok;
}

// The answer must be n + extra bytes long, but only the first n reach the buffer: with n = 4 and
// extra = 1, a five-byte reply yields four.
AdapterStatus HidByteLink::read(uint8_t *buffer, size_t n, size_t extra)
{
    return m_channel.waitReply(buffer, n, n + extra);
}

AdapterStatus HidByteLink::readQueued(uint8_t *buffer, size_t n)
{
    return m_channel.waitReply(buffer, n, n);
}

} // namespace qm::adapter
