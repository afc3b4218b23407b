#pragma once

#include <cstdint>
#include <span>

namespace qm::debug {

// An edited line of a further peripheral window, as its write-back takes it: `number` is the
// line's first byte in the window's buffer, `kind` its width (0 one byte, 1 two, 2 four,
// 3 three, least significant byte first).
struct PeripheralItem
{
    int number = 0;
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    bool edited = false;
};

inline int itemBytes(std::uint8_t kind)
{
    static constexpr int bytes[] = {1, 2, 4, 3};
    return kind < 4 ? bytes[kind] : 1;
}

// The item's bytes into `image` at its number; bytes past the image are dropped.
inline void storeItem(const PeripheralItem &item, std::span<std::uint8_t> image)
{
    for (int i = 0; i < itemBytes(item.kind); ++i) {
        const std::size_t at = std::size_t(item.number + i);
        if (item.number >= 0 && at < image.size())
            image[at] = std::uint8_t(item.value >> (8 * i));
    }
}

inline bool anyEdited(std::span<const PeripheralItem> items)
{
    for (const PeripheralItem &item : items) {
        if (item.edited)
            return true;
    }
    return false;
}

} // namespace qm::debug
