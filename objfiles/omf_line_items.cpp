#include "objfiles/omf_line_items_p.h"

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
[[gnu::target("avx2")]] bool writeLineItemsWide(const std::uint8_t *items, std::size_t count,
                                                std::size_t readable, const LineItemForm &form,
                                                LineEntry *to)
{
    const __m256i spread = _mm256_setr_epi8(3, -1, 4, -1, 1, -1, 2, -1, 6, 7, 1, 2, 0, -1, -1, -1,
                                            8, -1, 9, -1, 6, -1, 7, -1, 11, 12, 6, 7, 5, -1, -1,
                                            -1);
    const short segment = form.segmentMask ? 1 : 0;
    const __m256i weights = _mm256_setr_epi16(1, 256, 1, 256, 1, -1, segment, 0, 1, 256, 1, 256,
                                              1, -1, segment, 0);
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
        const __m256i bytes = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        const __m256i fields = _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, spread), weights);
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

} // namespace qm::objfiles
