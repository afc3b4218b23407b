/*
 * An adapter played in memory: write() runs the responder at once and queues its answer, so a read
 * never waits and succeeds only when the queue holds exactly the length asked for.
 */
#include "byte_link.h"

#include <cstring>

namespace qm::adapter {

AdapterStatus InProcessByteLink::write(const uint8_t *data, size_t length)
{
    std::vector<uint8_t> frame(data, data + length);
    std::vector<uint8_t> answer = m_responder ? m_responder(frame) : std::vector<uint8_t>{};
    m_rx.insert(m_rx.end(), answer.begin(), answer.end());
    return status::Ok;
}

AdapterStatus InProcessByteLink::purgeReceive()
{
    m_rx.clear();
    return status::Ok;
}

AdapterStatus InProcessByteLink::read(uint8_t *buffer, size_t n, size_t extra)
{
    if (m_rx.size() != n + extra)
        return status::TooFewBytes;
    std::memcpy(buffer, m_rx.data(), n);
    // With n 4 and extra 1, five bytes must be queued and one stays behind; the purge before the
    // next command removes it.
    m_rx.erase(m_rx.begin(), m_rx.begin() + ptrdiff_t(n));
    return status::Ok;
}

AdapterStatus InProcessByteLink::readQueued(uint8_t *buffer, size_t n)
{
    return read(buffer, n, 0);
}

} // namespace qm::adapter
