#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm::debug {

// The chip's instruction cache as the cache read gives it: 142 bytes, laid out as read.
struct CacheSnapshot
{
    static constexpr std::size_t kBytes = 142;
    static constexpr int kSlots = 63;

    std::array<std::uint16_t, 64> tags{};      ///< bytes 0-127, little-endian words
    std::array<std::uint16_t, 4> validWords{}; ///< bytes 128-135
    std::uint8_t nextSlot = 0;                 ///< byte 136
    std::array<std::uint8_t, 4> writeSlots{};  ///< bytes 137-140
    std::uint8_t slotLimit = 0;                ///< byte 141: slots above it are past the limit

    /// Slot `s`'s valid bit: 16 slots per word, or 8 in the 32-slot layout.
    bool valid(int slot, bool thirtyTwoSlots) const
    {
        const int perWord = thirtyTwoSlots ? 8 : 16;
        const std::size_t word = std::size_t(slot / perWord);
        return word < validWords.size() && ((validWords[word] >> (slot % perWord)) & 1) != 0;
    }

    static CacheSnapshot fromBytes(std::span<const std::uint8_t, kBytes> bytes)
    {
        CacheSnapshot s;
        for (std::size_t i = 0; i < s.tags.size(); ++i)
            s.tags[i] = std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        for (std::size_t i = 0; i < s.validWords.size(); ++i)
            s.validWords[i] = std::uint16_t(bytes[128 + 2 * i] | bytes[129 + 2 * i] << 8);
        s.nextSlot = bytes[136];
        for (std::size_t i = 0; i < 4; ++i)
            s.writeSlots[i] = bytes[137 + i];
        s.slotLimit = bytes[141];
        return s;
    }
};

} // namespace qm::debug
