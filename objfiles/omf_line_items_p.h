#pragma once

#include "objfiles/symbol_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::objfiles {

// Line items as the OMF reader leaves them in the file's bytes: five bytes each, a segment id,
// a 16-bit offset and a 16-bit line number, low byte first.

/// One debug record's line items, left in the file's bytes until the export turns them into
/// line records. A line's size reaches only to the next line of the same record, and all of a
/// record's lines share their names.
struct LineItemRun
{
    std::size_t at = 0; // offset of the first item in the file's bytes
    std::uint32_t count = 0;
    std::uint32_t lineNames = 0;
};

/// A segment id's code bank as a base and a mask: an address is base + (offset & mask).
struct LineBank
{
    std::int32_t base;
    std::uint32_t mask;
};

/// Appends the line records of `runs`, whose items lie in `bytes`, to `lines`: of candidates
/// in a row at one address only the last is kept, and the ones it replaced go to `replaced`.
/// `banks`: one per segment id, or none for a file without banks. False when an address falls
/// below the one before it.
bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, std::vector<LineEntry> &lines,
                   std::vector<LineEntry> &replaced);

inline std::uint32_t lineItemOffset(const std::uint8_t *item)
{
    return std::uint32_t(item[1] | item[2] << 8);
}

inline std::uint32_t lineItemLine(const std::uint8_t *item)
{
    return std::uint32_t(item[3] | item[4] << 8);
}

} // namespace qm::objfiles
