/*
 * Reads little-endian fields out of record payloads, works out why a damaged record failed its
 * framing, and folds, compares and indexes names. setInput() comes before any reading, and payload
 * cursors point into m_bytes, so they are good only while those bytes stay. The inline
 * nextRecord() hands out whole records itself and turns to noteFraming() for the rest; the first
 * damage noted is the one kept. The hash index takes its folding rule from the same upper-case
 * table as the comparisons, so names that compare equal also hash alike.
 */
#include "objfiles/common_file_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>


namespace qm::objfiles {

bool RecordCursor::u32(std::uint32_t &v)
{
    if (remaining() < 4)
        return false;
    // The low byte comes first: 78 56 34 12 reads as 0x12345678. Each byte is widened before its
    // shift, since a promoted int would be signed at bit 31.
    v = std::uint32_t(m_data[m_pos]) | (std::uint32_t(m_data[m_pos + 1]) << 8)
        | (std::uint32_t(m_data[m_pos + 2]) << 16) | (std::uint32_t(m_data[m_pos + 3]) << 24);
    m_pos += 4;
    return true;
}

// When fewer characters are left than the length byte says, `out` is untouched but the length byte
// is already consumed.
bool RecordCursor::name(std::string &out)
{
    std::uint8_t n = 0;
    if (!u8(n) || remaining() < n)
        return false;
    out.assign(reinterpret_cast<const char *>(m_data + m_pos), n);
    m_pos += n;
    return true;
}

bool RecordCursor::name(std::string_view &out)
{
    std::uint8_t n = 0;
    if (!u8(n) || remaining() < n)
        return false;
    out = std::string_view(reinterpret_cast<const char *>(m_data + m_pos), n);
    m_pos += n;
    return true;
}

bool RecordCursor::index(std::uint16_t &v, int &used)
{
    std::uint8_t b = 0;
    if (!u8(b))
        return false;
    if (b != 0x1F) {
        v = b;
        used = 1;
        return true;
    }
    // Bytes 1F 34 12 give 0x1234, and the value 0x1F itself has to come in this long form, 1F 1F
    // 00.
    used = 3;
    return u16(v);
}

bool RecordCursor::bytes(std::size_t n, std::string &out)
{
    if (remaining() < n)
        return false;
    out.assign(reinterpret_cast<const char *>(m_data + m_pos), n);
    m_pos += n;
    return true;
}

void CCommonFileFormat::setInput(std::vector<std::uint8_t> bytes, std::string fileName)
{
    m_bytes = std::move(bytes);
    m_fileName = std::move(fileName);
    m_pos = 0;
    m_recordCount = 0;
    m_damage.clear();
}

void CCommonFileFormat::setLog(std::function<void(const std::string &)> log, bool recordLog,
                               bool typeLog)
{
    m_log = std::move(log);
    // Tests the member, as `log` has just been moved from. Without a sink both flags stay off.
    m_recordLog = recordLog && m_log;
    m_typeLog = typeLog && m_log;
}

// nextRecord() has already counted the record and found it not whole, so the tests here only sort
// out which rule it broke. Damaged leaves m_pos on the record, since without a usable length the
// next one cannot be located.
CCommonFileFormat::Next CCommonFileFormat::noteFraming(RawRecord &rec)
{
    rec.offset = m_pos;
    rec.number = m_recordCount;
    rec.type = m_bytes[m_pos];
    const std::size_t left = m_bytes.size() - m_pos;
    if (left < 3) {
        noteDamage(rec, "the file ends inside a record header");
        return Next::Damaged;
    }
    const std::size_t length = m_bytes[m_pos + 1] | (m_bytes[m_pos + 2] << 8);
    if (length > left - 3) {
        noteDamage(rec, "the record claims " + std::to_string(length) + " bytes but only "
                            + std::to_string(left - 3) + " follow");
        return Next::Damaged;
    }
    // Must be caught before the payload is set up, where `length - 1` would wrap.
    if (length == 0) {
        noteDamage(rec, "the record has no checksum byte");
        m_pos += 3;
        return Next::Skipped;
    }
    rec.payload = RecordCursor(m_bytes.data() + m_pos + 3, length - 1);
    rec.checksum = m_bytes[m_pos + 2 + length];
    m_pos += 3 + length;
    // What gets this far fits the file and has its checksum byte, so only the sum can be off.
    noteDamage(rec, "the record checksum is wrong");
    return Next::Skipped;
}

void CCommonFileFormat::noteDamage(const RawRecord &rec, const std::string &what)
{
    if (!m_damage.empty())
        return;
    char head[96];
    std::snprintf(head, sizeof head, "record %d (type %02XH) at offset %zu: ", rec.number,
                  rec.type, rec.offset);
    m_damage = head + what;
}

void CCommonFileFormat::noteDamageAt(std::size_t offset, const std::string &what)
{
    if (m_damage.empty())
        m_damage = "offset " + std::to_string(offset) + ": " + what;
}

void CCommonFileFormat::writeLine(const std::string &text)
{
    if (m_log && text.size() < 256)
        m_log(text);
}

void CCommonFileFormat::logf(const char *format, ...)
{
    if (!m_log)
        return;
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Text that did not fit the buffer is dropped, not cut.
    if (n >= 0 && n < int(sizeof buf))
        writeLine(buf);
}

std::string fileNameOf(std::string_view path)
{
    // The colon counts too, so "C:MAIN.C" gives "MAIN.C"; a path ending in a separator gives an
    // empty name.
    const auto cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string baseNameOf(std::string_view path)
{
    // Cutting the directories first keeps a dot in one of them from passing for the extension.
    // Only the last dot counts: "a.b.c" gives "a.b".
    std::string name = fileNameOf(path);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// The case tables are taken once, so that a name looked for and the folded names it is
// compared with agree whatever the locale does later.
static std::array<unsigned char, 256> caseTable(int (*fold)(int))
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[std::size_t(c)] = static_cast<unsigned char>(fold(c));
    return t;
}

static std::string folded(std::string_view s, const unsigned char *table)
{
    std::string out(s);
    // char may be signed, so a byte such as 0xE9 must become unsigned before it indexes the table.
    for (char &c : out)
        c = char(table[static_cast<unsigned char>(c)]);
    return out;
}

static const unsigned char *lowerCaseTable()
{
    static const auto table = caseTable([](int c) { return std::tolower(c); });
    return table.data();
}

std::string toLower(std::string_view s)
{
    return folded(s, lowerCaseTable());
}

std::string toUpper(std::string_view s)
{
    return folded(s, upperCaseTable());
}

const unsigned char *upperCaseTable()
{
    static const auto table = caseTable([](int c) { return std::toupper(c); });
    return table.data();
}

// Tells NameHashIndex whether clearing bit 0x20 is enough to fold a name for hashing, or whether
// it must go through the table.
bool upperCaseIsAscii()
{
    static const bool ascii = [] {
        const unsigned char *upper = upperCaseTable();
        for (int c = 0; c < 256; ++c) {
            if (upper[c] != (c >= 'a' && c <= 'z' ? c - 32 : c))
                return false;
        }
        return true;
    }();
    return ascii;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const unsigned char *upper = upperCaseTable();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
            return false;
    }
    return true;
}

bool lessIgnoreCase(std::string_view a, std::string_view b)
{
    const unsigned char *upper = upperCaseTable();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = upper[static_cast<unsigned char>(a[i])];
        const unsigned char y = upper[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y;
    }
    // With a common prefix the shorter name goes first: "ab" before "ABC".
    return a.size() < b.size();
}

// Probes linearly from the hash's top bits: with 16 slots m_shift is 28, so hash 0xF0000000 starts
// at slot 15 and wraps to slot 0. The loop needs a free slot to end, and no names are compared, so
// a duplicate would take a second slot.
void NameHashIndex::place(Slot slot)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slot.hash >> m_shift;
    while (m_slots[i].number != 0)
        i = (i + 1) & mask;
    m_slots[i] = slot;
}

// `slots` must be a power of two for the mask and shift to work. m_shift is set before the loop
// because place() reads it; the stored hashes are enough to move the entries, so no name is
// needed.
void NameHashIndex::rehash(std::size_t slots)
{
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    m_mask = slots - 1;
    m_limit = slots / 2;
    m_shift = unsigned(32 - std::countr_zero(slots));
    for (const Slot &s : old) {
        if (s.number != 0)
            place(s);
    }
}

void NameHashIndex::reserve(std::size_t names)
{
    std::size_t slots = std::max<std::size_t>(16, m_slots.size());
    // Keeps the table at most half full: 8 names fit 16 slots, 9 need 32.
    while (names * 2 > slots)
        slots *= 2;
    if (slots > m_slots.size())
        rehash(slots);
}

void NameHashIndex::insert(std::uint32_t number, std::string_view name)
{
    // Grows before placing, so that a free slot remains. An empty table has a limit of 0 and gets
    // its first 16 slots here.
    if (m_count >= m_limit)
        rehash(std::max<std::size_t>(16, m_slots.size() * 2));
    place({hash(name), number + 1});
    ++m_count;
}

} // namespace qm::objfiles
