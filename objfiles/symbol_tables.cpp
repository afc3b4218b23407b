#include "objfiles/symbol_tables.h"

#include "objfiles/common_file_format.h"
#include "objfiles/reused_lists.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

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
    std::uint64_t code = 0; // orders like the key's first bytes (see packAll)
    std::uint32_t record = 0;
    std::uint32_t size = 0; // of the key
};

// How packAll codes the first bytes of a set of keys.
struct KeyCoding
{
    static constexpr std::size_t kBytes = 16; // the key bytes that may be coded
    int bits = 0;        // of the codes
    bool whole = false;  // every coded key's first kBytes bytes are in its code
};

// Gives each key a number that orders as its first bytes do. A byte position takes as many
// bits as the values found there need (a key that ended before it counts as a value below
// every byte), and a position all keys share takes none: names of digits and a few letters
// code in two or three bytes, which the radix sort then orders in two passes instead of one
// pass for every byte that varies. Positions are coded from the first until 64 bits are
// used; keys equal in their codes are left to their text.
template <typename Key>
static KeyCoding packAll(std::size_t n, Key key, std::vector<SortItem> &items)
{
    constexpr std::size_t kBytes = KeyCoding::kBytes;
    // seen[p][0]: a key ended at or before p; seen[p][1 + b]: byte b at p.
    std::uint8_t seen[kBytes][257] = {};
    std::uint16_t rank[kBytes][257];
    items.resize(n);
    bool endsAt[kBytes + 1] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view s = key(std::uint32_t(i));
        const std::size_t used = std::min(s.size(), kBytes);
        for (std::size_t p = 0; p < used; ++p)
            seen[p][static_cast<unsigned char>(s[p]) + 1] = 1;
        endsAt[used] = true;
        items[i].record = std::uint32_t(i);
        items[i].size = std::uint32_t(s.size());
    }
    struct Position
    {
        std::uint32_t at;
        int bits;
    };
    Position coded[kBytes];
    int positions = 0;
    KeyCoding coding;
    coding.whole = true;
    bool ended = endsAt[0];
    for (std::size_t p = 0; p < kBytes; ++p) {
        seen[p][0] = ended;
        ended = ended || endsAt[p + 1];
        std::uint16_t values = 0;
        for (int v = 0; v < 257; ++v) {
            rank[p][v] = values;
            values += seen[p][v];
        }
        if (values < 2)
            continue;
        const int bits = std::bit_width(unsigned(values - 1));
        if (coding.bits + bits > 64) {
            coding.whole = false;
            break;
        }
        coded[positions++] = {std::uint32_t(p), bits};
        coding.bits += bits;
    }
    // Each coded position's share of a code, already in place: a code is the OR of them,
    // with no chain of shifts from one position to the next.
    std::vector<std::uint64_t> share(std::size_t(positions) * 257);
    int below = coding.bits;
    for (int k = 0; k < positions; ++k) {
        below -= coded[k].bits;
        for (int v = 0; v < 257; ++v)
            share[std::size_t(k) * 257 + v] = std::uint64_t(rank[coded[k].at][v]) << below;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view s = key(std::uint32_t(i));
        std::uint64_t code = 0;
        const std::uint64_t *row = share.data();
        for (int k = 0; k < positions; ++k, row += 257) {
            const std::uint32_t p = coded[k].at;
            code |= row[p < s.size() ? static_cast<unsigned char>(s[p]) + 1u : 0u];
        }
        items[i].code = code;
    }
    return coding;
}

// Sorts items by their codes, stably: a radix sort of as few passes as the codes' width
// allows, each counting into at most 4096 buckets. One read of the items counts every pass.
static void radixSort(std::vector<SortItem> &items, std::vector<SortItem> &spare, int bits)
{
    const std::size_t n = items.size();
    if (n < 2 || bits == 0)
        return;
    const int widest = std::clamp(int(std::bit_width(n)) - 2, 6, 12);
    const int passes = (bits + widest - 1) / widest;
    const int width = (bits + passes - 1) / passes;
    const std::uint64_t mask = (std::uint64_t(1) << width) - 1;
    const std::size_t buckets = std::size_t(1) << width;
    std::vector<std::uint32_t> counts(buckets * std::size_t(passes), 0);
    for (const SortItem &it : items) {
        for (int p = 0; p < passes; ++p)
            ++counts[buckets * std::size_t(p) + ((it.code >> (width * p)) & mask)];
    }
    spare.resize(n);
    for (int p = 0; p < passes; ++p) {
        std::uint32_t *count = counts.data() + buckets * std::size_t(p);
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::uint32_t k = count[b];
            count[b] = sum;
            sum += k;
        }
        const int shift = width * p;
        for (const SortItem &it : items)
            spare[count[(it.code >> shift) & mask]++] = it;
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

// Record numbers ordered by a string key; ties keep record order. `items` arrives coded in
// record order and leaves sorted.
template <typename Key>
static void sortByName(Key key, KeyCoding coding, std::vector<SortItem> &items,
                       std::vector<SortItem> &spare, std::vector<std::uint32_t> &order)
{
    const std::size_t n = items.size();
    radixSort(items, spare, coding.bits);
    // Equal codes: keys that agree in their coded bytes. When every position is coded, a key
    // that ends among them ends all of the run, and the run is one name in record order (a
    // local `i` that many records share). Otherwise their text decides.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && items[j].code == items[i].code)
            ++j;
        const auto byText = [&](const SortItem &a, const SortItem &b) {
            return key(a.record) < key(b.record);
        };
        const auto from = items.begin() + std::ptrdiff_t(i);
        const auto to = items.begin() + std::ptrdiff_t(j);
        const bool oneName = coding.whole && items[i].size < KeyCoding::kBytes;
        if (j - i > 1 && !oneName && !std::is_sorted(from, to, byText))
            std::stable_sort(from, to, byText);
        i = j;
    }
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = items[i].record;
}

// Whether `order` is already sorted by the keys coded in `items` (record order), ties in
// record order; keys equal in their codes are compared as text.
template <typename Key>
static bool orderHolds(const std::vector<std::uint32_t> &order,
                       const std::vector<SortItem> &items, Key key)
{
    for (std::size_t i = 1; i < order.size(); ++i) {
        const SortItem &a = items[order[i - 1]], &b = items[order[i]];
        if (a.code < b.code)
            continue;
        if (a.code > b.code)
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
    const KeyCoding coding = packAll(symbols.size(), foldedOf, scratch.items);
    if (orderHolds(nameIndex, scratch.items, foldedOf))
        foldedIndex = nameIndex;
    else
        sortByName(foldedOf, coding, scratch.items, scratch.spare, foldedIndex);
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
        const KeyCoding coding = packAll(t.symbols.size(), nameOf, scratch.items);
        sortByName(nameOf, coding, scratch.items, scratch.spare, t.nameIndex);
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
    bool inOrder = true;
    if (m_linesRise) {
        std::iota(t.addressIndex.begin(), t.addressIndex.end(), 0u);
    } else if (n > 0) {
        // Every record is written and the next one goes over it unless its address grew:
        // no branch for the compiler to guess.
        std::uint32_t *kept = t.addressIndex.data();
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
        t.addressIndex.resize(std::size_t(kept - t.addressIndex.data()));
    }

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
