#pragma once

#include "adapter/status_codes.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace qm::debug {

class MemorySpaces;

/// A small register array in external data (the Velk MTP and NVM arrays): a host image whose
/// edited bytes are marked until the write-back writes exactly those, one byte at a time.
class VelkArray
{
public:
    static constexpr std::uint32_t kMaxBytes = 16;

    VelkArray(std::uint32_t base, std::uint32_t size) : m_base(base), m_size(size)
    {
        m_bytes.fill(0xFF);
    }

    /// Reads `length` bytes from `offset` through the external-data road: unmarked bytes take
    /// the target's value, marked ones keep (and show) their pending value.
    adapter::AdapterStatus read(MemorySpaces &xdata, std::uint8_t *buffer, std::uint32_t offset,
                                std::uint32_t length);
    /// An edit: the bytes go into the image, marked. Always 1.
    int write(const std::uint8_t *data, std::uint32_t offset, std::uint32_t length);
    /// Every marked byte to base + offset, one at a time, its mark cleared once written; the
    /// first failure shows `failureText` and ends with the rest still marked.
    adapter::AdapterStatus writeBack(MemorySpaces &xdata, const char *failureText);
    bool modified() const { return m_edited.any(); }

private:
    std::uint32_t m_base;
    std::uint32_t m_size;
    std::array<std::uint8_t, kMaxBytes> m_bytes{};
    std::bitset<kMaxBytes> m_edited;
};

} // namespace qm::debug
