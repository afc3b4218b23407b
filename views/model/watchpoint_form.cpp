/*
 * Keeps the watchpoint dialog's four rows as text and turns them into requests. The base flags say
 * how that text is to be read, so the two must change together: the base setters convert the rows
 * before they flip a flag, while setSettings converts nothing and so belongs before load. Loading
 * fills rows from the list, edits work on single rows, and parse reads the text back in the
 * current bases. SFR names come from m_names, either the paged list or the flat table.
 */
#include "watchpoint_form.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qm::views {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A text that is the start of the other sorts first, so "P1" comes before "P10". addAddress takes
// both its order and its test for duplicates from this.
int compareNoCase(const std::string &a, const std::string &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = lower(a[i]), y = lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text as a number in `base` (2, 10 or 16; hex may carry 0x). Empty reads 0, as an
// empty field always has; anything else that is not all digits is refused.
std::optional<std::uint32_t> number(const std::string &raw, int base)
{
    std::string text = trimmed(raw);
    if (text.empty())
        return 0u;
    // A bare "0x" is too short to be stripped and is refused at the x.
    if (base == 16 && text.size() > 2 && text[0] == '0' && lower(text[1]) == 'x')
        text = text.substr(2);
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (lower(c) >= 'a' && lower(c) <= 'f')
            digit = lower(c) - 'a' + 10;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Checked after each digit, so the 64-bit total can't overflow: it is at most 0xFFFFFFFF *
        // 16 + 15 here.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

std::string formatted(std::uint32_t value, int base)
{
    if (base == 2) {
        std::string digits;
        // Runs at least once, so 0 gives "0"; 5 gives "101", without leading zeros.
        do {
            digits.insert(digits.begin(), char('0' + (value & 1)));
            value >>= 1;
        } while (value);
        return digits;
    }
    char text[16];
    std::snprintf(text, sizeof text, base == 16 ? "%x" : "%u", unsigned(value));
    return text;
}

// A non-empty text that is a number in `from` is rewritten in `to`; any other stays as typed.
void convert(std::string &text, int from, int to)
{
    // number() reads an empty text as 0, so without this test an empty field would turn into "0".
    if (trimmed(text).empty())
        return;
    if (const std::optional<std::uint32_t> v = number(text, from))
        text = formatted(*v, to);
}

const char *baseName(int base)
{
    return base == 2 ? "binary" : base == 16 ? "hexadecimal" : "decimal";
}

std::string rowText(int row)
{
    return "Watchpoint row " + std::to_string(row + 1) + ": ";
}

} // namespace

WatchpointForm::WatchpointForm(WatchpointNames names)
    : m_names(names)
{}

void WatchpointForm::setSettings(const debug::WatchpointDialogSettings &s, bool watchpointsEnabled)
{
    valueBinary = s.valueBinary;
    maskBinary = s.maskBinary;
    ramHex = s.ramHex;
    all = s.all;
    enabled = watchpointsEnabled;
}

debug::WatchpointDialogSettings WatchpointForm::settings() const
{
    return {valueBinary, maskBinary, ramHex, all};
}

// A present entry keeps its own spelling and its index is returned. The new entry isn't selected
// here; callers assign the index to `selected` if they want that.
int WatchpointForm::addAddress(WatchpointRow &row, const std::string &text)
{
    auto &list = row.addresses;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (compareNoCase(list[i], text) == 0)
            return int(i);
    }
    // The order is that of text, not of number: "10" goes before "9".
    const auto at = std::find_if(list.begin(), list.end(), [&](const std::string &entry) {
        return compareNoCase(entry, text) > 0;
    });
    // Inserting at 1 with entry 2 selected moves the selection to 3. No selection, -1, stays as it
    // is because an index is at least 0.
    const auto index = int(at - list.begin());
    // An insertion before the selection moves it with its entry.
    if (row.selected >= index)
        ++row.selected;
    list.insert(at, text);
    return index;
}

// Leaves nothing selected; the caller picks an entry once the list is full.
void WatchpointForm::fillSfrNames(WatchpointRow &row) const
{
    row.addresses.clear();
    row.selected = -1;
    if (m_names.paged && m_names.list) {
        for (std::size_t i = 0; const devices::PagedSfrEntry *e = m_names.list->GetAt(i); ++i)
            addAddress(row, e->name);
    } else if (!m_names.paged && m_names.table) {
        for (const char *name : *m_names.table) {
            if (name && *name)
                addAddress(row, name);
        }
    }
}

// The first match wins, and `address` and `page` are written only on success.
bool WatchpointForm::sfrByName(const std::string &name, std::uint32_t &address,
                               std::uint32_t &page) const
{
    const std::string wanted = trimmed(name);
    if (m_names.paged && m_names.list) {
        for (std::size_t i = 0; const devices::PagedSfrEntry *e = m_names.list->GetAt(i); ++i) {
            if (compareNoCase(e->name, wanted) == 0) {
                address = e->address;
                page = e->page;
                return true;
            }
        }
    } else if (!m_names.paged && m_names.table) {
        for (std::size_t i = 0; i < m_names.table->size(); ++i) {
            const char *entry = (*m_names.table)[i];
            if (entry && *entry && compareNoCase(entry, wanted) == 0) {
                // The table starts at 0x80, so index 0x10 is address 0x90; load goes the other way
                // with address - 0x80.
                address = std::uint32_t(0x80 + i);
                page = 256;
                return true;
            }
        }
    }
    return false;
}

void WatchpointForm::load(const debug::WatchpointList &list)
{
    for (const debug::WatchpointNode *node = list.GetWatchpointList(); node;
         node = node->next.get()) {
        // `loaded` isn't reset here, so a second call goes on after the rows already filled, and
        // nodes past the fourth row are dropped.
        if (loaded == Rows)
            break;
        WatchpointRow &row = rows[std::size_t(loaded++)];
        row = {};
        if (node->kind == 0) {
            row.type = WatchpointRow::Sfr;
            fillSfrNames(row);
            std::string name;
            if (m_names.paged && m_names.list) {
                if (auto found = m_names.list->FindName(node->address, node->page))
                    name = *found;
            } else if (m_names.table && node->address >= 0x80 && node->address <= 0xFF) {
                const char *entry = (*m_names.table)[node->address - 0x80];
                name = entry ? entry : "";
            }
            // The first entry stands until the loop finds the node's own name.
            row.selected = row.addresses.empty() ? -1 : 0;
            for (std::size_t i = 0; !name.empty() && i < row.addresses.size(); ++i) {
                if (row.addresses[i] == name)
                    row.selected = int(i);
            }
        } else {
            row.type = WatchpointRow::Ram;
            // The list holds "0" and the node's address; for address 0 addAddress finds the "0"
            // and adds nothing.
            row.addresses = {"0"};
            row.selected = addAddress(row, formatted(node->address, ramHex ? 16 : 10));
        }
        if (row.selected >= 0)
            row.addressText = row.addresses[std::size_t(row.selected)];
        row.compare = node->compareOp == 1 ? 1 : 0;
        // In the base on show, so OK reads back what was stored.
        row.value = formatted(node->value & 0xFF, valueBinary ? 2 : 16);
        row.mask = formatted(node->mask & 0xFF, maskBinary ? 2 : 16);
        // One flag serves the whole form, so the last node loaded decides it.
        all = node->all != 0;
        row.matched = list.IsWatchpointMatched(*node);
    }
}

void WatchpointForm::setType(int index, int type)
{
    WatchpointRow &row = rows[std::size_t(index)];
    row.type = type;
    row.compare = 0;
    row.value = "0";
    // The full mask in the base on show; "ff" read in binary would match anything.
    row.mask = maskBinary ? "11111111" : "ff";
    if (type == WatchpointRow::Sfr) {
        fillSfrNames(row);
        row.selected = row.addresses.empty() ? -1 : 0;
    } else {
        row.addresses = {"0"};
        row.selected = 0;
    }
    row.addressText = row.selected >= 0 ? row.addresses[std::size_t(row.selected)] : "";
}

void WatchpointForm::setValueBase(bool binary)
{
    switchBase(&WatchpointRow::value, valueBinary, binary);
}

void WatchpointForm::setMaskBase(bool binary)
{
    switchBase(&WatchpointRow::mask, maskBinary, binary);
}

void WatchpointForm::switchBase(std::string WatchpointRow::*field, bool &binaryNow, bool binary)
{
    // Converting text that is already in the wanted base would misread it: binary "10" taken as
    // hex is 16 and would become "10000".
    if (binary == binaryNow)
        return;
    for (WatchpointRow &row : rows)
        convert(row.*field, binary ? 16 : 2, binary ? 2 : 16);
    binaryNow = binary;
}

void WatchpointForm::setRamBase(bool hex)
{
    if (hex == ramHex)
        return;
    for (int r = 0; r < Rows; ++r) {
        WatchpointRow &row = rows[std::size_t(r)];
        // SFR names must stay out of the conversion: "ACC" is a valid hex number and would become
        // "2764".
        if (row.type != WatchpointRow::Ram)
            continue;
        // Text still in the edit field joins the list first, so it is converted along with the
        // other entries.
        takeTypedAddress(r);
        std::string chosen =
            row.selected >= 0 ? row.addresses[std::size_t(row.selected)] : std::string();
        // Rebuilt entry by entry, since the sort order changes with the base: decimal "10", "9"
        // becomes hex "9", "a". Entries that turn into the same text merge, as hex "a" and "0a"
        // both give "10".
        const std::vector<std::string> entries = std::move(row.addresses);
        row.addresses.clear();
        row.selected = -1;
        bool found = false;
        for (std::string entry : entries) {
            // Compared before the conversion, while both texts are in the old base; `found` keeps
            // the converted `chosen` from matching a later entry.
            const bool wasChosen = !found && entry == chosen;
            convert(entry, hex ? 10 : 16, hex ? 16 : 10);
            addAddress(row, entry);
            if (wasChosen) {
                chosen = entry;
                found = true;
            }
        }
        // The list stays sorted, so the chosen entry is found again by its new text.
        if (!chosen.empty()) {
            row.selected = addAddress(row, chosen);
            row.addressText = chosen;
        }
    }
    ramHex = hex;
}

// Blank text leaves the selection alone. Otherwise the field takes the list's spelling: a typed
// "acc" selects an existing "ACC" and becomes "ACC".
void WatchpointForm::takeTypedAddress(int index)
{
    WatchpointRow &row = rows[std::size_t(index)];
    const std::string text = trimmed(row.addressText);
    if (text.empty())
        return;
    row.selected = addAddress(row, text);
    row.addressText = row.addresses[std::size_t(row.selected)];
}

void WatchpointForm::clearRow(int index)
{
    rows[std::size_t(index)] = {};
}

void WatchpointForm::clearAll()
{
    for (int r = 0; r < Rows; ++r)
        clearRow(r);
}

bool WatchpointForm::anyMatched() const
{
    return std::any_of(rows.begin(), rows.end(), [](const WatchpointRow &r) { return r.matched; });
}

// Works through the rows in order and stops at the first refusal. A row without a type is passed
// over; one without a comparison makes no request, but its address is still checked first.
WatchpointForm::Parsed WatchpointForm::parse()
{
    Parsed parsed;
    // A refusal also drops the requests gathered from earlier rows, so the result holds either an
    // error or the full set.
    const auto refuse = [&](int r, const std::string &why) {
        parsed.requests.clear();
        parsed.error = rowText(r) + why;
        return parsed;
    };
    const auto byte = [](const std::string &text, int base) -> std::optional<std::uint32_t> {
        // An empty field comes through as 0; "100" in hex is 256 and is refused.
        const std::optional<std::uint32_t> v = number(text, base);
        return v && *v <= 0xFF ? v : std::nullopt;
    };
    for (int r = 0; r < Rows; ++r) {
        takeTypedAddress(r);
        const WatchpointRow &row = rows[std::size_t(r)];
        if (row.type == WatchpointRow::NoType)
            continue;
        WatchpointRequest request;
        // Sfr 0 and Ram 1 serve as the kind codes; load in turn reads kind 0 as an SFR.
        request.kind = std::uint32_t(row.type);
        const std::string entry =
            row.selected >= 0 ? row.addresses[std::size_t(row.selected)] : std::string();
        if (row.type == WatchpointRow::Sfr) {
            if (!sfrByName(entry, request.address, request.page)) {
                return refuse(r, entry.empty() ? std::string("no SFR is chosen.")
                                               : "this device has no SFR named \"" + entry
                                                     + "\".");
            }
        } else {
            const int base = ramHex ? 16 : 10;
            const std::optional<std::uint32_t> address = byte(entry, base);
            if (!address) {
                return refuse(r, std::string("the address is not a ") + baseName(base)
                                     + " number from 0 to 255.");
            }
            request.address = *address;
        }
        if (row.compare == WatchpointRow::NoCompare)
            continue;
        request.compareOp = std::uint32_t(row.compare);
        const int valueBase = valueBinary ? 2 : 16;
        const std::optional<std::uint32_t> value = byte(row.value, valueBase);
        if (!value) {
            return refuse(r, std::string("the value is not a ") + baseName(valueBase)
                                 + " number of one byte.");
        }
        const int maskBase = maskBinary ? 2 : 16;
        const std::optional<std::uint32_t> mask = byte(row.mask, maskBase);
        if (!mask) {
            return refuse(r, std::string("the bit mask is not a ") + baseName(maskBase)
                                 + " number of one byte.");
        }
        request.value = *value;
        request.mask = *mask;
        request.all = all ? 1 : 0;
        // Slots count from 1 and follow the row, not the request: with rows 0 and 2 in use they
        // are 1 and 3.
        request.slot = std::uint32_t(r + 1);
        parsed.requests.push_back(request);
    }
    return parsed;
}

} // namespace qm::views
