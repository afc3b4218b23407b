#pragma once

#include "views/model/target_memory.h"

#include <cstdint>
#include <vector>

namespace qm::views {

// The watch window's target: the memory spaces, plus the commit that sends an edited value
// and the SFR page snapshots of the halted core. User-interface thread only.
class WatchMemory : public TargetMemory
{
public:
    /// Sends bytes written through `write` to the target now. Above or at 0 is success.
    virtual std::int32_t commit(const std::uint8_t *data, std::uint32_t address,
                                std::uint32_t length, std::uint8_t space) = 0;
    /// `length` bytes from `sfr` (0x80-0xFF) of the page's halt snapshot (256: unpaged). Inside
    /// a refresh pass a page is read once. Below 0 is a failure.
    virtual std::int32_t readSfrSnapshot(std::uint8_t *destination, std::uint8_t sfr,
                                         std::uint32_t length, std::uint16_t page) = 0;
    /// Around a refresh pass: on empties the external RAM read cache and lets it keep what
    /// the pass reads; off stops it keeping reads.
    virtual void setPassCache(bool on) = 0;
};

// The watch reads of one refresh pass: each 64-byte block of code and internal RAM is read
// once, since every read is an adapter exchange and a page may hold dozens of small variables.
// The target is halted during the pass, so the blocks equal separate reads.
class WatchReader
{
public:
    static constexpr std::uint32_t BlockSize = 64;

    explicit WatchReader(WatchMemory &memory) : m_memory(memory) { }
    WatchMemory &memory() { return m_memory; }

    /// Blocks are kept only between beginPass and endPass; both also empty the cache.
    void beginPass();
    void endPass();
    void clear();
    bool connected() const { return m_memory.connected(); }

    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space);
    std::int32_t readSfr(std::uint8_t *destination, std::uint8_t sfr, std::uint32_t length,
                         std::uint16_t page);

private:
    struct Block
    {
        std::uint8_t space = 0;
        std::uint32_t base = 0;
        std::uint32_t length = 0;
        std::uint8_t bytes[BlockSize] = {};
    };
    const Block *block(std::uint32_t address, std::uint8_t space);

    WatchMemory &m_memory;
    bool m_inPass = false;
    std::vector<Block> m_blocks;
};

} // namespace qm::views
