#pragma once

#include <cstdint>
#include <vector>

namespace qm::debug {

// The bytes of one memory space that one refresh pass has read, kept in grains: a read is
// answered here only when every grain it touches is known, and a read from the target makes
// known the grains it covers whole. The target is halted during a pass, so a kept byte equals
// a new read of it.
class PassReads
{
public:
    PassReads(std::uint32_t size, std::uint32_t grain);

    void clear();
    /// Copies the bytes when all are known; false (nothing copied) otherwise.
    bool read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length) const;
    void keep(const std::uint8_t *bytes, std::uint32_t address, std::uint32_t length);

private:
    std::uint32_t m_grain;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint8_t> m_known; // one flag per grain
    bool m_empty = true;
};

} // namespace qm::debug
