#include "objfiles/omf_line_items_p.h"

namespace qm::objfiles {

// The records of `runs` with each item's address as `address` gives it.
template <typename Address>
static bool writeRuns(std::span<const LineItemRun> runs, const std::uint8_t *bytes,
                      Address address, std::vector<LineEntry> &lines,
                      std::vector<LineEntry> &replaced)
{
    std::int32_t last = -1; // the newest line's address; no line has this one
    bool fell = false;
    for (const LineItemRun &run : runs) {
        // Copied: a store of a record could be any of the run's fields, read again per item.
        const std::uint8_t *item = bytes + run.at;
        const std::uint8_t *const end = item + 5 * std::size_t(run.count);
        const std::uint32_t names = run.lineNames;
        for (; item != end; item += 5) {
            const std::uint32_t offset = lineItemOffset(item);
            // A line reaches to the next line of its record; the record's last has no size.
            const std::uint32_t next = item + 5 != end ? lineItemOffset(item + 5) : offset;
            const std::int32_t at = address(item[0], offset);
            const LineEntry line{lineItemLine(item), at, (next - offset) & 0xFFFF, names};
            // Of candidates in a row at one address the last is kept, over the one before.
            if (at == last) {
                replaced.push_back(lines.back());
                lines.back() = line;
                continue;
            }
            fell = fell || at < last;
            lines.push_back(line);
            last = at;
        }
    }
    return !fell;
}

bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, std::vector<LineEntry> &lines,
                   std::vector<LineEntry> &replaced)
{
    std::size_t items = 0;
    for (const LineItemRun &run : runs)
        items += run.count;
    lines.reserve(lines.size() + items);
    if (!banks) {
        return writeRuns(runs, bytes.data(), [](std::uint8_t, std::uint32_t offset) {
            return std::int32_t(offset);
        }, lines, replaced);
    }
    return writeRuns(runs, bytes.data(), [banks](std::uint8_t segment, std::uint32_t offset) {
        const LineBank bank = (*banks)[segment];
        return bank.base + std::int32_t(offset & bank.mask);
    }, lines, replaced);
}

} // namespace qm::objfiles
