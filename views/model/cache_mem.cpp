/*
 * Serves reads of one memory space from fixed-size pages and fills a page from the target when a
 * read first needs it. Read asks pageFor for each stretch of bytes, and pageFor returns a valid
 * page or has FillPage read one. A page's base and its flags are kept apart, so an invalidated
 * page keeps its place and is filled again there. Typed bytes go to the target first and reach the
 * cached copy through PatchBytes.
 */
#include "cache_mem.h"

#include <algorithm>
#include <cstring>

namespace qm::views {

// A target that is not there reads as "not connected", never as zeros.
static constexpr std::int32_t kNotConnected = std::int32_t(0x8100801Bu);

int CCacheMem::Init(int pageSize, int pageCount)
{
    m_pageSize = std::max(pageSize, 1);
    pageCount = std::max(pageCount, 1);
    m_pages.assign(std::size_t(pageCount), {});
    m_bases.assign(std::size_t(pageCount), kNoBase);
    // 0x7E has both kValid and kInUse clear, so each new page counts as free.
    m_flags.assign(std::size_t(pageCount), 0x7E);
    return pageCount;
}

int CCacheMem::InvalidateAll()
{
    // Bases and kInUse stay, so FindPage still finds the page and FillPage reads it again into the
    // same slot.
    for (std::uint8_t &f : m_flags)
        f &= std::uint8_t(~kValid);
    return pageCount();
}

int CCacheMem::FindPage(std::uint32_t address) const
{
    // Invalid pages match too, so callers must test IsValid. Subtracting avoids base + page size,
    // which could wrap at the top of the 32-bit range.
    for (std::size_t i = 0; i < m_bases.size(); ++i) {
        if (m_bases[i] != kNoBase && address >= m_bases[i]
            && address - m_bases[i] < std::uint32_t(m_pageSize))
            return int(i);
    }
    return -1;
}

int CCacheMem::ChooseVictim() const
{
    for (int i = 0; i < pageCount(); ++i) {
        if (!IsValid(i) || !IsInUse(i))
            return i;
    }
    // When all pages are valid and in use, the last one gives way: of 4 pages, page 3 is replaced.
    return pageCount() - 1;
}

void CCacheMem::AllocPage(int index)
{
    if (m_pages[std::size_t(index)].empty())
        m_pages[std::size_t(index)].assign(std::size_t(m_pageSize), 0);
}

std::int32_t CCacheMem::FillPage(std::uint32_t base, int &index)
{
    // An invalid page of the same base is read again in place, so no base is held twice.
    if (index < 0 || index >= pageCount())
        index = ChooseVictim();
    AllocPage(index);
    const std::int32_t status =
        m_target ? m_target->read(m_pages[std::size_t(index)].data(), base,
                                  std::uint32_t(m_pageSize), m_readSpace)
                 : kNotConnected;
    m_bases[std::size_t(index)] = base;
    // A failed page stays invalid, so the next move or refresh asks the target again.
    m_flags[std::size_t(index)] = status < 0 ? kInUse : std::uint8_t(kInUse | kValid);
    return status;
}

int CCacheMem::pageFor(std::uint32_t address, std::int32_t &status)
{
    status = 0;
    // A cache used before Init gets a single 512-byte page.
    if (m_bases.empty())
        Init(512, 1);
    int index = FindPage(address);
    if (index >= 0 && IsValid(index))
        return index;
    if (!m_target || !m_target->connected()) {
        status = kNotConnected;
        return -1;
    }
    // With 512-byte pages, address 0x1234 gives base 0x1200.
    status = FillPage(address - address % std::uint32_t(m_pageSize), index);
    return status < 0 ? -1 : index;
}

std::int32_t CCacheMem::Read(std::uint8_t *destination, std::uint32_t address,
                             std::uint32_t count)
{
    std::int32_t last = 0;
    while (count > 0) {
        std::int32_t status = 0;
        const int index = pageFor(address, status);
        // Bytes from earlier pages are already in the destination when a later page fails.
        if (index < 0)
            return status;
        if (status != 0)
            last = status;
        const std::uint32_t offset = address - m_bases[std::size_t(index)];
        // A copy stops at the page's end: 0x20 bytes at 0x1F0 with 512-byte pages become 0x10 from
        // this page and 0x10 from the next.
        const std::uint32_t n = std::min(count, std::uint32_t(m_pageSize) - offset);
        std::memcpy(destination, m_pages[std::size_t(index)].data() + offset, n);
        destination += n;
        address += n;
        count -= n;
    }
    return last;
}

std::int32_t CCacheMem::WriteByte(const std::uint8_t *source, std::uint32_t address, int count,
                                  int bytesPerCell)
{
    if (count <= 0)
        return 0;
    if (!m_target || !m_target->connected())
        return kNotConnected;
    const std::uint32_t byteAddress = address * std::uint32_t(std::max(bytesPerCell, 1));
    // Bring the page in first: a page read after the write could return the target's old
    // value while the edit still waits in the engine's image.
    std::int32_t status = 0;
    // The fill's status is not checked: without a valid page the write still goes out, and
    // PatchBytes skips the bytes.
    pageFor(byteAddress, status);
    const std::int32_t result = m_target->write(source, address, std::uint32_t(count),
                                                m_writeSpace);
    if (result <= 0)
        return result;
    PatchBytes(byteAddress, source, count);
    return result;
}

void CCacheMem::PatchBytes(std::uint32_t address, const std::uint8_t *data, int count)
{
    // Each byte is looked up on its own, so a range may cross pages or be only partly cached.
    for (int i = 0; i < count; ++i) {
        const int index = FindPage(address + std::uint32_t(i));
        if (index < 0 || !IsValid(index))
            continue;
        m_pages[std::size_t(index)][address + std::uint32_t(i) - m_bases[std::size_t(index)]] =
            data[i];
    }
}

} // namespace qm::views
