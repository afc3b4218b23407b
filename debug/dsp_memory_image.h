#pragma once

#include "adapter/status_codes.h"
#include "debug/dsp_access.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

namespace qm::debug {

/// The host copy of one DSP data memory (1024 words, two bytes each: byte 2w through DSPRDATA,
/// 2w + 1 through DSPMDATA) with its edited bytes marked until they are written.
class DspMemoryImage
{
public:
    static constexpr std::uint32_t kBytes = 2048;

    explicit DspMemoryImage(DspMemory memory) : m_memory(memory) { m_bytes.fill(0xFF); }

    /// A read of byte addresses: the words are read from the target and stored, except edited
    /// bytes, which keep (and show) their pending value. Without `dsp`: not connected.
    adapter::AdapterStatus read(DspAccess *dsp, std::uint8_t *buffer, std::uint32_t address,
                                std::uint32_t length);
    /// An edit at a word address: `length` bytes from byte 2 * wordAddress, marked. Always 1.
    int write(const std::uint8_t *data, std::uint32_t wordAddress, std::uint32_t length);
    /// Writes every word with a marked byte, one word per access, and clears its marks. The
    /// first failure shows `failureText` and ends the write with the rest still marked.
    adapter::AdapterStatus writeBack(DspAccess &dsp, const char *failureText);
    bool modified() const { return m_edited.any(); }
    std::span<const std::uint8_t, kBytes> bytes() const { return m_bytes; }

private:
    DspMemory m_memory;
    std::array<std::uint8_t, kBytes> m_bytes{};
    std::bitset<kBytes> m_edited;
};

} // namespace qm::debug
