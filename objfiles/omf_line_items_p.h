#pragma once

#include "objfiles/symbol_tables.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace qm::objfiles {

// Line items as the OMF reader leaves them in the file's bytes: five bytes each, a segment id,
// a 16-bit offset and a 16-bit line number, low byte first. A record's size reaches to the next
// item's offset.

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
/// in a row at one address only the last is kept. `banks`: one per segment id, or none for a
/// file without banks. `wide`: with the AVX2 kernels, which only a processor that has them
/// may be given. False when an address falls below the one before it. Each record is
/// written once, in its place in `lines`.
bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, LineList &lines, bool wide);
/// As above; the room the records are written in is zeroed first.
bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, std::vector<LineEntry> &lines,
                   bool wide);

/// The sum of the 32-bit field `kField` (0 to 3) of the `count` entries of 16 bytes each at
/// `entries`, as a run's count or a content record's size. `wide`: as writeLineRuns has it.
template <unsigned kField>
std::size_t sumOfField(const void *entries, std::size_t count, bool wide);
extern template std::size_t sumOfField<1>(const void *, std::size_t, bool);
extern template std::size_t sumOfField<2>(const void *, std::size_t, bool);

/// What the records of one run of items share when they lie in one bank: every address is
/// the item's offset moved by `delta`.
struct LineItemForm
{
    std::int32_t delta = 0;
    std::uint32_t names = 0; // of every record
    std::uint32_t segment = 0; // that every item must have, unless segmentMask is 0
    std::uint32_t segmentMask = 0; // 0: segments are not looked at
};

static_assert(std::endian::native == std::endian::little
              && offsetof(LineEntry, names) == offsetof(LineEntry, size) + 4);

/// A record's size and names in one store: the names in the high half of `sizeNames`.
inline void storeSizeNames(LineEntry *e, std::uint64_t sizeNames)
{
    std::memcpy(reinterpret_cast<unsigned char *>(e) + offsetof(LineEntry, size), &sizeNames,
                sizeof sizeNames);
}

// One load each: the compiler does not always join the two bytes' loads.
inline std::uint32_t lineItemOffset(const std::uint8_t *item)
{
    std::uint16_t offset;
    std::memcpy(&offset, item + 1, sizeof offset);
    return offset;
}

inline std::uint32_t lineItemLine(const std::uint8_t *item)
{
    std::uint16_t line;
    std::memcpy(&line, item + 3, sizeof line);
    return line;
}

/// Writes `count` line records for the items at `items`, each sized to the item after it,
/// which must be there: count + 1 items are read. False when an offset is not above the one
/// before it or (kSegments) a segment is not the form's; what was written is then of no use.
/// kSigned compares offsets as signed 16-bit numbers, as the wide kernel's multiply-add sees
/// them: offsets that rise so from a first to a last of one top bit rise as unsigned ones.

template <bool kSegments, bool kSigned>
inline bool writeLineItemsOf(const std::uint8_t *items, std::size_t count,
                             const LineItemForm &form, LineEntry *to)
{
    // In locals: the records' stores could reach the form's fields and the items' bytes.
    const std::int32_t delta = form.delta;
    const std::uint64_t names = std::uint64_t(form.names) << 32;
    const std::uint32_t segment = form.segment;
    std::int32_t fell = 0; // its sign bit: a pair that does not rise
    std::uint32_t strange = 0; // a segment not the form's
    std::uint32_t offset = lineItemOffset(items);
    for (std::size_t i = 0; i < count; ++i, items += 5) {
        const std::uint32_t line = lineItemLine(items), next = lineItemOffset(items + 5);
        if constexpr (kSegments)
            strange |= items[0] ^ segment;
        if constexpr (kSigned)
            fell |= std::int32_t(std::int16_t(next)) - std::int16_t(offset) - 1;
        else
            fell |= std::int32_t(next - offset - 1);
        to[i].line = line;
        to[i].address = std::int32_t(offset) + delta;
        storeSizeNames(to + i, names | ((next - offset) & 0xFFFF));
        offset = next;
    }
    return fell >= 0 && strange == 0;
}

/// writeLineItemsOf with signed offsets, and segments looked at where the form has a mask.
inline bool writeLineItems(const std::uint8_t *items, std::size_t count, const LineItemForm &form,
                           LineEntry *to)
{
    return form.segmentMask ? writeLineItemsOf<true, true>(items, count, form, to)
                            : writeLineItemsOf<false, true>(items, count, form, to);
}

/// writeLineItems two records a step, with AVX2, where wideLineItems() says the processor
/// has it. `readable`: the bytes from `items` on that may be read, as its loads read 16 bytes.
bool writeLineItemsWide(const std::uint8_t *items, std::size_t count, std::size_t readable,
                        const LineItemForm &form, LineEntry *to);
bool wideLineItems();

} // namespace qm::objfiles
