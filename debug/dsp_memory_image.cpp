/*
 * Keeps a host copy of one DSP memory in which edits wait until they are written back. A write
 * only changes the copy and marks its bytes; a read refreshes the unmarked bytes from the target
 * and answers from the copy. The marks are what keeps a refresh from overwriting a pending edit,
 * so they are cleared only after the word was sent.
 */
#include "debug/dsp_memory_image.h"

#include "platform/message_box.h"

#include <algorithm>
#include <vector>

namespace qm::debug {

using adapter::AdapterStatus;

AdapterStatus DspMemoryImage::read(DspAccess *dsp, std::uint8_t *buffer, std::uint32_t address,
                                   std::uint32_t length)
{
    if (!dsp)
        return adapter::status::NotConnected;
    if (address >= kBytes || length == 0)
        return 0;
    length = std::min(length, kBytes - address);
    const std::uint32_t firstWord = address / 2;
    // Rounds out to whole words: address 3 with length 2 gives first word 1 and (3 + 2 + 1) / 2 -
    // 1 = 2 words, bytes 2-5.
    const std::uint32_t words = (address + length + 1) / 2 - firstWord;
    // A skipped word keeps the image's bytes.
    std::vector<std::uint8_t> read(m_bytes.begin() + 2 * firstWord,
                                   m_bytes.begin() + 2 * (firstWord + words));
    const AdapterStatus s = dsp->ReadDspMemory(read.data(), firstWord, words, m_memory);
    // Runs after a failed read too, so the caller's buffer is filled from the copy whatever the
    // status.
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t a = address + i;
        if (!m_edited[a])
            m_bytes[a] = read[a - 2 * firstWord];
        buffer[i] = m_bytes[a];
    }
    return s;
}

int DspMemoryImage::write(const std::uint8_t *data, std::uint32_t wordAddress,
                          std::uint32_t length)
{
    // Bytes beyond the end of the memory are dropped.
    for (std::uint32_t i = 0; i < length && 2 * wordAddress + i < kBytes; ++i) {
        m_bytes[2 * wordAddress + i] = data[i];
        m_edited[2 * wordAddress + i] = true;
    }
    return 1;
}

AdapterStatus DspMemoryImage::writeBack(DspAccess &dsp, const char *failureText)
{
    AdapterStatus s = 0;
    for (std::uint32_t i = 0; i < kBytes; i += 2) {
        // One marked byte sends the whole word, its other byte coming from the copy.
        if (!m_edited[i] && !m_edited[i + 1])
            continue;
        s = dsp.WriteDspMemory(&m_bytes[i], i, 1, m_memory);
        if (s < 0) {
            platform::ShowMessage(failureText, platform::Icon::None, platform::Buttons::Ok);
            return s;
        }
        m_edited[i] = m_edited[i + 1] = false;
    }
    return s;
}

} // namespace qm::debug
