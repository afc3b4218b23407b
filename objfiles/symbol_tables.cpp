#include "objfiles/symbol_tables.h"

#include "objfiles/common_file_format.h"

#include <algorithm>
#include <cctype>

namespace qm::objfiles {

OmfLineRecord SymbolTables::line(std::size_t i) const
{
    const LineEntry &e = lines[i];
    OmfLineRecord r;
    r.line = e.line;
    r.address = e.address;
    r.size = e.size;
    r.module = name(e.module);
    r.function = name(e.function);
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
    r.type = e.type;
    r.lineLo = e.lineLo;
    r.lineHi = e.lineHi;
    r.addrLo = e.addrLo;
    r.addrHi = e.addrHi;
    return r;
}

template<typename Key>
static std::vector<std::uint32_t> rangeOf(const std::vector<std::uint32_t> &index, Key key,
                                          std::string_view value)
{
    const auto first = std::lower_bound(index.begin(), index.end(), value,
                                        [&](std::uint32_t i, std::string_view v) {
                                            return key(i) < v;
                                        });
    auto last = first;
    while (last != index.end() && key(*last) == value)
        ++last;
    return std::vector<std::uint32_t>(first, last);
}

std::vector<std::uint32_t> SymbolTables::linesOfModule(std::string_view module) const
{
    return rangeOf(fileIndex, [&](std::uint32_t i) { return name(lines[i].module); }, module);
}

const LineEntry *SymbolTables::lineAt(std::int32_t address) const
{
    const auto it = std::lower_bound(addressIndex.begin(), addressIndex.end(), address,
                                     [&](std::uint32_t i, std::int32_t a) {
                                         return lines[i].address < a;
                                     });
    if (it == addressIndex.end() || lines[*it].address != address)
        return nullptr;
    return &lines[*it];
}

std::vector<std::uint32_t> SymbolTables::symbolsNamed(std::string_view n) const
{
    return rangeOf(nameIndex, [&](std::uint32_t i) { return name(symbols[i].name); }, n);
}

std::vector<std::uint32_t> SymbolTables::symbolsFolded(std::string_view upperName) const
{
    return rangeOf(foldedIndex, [&](std::uint32_t i) { return folded(symbols[i].name); },
                   upperName);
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

NameRef TableBuilder::intern(std::string_view s)
{
    if (s.empty())
        return {};
    std::string key(s);
    if (const auto it = m_interned.find(key); it != m_interned.end())
        return it->second;
    const NameRef r = append(s);
    m_interned.emplace(std::move(key), r);
    return r;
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
    e.type = r.type;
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
    e.module = intern(r.module);
    e.function = intern(r.function);
}

// Record numbers ordered by a string key; ties keep record order.
template<typename Key>
static std::vector<std::uint32_t> sortedByName(std::size_t n, Key key)
{
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = key(a).compare(key(b));
        return c < 0 || (c == 0 && a < b);
    });
    return order;
}

void TableBuilder::finish()
{
    SymbolTables &t = m_t;
    t.foldedText = t.text;
    for (char &c : t.foldedText)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    t.nameIndex = sortedByName(t.symbols.size(),
                               [&](std::uint32_t i) { return t.name(t.symbols[i].name); });
    t.foldedIndex = sortedByName(t.symbols.size(),
                                 [&](std::uint32_t i) { return t.folded(t.symbols[i].name); });

    // Line modules are interned, so one module is one offset. A program has a few modules
    // and many lines: count the lines of each, order the modules by name, then place.
    const std::size_t n = t.lines.size();
    std::vector<std::uint32_t> moduleOf(n);
    std::vector<NameRef> modules;
    std::unordered_map<std::uint64_t, std::uint32_t> slot; // offset and size -> module
    std::uint64_t lastKey = UINT64_MAX;
    std::uint32_t lastSlot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const NameRef m = t.lines[i].module;
        const std::uint64_t key = (std::uint64_t(m.offset) << 32) | m.size;
        if (key != lastKey) {
            const auto [it, added] = slot.emplace(key, std::uint32_t(modules.size()));
            if (added)
                modules.push_back(m);
            lastKey = key;
            lastSlot = it->second;
        }
        moduleOf[i] = lastSlot;
    }
    std::vector<std::uint32_t> byName(modules.size());
    for (std::size_t i = 0; i < byName.size(); ++i)
        byName[i] = std::uint32_t(i);
    std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) {
        return t.name(modules[a]) < t.name(modules[b]);
    });
    std::vector<std::uint32_t> count(modules.size(), 0);
    for (std::uint32_t m : moduleOf)
        ++count[m];
    std::vector<std::uint32_t> rank(modules.size());
    for (std::size_t r = 0; r < byName.size(); ++r)
        rank[byName[r]] = std::uint32_t(r);
    std::vector<std::uint32_t> first(modules.size() + 1, 0);
    for (std::size_t r = 0; r < byName.size(); ++r)
        first[r + 1] = first[r] + count[byName[r]];
    t.fileIndex.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        t.fileIndex[first[rank[moduleOf[i]]]++] = std::uint32_t(i);

    // Lines come mostly in address order; sorting is needed only when they do not.
    t.addressIndex.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        t.addressIndex[i] = std::uint32_t(i);
    const auto byAddress = [&](std::uint32_t a, std::uint32_t b) {
        return t.lines[a].address < t.lines[b].address;
    };
    if (!std::is_sorted(t.addressIndex.begin(), t.addressIndex.end(), byAddress))
        std::stable_sort(t.addressIndex.begin(), t.addressIndex.end(), byAddress);
    // The first record inserted for an address keeps it.
    t.addressIndex.erase(std::unique(t.addressIndex.begin(), t.addressIndex.end(),
                                     [&](std::uint32_t a, std::uint32_t b) {
                                         return t.lines[a].address == t.lines[b].address;
                                     }),
                         t.addressIndex.end());
}

} // namespace qm::objfiles
