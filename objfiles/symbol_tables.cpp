#include "objfiles/symbol_tables.h"

#include "objfiles/common_file_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

namespace qm::objfiles {

OmfLineRecord SymbolTables::line(std::size_t i) const
{
    const LineEntry &e = lines[i];
    OmfLineRecord r;
    r.line = e.line;
    r.address = e.address;
    r.size = e.size;
    r.module = name(moduleOf(e));
    r.function = name(functionOf(e));
    return r;
}

OmfSymbolRecord SymbolTables::symbol(std::size_t i) const
{
    const SymbolEntry &e = symbols[i];
    OmfSymbolRecord r;
    r.name = name(e.name);
    r.module = name(e.module);
    r.function = name(e.function);
    r.symInfo = e.symInfo;
    r.address = e.address;
    r.displayType = e.displayType;
    if (e.type < types.size())
        r.type = types[e.type];
    r.lineLo = e.lineLo;
    r.lineHi = e.lineHi;
    r.addrLo = e.addrLo;
    r.addrHi = e.addrHi;
    return r;
}

// The records under one key: two binary searches, so a name that a thousand records share
// costs no more than a unique one.
template <typename Key>
static std::span<const std::uint32_t> rangeOf(const std::vector<std::uint32_t> &index, Key key,
                                              std::string_view value)
{
    const auto below = [&](std::uint32_t i, std::string_view v) { return key(i) < v; };
    const auto above = [&](std::string_view v, std::uint32_t i) { return v < key(i); };
    const auto first = std::lower_bound(index.begin(), index.end(), value, below);
    if (first == index.end() || key(*first) != value)
        return {};
    const auto last = std::upper_bound(first, index.end(), value, above);
    return {&*first, std::size_t(last - first)};
}

template <typename Key>
static std::int64_t firstOf(const std::vector<std::uint32_t> &index, Key key,
                            std::string_view value)
{
    const auto below = [&](std::uint32_t i, std::string_view v) { return key(i) < v; };
    const auto it = std::lower_bound(index.begin(), index.end(), value, below);
    if (it == index.end() || key(*it) != value)
        return -1;
    return *it; // equal keys are in record order, so this is the lowest
}

static std::vector<std::uint32_t> toVector(std::span<const std::uint32_t> r)
{
    return std::vector<std::uint32_t>(r.begin(), r.end());
}

std::span<const std::uint32_t> SymbolTables::moduleRange(std::string_view module) const
{
    buildFileIndex();
    return rangeOf(
        fileIndex, [&](std::uint32_t i) { return name(moduleOf(lines[i])); }, module);
}

std::span<const std::uint32_t> SymbolTables::namedRange(std::string_view n) const
{
    buildNameIndex();
    return rangeOf(
        nameIndex, [&](std::uint32_t i) { return name(symbols[i].name); }, n);
}

std::span<const std::uint32_t> SymbolTables::foldedRange(std::string_view upperName) const
{
    buildFoldedIndex();
    return rangeOf(
        foldedIndex, [&](std::uint32_t i) { return folded(symbols[i].name); }, upperName);
}

std::int64_t SymbolTables::firstNamed(std::string_view n) const
{
    if (!firstNames.empty())
        return firstNames.find(n, text, symbols);
    buildNameIndex();
    return firstOf(
        nameIndex, [&](std::uint32_t i) { return name(symbols[i].name); }, n);
}

std::int64_t SymbolTables::firstFolded(std::string_view upperName) const
{
    buildFoldedIndex();
    return firstOf(
        foldedIndex, [&](std::uint32_t i) { return folded(symbols[i].name); }, upperName);
}

std::vector<std::uint32_t> SymbolTables::linesOfModule(std::string_view module) const
{
    return toVector(moduleRange(module));
}

AddressIndex::operator std::vector<std::uint32_t>() const
{
    if (!m_every)
        return m_list;
    std::vector<std::uint32_t> all(m_count);
    std::iota(all.begin(), all.end(), 0u);
    return all;
}

bool AddressIndex::operator==(const AddressIndex &o) const
{
    if (m_every && o.m_every)
        return m_count == o.m_count;
    return size() == o.size() && std::equal(begin(), end(), o.begin());
}

bool AddressIndex::operator==(const std::vector<std::uint32_t> &v) const
{
    return size() == v.size() && std::equal(begin(), end(), v.begin());
}

const LineEntry *SymbolTables::lineAt(std::int32_t address) const
{
    // The first place whose line's address is not below the one looked for.
    std::size_t from = 0, count = addressIndex.size();
    while (count > 0) {
        const std::size_t half = count / 2;
        if (lines[addressIndex[from + half]].address < address) {
            from += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (from == addressIndex.size() || lines[addressIndex[from]].address != address)
        return nullptr;
    return &lines[addressIndex[from]];
}

std::vector<std::uint32_t> SymbolTables::symbolsNamed(std::string_view n) const
{
    return toVector(namedRange(n));
}

std::vector<std::uint32_t> SymbolTables::symbolsFolded(std::string_view upperName) const
{
    return toVector(foldedRange(upperName));
}

void adoptCode(SymbolTables &t, std::string &text, const std::vector<CodeRange> &ranges)
{
    if (t.codeBytes || ranges.empty())
        return;
    // The views are taken from the shared copy: a short text moved would leave its old place.
    auto shared = std::make_shared<const std::string>(std::move(text));
    text.clear();
    const std::string_view all(*shared);
    t.code.reserve(ranges.size());
    for (const CodeRange &r : ranges)
        t.code.push_back({r.address, all.substr(r.at, r.size)});
    t.codeBytes = std::move(shared);
}

TableBuilder::TableBuilder(SymbolTables &tables)
    : m_t(tables)
{
    if (m_t.shared.empty())
        m_t.shared.push_back({});
    if (m_t.types.empty())
        m_t.types.emplace_back(); // number 0: no type
    if (m_t.lineNames.empty())
        m_t.lineNames.emplace_back();
    for (std::uint32_t i = 1; i < m_t.lineNames.size(); ++i) {
        const LineNames &n = m_t.lineNames[i];
        bool found = false;
        std::uint32_t *number = pairSlot(std::uint64_t(n.module) << 32 | n.function, found);
        if (!found)
            *number = i;
    }
    for (std::uint32_t i = 1; i < m_t.types.size(); ++i)
        m_typeNumbers.emplace(m_t.types[i].get(), i);
    const auto nameOf = [this](std::uint32_t i) { return m_t.name(i); };
    for (std::uint32_t i = 0; i < m_t.shared.size(); ++i) {
        if (m_interned.find(m_t.name(i), nameOf) < 0)
            m_interned.insert(i, m_t.name(i));
    }
}

std::uint32_t TableBuilder::intern(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto nameOf = [this](std::uint32_t i) { return m_t.name(i); };
    // One probe: a new name is given its number before its text is added, which no compare
    // reads until the next call.
    const auto number = std::uint32_t(m_t.shared.size());
    if (const std::int64_t found = m_interned.findOrInsert(number, s, nameOf); found >= 0)
        return std::uint32_t(found);
    m_t.shared.push_back(append(s));
    return number;
}

std::uint32_t TableBuilder::typeNumber(const TypeRef &type)
{
    if (!type)
        return 0;
    // Symbols in a row mostly share their type.
    if (m_t.types.back() == type)
        return std::uint32_t(m_t.types.size() - 1);
    const auto [it, added] = m_typeNumbers.emplace(type.get(), std::uint32_t(m_t.types.size()));
    if (added)
        m_t.types.push_back(type);
    return it->second;
}

void TableBuilder::growPairSlots(std::size_t slots)
{
    std::vector<PairSlot> old(slots);
    old.swap(m_pairSlots);
    const std::size_t mask = m_pairSlots.size() - 1;
    for (const PairSlot &slot : old) {
        if (slot.key == 0)
            continue;
        std::size_t i = std::size_t((slot.key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_pairSlots[i].key != 0)
            i = (i + 1) & mask;
        m_pairSlots[i] = slot;
    }
}

std::uint32_t *TableBuilder::pairSlot(std::uint64_t key, bool &found)
{
    if ((m_pairCount + 1) * 2 > m_pairSlots.size())
        growPairSlots(std::max<std::size_t>(64, m_pairSlots.size() * 2));
    const std::size_t mask = m_pairSlots.size() - 1;
    std::size_t i = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    for (;; i = (i + 1) & mask) {
        PairSlot &slot = m_pairSlots[i];
        if (slot.key == key) {
            found = true;
            return &slot.number;
        }
        if (slot.key == 0) {
            found = false;
            slot.key = key;
            ++m_pairCount;
            return &slot.number;
        }
    }
}

std::uint32_t TableBuilder::lineNames(std::uint32_t module, std::uint32_t function)
{
    if (module == 0 && function == 0)
        return 0;
    // Lines in a row mostly share their names.
    const LineNames &last = m_t.lineNames.back();
    if (last.module == module && last.function == function)
        return std::uint32_t(m_t.lineNames.size() - 1);
    bool found = false;
    std::uint32_t *number = pairSlot(std::uint64_t(module) << 32 | function, found);
    if (!found) {
        *number = std::uint32_t(m_t.lineNames.size());
        m_t.lineNames.push_back({module, function});
    }
    return *number;
}

void TableBuilder::addSymbol(const OmfSymbolRecord &r)
{
    SymbolEntry &e = m_t.symbols.emplace_back();
    e.name = append(r.name);
    e.module = intern(r.module);
    e.function = intern(r.function);
    e.symInfo = r.symInfo;
    e.address = r.address;
    e.displayType = r.displayType;
    e.type = typeNumber(r.type);
    e.lineLo = r.lineLo;
    e.lineHi = r.lineHi;
    e.addrLo = r.addrLo;
    e.addrHi = r.addrHi;
}

void TableBuilder::addLine(const OmfLineRecord &r)
{
    LineEntry &e = m_t.lines.emplace_back();
    e.line = r.line;
    e.address = r.address;
    e.size = r.size;
    e.names = lineNames(intern(r.module), intern(r.function));
}

// How packAll codes the first bytes of a set of keys.
struct KeyCoding
{
    static constexpr std::size_t kBytes = 16; // the key bytes that may be coded
    int bits = 0;        // of the codes
    bool whole = false;  // every position of the first kBytes where keys differ is coded
    bool narrow = false; // the codes fit 32 bits: the items are NarrowItem
    bool settled = false; // keys are equal exactly when their codes are
};

struct KeyHead // a key's first bytes, zero past its end
{
    std::uint64_t word[2];
};

struct NarrowItem // code << 32 | record
{
    std::uint64_t bits = 0;
    NarrowItem() = default;
    NarrowItem(std::uint64_t code, std::uint32_t record) : bits(code << 32 | record) {}
};

struct WideItem
{
    std::uint64_t code = 0;
    std::uint32_t record = 0;
    WideItem() = default;
    WideItem(std::uint64_t c, std::uint32_t r) : code(c), record(r) {}
};

static std::uint64_t codeOf(NarrowItem item) { return item.bits >> 32; }
static std::uint64_t codeOf(const WideItem &item) { return item.code; }
static std::uint32_t recordOf(NarrowItem item) { return std::uint32_t(item.bits); }
static std::uint32_t recordOf(const WideItem &item) { return item.record; }

// The sort's working lists.
struct SortScratch
{
    std::vector<KeyHead> heads;
    std::vector<NarrowItem> narrow, narrowSpare;
    std::vector<WideItem> wide, wideSpare;
};

// The keys of a set of symbols: their names in one text (the names or their folded copy).
struct SymbolKeys
{
    const char *text;
    std::size_t textSize;
    std::span<const SymbolEntry> symbols;

    std::string_view operator()(std::uint32_t i) const
    {
        return {text + symbols[i].name.offset, symbols[i].name.size};
    }
};

// The positions as a local copy, which stays in registers through the loop.
template <int kRows>
static std::array<std::uint32_t, kRows> rowsOf(const std::uint32_t *at)
{
    std::array<std::uint32_t, kRows> rows;
    std::copy(at, at + kRows, rows.begin());
    return rows;
}

// The coding reads a few byte positions of every key; a loop over a known count of them
// unrolls, which halves the work per position. Rows past the real positions read byte 0 and
// add nothing.
template <int kRows>
static void markRows(bool (*seen)[256], const unsigned char *bytes, const std::uint32_t *at,
                     std::size_t n)
{
    const auto place = rowsOf<kRows>(at);
    for (std::size_t i = 0; i < n; ++i, bytes += KeyCoding::kBytes) {
        [&]<int... k>(std::integer_sequence<int, k...>) {
            ((seen[k][bytes[place[k]]] = true), ...);
        }(std::make_integer_sequence<int, kRows>());
    }
}

// How the radix sort splits the codes: `passes` digits of `width` bits, least first. Each
// pass's counts of its digit's values are taken while the codes are written when there are
// two passes, the common case, and by the sort itself otherwise.
struct RadixPlan
{
    int passes = 0;
    int width = 0;
    std::uint64_t mask = 0;
    std::size_t buckets = 0;
    bool counted = false;
    std::vector<std::uint32_t> counts; // buckets for each pass
};

// Counts digits, a run of one digit in a register: names come mostly in order, and a
// counter raised in memory for each of a run waits for its own last store every time.
struct DigitCount
{
    std::uint32_t *count;
    std::size_t digit = 0;
    std::uint32_t run = 0;

    explicit DigitCount(std::uint32_t *c) : count(c) {}
    void add(std::size_t d)
    {
        if (d != digit) {
            count[digit] += run;
            digit = d;
            run = 0;
        }
        ++run;
    }
    void flush()
    {
        count[digit] += run;
        run = 0;
    }
};

// Places items by one digit in the places `next` holds for each digit, a run of one digit
// in a register for the same reason.
template <typename Item, typename Digit, typename Out>
static void scatter(const std::vector<Item> &items, std::uint32_t *next, Digit digit, Out out)
{
    std::size_t current = digit(items[0]);
    std::uint32_t at = next[current];
    for (const Item &it : items) {
        const std::size_t d = digit(it);
        if (d != current) {
            next[current] = at;
            at = next[d];
            current = d;
        }
        out(at++, it);
    }
    next[current] = at;
}

static RadixPlan radixPlan(std::size_t n, int bits)
{
    RadixPlan plan;
    if (n < 2 || bits == 0)
        return plan;
    const int widest = std::clamp(int(std::bit_width(n)) - 2, 6, 12);
    plan.passes = (bits + widest - 1) / widest;
    plan.width = (bits + plan.passes - 1) / plan.passes;
    plan.mask = (std::uint64_t(1) << plan.width) - 1;
    plan.buckets = std::size_t(1) << plan.width;
    plan.counts.assign(plan.buckets * std::size_t(plan.passes), 0);
    return plan;
}

// Writes each key's code, the OR of its coded positions' shares, with its record number.
template <int kRows, bool kCountTwo, typename Item>
static void codeRows(const std::uint64_t (*share)[256], const unsigned char *bytes,
                     const std::uint32_t *at, std::size_t n, Item *item, RadixPlan &plan)
{
    const std::uint64_t mask = plan.mask;
    const int width = plan.width;
    DigitCount low(plan.counts.data()), high(plan.counts.data() + plan.buckets);
    const auto place = rowsOf<kRows>(at);
    for (std::size_t i = 0; i < n; ++i, bytes += KeyCoding::kBytes) {
        const std::uint64_t code = [&]<int... k>(std::integer_sequence<int, k...>) {
            return (share[k][bytes[place[k]]] | ...);
        }(std::make_integer_sequence<int, kRows>());
        item[i] = {code, std::uint32_t(i)};
        if constexpr (kCountTwo) {
            low.add(code & mask);
            high.add((code >> width) & mask);
        }
    }
    if constexpr (kCountTwo) {
        low.flush();
        high.flush();
    }
    plan.counted = kCountTwo;
}

// Calls f.template operator()<rows>() for the least of 2, 4, .. 16 rows that holds `positions`.
template <typename F>
static void withRows(int positions, F &&f)
{
    switch ((positions + 1) / 2) {
    case 0:
    case 1: return f.template operator()<2>();
    case 2: return f.template operator()<4>();
    case 3: return f.template operator()<6>();
    case 4: return f.template operator()<8>();
    case 5: return f.template operator()<10>();
    case 6: return f.template operator()<12>();
    case 7: return f.template operator()<14>();
    default: return f.template operator()<16>();
    }
}

// Whether a key ends in a zero byte; a text without zero bytes answers at once.
static bool endsInZero(const SymbolKeys &keys)
{
    if (!std::memchr(keys.text, 0, keys.textSize))
        return false;
    return std::any_of(keys.symbols.begin(), keys.symbols.end(), [&](const SymbolEntry &e) {
        return e.name.size > 0 && keys.text[e.name.offset + e.name.size - 1] == 0;
    });
}

// Gives each key a number that orders as its first bytes do. A byte position takes as many
// bits as the values found there need, and a position all keys share takes none: names of
// digits and a few letters code in two or three bytes, which the radix sort then orders in two
// passes instead of one pass for every byte that varies. A key's first bytes are read once, as
// two words with zeros past its end; a zero there reads like an end, and the keys that only
// that tells apart get equal codes, for their text to settle. Positions are coded from the
// first until 64 bits are used.
static KeyCoding packAll(const SymbolKeys &keys, SortScratch &s, RadixPlan &plan)
{
    constexpr std::size_t kBytes = KeyCoding::kBytes;
    static_assert(sizeof(KeyHead) == kBytes);
    const std::size_t n = keys.symbols.size();
    KeyCoding coding;
    coding.whole = coding.narrow = true;
    if (n == 0)
        return coding;
    std::vector<KeyHead> &heads = s.heads;
    heads.resize(n);
    // Which bits any key sets and which all keys set: a byte position where the two agree is
    // the same in every key and needs no counting.
    std::uint64_t any[2] = {0, 0}, all[2] = {~0ull, ~0ull};
    // Equal heads are one name when no key is longer than its head and none ends in a zero:
    // otherwise "ab" and "ab\0" could share one.
    std::uint32_t longest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const NameRef r = keys.symbols[i].name;
        const std::size_t used = std::min<std::size_t>(r.size, kBytes);
        std::uint64_t *head = heads[i].word;
        head[0] = head[1] = 0;
        if (used != 0)
            std::memcpy(head, keys.text + r.offset, used);
        longest = std::max(longest, r.size);
        any[0] |= head[0];
        any[1] |= head[1];
        all[0] &= head[0];
        all[1] &= head[1];
    }
    const std::uint64_t differ[2] = {any[0] ^ all[0], any[1] ^ all[1]};
    const auto differs = std::bit_cast<std::array<unsigned char, kBytes>>(differ);
    std::uint32_t at[kBytes] = {};
    int varied = 0;
    for (std::uint32_t p = 0; p < kBytes; ++p) {
        if (differs[p])
            at[varied++] = p;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(heads.data());
    bool seen[kBytes][256] = {};
    withRows(varied, [&]<int kRows>() { markRows<kRows>(seen, bytes, at, n); });

    int bits[kBytes];
    int positions = 0;
    for (; positions < varied; ++positions) {
        const auto values = unsigned(std::count(seen[positions], seen[positions] + 256, true));
        bits[positions] = std::bit_width(values - 1);
        if (coding.bits + bits[positions] > 64) {
            coding.whole = false;
            break;
        }
        coding.bits += bits[positions];
    }
    coding.narrow = coding.bits <= 32;
    coding.settled = coding.whole && longest <= kBytes && !endsInZero(keys);
    // Each coded position's share of a code, already in place: a code is the OR of them.
    std::uint64_t share[kBytes][256] = {};
    int below = coding.bits;
    for (int k = 0; k < positions; ++k) {
        below -= bits[k];
        std::uint64_t rank = 0;
        for (int v = 0; v < 256; ++v) {
            if (seen[k][v])
                share[k][v] = rank++ << below;
        }
    }
    for (int k = positions; k < int(kBytes); ++k)
        at[k] = 0;
    plan = radixPlan(n, coding.bits);
    const auto codeInto = [&]<int kRows, typename Item>(std::vector<Item> &items) {
        items.resize(n);
        if (plan.passes == 2)
            codeRows<kRows, true>(share, bytes, at, n, items.data(), plan);
        else
            codeRows<kRows, false>(share, bytes, at, n, items.data(), plan);
    };
    withRows(positions, [&]<int kRows>() {
        if (coding.narrow)
            codeInto.template operator()<kRows>(s.narrow);
        else
            codeInto.template operator()<kRows>(s.wide);
    });
    return coding;
}

// Sorts items by their codes, stably: a radix sort of as few passes as the codes' width
// allows, each counting into at most 4096 buckets. A pass that would put every item in one
// bucket is skipped. With `order`, the last pass writes the record numbers there instead of
// the items, and true says so.
template <typename Item>
static bool radixSort(std::vector<Item> &items, std::vector<Item> &spare, RadixPlan &plan,
                      std::uint32_t *order)
{
    const std::size_t n = items.size();
    if (plan.passes == 0)
        return false;
    const std::uint64_t mask = plan.mask;
    if (!plan.counted) {
        for (int p = 0; p < plan.passes; ++p) {
            DigitCount count(plan.counts.data() + plan.buckets * std::size_t(p));
            const int shift = plan.width * p;
            for (const Item &it : items)
                count.add((codeOf(it) >> shift) & mask);
            count.flush();
        }
    }
    int last = -1;
    for (int p = 0; p < plan.passes; ++p) {
        const std::uint32_t *count = plan.counts.data() + plan.buckets * std::size_t(p);
        if (count[(codeOf(items[0]) >> (plan.width * p)) & plan.mask] != n)
            last = p;
    }
    spare.resize(n);
    for (int p = 0; p <= last; ++p) {
        std::uint32_t *count = plan.counts.data() + plan.buckets * std::size_t(p);
        const int shift = plan.width * p;
        if (count[(codeOf(items[0]) >> shift) & plan.mask] == n)
            continue;
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < plan.buckets; ++b) {
            const std::uint32_t k = count[b];
            count[b] = sum;
            sum += k;
        }
        const auto digit = [&](const Item &it) { return (codeOf(it) >> shift) & mask; };
        if (order && p == last) {
            scatter(items, count, digit,
                    [&](std::uint32_t at, const Item &it) { order[at] = recordOf(it); });
            return true;
        }
        Item *to = spare.data();
        scatter(items, count, digit, [&](std::uint32_t at, const Item &it) { to[at] = it; });
        items.swap(spare);
    }
    return false;
}

// Record numbers ordered by a string key; ties keep record order. `items` arrives coded in
// record order.
template <typename Item>
static void sortByName(const SymbolKeys &key, KeyCoding coding, RadixPlan &plan,
                       std::vector<Item> &items, std::vector<Item> &spare,
                       std::vector<std::uint32_t> &order)
{
    const std::size_t n = items.size();
    order.resize(n);
    // Equal codes of settled keys are one name, already in record order (a local `i` that
    // many records share). Otherwise their text decides.
    if (radixSort(items, spare, plan, coding.settled ? order.data() : nullptr))
        return;
    bool ties = false;
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = recordOf(items[i]);
        ties |= i > 0 && codeOf(items[i]) == codeOf(items[i - 1]);
    }
    if (!ties || coding.settled)
        return;
    const auto byText = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && codeOf(items[j]) == codeOf(items[i]))
            ++j;
        const auto from = order.begin() + std::ptrdiff_t(i);
        const auto to = order.begin() + std::ptrdiff_t(j);
        if (j - i > 1 && !std::is_sorted(from, to, byText))
            std::stable_sort(from, to, byText);
        i = j;
    }
}

// Whether `order` is already sorted by the keys coded in `items` (record order), ties in
// record order; keys equal in their codes are compared as text.
template <typename Item>
static bool orderHolds(const std::vector<std::uint32_t> &order, const std::vector<Item> &items,
                       const SymbolKeys &key, KeyCoding coding)
{
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::uint64_t a = codeOf(items[order[i - 1]]), b = codeOf(items[order[i]]);
        if (a < b)
            continue;
        if (a > b || (coding.settled && order[i] < order[i - 1]))
            return false;
        if (coding.settled)
            continue;
        const std::string_view x = key(order[i - 1]), y = key(order[i]);
        if (y < x || (x == y && order[i] < order[i - 1]))
            return false;
    }
    return true;
}

// Sorts by the keys, or keeps `reuse` (an order by other keys) where it orders these too.
static void buildNameOrder(const SymbolKeys &keys, std::vector<std::uint32_t> &order,
                           const std::vector<std::uint32_t> *reuse = nullptr)
{
    SortScratch s;
    RadixPlan plan;
    const KeyCoding coding = packAll(keys, s, plan);
    if (coding.narrow) {
        if (reuse && orderHolds(*reuse, s.narrow, keys, coding))
            order = *reuse;
        else
            sortByName(keys, coding, plan, s.narrow, s.narrowSpare, order);
    } else {
        if (reuse && orderHolds(*reuse, s.wide, keys, coding))
            order = *reuse;
        else
            sortByName(keys, coding, plan, s.wide, s.wideSpare, order);
    }
}

static std::uint64_t load64(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Two words of a name mixed into one: a product per word, each followed by a shift that brings
// its high bits, which depend on every bit below them, down into the low ones.
static std::uint64_t mixBlock(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t h = a * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h = (h ^ b) * 0x94D049BB133111EBull;
    return h ^ h >> 32;
}

// Masks that keep the first `used` bytes of a block read as two words.
struct BlockMask
{
    std::uint64_t word[2];
};
static constexpr std::array<BlockMask, 17> kBlockMasks = [] {
    std::array<BlockMask, 17> masks{};
    for (std::size_t used = 0; used <= 16; ++used) {
        std::array<unsigned char, 16> bytes{};
        for (std::size_t b = 0; b < used; ++b)
            bytes[b] = 0xff;
        masks[used] = std::bit_cast<BlockMask>(bytes);
    }
    return masks;
}();

// A name's hash: its length and its bytes in blocks of sixteen, the last one padded with zeros,
// two multiplications a block. Most names are one block. The slot is taken from the high half,
// the tag from the low half.
constexpr std::uint64_t kHashK1 = 0x9E3779B97F4A7C15ull, kHashK2 = 0xC2B2AE3D27D4EB4Full;

// The hash of a name of at most one block whose block can be read whole from the buffer, its
// bytes past the name masked off instead of copied.
static std::uint64_t oneBlockHash(const char *p, std::size_t n)
{
    return mixBlock((load64(p) & kBlockMasks[n].word[0]) ^ kHashK1,
                    (load64(p + 8) & kBlockMasks[n].word[1]) ^ (kHashK2 + n));
}

static std::uint64_t hashBlocks(const char *p, std::size_t n)
{
    std::uint64_t seed = kHashK2 + n;
    for (; n > 16; n -= 16, p += 16)
        seed = mixBlock(load64(p) ^ kHashK1, load64(p + 8) ^ seed);
    std::uint64_t last[2] = {0, 0};
    if (n != 0)
        std::memcpy(last, p, n);
    return mixBlock(last[0] ^ kHashK1, last[1] ^ seed);
}

std::uint64_t FirstNameIndex::hash(std::string_view name)
{
    return hashBlocks(name.data(), name.size());
}

bool FirstNameIndex::build(std::string_view text, std::span<const SymbolEntry> symbols)
{
    const std::size_t n = symbols.size();
    table.clear();
    m_tagMask = 0;
    if (n == 0 || n >= (std::size_t(1) << 31))
        return n == 0;
    const int recordBits = std::bit_width(n); // a record number plus one
    const std::uint32_t tagMask = recordBits >= 32 ? 0 : ~0u << recordBits;
    const std::size_t size = 2 * n;
    table.assign(size, 0);
    // A fair hash needs about one step past the first slot per record; names made to share
    // slots would need a number of steps that grows as their square.
    std::size_t stepsLeft = 8 * n + 64;
    const auto nameOf = [&](std::uint32_t record) {
        const NameRef r = symbols[record].name;
        return std::string_view(text.data() + r.offset, r.size);
    };
    // Names of one block compare as two masked words, without a call: a repeated name, as
    // every function's own `i`, meets its first record on every build.
    const auto sameName = [&](std::uint32_t record, std::string_view name, bool oneBlock) {
        const NameRef r = symbols[record].name;
        if (r.size != name.size())
            return false;
        if (!oneBlock || std::size_t(r.offset) + 16 > text.size())
            return nameOf(record) == name;
        const char *const held = text.data() + r.offset;
        const BlockMask &keep = kBlockMasks[r.size];
        return ((load64(held) ^ load64(name.data())) & keep.word[0]) == 0
               && ((load64(held + 8) ^ load64(name.data() + 8)) & keep.word[1]) == 0;
    };
    for (std::uint32_t record = 0; record < n; ++record) {
        const std::string_view name = nameOf(record);
        // Most names are one block that can be read whole from the text.
        const bool oneBlock = name.size() <= 16
                              && std::size_t(symbols[record].name.offset) + 16 <= text.size();
        const std::uint64_t h = oneBlock ? oneBlockHash(name.data(), name.size())
                                         : hashBlocks(name.data(), name.size());
        const std::uint32_t tag = std::uint32_t(h) & tagMask;
        for (std::size_t i = home(h, size);;) {
            const std::uint32_t held = table[i];
            if (held == 0) {
                table[i] = tag | (record + 1);
                break;
            }
            if ((held & tagMask) == tag && sameName((held & ~tagMask) - 1, name, oneBlock))
                break; // an earlier record has the name
            if (--stepsLeft == 0) {
                table.clear();
                return false;
            }
            i = i + 1 == size ? 0 : i + 1;
        }
    }
    m_tagMask = tagMask;
    return true;
}

std::int64_t FirstNameIndex::find(std::string_view name, std::string_view text,
                                  std::span<const SymbolEntry> symbols) const
{
    const std::size_t size = table.size();
    if (size == 0)
        return -1;
    const std::uint64_t h = hash(name);
    const std::uint32_t tag = std::uint32_t(h) & m_tagMask;
    // At most half full: the probe ends at an empty slot.
    for (std::size_t i = home(h, size);;) {
        const std::uint32_t held = table[i];
        if (held == 0)
            return -1;
        if ((held & m_tagMask) == tag) {
            const std::uint32_t record = (held & ~m_tagMask) - 1;
            const NameRef r = symbols[record].name;
            if (text.substr(r.offset, r.size) == name)
                return record;
        }
        if (++i == size)
            i = 0;
    }
}

void SymbolTables::buildNameIndex() const
{
    if (nameIndexBuilt)
        return;
    nameIndexBuilt = true;
    buildNameOrder({text.data(), text.size(), symbols}, nameIndex);
}

void SymbolTables::buildFoldedIndex() const
{
    if (foldedBuilt)
        return;
    foldedBuilt = true;
    buildNameIndex(); // its order is mostly the folded one too
    // Folded as toUpper() folds a name that is looked for. Where that folds ASCII letters only
    // (the C and UTF-8 locales), the fold is arithmetic, which the compiler vectorises.
    const unsigned char *upper = upperCaseTable();
    const bool asciiOnly = upperCaseIsAscii();
    foldedText = text;
    // Bytes through a plain pointer, in byte-wide arithmetic, so that the loop vectorises.
    auto *folding = reinterpret_cast<unsigned char *>(foldedText.data());
    const std::size_t size = foldedText.size();
    if (asciiOnly) {
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = folding[i];
            const auto fromA = static_cast<unsigned char>(b - 'a');
            folding[i] = static_cast<unsigned char>(b - (fromA < 26 ? 32 : 0));
        }
    } else {
        for (std::size_t i = 0; i < size; ++i)
            folding[i] = upper[folding[i]];
    }
    // Names written in capitals fold to themselves, and so does their order; names whose
    // case changes no comparison (no letter meets one of the signs between Z and a) keep it.
    if (std::string_view(foldedText) == std::string_view(text)) {
        foldedIndex = nameIndex;
        return;
    }
    buildNameOrder({foldedText.data(), foldedText.size(), symbols}, foldedIndex, &nameIndex);
}

// A program has a few modules and many lines: count the lines of each module, order the
// modules by name, then place each line after the lines before it.
void SymbolTables::buildFileIndex() const
{
    if (fileIndexBuilt)
        return;
    fileIndexBuilt = true;
    const std::size_t n = lines.size();
    const std::size_t names = shared.size();
    std::vector<std::uint32_t> count(names, 0);
    for (const LineEntry &l : lines)
        ++count[moduleOf(l)];
    std::vector<std::uint32_t> modules;
    for (std::uint32_t m = 0; m < names; ++m) {
        if (count[m])
            modules.push_back(m);
    }
    fileIndex.resize(n);
    if (modules.size() == 1) {
        for (std::size_t i = 0; i < n; ++i)
            fileIndex[i] = std::uint32_t(i);
        return;
    }
    std::sort(modules.begin(), modules.end(),
              [&](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
    std::vector<std::uint32_t> next(names, 0);
    std::uint32_t placed = 0;
    for (std::uint32_t m : modules) {
        next[m] = placed;
        placed += count[m];
    }
    for (std::size_t i = 0; i < n; ++i)
        fileIndex[next[moduleOf(lines[i])]++] = std::uint32_t(i);
}

void TableBuilder::finish(Indexes which)
{
    SymbolTables &t = m_t;
    t.nameIndexBuilt = t.foldedBuilt = t.fileIndexBuilt = false;
    t.firstNames.build(t.text, t.symbols); // when it gives up, the sorted index answers
    if (which == Indexes::All) {
        t.buildNameIndex();
        t.buildFoldedIndex();
        t.buildFileIndex();
    }

    // Lines mostly come in address order: the first line of each address is kept as they
    // come, and only lines out of order need a sort. Lines that rise need no list at all.
    const std::size_t n = t.lines.size();
    if (m_linesRise) {
        t.addressIndex.assignEvery(n);
        return;
    }
    std::vector<std::uint32_t> &index = t.addressIndex.list();
    index.resize(n);
    bool inOrder = true;
    if (n > 0) {
        // Every record is written and the next one goes over it unless its address grew:
        // no branch for the compiler to guess.
        std::uint32_t *kept = index.data();
        const LineEntry *line = t.lines.data();
        std::int32_t last = line[0].address;
        *kept++ = 0;
        bool fell = false;
        for (std::size_t i = 1; i < n; ++i) {
            const std::int32_t address = line[i].address;
            *kept = std::uint32_t(i);
            kept += address > last;
            fell |= address < last;
            last = address;
        }
        inOrder = !fell;
        index.resize(std::size_t(kept - index.data()));
    }

    if (!inOrder) {
        index.resize(n);
        std::iota(index.begin(), index.end(), 0u);
        std::stable_sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
            return t.lines[a].address < t.lines[b].address;
        });
        // The first record inserted for an address keeps it.
        index.erase(std::unique(index.begin(), index.end(),
                                [&](std::uint32_t a, std::uint32_t b) {
                                    return t.lines[a].address == t.lines[b].address;
                                }),
                    index.end());
    }
}

} // namespace qm::objfiles
