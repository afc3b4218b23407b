#pragma once

#include "views/model/target_memory.h"

#include <cstdint>
#include <vector>

namespace qm::views {

// Fixed-size pages of one memory space, filled on demand; typed bytes go straight through.
class CCacheMem
{
public:
    static constexpr std::uint32_t kNoBase = 0xFFFFFF;
    static constexpr std::uint8_t kValid = 0x01, kInUse = 0x80;

    CCacheMem() = default;
    virtual ~CCacheMem() = default;

    int Init(int pageSize, int pageCount);
    void setTarget(TargetMemory *target) { m_target = target; }
    TargetMemory *target() const { return m_target; }
    void SetReadSpace(std::uint8_t code) { m_readSpace = code; }
    void SetWriteSpace(std::uint8_t code) { m_writeSpace = code; }
    std::uint8_t readSpace() const { return m_readSpace; }
    std::uint8_t writeSpace() const { return m_writeSpace; }

    /// Copies `count` bytes from `address` on; returns the last fill's status (0 when every
    /// byte was cached) or the first failed fill's status, below 0.
    std::int32_t Read(std::uint8_t *destination, std::uint32_t address, std::uint32_t count);
    /// Writes `count` bytes at `address` through to the target first; only a write that
    /// succeeded is stored in the page, so a refused edit never looks written. `bytesPerCell`
    /// 2 keeps a word space's cell index as the write address, and its two bytes at the byte
    /// addresses index x 2 and + 1.
    std::int32_t WriteByte(const std::uint8_t *source, std::uint32_t address, int count,
                           int bytesPerCell = 1);
    /// Puts bytes written by another window into a cached page, without reading the target.
    void PatchBytes(std::uint32_t address, const std::uint8_t *data, int count);
    int InvalidateAll();

    int pageCount() const { return int(m_bases.size()); }
    int pageSize() const { return m_pageSize; }
    int FindPage(std::uint32_t address) const;
    bool IsValid(int index) const { return (m_flags[std::size_t(index)] & kValid) != 0; }
    bool IsInUse(int index) const { return (m_flags[std::size_t(index)] & kInUse) != 0; }
    std::uint8_t flags(int index) const { return m_flags[std::size_t(index)]; }
    std::uint32_t base(int index) const { return m_bases[std::size_t(index)]; }

private:
    int ChooseVictim() const;
    void AllocPage(int index);
    /// Fills `index` when it is a slot (an invalid page of that base), else the victim's.
    std::int32_t FillPage(std::uint32_t base, int &index);
    /// The valid page holding `address`, filled when needed; -1 and `status` on failure.
    int pageFor(std::uint32_t address, std::int32_t &status);

    int m_pageSize = 0;
    std::vector<std::vector<std::uint8_t>> m_pages;
    std::vector<std::uint32_t> m_bases;
    std::vector<std::uint8_t> m_flags;
    std::uint8_t m_readSpace = 0;
    std::uint8_t m_writeSpace = 0;
    TargetMemory *m_target = nullptr;
};

} // namespace qm::views
