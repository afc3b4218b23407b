#include "serial_byte_link.h"

#include "platform/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qm::adapter {

namespace {

std::string hex(const uint8_t *data, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
        s += b;
    }
    return s;
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

AdapterStatus SerialByteLink::write(const uint8_t *data, size_t length)
{
    if (!m_port.isOpen())
        return status::PortErrorClear;
    if (log::level() >= log::Level::DebugIo)
        log::debugIo("serial", "> " + hex(data, length));
    const size_t written = m_port.write(data, length, WriteTimeoutMs);
    m_lastWrite = nowMs();
    return written == length ? status::Ok : status::WriteIncomplete;
}

AdapterStatus SerialByteLink::purgeReceive()
{
    if (!m_port.isOpen())
        return status::PortErrorPurge;
    if (m_resync) {
        const int quiet = quietMs();
        const int64_t end = nowMs() + ResyncMaxMs;
        size_t seen = m_port.queued();
        while (nowMs() < end) {
            const size_t now = m_port.waitQueued(seen + 1, quiet);
            if (now == seen)
                break;
            seen = now;
        }
        m_resync = false;
        m_settleStart = -1;
    }
    return m_port.purge(true, false).ok() ? status::Ok : status::PortErrorPurge;
}

AdapterStatus SerialByteLink::read(uint8_t *buffer, size_t n, size_t extra)
{
    const size_t total = n + extra;
    const size_t queued = m_port.waitQueued(total, int(m_timeout));
    if (queued != total) {
        // Silent, short or overlong: nothing is read; the next purge drops it after a pause.
        needResync();
        log::debug("serial", "reply of " + std::to_string(queued) + " bytes, expected "
                                 + std::to_string(total));
        return status::TooFewBytes;
    }
    if (n > 0)
        m_port.take(buffer, n);
    if (log::level() >= log::Level::DebugIo)
        log::debugIo("serial", "< " + hex(buffer, n));
    return status::Ok;
}

AdapterStatus SerialByteLink::readQueued(uint8_t *buffer, size_t n)
{
    if (m_port.queued() != n) {
        needResync();
        return status::TooFewBytes;
    }
    if (n > 0)
        m_port.take(buffer, n);
    return status::Ok;
}

} // namespace qm::adapter

namespace qm::adapter {

void SerialByteLink::needResync()
{
    m_resync = true;
    m_settleStart = -1;
}

int SerialByteLink::quietMs() const
{
    return int(std::min<uint32_t>(m_timeout, ResyncQuietMaxMs));
}

bool SerialByteLink::replyArrived(size_t total)
{
    return m_port.isOpen() && m_port.queued() >= total;
}

void SerialByteLink::abandonReply()
{
    needResync();
}

// The purge's settling, spread over calls: the line must have been quiet for the quiet time
// after the last frame's reply time-out (at most ResyncMaxMs from the first call), then what
// came is dropped.
bool SerialByteLink::settled()
{
    if (!m_resync || !m_port.isOpen())
        return true;
    const int64_t now = nowMs();
    const size_t queued = m_port.queued();
    if (m_settleStart < 0 || queued != m_settleSeen) {
        if (m_settleStart < 0)
            m_settleStart = now;
        m_settleQuietSince = now;
        m_settleSeen = queued;
    }
    // A reply given up on early still has its whole time-out to come, then the quiet time.
    const bool quiet = now - m_settleQuietSince >= quietMs()
        && now - m_lastWrite >= int64_t(m_timeout) + quietMs();
    if (!quiet && now - m_settleStart < ResyncMaxMs)
        return false;
    // A failed purge is reported by the next command's own purge.
    (void)m_port.purge(true, false);
    m_resync = false;
    m_settleStart = -1;
    return true;
}

} // namespace qm::adapter
