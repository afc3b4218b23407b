#include "objfiles/symbol_tables.h"

#include "objfiles/common_file_format.h"
#include "objfiles/reused_lists.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    const auto first
        = std::lower_bound(index.begin(), index.end(), value,
                           [&](std::uint32_t i, std::string_view v) { return key(i) < v; });
    if (first == index.end() || key(*first) != value)
        return {};
    const auto last
        = std::upper_bound(first, index.end(), value,
                           [&](std::string_view v, std::uint32_t i) { return v < key(i); });
    return {&*first, std::size_t(last - first)};
}

template <typename Key>
static std::int64_t firstOf(const std::vector<std::uint32_t> &index, Key key,
                            std::string_view value)
{
    const auto it
        = std::lower_bound(index.begin(), index.end(), value,
                           [&](std::uint32_t i, std::string_view v) { return key(i) < v; });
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

const LineEntry *SymbolTables::lineAt(std::int32_t address) const
{
    const auto it
        = std::lower_bound(addressIndex.begin(), addressIndex.end(), address,
                           [&](std::uint32_t i, std::int32_t a) { return lines[i].address < a; });
    if (it == addressIndex.end() || lines[*it].address != address)
        return nullptr;
    return &lines[*it];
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

SymbolTables::~SymbolTables()
{
    ReusedLists<SymbolEntry>::give(symbols);
    ReusedLists<LineEntry>::give(lines);
    for (std::vector<std::uint32_t> *index : {&fileIndex, &addressIndex, &nameIndex, &foldedIndex})
        ReusedLists<std::uint32_t>::give(*index);
}

// A list of new tables starts with the capacity of tables freed before.
template <typename T>
static void reuse(std::vector<T> &v)
{
    if (v.capacity() == 0)
        v = ReusedLists<T>::take();
}

NameRef TableBuilder::append(std::string_view s)
{
    NameRef r{std::uint32_t(m_t.text.size()), std::uint32_t(s.size())};
    const char *base = m_t.text.data();
    if (s.data() >= base && s.data() < base + m_t.text.size()) {
        // A name already in the text would move with it as the text grows.
        const std::string copy(s);
        m_t.text += copy;
    } else {
        m_t.text += s;
    }
    return r;
}

TableBuilder::TableBuilder(SymbolTables &tables)
    : m_t(tables)
{
    reuse(m_t.symbols);
    reuse(m_t.lines);
    for (std::vector<std::uint32_t> *index :
         {&m_t.fileIndex, &m_t.addressIndex, &m_t.nameIndex, &m_t.foldedIndex})
        reuse(*index);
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
    if (const std::int64_t found = m_interned.find(s, nameOf); found >= 0)
        return std::uint32_t(found);
    const auto number = std::uint32_t(m_t.shared.size());
    m_t.shared.push_back(append(s));
    m_interned.insert(number, m_t.name(number));
    return number;
}

std::uint32_t TableBuilder::addShared(std::string_view s)
{
    if (s.empty())
        return 0;
    m_t.shared.push_back(append(s));
    return std::uint32_t(m_t.shared.size() - 1);
}

std::uint32_t TableBuilder::addLineNames(std::uint32_t module, std::uint32_t function)
{
    if (module == 0 && function == 0)
        return 0;
    m_t.lineNames.push_back({module, function});
    return std::uint32_t(m_t.lineNames.size() - 1);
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

void TableBuilder::reserveNames(std::size_t names)
{
    m_interned.reserve(m_t.shared.size() + names);
    std::size_t slots = std::max<std::size_t>(64, m_pairSlots.size());
    while ((m_pairCount + names) * 2 > slots)
        slots *= 2;
    if (slots > m_pairSlots.size())
        growPairSlots(slots);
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

struct SortItem
{
    std::uint64_t high = 0, low = 0; // the key's first sixteen bytes, zero-padded
    std::uint32_t record = 0;
};

// Eight bytes of a key from `from` on as one big-endian number, zero-padded. Where the buffer
// holding the key (up to `limit`) has eight bytes there, one load reads them; piecewise
// copies of a short name would stall the load that follows them.
static std::uint64_t packKey(std::string_view s, std::size_t from, const char *limit)
{
    if (from >= s.size())
        return 0;
    const char *p = s.data() + from;
    const std::size_t n = std::min<std::size_t>(8, s.size() - from);
    std::uint64_t v = 0;
    if (limit - p >= 8) {
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
        return n == 8 ? v : v & (~0ull << (8 * (8 - n)));
    }
    unsigned char b[8] = {};
    std::memcpy(b, p, n);
    for (unsigned char c : b)
        v = (v << 8) | c;
    return v;
}

static bool packedLess(const SortItem &a, const SortItem &b)
{
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

static bool packedEqual(const SortItem &a, const SortItem &b)
{
    return a.high == b.high && a.low == b.low;
}

// Sorts items by their packed key, stably. A radix sort, one byte a pass from the last byte
// to the first: names share prefixes and padding, so a byte that every key has alike (found
// from the OR and AND of all keys) costs no pass. One read of the items counts every byte that
// varies, and each pass then moves each item once.
static void radixSort(std::vector<SortItem> &items, std::vector<SortItem> &spare)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    std::uint64_t anyHigh = 0, allHigh = ~0ull, anyLow = 0, allLow = ~0ull;
    for (const SortItem &it : items) {
        anyHigh |= it.high;
        allHigh &= it.high;
        anyLow |= it.low;
        allLow &= it.low;
    }
    const std::uint64_t varyHigh = anyHigh ^ allHigh, varyLow = anyLow ^ allLow;
    int digits[16];
    int passes = 0;
    for (int d = 0; d < 16; ++d) {
        if ((((d < 8 ? varyLow : varyHigh) >> (8 * (d & 7))) & 0xFF) != 0)
            digits[passes++] = d;
    }
    const auto digit = [](const SortItem &it, int d) {
        return unsigned(((d < 8 ? it.low : it.high) >> (8 * (d & 7))) & 0xFF);
    };
    std::uint32_t counts[16][256] = {};
    for (const SortItem &it : items) {
        for (int p = 0; p < passes; ++p)
            ++counts[p][digit(it, digits[p])];
    }
    spare.resize(n);
    for (int p = 0; p < passes; ++p) {
        std::uint32_t *count = counts[p];
        std::uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const std::uint32_t k = count[b];
            count[b] = sum;
            sum += k;
        }
        const int d = digits[p];
        for (const SortItem &it : items)
            spare[count[digit(it, d)]++] = it;
        items.swap(spare);
    }
}

// The sort's working lists, kept between loads.
struct SortScratch
{
    std::vector<SortItem> items = ReusedLists<SortItem>::take();
    std::vector<SortItem> spare = ReusedLists<SortItem>::take();

    SortScratch() = default;
    SortScratch(const SortScratch &) = delete;
    SortScratch &operator=(const SortScratch &) = delete;
    ~SortScratch()
    {
        ReusedLists<SortItem>::give(items);
        ReusedLists<SortItem>::give(spare);
    }
};

// Record numbers ordered by a string key; ties keep record order. The sort runs on the first
// sixteen bytes of each key packed into two integers, so most comparisons touch no text: only
// keys that agree in all sixteen bytes (or differ by trailing zero bytes) are compared as text.
// `items` arrives packed in record order and leaves sorted.
template <typename Key>
static void sortByName(Key key, std::vector<SortItem> &items, std::vector<SortItem> &spare,
                       std::vector<std::uint32_t> &order)
{
    const std::size_t n = items.size();
    radixSort(items, spare);
    // Equal packed keys: the same sixteen bytes, or a short name against one padded with zero
    // bytes. Their text decides.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && packedEqual(items[j], items[i]))
            ++j;
        // A name that many records share (a local `i`) is one such run already in order.
        const auto byText = [&](const SortItem &a, const SortItem &b) {
            return key(a.record) < key(b.record);
        };
        const auto from = items.begin() + std::ptrdiff_t(i);
        const auto to = items.begin() + std::ptrdiff_t(j);
        if (j - i > 1 && !std::is_sorted(from, to, byText))
            std::stable_sort(from, to, byText);
        i = j;
    }
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = items[i].record;
}

template <typename Key>
static void packAll(std::size_t n, Key key, const std::string &text, std::vector<SortItem> &items)
{
    const char *limit = text.data() + text.size();
    items.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view s = key(std::uint32_t(i));
        items[i] = {packKey(s, 0, limit), packKey(s, 8, limit), std::uint32_t(i)};
    }
}

// Whether `order` is already sorted by the packed keys in `items` (record order), ties in
// record order; keys equal in their packed bytes are compared as text.
template <typename Key>
static bool orderHolds(const std::vector<std::uint32_t> &order,
                       const std::vector<SortItem> &items, Key key)
{
    for (std::size_t i = 1; i < order.size(); ++i) {
        const SortItem &a = items[order[i - 1]], &b = items[order[i]];
        if (packedLess(a, b))
            continue;
        if (!packedEqual(a, b))
            return false;
        const std::string_view x = key(a.record), y = key(b.record);
        if (y < x || (x == y && b.record < a.record))
            return false;
    }
    return true;
}

void SymbolTables::buildFoldedIndex() const
{
    if (foldedBuilt)
        return;
    foldedBuilt = true;
    // Folded as toUpper() folds a name that is looked for. Where that folds ASCII letters only
    // (the C and UTF-8 locales), the fold is arithmetic, which the compiler vectorises.
    const unsigned char *upper = upperCaseTable();
    bool asciiOnly = true;
    for (int c = 0; c < 256 && asciiOnly; ++c)
        asciiOnly = upper[c] == (c >= 'a' && c <= 'z' ? c - 32 : c);
    foldedText = text;
    if (asciiOnly) {
        for (char &c : foldedText) {
            const auto b = static_cast<unsigned char>(c);
            c = char(b - (unsigned(b - 'a') < 26u ? 32 : 0));
        }
    } else {
        for (char &c : foldedText)
            c = char(upper[static_cast<unsigned char>(c)]);
    }
    const auto foldedOf = [&](std::uint32_t i) { return folded(symbols[i].name); };
    // Names written in capitals fold to themselves, and so does their order; names whose
    // case changes no comparison (no letter meets one of the signs between Z and a) keep it.
    if (foldedText == text) {
        foldedIndex = nameIndex;
        return;
    }
    SortScratch scratch;
    packAll(symbols.size(), foldedOf, foldedText, scratch.items);
    if (orderHolds(nameIndex, scratch.items, foldedOf))
        foldedIndex = nameIndex;
    else
        sortByName(foldedOf, scratch.items, scratch.spare, foldedIndex);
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
    const auto nameOf = [&](std::uint32_t i) { return t.name(t.symbols[i].name); };
    {
        SortScratch scratch;
        packAll(t.symbols.size(), nameOf, t.text, scratch.items);
        sortByName(nameOf, scratch.items, scratch.spare, t.nameIndex);
    }
    t.foldedBuilt = t.fileIndexBuilt = false;
    if (which == Indexes::All) {
        t.buildFoldedIndex();
        t.buildFileIndex();
    }

    // Lines mostly come in address order: the first line of each address is kept as they
    // come, and only lines out of order need a sort.
    const std::size_t n = t.lines.size();
    t.addressIndex.resize(n);
    std::uint32_t *kept = t.addressIndex.data();
    const LineEntry *line = t.lines.data();
    bool inOrder = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || line[i].address > line[i - 1].address)
            *kept++ = std::uint32_t(i);
        else if (line[i].address < line[i - 1].address)
            inOrder = false;
    }
    t.addressIndex.resize(std::size_t(kept - t.addressIndex.data()));

    if (!inOrder) {
        t.addressIndex.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            t.addressIndex[i] = std::uint32_t(i);
        std::stable_sort(t.addressIndex.begin(), t.addressIndex.end(),
                         [&](std::uint32_t a, std::uint32_t b) {
                             return t.lines[a].address < t.lines[b].address;
                         });
        // The first record inserted for an address keeps it.
        t.addressIndex.erase(std::unique(t.addressIndex.begin(), t.addressIndex.end(),
                                         [&](std::uint32_t a, std::uint32_t b) {
                                             return t.lines[a].address == t.lines[b].address;
                                         }),
                             t.addressIndex.end());
    }
}

} // namespace qm::objfiles
