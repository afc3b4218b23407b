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
    return written == length ? status::Ok : status::WriteIncomplete;
}

AdapterStatus SerialByteLink::purgeReceive()
{
    if (!m_port.isOpen())
        return status::PortErrorPurge;
    if (m_resync) {
        const int quiet = int(std::min<uint32_t>(m_timeout, ResyncQuietMaxMs));
        const int64_t end = nowMs() + ResyncMaxMs;
        size_t seen = m_port.queued();
        while (nowMs() < end) {
            const size_t now = m_port.waitQueued(seen + 1, quiet);
            if (now == seen)
                break;
            seen = now;
        }
        m_resync = false;
    }
    return m_port.purge(true, false).ok() ? status::Ok : status::PortErrorPurge;
}

AdapterStatus SerialByteLink::read(uint8_t *buffer, size_t n, size_t extra)
{
    const size_t total = n + extra;
    const size_t queued = m_port.waitQueued(total, int(m_timeout));
    if (queued != total) {
        // Silent, short or overlong: nothing is read; the next purge drops it after a pause.
        m_resync = true;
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
        m_resync = true;
        return status::TooFewBytes;
    }
    if (n > 0)
        m_port.take(buffer, n);
    return status::Ok;
}

} // namespace qm::adapter
