/*
 * Keeps bytes already read in a pass so that later reads of them can be answered from memory.
 * keep() copies bytes and marks whole grains, read() goes by those marks, and clear() drops the
 * marks but not the bytes.
 */
#include "debug/pass_reads.h"

#include <algorithm>
#include <cstring>

namespace qm::debug {

PassReads::PassReads(std::uint32_t size, std::uint32_t grain)
    : m_grain(std::max<std::uint32_t>(grain, 1))
    , m_bytes(size)
    , m_known((size + m_grain - 1) / m_grain)
{ }

void PassReads::clear()
{
    if (m_empty)
        return;
    std::fill(m_known.begin(), m_known.end(), 0);
    m_empty = true;
}

bool PassReads::read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length) const
{
    // The length is compared with the room left, since address + length could wrap.
    if (m_empty || length == 0 || address >= m_bytes.size() || m_bytes.size() - address < length)
        return false;
    for (std::uint32_t g = address / m_grain; g <= (address + length - 1) / m_grain; ++g) {
        if (!m_known[g])
            return false;
    }
    std::memcpy(buffer, m_bytes.data() + address, length);
    return true;
}

void PassReads::keep(const std::uint8_t *bytes, std::uint32_t address, std::uint32_t length)
{
    if (address >= m_bytes.size())
        return;
    length = std::min<std::uint32_t>(length, std::uint32_t(m_bytes.size()) - address);
    std::memcpy(m_bytes.data() + address, bytes, length);
    // With grain 16, address 8 and length 40, end is 48: grains 1 and 2 become known, while bytes
    // 8 to 15 are copied without marking grain 0.
    const std::uint32_t end = address + length;
    // Only grains read whole: a part grain's other bytes were not read.
    for (std::uint32_t g = (address + m_grain - 1) / m_grain; (g + 1) * m_grain <= end; ++g) {
        m_known[g] = 1;
        m_empty = false;
    }
}

} // namespace qm::debug
