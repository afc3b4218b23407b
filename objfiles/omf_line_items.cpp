#include "objfiles/omf_line_items_p.h"

namespace qm::objfiles {

bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, std::vector<LineEntry> &lines)
{
    std::size_t items = 0;
    for (const LineItemRun &run : runs)
        items += run.count;
    lines.reserve(lines.size() + items);
    std::int32_t last = -1; // the newest line's address; no line has this one
    bool fell = false;
    for (const LineItemRun &run : runs) {
        const std::uint8_t *const first = bytes.data() + run.at;
        for (std::uint32_t i = 0; i < run.count; ++i) {
            const std::uint8_t *const item = first + 5 * std::size_t(i);
            const std::uint32_t offset = lineItemOffset(item);
            // A line reaches to the next line of its record; the record's last has no size.
            const std::uint32_t next = i + 1 < run.count ? lineItemOffset(item + 5) : offset;
            const LineBank bank = banks ? (*banks)[item[0]] : LineBank{0, 0xFFFF};
            const std::int32_t address = bank.base + std::int32_t(offset & bank.mask);
            const LineEntry line{lineItemLine(item), address, (next - offset) & 0xFFFF,
                                 run.lineNames};
            // Of candidates in a row at one address the last is kept, over the one before.
            if (address == last) {
                lines.back() = line;
                continue;
            }
            fell = fell || address < last;
            lines.push_back(line);
            last = address;
        }
    }
    return !fell;
}

} // namespace qm::objfiles
