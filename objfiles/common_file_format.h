#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::objfiles {

/// A bounded view of one record's payload. Every read checks the bytes left, so a record that
/// claims more than it holds fails its read instead of reading past the buffer.
class RecordCursor
{
public:
    RecordCursor() = default;
    RecordCursor(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    /// The unread bytes, for fixed-size items read in bulk (`remaining()` of them).
    const std::uint8_t *unread() const { return m_data + m_pos; }

    bool u8(std::uint8_t &v)
    {
        if (remaining() < 1)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u16(std::uint16_t &v)
    {
        if (remaining() < 2)
            return false;
        v = std::uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool u32(std::uint32_t &v);
    bool skip(std::size_t n)
    {
        if (remaining() < n)
            return false;
        m_pos += n;
        return true;
    }
    /// A length byte and that many characters.
    bool name(std::string &out);
    /// The same as a view into the buffer, valid while the buffer is.
    bool name(std::string_view &out);
    /// One byte, or the escape 0x1F followed by a 16-bit value; `used` is 1 or 3.
    bool index(std::uint16_t &v, int &used);
    bool bytes(std::size_t n, std::string &out);
    void skipRest() { m_pos = m_size; }

private:
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
};

/// One framed record of the object file: type, 16-bit length, payload, checksum.
struct RawRecord
{
    std::uint8_t type = 0;
    std::size_t offset = 0;  // file offset of the type byte
    int number = 0;          // counted from 1
    RecordCursor payload;    // the bytes before the checksum
    std::uint8_t checksum = 0;
};

/// The sum of the bytes modulo 256. Summed in a byte, which wraps as the sum is wanted: the
/// compiler turns the loop into vector adds of many bytes at a time.
inline std::uint8_t byteSum(const std::uint8_t *p, std::size_t n)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

/// a == b for the short names of object files, without a call per compare.
inline bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

/// 32 bytes of ones, then 32 of zeros: from `32 - n` on, a mask that keeps `n` bytes.
inline constexpr std::array<std::uint8_t, 64> kByteSumKeep = [] {
    std::array<std::uint8_t, 64> keep{};
    for (std::size_t i = 0; i < 32; ++i)
        keep[i] = 0xFF;
    return keep;
}();

/// The same for at most 32 bytes at `p`, where 32 bytes from `p` on may be read: the bytes
/// past `n` masked off, with no branch on `n`. Most records are this short. A loop of a fixed
/// count of bytewise adds, which compilers turn into a few vector instructions.
inline std::uint8_t shortByteSum(const std::uint8_t *p, std::size_t n)
{
    const std::uint8_t *const keep = kByteSumKeep.data() + 32 - n;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 32; ++i)
        sum += std::uint8_t(p[i] & keep[i]);
    return sum;
}

/// What both object readers share: the file's bytes, the log and the damage report.
class CCommonFileFormat
{
public:
    virtual ~CCommonFileFormat() = default;

    void setInput(std::vector<std::uint8_t> bytes, std::string fileName);
    /// Gives the bytes back once nothing read from them is used any more.
    std::vector<std::uint8_t> takeInput() { return std::move(m_bytes); }
    void setLog(std::function<void(const std::string &)> log, bool recordLog, bool typeLog);

    /// First problem met in the file ("" when none): names the record, its type and offset.
    const std::string &damage() const { return m_damage; }
    bool typeFailure() const { return m_typeFailure; }

protected:
    // Skipped: the record is damaged but the framing holds, so reading can go on after it.
    enum class Next { Ok, End, Skipped, Damaged };
    /// Frames the next record at m_pos; checks its length against the file and its checksum.
    Next nextRecord(RawRecord &rec)
    {
        if (m_pos >= m_bytes.size())
            return Next::End;
        ++m_recordCount;
        const std::size_t length = wholeRecordAt(m_pos);
        if (length == 0)
            return noteFraming(rec);
        const std::uint8_t *head = m_bytes.data() + m_pos;
        rec.type = head[0];
        rec.offset = m_pos;
        rec.number = m_recordCount;
        rec.payload = RecordCursor(head + 3, length - 1);
        rec.checksum = head[2 + length];
        m_pos += 3 + length;
        return Next::Ok;
    }
    /// The length field of the record at `pos` when that record is whole: it fits in the file,
    /// has its checksum byte, and its bytes sum to zero. 0 when it is not.
    std::size_t wholeRecordAt(std::size_t pos) const
    {
        return pos <= m_bytes.size() ? wholeRecordAt(m_bytes.data() + pos, m_bytes.size() - pos)
                                     : 0;
    }
    /// The same for the record at `head`, with `left` bytes of the file from there on.
    static std::size_t wholeRecordAt(const std::uint8_t *head, std::size_t left)
    {
        if (left < 4)
            return 0;
        const std::size_t length = head[1] | (head[2] << 8);
        // No checksum byte (0 wraps to the largest value) or more than the file holds.
        if (length - 1 > left - 4)
            return 0;
        const std::size_t n = length + 3;
        return (n <= 32 && left >= 32 ? shortByteSum(head, n) : byteSum(head, n)) == 0 ? length
                                                                                       : 0;
    }
    void noteDamage(const RawRecord &rec, const std::string &what);
    /// Fills `rec` for a record that failed its framing, steps past it where it can, notes why
    /// and says whether reading can go on (Skipped) or not (Damaged).
    Next noteFraming(RawRecord &rec);
    void noteDamageAt(std::size_t offset, const std::string &what);
    /// Log lines of 256 characters or more are not written.
    void writeLine(const std::string &text);
    void logf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    bool logging() const { return m_recordLog || m_typeLog; }

    std::vector<std::uint8_t> m_bytes;
    std::string m_fileName;
    std::size_t m_pos = 0;
    int m_recordCount = 0;
    bool m_recordLog = false;
    bool m_typeLog = false;
    bool m_typeFailure = false;
    std::string m_damage;

private:
    std::function<void(const std::string &)> m_log;
};

/// File name plus extension of a path written with either separator.
std::string fileNameOf(std::string_view path);
/// File name without its extension.
std::string baseNameOf(std::string_view path);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
/// Orders as toUpper(a) < toUpper(b) would, without the copies.
bool lessIgnoreCase(std::string_view a, std::string_view b);
/// toupper() of every byte, as toUpper() folds.
const unsigned char *upperCaseTable();
/// Whether that table folds the ASCII letters alone (the C and UTF-8 locales).
bool upperCaseIsAscii();

/// Numbers of names in a hash table, found without copying a name: the table keeps each
/// name's hash and number, and `nameOf(number)` gives the name back for the final compare.
class NameHashIndex
{
public:
    explicit NameHashIndex(bool ignoreCase = false)
        : m_ignoreCase(ignoreCase), m_foldByTable(ignoreCase && !upperCaseIsAscii()),
          m_keep(ignoreCase ? ~0x2020202020202020ull : ~0ull), m_upper(upperCaseTable())
    {}
    NameHashIndex(const NameHashIndex &) = default;
    NameHashIndex &operator=(const NameHashIndex &) = default;
    // A table moved from is left empty: its mask and bound must not outlive its slots.
    NameHashIndex(NameHashIndex &&other) noexcept { *this = std::move(other); }
    NameHashIndex &operator=(NameHashIndex &&other) noexcept
    {
        if (this != &other) {
            m_ignoreCase = other.m_ignoreCase;
            m_foldByTable = other.m_foldByTable;
            m_keep = other.m_keep;
            m_upper = other.m_upper;
            m_slots = std::move(other.m_slots);
            m_count = other.m_count;
            m_mask = other.m_mask;
            m_limit = other.m_limit;
            m_shift = other.m_shift;
            other.clear();
        }
        return *this;
    }

    /// The number stored under a name equal to `s` (ignoring case if so made), or -1.
    template <typename NameOf> std::int64_t find(std::string_view s, NameOf nameOf) const
    {
        if (m_slots.empty())
            return -1;
        const std::uint32_t h = hash(s);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = h >> m_shift;; i = (i + 1) & mask) {
            const Slot &slot = m_slots[i];
            if (slot.number == 0)
                return -1;
            if (slot.hash == h && same(nameOf(slot.number - 1), s))
                return slot.number - 1;
        }
    }
    /// Adds `number` under `name`; only after find() missed, so that each name is held once.
    void insert(std::uint32_t number, std::string_view name);
    /// The number already under a name equal to `name`; or adds `number` under it and gives -1.
    /// One probe sequence for both.
    template <typename NameOf>
    std::int64_t findOrInsert(std::uint32_t number, std::string_view name, NameOf nameOf)
    {
        const std::uint32_t h = hash(name);
        if (m_count >= m_limit)
            rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        const std::size_t mask = m_mask;
        for (std::size_t i = h >> m_shift;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.number == 0) {
                slot = {h, number + 1};
                ++m_count;
                return -1;
            }
            if (slot.hash == h && same(nameOf(slot.number - 1), name))
                return slot.number - 1;
        }
    }
    /// Room for `names` names without a rehash.
    void reserve(std::size_t names);
    void clear()
    {
        m_slots.clear();
        m_count = 0;
        m_mask = m_limit = 0;
    }

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t number = 0; // plus one; 0 is an empty slot
    };
    static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;

    std::uint32_t hash(std::string_view s) const
    {
        if (m_foldByTable) {
            // A locale that folds more than ASCII letters: byte by byte through its table.
            std::uint32_t h = 2166136261u;
            for (const char c : s)
                h = (h ^ m_upper[std::uint8_t(c)]) * 16777619u;
            return h;
        }
        return hashBytes(s);
    }
    // Eight bytes a step. Where the fold is ASCII's, names equal but for case differ only in
    // each letter's 0x20 bit, which the folding hash clears in every byte.
    std::uint32_t hashBytes(std::string_view s) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(s.data());
        std::size_t n = s.size();
        const std::uint64_t keep = m_keep;
        std::uint64_t h = (n + 1) * kMix;
        std::uint64_t w;
        for (; n > 8; n -= 8, p += 8) {
            std::memcpy(&w, p, 8);
            h = (h ^ (w & keep)) * kMix;
            h ^= h >> 29;
        }
        // The last one to eight bytes as a word, the first lowest and no other byte in it.
        if (n >= 4) {
            // By overlapping loads: the bytes both hold are the same.
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            w = lo | std::uint64_t(hi) << (8 * (n - 4));
        } else {
            w = n == 0 ? 0
                       : p[0] | std::uint64_t(p[n / 2]) << (8 * (n / 2))
                             | std::uint64_t(p[n - 1]) << (8 * (n - 1));
        }
        // The slot is taken from the top bits, which a product mixes most.
        return std::uint32_t((h ^ (w & keep)) * kMix >> 32);
    }
    bool same(std::string_view a, std::string_view b) const
    {
        // Names found are mostly spelled as they were added.
        return sameName(a, b) || (m_ignoreCase && equalsIgnoreCase(a, b));
    }
    void place(Slot slot);
    void rehash(std::size_t slots);

    bool m_ignoreCase = false;
    bool m_foldByTable = false; // ignoring case where the fold is more than ASCII's
    std::uint64_t m_keep = ~0ull; // the bits of each byte the word hash reads
    const unsigned char *m_upper = nullptr;
    std::vector<Slot> m_slots; // a power of two, at most half full
    std::size_t m_count = 0;
    // Kept with the slots, so that an insert reads neither their size nor the count's bound.
    std::size_t m_mask = 0; // the slots less one
    std::size_t m_limit = 0; // the count that fills half the slots: the next insert grows them
    unsigned m_shift = 32; // a hash's top bits, as many as the slots' count has, are its slot
};

} // namespace qm::objfiles
