/*
 * Keeps two pages of watched variables, turns them into rows of labels and values, and writes
 * edited values back to the halted target. A watch starts as a symbol record in WatchBook, which
 * picks the page; AddSymbol then builds its rows, either from a scalar type and optional index
 * suffix or by expanding a type tree. Refreshing fills the same watches again inside one read pass
 * that both pages share. An edit goes the other way: EditValue resolves a row to a WatchCell and
 * checks it, and writeCell converts the number to target bytes, writes them and commits them.
 */
#include "watch_page.h"

#include "objfiles/omf_records.h"
#include "platform/message_box.h"
#include "views/model/text_p.h"
#include "views/model/watch_types.h"

#include <algorithm>
#include <cstdio>

namespace qm::views {

using namespace watch_type;

static const char EditRefused[] = "Unable to edit memory location from Watch Window.";
static const char SfrRefused[] =
    "Modifying SFR variables from the Watch Window is currently unsupported.\r\n Please use the "
    "appropriate SFR debug window instead.";

static void tell(const std::string &text)
{
    platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
}

static std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string watchLookupName(const std::string &name)
{
    return trimmed(name.substr(0, name.find('[')));
}

// Only decimal digits count, so "buf[09]" gives 9 while "buf[]" and "buf[x]" give -1.
int watchIndexOf(const std::string &label)
{
    const std::size_t open = label.find('[');
    if (open == std::string::npos)
        return -1;
    const std::size_t close = label.find(']', open);
    if (close == std::string::npos)
        return -1;
    int index = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        const char c = label[i];
        // Testing the index before it grows caps it at 655359, so the multiplication cannot
        // overflow an int.
        if (c < '0' || c > '9' || index > 0xFFFF)
            return -1;
        index = index * 10 + (c - '0');
    }
    return close > open + 1 ? index : -1;
}

// A scalar type with a bracket in the watch's name marks an array watch; the suffix is what
// records its length.
static bool isArrayWatch(const WatchSymbol &s)
{
    return s.typeCode < FirstStructured && s.name.find('[') != std::string::npos;
}

WatchPage::WatchPage(WatchReader &reader, const WatchSymbolSource &symbols, WatchContext &context)
    : m_reader(reader)
    , m_symbols(symbols)
    , m_context(context)
{ }

WatchFormat WatchPage::format() const
{
    WatchFormat f = m_format;
    f.vendor = m_context.vendor();
    f.proMode = m_context.hitechPro();
    return f;
}

// With `build` set the labels and child rows are made and a box may appear. Without it only the
// values change, and an unreadable memory class puts its message's first line in the value cell.
void WatchPage::buildRows(WatchItem &item, bool build)
{
    const WatchSymbol &s = item.symbol;
    const WatchFormat f = format();
    std::string message;
    const std::uint8_t space = MemoryClassToReadSpace(s.memoryClass(), &message);
    // SFR types raise no message for a class without a read space; their value is shown as unknown
    // instead.
    if (!message.empty() && s.typeCode != Sfr && s.typeCode != Sfr16
        && !(s.typeCode == Sbit && s.address >= 0x80)) {
        if (build) {
            tell(message);
        } else {
            item.row.value = firstLine(message);
            for (WatchRow &child : item.row.children)
                child.value = UnknownValue;
            return;
        }
    }
    const auto value = [&](std::int32_t address) {
        return message.empty() ? FormatValue(m_reader, f, address, s.typeCode, space, s.sfrPage)
                               : std::string(UnknownValue);
    };
    if (isArrayWatch(s)) {
        const int size = std::max(TypeSize(s.typeCode), 1);
        if (build) {
            const int last = std::max(watchIndexOf(s.name), 0);
            // An index past the end of the space would read beyond it.
            const int fits = int((spaceEnd(space) + 1 - std::uint32_t(std::max(s.address, 0)))
                                 / std::uint32_t(size));
            item.row.label = watchLookupName(s.name);
            item.row.children.clear();
            // The typed index is the last row, not a count: buf[3] gives rows 0 to 3. With 2-byte
            // elements at 0xFC in internal RAM, (256 - 252) / 2 leaves two, so only rows 0 and 1
            // appear.
            for (int i = 0; i <= std::min(last, fits - 1); ++i)
                item.row.children.push_back(
                    {item.row.label + "[" + std::to_string(i) + "]", {}, {}, {}});
        }
        int lastIndex = 0;
        // A refresh takes each element's index back from its label, so labels must keep their
        // bracketed number.
        for (WatchRow &child : item.row.children) {
            const int i = std::max(watchIndexOf(child.label), 0);
            child.value = value(s.address + i * size);
            lastIndex = i;
        }
        item.row.value = arraySummary(m_reader, s.address, lastIndex + 1,
                                      s.typeCode == SignedChar, space);
        return;
    }
    if (build)
        item.row.label = s.name;
    item.row.value = value(s.address);
}

void WatchPage::AddSymbol(const WatchSymbol &symbol, bool append, objfiles::TypeRef type)
{
    if (symbol.typeCode == None) {
        tell("Unable to retrieve type information for the selected variable.  Please add the "
             "variable manually.");
        return;
    }
    WatchItem item;
    item.symbol = symbol;
    item.type = std::move(type);
    if (symbol.typeCode >= FirstStructured) {
        item.row = expand(item, true);
        m_items.push_back(std::move(item));
        return;
    }
    buildRows(item, true);
    if (append || isArrayWatch(symbol))
        m_items.push_back(std::move(item));
    else
        m_items.insert(m_items.begin(), std::move(item));
}

// Scalar and array rows keep their labels and get new values, while a structured row is replaced
// as a whole, so pointers into its children do not survive a refresh.
void WatchPage::RefreshValues()
{
    for (WatchItem &item : m_items) {
        if (item.symbol.typeCode < FirstStructured)
            buildRows(item, false);
        else
            item.row = expand(item, false);
    }
}

bool WatchPage::RemoveAt(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return false;
    m_items.erase(m_items.begin() + index);
    return true;
}

WatchList WatchPage::BuildWatchList() const
{
    WatchList list;
    // Rows A, B, C are stored as C, B, A; RestoreWatchList walks that from its end and appends,
    // which brings A, B, C back.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        list.push_back(it->symbol);
    return list;
}

WatchRow WatchPage::expand(const WatchItem &item, bool messages)
{
    const WatchSymbol &s = item.symbol;
    // A structured display type without its tree (a typed override) has nothing to walk.
    if (!item.type)
        return {s.name, "{...}", {}, {}};
    return TypeExpander(m_reader, format(), messages)
        .ExpandType(item.type, s.name, s.address, s.memoryClass());
}

// The row under `top` that `path` names (its child index at each level); null past the rows.
static const WatchRow *rowAt(const WatchRow &top, const std::vector<int> &path)
{
    const WatchRow *row = &top;
    for (int i : path) {
        if (i < 0 || i >= int(row->children.size()))
            return nullptr;
        row = &row->children[std::size_t(i)];
    }
    return row;
}

// A structure, a union, or an array of them: a type whose own row holds no value.
static bool namesNoValue(const objfiles::TypeRef &type)
{
    if (!type)
        return false;
    if (type->code == objfiles::TypeArray)
        return type->target && type->target->code == objfiles::TypeStruct;
    return type->code == objfiles::TypeStruct;
}

// Bit addresses below 0x80 lie in RAM bytes 0x20 to 0x2F; from 0x80 up they belong to SFRs, which
// this window refuses to edit.
static bool isSfrCell(int typeCode, std::uint32_t address)
{
    return typeCode == Sfr || typeCode == Sfr16 || (typeCode == Sbit && address >= 0x80);
}

// A number wider than the type writes its low bytes; a bit is set by any number but 0.
static std::optional<std::uint32_t> typedNumber(int typeCode, const std::string &text)
{
    if (typeCode == Float)
        return parseWatchFloat(text);
    const std::optional<std::uint32_t> number = parseWatchNumber(text, 4);
    const int size = TypeSize(typeCode);
    // Bit types leave before the mask, or 256 would become 0 and clear the bit. Four-byte types
    // leave too, since shifting 1u by 32 is undefined. A one-byte type turns 0x1234 into 0x34.
    if (!number || typeCode == Bit || typeCode == Sbit || typeCode == BitFieldBit || size >= 4)
        return number;
    return *number & ((1u << (8 * std::max(size, 1))) - 1);
}

bool WatchPage::EditValue(int index, int child, const std::string &text)
{
    return EditValue(index, child < 0 ? std::vector<int>{} : std::vector<int>{child}, text);
}

// Rows that cannot be edited at all are refused first. Then text that is no number, or a symbol
// gone from the tables, returns false with no box from here, ahead of the messages for a lost row,
// an SFR and an unusable memory class.
bool WatchPage::EditValue(int index, const std::vector<int> &path, const std::string &text)
{
    if (index < 0 || index >= int(m_items.size()) || !m_context.connectedIdle())
        return false;
    const WatchItem &item = m_items[std::size_t(index)];
    const WatchSymbol &s = item.symbol;
    WatchCell cell;
    std::string message;
    // A row the walk over today's memory does not find is refused by its name, once the text
    // is a number and the symbol is still there.
    std::optional<std::string> unfound;
    if (s.typeCode >= FirstStructured) {
        const WatchRow *shown = rowAt(item.row, path);
        if (!shown) {
            tell(EditRefused);
            return false;
        }
        // The row is found again over fresh reads, so a pointer's target is today's.
        m_reader.clear();
        const WatchRow fresh = expand(item, false);
        const WatchRow *row = rowAt(fresh, path);
        // A changed pointer can give the tree another shape, leaving a different member at the
        // same path; comparing labels keeps the number from going to it.
        if (!row || row->label != shown->label) {
            unfound = shown->label;
        } else if (row->cell.editable) {
            cell = row->cell;
        } else if (path.empty() && namesNoValue(item.type)) {
            // The watch's own row of a structure, a union or an array of them: no member
            // carries the watch's name.
            unfound = shown->label;
        } else {
            tell(EditRefused);
            return false;
        }
    } else {
        const int child = path.empty() ? -1 : path.front();
        const bool array = isArrayWatch(s);
        // An array's own row stands for no single element. A plain scalar has no children, so a
        // child index of 0 or more fails the size test, while -1 passes.
        if ((array && child < 0) || path.size() > 1 || child >= int(item.row.children.size())) {
            tell(EditRefused);
            return false;
        }
        // Either look-up may fill the message, which is held back until after the SFR test so that
        // an SFR gets its own refusal.
        cell.readSpace = MemoryClassToReadSpace(s.memoryClass(), &message);
        cell.writeSpace = MemoryClassToWriteSpace(s.memoryClass(), &message);
        cell.typeCode = s.typeCode;
        cell.address = std::uint32_t(s.address);
        // A bit array's elements are bits: the element's bit is the base + i, as shown.
        if (array) {
            // The index comes from the row's label: element 3 of 2-byte values at 0x30 is written
            // at 0x30 + 2 * 3 = 0x36.
            const int element = watchIndexOf(item.row.children[std::size_t(child)].label);
            cell.address +=
                std::uint32_t(std::max(TypeSize(s.typeCode), 1) * std::max(element, 0));
        }
    }
    const std::optional<std::uint32_t> number = typedNumber(cell.typeCode, text);
    if (!number)
        return false;
    objfiles::OmfSymbolRecord found;
    // The record found is not used; the look-up only proves that the symbol is still in the loaded
    // tables.
    if (!m_symbols.LookupScopedSymbol(watchLookupName(s.name), s.module, s.function, found))
        return false;
    if (unfound) {
        tell("Could not modify \"" + *unfound + "\"!");
        return false;
    }
    if (isSfrCell(cell.typeCode, cell.address)) {
        tell(SfrRefused);
        return false;
    }
    if (!message.empty()) {
        tell(message);
        return false;
    }
    return writeCell(cell, *number);
}

// Bits are changed by reading their byte or unit, altering one bit and writing it back; other
// types are written whole. Success needs both the write and the commit.
bool WatchPage::writeCell(const WatchCell &cell, std::uint32_t number)
{
    WatchMemory &memory = m_reader.memory();
    std::uint8_t bytes[4] = {};
    std::uint32_t address = cell.address;
    std::uint8_t readSpace = cell.readSpace;
    std::uint8_t writeSpace = cell.writeSpace;
    int length = std::max(TypeSize(cell.typeCode), 1);
    const WatchFormat f = format();
    const bool lowFirst = lowByteFirst(f.vendor, f.proMode);
    if (cell.typeCode == Bit || cell.typeCode == Sbit) {
        // A bit address counts from byte 0x20: bit 0x0B is in byte 0x20 + 11 / 8 = 0x21, with mask
        // 1 << 3 = 0x08.
        address = 0x20 + cell.address / 8;
        readSpace = watch_space::DataRead;
        writeSpace = watch_space::DataWrite;
        if (memory.read(bytes, address, 1, readSpace) < 0)
            return false;
        const std::uint8_t mask = std::uint8_t(1u << (cell.address % 8));
        bytes[0] = number ? bytes[0] | mask : bytes[0] & ~mask;
        length = 1;
    } else if (cell.typeCode == BitFieldBit) {
        // One bit of its unit, the unit's other bits kept.
        length = cell.unitLength == 2 ? 2 : 1;
        if (address + std::uint32_t(length) - 1 > spaceEnd(readSpace)
            || memory.read(bytes, address, std::uint32_t(length), readSpace) < 0)
            return false;
        // The unit is joined high byte first, so a low-first pair is swapped before and again
        // after. Bytes 34 12 become 0x1234, setting bit 0 gives 0x1235, and 35 12 goes back.
        if (length == 2 && lowFirst)
            ReverseBytes(bytes, 2);
        std::uint32_t unit = length == 2 ? std::uint32_t(bytes[0]) << 8 | bytes[1] : bytes[0];
        const std::uint32_t mask = 1u << (cell.bitNumber & 15);
        unit = number ? unit | mask : unit & ~mask;
        if (length == 2) {
            bytes[0] = std::uint8_t(unit >> 8);
            bytes[1] = std::uint8_t(unit);
            if (lowFirst)
                ReverseBytes(bytes, 2);
        } else {
            bytes[0] = std::uint8_t(unit);
        }
    } else {
        // The loop lays out the high byte first: 0x1234 in two bytes is 12 34, and a low-first
        // tool chain gets 34 12.
        for (int i = 0; i < length; ++i)
            bytes[i] = std::uint8_t(number >> (8 * (length - 1 - i)));
        if (cell.typeCode > UnsignedChar && lowFirst)
            ReverseBytes(bytes, length);
    }
    // Blocks read before the write would show the old value, so they are dropped.
    m_reader.clear();
    if (address + std::uint32_t(length) - 1 > spaceEnd(readSpace))
        return false;
    if (memory.write(bytes, address, std::uint32_t(length), writeSpace) <= 0)
        return false;
    // A one-byte value is committed with the byte after it, except at the space's last byte,
    // past which the memory layer refuses to read.
    std::uint8_t commit[5] = {};
    std::copy(bytes, bytes + length, commit);
    int commitLength = length;
    if (length == 1 && address < spaceEnd(readSpace)) {
        // The following byte goes out with the value just read, so the commit is not meant to
        // alter it.
        if (memory.read(commit + 1, address + 1, 1, readSpace) < 0)
            return false;
        commitLength = 2;
    }
    return memory.commit(commit, address, std::uint32_t(commitLength), writeSpace) >= 0;
}

// Both pages hold a reference to m_reader, which is declared before m_pages and so exists when
// they are built. A copied book would have pages still tied to the first book's reader.
WatchBook::WatchBook(WatchMemory &memory, const WatchSymbolSource &symbols, WatchContext &context)
    : m_reader(memory)
    , m_symbols(symbols)
    , m_context(context)
    , m_pages{WatchPage(m_reader, symbols, context), WatchPage(m_reader, symbols, context)}
{ }

void WatchBook::ClearAll()
{
    m_pages[0].DeleteAll();
    m_pages[1].DeleteAll();
}

void WatchBook::InsertWatch(const WatchSymbol &symbol, int selector, bool append,
                            objfiles::TypeRef type)
{
    if (selector < 0 || selector > 2)
        return;
    page(selector == 0 ? m_active : selector - 1).AddSymbol(symbol, append, std::move(type));
}

static bool needsPage(int family, const WatchSymbol &s)
{
    const bool paged = family == 5 || family == 6 || family == 7 || family == 18;
    return paged
           && ((s.typeCode == Sbit && s.address >= 0x80) || s.typeCode == Sfr
               || s.typeCode == Sfr16);
}

bool WatchBook::AddWatch(const std::string &typedName, int typeOverride, int line)
{
    const std::string name = watchLookupName(typedName);
    std::string module = m_context.activeDocumentPath();
    if (m_context.vendor() == 0)
        std::replace(module.begin(), module.end(), '-', '_');
    objfiles::OmfSymbolRecord found;
    // The editor counts lines from 0, the scope ranges from 1.
    const bool ok = line < 0 ? m_symbols.FindSymbol(name, found)
                             : m_symbols.FindSymbolInModule(name, module, line + 1, found);
    if (!ok) {
        tell("Symbol \"" + name + "\" not found! ");
        return false;
    }
    addRecord(found, typedName, typeOverride);
    return true;
}

void WatchBook::addRecord(const objfiles::OmfSymbolRecord &record, const std::string &typedName,
                          int typeOverride)
{
    WatchSymbol s;
    s.Assign(record);
    s.name = typedName;
    if (typeOverride >= 0)
        s.typeCode = typeOverride;
    s.sfrPage = WatchSymbol::AllPages;
    if (needsPage(m_context.family(), s)) {
        const std::optional<int> page = m_context.askSfrPage();
        // Cancelling the prompt or typing a page outside 0 to 256 falls back to all pages.
        s.sfrPage = page && *page >= 0 && *page <= 256 ? *page : WatchSymbol::AllPages;
    }
    InsertWatch(s, 0, false, record.type);
}

// The look-up uses the bare name while the watch keeps the full one, so an index suffix survives.
// The page is taken as given, without the prompt.
int WatchBook::AddWatchQualified(const std::string &name, const std::string &module,
                                 const std::string &function, int typeOverride, int selector,
                                 int page)
{
    const std::string lookup = watchLookupName(name);
    objfiles::OmfSymbolRecord found;
    if (!m_symbols.LookupScopedSymbol(lookup, module, function, found)) {
        tell("Symbol \"" + lookup + "\" not found! ");
        return 0;
    }
    WatchSymbol s;
    s.Assign(found);
    s.name = name;
    if (typeOverride >= 0)
        s.typeCode = typeOverride;
    s.sfrPage = page;
    InsertWatch(s, selector, true, found.type);
    return 1;
}

int WatchBook::RestoreWatchList(const WatchList &list, int selector)
{
    // The stored type code is passed as the override, so a display type chosen earlier comes back.
    // A symbol no longer found shows its message and is skipped; the rest are still restored.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        AddWatchQualified(it->name, it->module, it->function, it->typeCode, selector, it->sfrPage);
    return 1;
}

std::optional<WatchList> WatchBook::GetWatchList(int selector) const
{
    if (selector != 1 && selector != 2)
        return std::nullopt;
    WatchList list = page(selector - 1).BuildWatchList();
    if (list.empty())
        return std::nullopt;
    return list;
}

// One pass spans both pages, so a block read for the first also serves the second. endPass must
// follow, or later reads would keep returning the pass's blocks.
void WatchBook::RefreshAll()
{
    m_reader.beginPass();
    m_pages[0].RefreshValues();
    m_pages[1].RefreshValues();
    m_reader.endPass();
}

void WatchBook::SetBase(int index, int base)
{
    if (index == 0 || index == 1)
        m_pages[std::size_t(index)].setBase(base);
}

int WatchBook::GetBase(int index) const
{
    return index == 0 || index == 1 ? m_pages[std::size_t(index)].base() : 1;
}


} // namespace qm::views
