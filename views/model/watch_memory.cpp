/*
 * Reads target memory for the watch pages, and between beginPass and endPass answers code and
 * internal RAM reads from 64-byte blocks kept in a list. read() splits a request into pieces and
 * block() fetches the blocks not yet held. Outside a pass, and for other spaces, requests go
 * straight to the memory layer.
 */
#include "watch_memory.h"

#include "views/model/watch_types.h"

#include <algorithm>
#include <cstring>

namespace qm::views {

void WatchReader::beginPass()
{
    m_blocks.clear();
    m_inPass = true;
    m_memory.setPassCache(true);
}

void WatchReader::endPass()
{
    m_memory.setPassCache(false);
    m_blocks.clear();
    m_inPass = false;
}

void WatchReader::clear()
{
    m_blocks.clear();
}

// Blocks start at multiples of 64, so 0x7F falls in the block based at 0x40. The returned pointer
// holds only until the next push_back or clear.
const WatchReader::Block *WatchReader::block(std::uint32_t address, std::uint8_t space)
{
    const std::uint32_t base = address - address % BlockSize;
    for (const Block &b : m_blocks) {
        if (b.space == space && b.base == base)
            return &b;
    }
    Block b;
    b.space = space;
    b.base = base;
    // A block never reaches past its space: the memory layer refuses such a read.
    b.length = std::min<std::uint32_t>(BlockSize, spaceEnd(space) + 1 - base);
    if (m_memory.read(b.bytes, base, b.length, space) < 0)
        return nullptr;
    m_blocks.push_back(b);
    return &m_blocks.back();
}

std::int32_t WatchReader::read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                               std::uint8_t space)
{
    const bool cached = m_inPass
                        && (space == watch_space::CodeRead || space == watch_space::DataRead)
                        && std::uint64_t(address) + length <= std::uint64_t(spaceEnd(space)) + 1;
    if (!cached)
        return m_memory.read(buffer, address, length, space);
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t at = address + done;
        const Block *b = block(at, space);
        // The direct read covers the whole range again, replacing pieces already copied.
        if (!b)
            return m_memory.read(buffer, address, length, space);
        const std::uint32_t offset = at - b->base;
        // Four bytes at 0x3E take two from offset 62 and two from the block at 0x40.
        const std::uint32_t n = std::min(length - done, b->length - offset);
        std::memcpy(buffer + done, b->bytes + offset, n);
        done += n;
    }
    return 0;
}

std::int32_t WatchReader::readSfr(std::uint8_t *destination, std::uint8_t sfr,
                                  std::uint32_t length, std::uint16_t page)
{
    return m_memory.readSfrSnapshot(destination, sfr, length, page);
}

} // namespace qm::views
