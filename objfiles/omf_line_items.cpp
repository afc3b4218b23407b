#include "objfiles/omf_line_items_p.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qm::objfiles {

#if defined(__x86_64__)

// Both 128-bit lanes load the 16 bytes from the pair's first item on; lane j takes item j.
// A shuffle spreads each item into words, which one multiply-add sums in pairs into the
// record's 32-bit fields: line and offset from their bytes (low + 256 * high, exact), next
// offset minus offset from the two offsets as signed words (exact for offsets of one top
// bit, which the caller sees to), and the segment. Added to them: the address's move and the
// names in place of the segment the form expects.
// The multiply-add's weights: `segment` 1 takes the segment into the last field, 0 leaves it 0.
[[gnu::target("avx2")]] static inline __m256i itemPairWeights(short segment)
{
    return _mm256_setr_epi16(1, 256, 1, 256, 1, -1, segment, 0, 1, 256, 1, 256, 1, -1, segment,
                             0);
}

// The fields of the two items at `items`, before anything is added to them.
[[gnu::target("avx2")]] static inline __m256i itemPairFields(const std::uint8_t *items,
                                                             __m256i weights)
{
    const __m256i spread = _mm256_setr_epi8(3, -1, 4, -1, 1, -1, 2, -1, 6, 7, 1, 2, 0, -1, -1, -1,
                                            8, -1, 9, -1, 6, -1, 7, -1, 11, 12, 6, 7, 5, -1, -1,
                                            -1);
    const __m256i bytes
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(items)));
    return _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, spread), weights);
}

[[gnu::target("avx2")]] bool writeLineItemsWide(const std::uint8_t *items, std::size_t count,
                                                std::size_t readable, const LineItemForm &form,
                                                LineEntry *to)
{
    const short segment = form.segmentMask ? 1 : 0;
    const __m256i weights = itemPairWeights(segment);
    const int expected = segment ? int(form.segment) : 0;
    const int names = int(form.names) - expected;
    const __m256i add = _mm256_setr_epi32(0, form.delta, 0, names, 0, form.delta, 0, names);
    // Added for the checks: a size field below one or a segment field not the form's leaves
    // a sign bit or a bit of the last field set.
    const __m256i check = _mm256_setr_epi32(0, 0, -1, -expected, 0, 0, -1, -expected);
    const __m256i checked = _mm256_setr_epi32(0, 0, int(0x80000000u), -1, 0, 0,
                                              int(0x80000000u), -1);

    std::size_t pairs = count / 2;
    if (readable < 16)
        pairs = 0;
    else if (const std::size_t loadable = (readable - 16) / 10 + 1; loadable < pairs)
        pairs = loadable; // the pair at item 2k loads bytes 10k to 10k + 15
    __m256i faults = _mm256_setzero_si256();
    const std::uint8_t *p = items;
    __m256i *out = reinterpret_cast<__m256i *>(to);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < pairs; ++k, p += 10, ++out) {
        const __m256i fields = itemPairFields(p, weights);
        faults = _mm256_or_si256(faults, _mm256_add_epi32(fields, check));
        _mm256_storeu_si256(out, _mm256_add_epi32(fields, add));
    }
    const std::size_t done = 2 * pairs;
    const bool rest = writeLineItems(items + 5 * done, count - done, form, to + done);
    return rest && _mm256_testz_si256(faults, checked);
}

bool wideLineItems()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#else

bool writeLineItemsWide(const std::uint8_t *items, std::size_t count, std::size_t,
                        const LineItemForm &form, LineEntry *to)
{
    return writeLineItems(items, count, form, to);
}

bool wideLineItems()
{
    return false;
}

#endif

#if defined(__x86_64__)

// Two entries' field `kField` at the low end of its 64-bit lane, the lane's other half 0.
template <unsigned kField>
[[gnu::target("avx2")]] static inline __m256i fieldOfTwo(const __m256i *p)
{
    constexpr int kLow = kField / 2 == 0 ? -1 : 0, kHigh = kField / 2 == 1 ? -1 : 0;
    const __m256i low = _mm256_setr_epi32(kLow, 0, kHigh, 0, kLow, 0, kHigh, 0);
    const __m256i v = _mm256_loadu_si256(p);
    // An odd field is swapped with the even one below it.
    return _mm256_and_si256(kField % 2 ? _mm256_shuffle_epi32(v, 0xB1) : v, low);
}

// sumOfField four entries a step, the fields summed in 64-bit lanes.
template <unsigned kField>
[[gnu::target("avx2")]] static std::size_t sumOfFieldWide(const std::uint32_t *entries,
                                                          std::size_t count)
{
    const auto *p = reinterpret_cast<const __m256i *>(entries);
    const std::size_t quads = count / 4;
    __m256i sum0 = _mm256_setzero_si256(), sum1 = _mm256_setzero_si256();
    for (std::size_t k = 0; k < quads; ++k, p += 2) {
        sum0 = _mm256_add_epi64(sum0, fieldOfTwo<kField>(p));
        sum1 = _mm256_add_epi64(sum1, fieldOfTwo<kField>(p + 1));
    }
    const __m256i sum = _mm256_add_epi64(sum0, sum1);
    constexpr int kLane = kField / 2;
    std::size_t total = std::size_t(_mm256_extract_epi64(sum, kLane))
                        + std::size_t(_mm256_extract_epi64(sum, kLane + 2));
    for (std::size_t i = 4 * quads; i < count; ++i)
        total += entries[4 * i + kField];
    return total;
}

#endif

template <unsigned kField>
std::size_t sumOfField(const void *entries, std::size_t count, [[maybe_unused]] bool wide)
{
    static_assert(kField < 4);
    const auto *fields = static_cast<const std::uint32_t *>(entries);
#if defined(__x86_64__)
    if (wide)
        return sumOfFieldWide<kField>(fields, count);
#endif
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += fields[4 * i + kField];
    return total;
}

template std::size_t sumOfField<1>(const void *, std::size_t, bool);
template std::size_t sumOfField<2>(const void *, std::size_t, bool);

namespace {

// The line records of one export, run by run, written in place into room of the runs' item
// count and a little more: a run writes no more records than it has items, and a short run's
// pairs of records reach at most kSlack past them.
class LineWriter
{
public:
    // Runs of up to this many lines are short; add() gives longer ones the wide kernel.
    static constexpr std::size_t kWideFrom = 8;
    // A short run is written in four records, or eight when it has more than four items: at
    // most three past its items.
    static constexpr std::size_t kSlack = 3;

    // `to`: the room. `banks`: one per segment id, or none for a file without banks.
    LineWriter(LineEntry *to, const std::array<LineBank, 256> *banks, bool wide)
        : m_start(to), m_to(to), m_banks(banks), m_wide(wide)
    {}

    /// Short rising runs of a file without banks, from `run` on: most runs a compiler writes,
    /// a few lines each, for which add() would cost more a run than a line. Returns the first
    /// run it leaves to add(): a longer one, an empty one, or one whose addresses do not rise.
    const LineItemRun *addShortRuns(const LineItemRun *run, const LineItemRun *end,
                                    std::span<const std::uint8_t> bytes);
    /// A run of `count` items at `items`, from which `readable` bytes may be read.
    void add(const std::uint8_t *items, std::size_t count, std::uint32_t names,
             std::size_t readable);
    std::size_t written() const { return std::size_t(m_to - m_start); }
    bool fell() const { return m_fell; }

private:
    const LineItemRun *addShortRunsOneByOne(const LineItemRun *run, const LineItemRun *end,
                                            const std::uint8_t *bytes);
#if defined(__x86_64__)
    [[gnu::target("avx2")]] const LineItemRun *addShortRunsWide(const LineItemRun *run,
                                                                const LineItemRun *end,
                                                                std::span<const std::uint8_t> bytes);
#endif

    LineEntry *const m_start;
    LineEntry *m_to; // the next record's place
    const std::array<LineBank, 256> *m_banks;
    const bool m_wide;
    std::int32_t m_last = -1; // the newest line's address; no line has this one
    bool m_fell = false; // an address below the one before it
};

const LineItemRun *LineWriter::addShortRuns(const LineItemRun *run, const LineItemRun *end,
                                            std::span<const std::uint8_t> bytes)
{
#if defined(__x86_64__)
    if (m_wide)
        return addShortRunsWide(run, end, bytes);
#endif
    return addShortRunsOneByOne(run, end, bytes.data());
}

#if defined(__x86_64__)

// Two line records of a file without banks from the items at `items`, as writeLineItemsWide
// makes them, stored at `to` with `add`. Returns the fields that `check` picks, a size below
// one with its sign bit set.
[[gnu::target("avx2")]] static inline __m256i shortRunPair(const std::uint8_t *items,
                                                           LineEntry *to, __m256i add,
                                                           const void *check)
{
    const __m256i sizeCheck = _mm256_setr_epi32(0, 0, -1, 0, 0, 0, -1, 0);
    const __m256i fields = itemPairFields(items, itemPairWeights(0));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm256_add_epi32(fields, add));
    return _mm256_and_si256(_mm256_add_epi32(fields, sizeCheck),
                            _mm256_load_si256(static_cast<const __m256i *>(check)));
}

// Of the pairs a short run is written in, the size fields to check, by the number of records
// before the run's last: those of the records before the last, as the last one's size is set
// after the pairs and the records past it are the next run's to overwrite.
struct alignas(32) ShortRunCheck
{
    std::int32_t lanes[8];
};

static constexpr std::array<ShortRunCheck, 4 * 8> shortRunChecks()
{
    std::array<ShortRunCheck, 4 * 8> checks{};
    for (int inner = 0; inner < 8; ++inner) {
        for (int pair = 0; pair < 4; ++pair) {
            checks[std::size_t(4 * inner + pair)].lanes[2] = 2 * pair < inner ? -1 : 0;
            checks[std::size_t(4 * inner + pair)].lanes[6] = 2 * pair + 1 < inner ? -1 : 0;
        }
    }
    return checks;
}

static constexpr std::array<ShortRunCheck, 4 * 8> kShortRunChecks = shortRunChecks();

// addShortRunsOneByOne two records a step: a run is written in two pairs, or four when it has
// more than four records, whatever its count, so that no loop runs for a run's pairs. The last
// record's size is set after them; the records past it are overwritten by the next run, or lie
// in the room's slack. Leaves to add() also a run whose pairs would read past the file's end or
// whose offsets go across the top bit, which the pairs' signed differences need.
[[gnu::target("avx2")]] const LineItemRun *LineWriter::addShortRunsWide(
    const LineItemRun *run, const LineItemRun *const end, std::span<const std::uint8_t> file)
{
    static_assert(kWideFrom == 8 && kSlack == 3);
    const __m256i namesField = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
    const __m256i sizeSigns = _mm256_setr_epi32(0, 0, int(0x80000000u), 0, 0, 0,
                                                int(0x80000000u), 0);
    const std::uint8_t *const bytes = file.data();
    // The last pair of the longest short run reads 16 bytes from its ninth byte on.
    constexpr std::size_t kReach = 10 * (kWideFrom / 2 - 1) + 16;
    const std::size_t readFrom = file.size() > kReach - 1 ? file.size() - (kReach - 1) : 0;
    // In locals: the records' stores could reach the members.
    LineEntry *to = m_to;
    std::int32_t last = m_last;
    for (; run != end; ++run) {
        const std::size_t inner = std::size_t(run->count) - 1;
        const std::size_t at = run->at;
        if (inner >= kWideFrom || at >= readFrom)
            break;
        const std::uint8_t *const items = bytes + at;
        const std::uint32_t first = lineItemOffset(items);
        const std::uint32_t lastOffset = lineItemOffset(items + 5 * inner);
        if (std::int32_t(first) <= last || ((first ^ lastOffset) & 0x8000) != 0)
            break;
        const __m256i add = _mm256_and_si256(_mm256_set1_epi32(int(run->lineNames)), namesField);
        const ShortRunCheck *const checks = kShortRunChecks.data() + 4 * inner;
        __m256i faults = _mm256_or_si256(shortRunPair(items, to, add, checks),
                                         shortRunPair(items + 10, to + 2, add, checks + 1));
        if (inner >= 4)
            faults = _mm256_or_si256(
                faults, _mm256_or_si256(shortRunPair(items + 20, to + 4, add, checks + 2),
                                        shortRunPair(items + 30, to + 6, add, checks + 3)));
        if (!_mm256_testz_si256(faults, sizeSigns))
            break;
        // The last record's size and names, 0 and the run's, as `add` has them.
        LineEntry *const lastTo = to + inner;
        _mm_storeh_pi(reinterpret_cast<__m64 *>(reinterpret_cast<unsigned char *>(lastTo)
                                                + offsetof(LineEntry, size)),
                      _mm_castsi128_ps(_mm256_castsi256_si128(add)));
        last = std::int32_t(lastOffset);
        to = lastTo + 1;
    }
    m_to = to;
    m_last = last;
    return run;
}

#endif

const LineItemRun *LineWriter::addShortRunsOneByOne(const LineItemRun *run,
                                                    const LineItemRun *const end,
                                                    const std::uint8_t *const bytes)
{
    // In locals: the records' stores could reach the members.
    LineEntry *to = m_to;
    std::int32_t last = m_last;
    for (; run != end; ++run) {
        // The records before the last; a run of none wraps round and is left to add().
        const std::size_t inner = std::size_t(run->count) - 1;
        if (inner >= kWideFrom)
            break;
        const std::uint8_t *const lastItem = bytes + run->at + 5 * inner;
        LineEntry *const lastTo = to + inner;
        std::uint32_t offset = lineItemOffset(bytes + run->at);
        if (std::int32_t(offset) <= last)
            break;
        const std::uint64_t names = std::uint64_t(run->lineNames) << 32;
        // Its sign bit: an offset not above the one before it. A size is then of no use, as
        // the records are written again by add().
        std::int32_t fell = 0;
        // The record `k` before the last, sized to the item after it.
        const auto write = [&](std::ptrdiff_t k) {
            const std::uint8_t *const item = lastItem - 5 * k;
            const std::uint32_t next = lineItemOffset(item + 5);
            const std::uint32_t size = next - offset;
            fell |= std::int32_t(size - 1);
            LineEntry *const e = lastTo - k;
            e->line = lineItemLine(item);
            e->address = std::int32_t(offset);
            storeSizeNames(e, names | size);
            offset = next;
        };
        static_assert(kWideFrom == 8);
        switch (inner) {
        case 7:
            write(7);
            [[fallthrough]];
        case 6:
            write(6);
            [[fallthrough]];
        case 5:
            write(5);
            [[fallthrough]];
        case 4:
            write(4);
            [[fallthrough]];
        case 3:
            write(3);
            [[fallthrough]];
        case 2:
            write(2);
            [[fallthrough]];
        case 1:
            write(1);
            [[fallthrough]];
        default:
            break;
        }
        if (fell < 0)
            break;
        lastTo->line = lineItemLine(lastItem);
        lastTo->address = std::int32_t(offset);
        storeSizeNames(lastTo, names);
        last = std::int32_t(offset);
        to = lastTo + 1;
    }
    m_to = to;
    m_last = last;
    return run;
}

void LineWriter::add(const std::uint8_t *items, std::size_t count, std::uint32_t names,
                     std::size_t readable)
{
    if (count == 0)
        return;
    const std::uint8_t *const lastItem = items + 5 * (count - 1);
    const std::uint32_t firstOffset = lineItemOffset(items);
    const std::uint32_t lastOffset = lineItemOffset(lastItem);
    // Offsets that rise from a first to a last of one top bit keep that bit throughout; in
    // one bank, a run's addresses are then its offsets moved by one amount. The wide kernel
    // compares offsets as signed numbers, which the top bit makes exact too.
    LineItemForm form;
    form.names = names;
    bool rises = ((firstOffset ^ lastOffset) & 0x8000) == 0;
    if (m_banks) {
        const LineBank bank = (*m_banks)[items[0]];
        form.delta = bank.base + std::int32_t(firstOffset & bank.mask) - std::int32_t(firstOffset);
        form.segment = items[0];
        form.segmentMask = 0xFF;
        rises = rises && (bank.mask | 0x8000) == 0xFFFF && lastItem[0] == items[0];
    }
    rises = rises && std::int32_t(firstOffset) + form.delta > m_last;
    LineEntry *to = m_to;
    if (rises) {
        const bool written = m_wide && count > kWideFrom
                                 ? writeLineItemsWide(items, count - 1, readable, form, to)
                             : m_banks ? writeLineItemsOf<true, false>(items, count - 1, form, to)
                                       : writeLineItemsOf<false, false>(items, count - 1, form, to);
        if (written) {
            m_last = std::int32_t(lastOffset) + form.delta;
            to[count - 1] = {lineItemLine(lastItem), m_last, 0, names};
            m_to = to + count;
            return;
        }
    }

    // Addresses that repeat or fall: of a run of candidates at one address only the last is
    // kept, written over the one before it. What the kernel wrote is written over.
    std::int32_t last = m_last;
    const auto put = [&](const std::uint8_t *p, std::uint32_t next) {
        const std::uint32_t offset = lineItemOffset(p);
        const LineBank b = m_banks ? (*m_banks)[p[0]] : LineBank{0, 0xFFFF};
        const std::int32_t address = b.base + std::int32_t(offset & b.mask);
        const LineEntry line{lineItemLine(p), address, (next - offset) & 0xFFFF, names};
        if (address <= last) {
            if (address == last) {
                to[-1] = line;
                return;
            }
            m_fell = true;
        }
        *to++ = line;
        last = address;
    };
    for (const std::uint8_t *p = items; p != lastItem; p += 5)
        put(p, lineItemOffset(p + 5));
    put(lastItem, lastOffset);
    m_to = to;
    m_last = last;
}

// The lines of `runs` appended to `lines` in place: the room is made without zeroing it where
// the list's allocator leaves new records unwritten.
template <typename Lines>
bool writeLineRunsInto(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                       const std::array<LineBank, 256> *banks, Lines &lines, bool wide)
{
    static_assert(sizeof(LineItemRun) == 16 && offsetof(LineItemRun, count) == 8);
    const std::size_t first = lines.size();
    lines.resize(first + sumOfField<2>(runs.data(), runs.size(), wide) + LineWriter::kSlack);
    LineWriter writer(lines.data() + first, banks, wide);
    const LineItemRun *run = runs.data();
    const LineItemRun *const end = run + runs.size();
    while (run != end) {
        if (!banks) {
            run = writer.addShortRuns(run, end, bytes);
            if (run == end)
                break;
        }
        writer.add(bytes.data() + run->at, run->count, run->lineNames, bytes.size() - run->at);
        ++run;
    }
    lines.resize(first + writer.written());
    return !writer.fell();
}

} // namespace

bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, LineList &lines, bool wide)
{
    return writeLineRunsInto(runs, bytes, banks, lines, wide);
}

bool writeLineRuns(std::span<const LineItemRun> runs, std::span<const std::uint8_t> bytes,
                   const std::array<LineBank, 256> *banks, std::vector<LineEntry> &lines,
                   bool wide)
{
    return writeLineRunsInto(runs, bytes, banks, lines, wide);
}

} // namespace qm::objfiles
