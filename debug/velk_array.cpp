/*
 * Keeps a host image of a small external-data array, with a mark on each byte edited but not yet
 * written. Reads merge target values around the marks, edits touch the image alone, and the
 * write-back sends the marked bytes. The size given at construction must not exceed kMaxBytes,
 * since it bounds the indices into the image.
 */
#include "debug/velk_array.h"

#include "debug/memory_spaces.h"
#include "platform/message_box.h"

#include <algorithm>

namespace qm::debug {

using adapter::AdapterStatus;

AdapterStatus VelkArray::read(MemorySpaces &xdata, std::uint8_t *buffer, std::uint32_t offset,
                              std::uint32_t length)
{
    if (offset >= m_size || length == 0)
        return 0;
    length = std::min(length, m_size - offset);
    // The target is read into a copy, so a failed read leaves the image as it was and the buffer
    // gets the last known bytes.
    std::array<std::uint8_t, kMaxBytes> read = m_bytes;
    const AdapterStatus s = xdata.ReadXdataMemory(length, m_base + offset, &read[offset]);
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t k = offset + i;
        if (s >= 0 && !m_edited[k])
            m_bytes[k] = read[k];
        buffer[i] = m_bytes[k];
    }
    return s;
}

int VelkArray::write(const std::uint8_t *data, std::uint32_t offset, std::uint32_t length)
{
    // Bytes past the end of the array are dropped; the result is 1 all the same.
    for (std::uint32_t i = 0; i < length && offset + i < m_size; ++i) {
        m_bytes[offset + i] = data[i];
        m_edited[offset + i] = true;
    }
    return 1;
}

AdapterStatus VelkArray::writeBack(MemorySpaces &xdata, const char *failureText)
{
    AdapterStatus s = 0;
    for (std::uint32_t k = 0; k < m_size; ++k) {
        if (!m_edited[k])
            continue;
        s = xdata.WriteXdataMemory(1, m_base + k, &m_bytes[k]);
        if (s < 0) {
            platform::ShowMessage(failureText, platform::Icon::None, platform::Buttons::Ok);
            return s;
        }
        m_edited[k] = false;
    }
    return s;
}

} // namespace qm::debug
