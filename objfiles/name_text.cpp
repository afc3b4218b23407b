#include "objfiles/name_text.h"

#include <algorithm>

namespace qm::objfiles {

void NameText::grow(std::size_t size, const char *s, std::size_t n)
{
    // The room at the end lets a chunk be written past the last name without a check.
    const std::size_t capacity = std::max(size, m_capacity + m_capacity / 2) + kChunk;
    std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size != 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    if (n != 0)
        std::memcpy(data.get() + m_size, s, n);
    m_data = std::move(data);
    m_size += n;
    m_capacity = capacity;
}

} // namespace qm::objfiles
