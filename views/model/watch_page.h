#pragma once

#include "views/model/watch_expand.h"
#include "views/model/watch_symbol.h"
#include "views/model/watch_values.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::objfiles {
struct OmfSymbolRecord;
} // namespace qm::objfiles

namespace qm::views {

// The symbol look-ups of the watch window, bound to the loaded symbol tables.
class WatchSymbolSource
{
public:
    virtual bool FindSymbol(const std::string &name, objfiles::OmfSymbolRecord &out) const = 0;
    /// `line` counts from 1, as the tables' scope ranges do.
    virtual bool FindSymbolInModule(const std::string &name, const std::string &module, int line,
                                    objfiles::OmfSymbolRecord &out) const = 0;
    virtual bool LookupScopedSymbol(const std::string &name, const std::string &module,
                                    const std::string &function,
                                    objfiles::OmfSymbolRecord &out) const = 0;

protected:
    ~WatchSymbolSource() = default;
};

// What the watch window asks of the program around it.
class WatchContext
{
public:
    /// The project's tool-chain vendor code: its build record's, or while there is none the
    /// one a new record takes; -1 for none. Read at every value, so it is known from the first.
    virtual int vendor() const = 0;
    /// The project's HI-TECH PRO (OCG) mode, which decides HI-TECH's byte order.
    virtual bool hitechPro() const = 0;
    /// The connected part's family code.
    virtual int family() const = 0;
    /// The active editor document's path; empty without one.
    virtual std::string activeDocumentPath() const = 0;
    /// Edits go to the target only while it is connected and halted.
    virtual bool connectedIdle() const = 0;
    /// The SFR page prompt: the page typed (hexadecimal), none when cancelled.
    virtual std::optional<int> askSfrPage() = 0;

protected:
    ~WatchContext() = default;
};

// A top-level row with the watch it owns; child rows reach the watch through it.
struct WatchItem
{
    WatchSymbol symbol;
    WatchRow row;
    objfiles::TypeRef type; ///< the type tree of a structured watch; null for scalars
};

// One watch page ("Watch1" or "Watch2"): its rows in tree order and its number base.
class WatchPage
{
public:
    WatchPage(WatchReader &reader, const WatchSymbolSource &symbols, WatchContext &context);

    const std::vector<WatchItem> &items() const { return m_items; }
    int base() const { return m_format.base; }
    /// 0 shows hexadecimal, any other value decimal; the value is kept as the workspace gave it.
    void setBase(int base) { m_format.base = base; }

    /// Builds the rows of a watch: a scalar goes to the top, anything else to the bottom,
    /// unless `append` (a restore keeps the stored order). Tells the user what it cannot show.
    /// A structured watch expands from its type tree.
    void AddSymbol(const WatchSymbol &symbol, bool append = false, objfiles::TypeRef type = {});
    /// Reads and shows every value again. A refresh shows no box: a watch that cannot be read
    /// carries the reason in its value cell.
    void RefreshValues();
    void DeleteAll() { m_items.clear(); }
    /// Removes the watch whose top-level row is `index`; false when there is none.
    bool RemoveAt(int index);
    /// The watches in the reverse of the row order, as the workspace stores them.
    WatchList BuildWatchList() const;

    /// Writes the text typed into the value cell of row `child` (-1: the top-level row) of
    /// watch `index`. True only when the target took the bytes.
    bool EditValue(int index, int child, const std::string &text);
    /// The same for a row at any depth: `path` holds the child index at each level under the
    /// top-level row (empty: the top-level row itself).
    bool EditValue(int index, const std::vector<int> &path, const std::string &text);

private:
    void buildRows(WatchItem &item, bool pass0);
    WatchRow expand(const WatchItem &item, bool messages);
    bool writeCell(const WatchCell &cell, std::uint32_t number);
    WatchFormat format() const;

    WatchReader &m_reader;
    const WatchSymbolSource &m_symbols;
    WatchContext &m_context;
    WatchFormat m_format;
    std::vector<WatchItem> m_items;
};

// The two pages and the operations that pick one: what the watch bar shows.
class WatchBook
{
public:
    WatchBook(WatchMemory &memory, const WatchSymbolSource &symbols, WatchContext &context);

    WatchPage &page(int index) { return index == 1 ? m_pages[1] : m_pages[0]; }
    const WatchPage &page(int index) const { return index == 1 ? m_pages[1] : m_pages[0]; }
    int activePage() const { return m_active; }
    void setActivePage(int index) { m_active = index == 1 ? 1 : 0; }
    WatchReader &reader() { return m_reader; }

    void ClearAll();
    /// Selector 1 and 2 name a page, 0 the active one; other values add nothing.
    void InsertWatch(const WatchSymbol &symbol, int selector, bool append = false,
                     objfiles::TypeRef type = {});
    /// Adds by name (an index suffix names an array watch); `line` is the editor line (from
    /// 0) of the word, -1 for a look-up by name alone. False with a message when not found.
    bool AddWatch(const std::string &typedName, int typeOverride, int line);
    /// Adds the watch of a symbol record found by the caller: `typedName` (with any index
    /// suffix) names it, a type override of 0 or more replaces its display type, and a paged
    /// SFR asks for its page.
    void addRecord(const objfiles::OmfSymbolRecord &record, const std::string &typedName,
                   int typeOverride);
    /// Re-adds a stored watch, looked up in its module and function; 0 when not found.
    int AddWatchQualified(const std::string &name, const std::string &module,
                          const std::string &function, int typeOverride, int selector, int page);
    /// Walks the stored list from its last entry to its first, so the rows come back in their
    /// order.
    int RestoreWatchList(const WatchList &list, int selector);
    /// Selector 1 or 2; an empty page gives none.
    std::optional<WatchList> GetWatchList(int selector) const;
    void RefreshAll();
    void SetBase(int page, int base);
    int GetBase(int page) const;

private:
    WatchReader m_reader;
    const WatchSymbolSource &m_symbols;
    WatchContext &m_context;
    std::array<WatchPage, 2> m_pages;
    int m_active = 0;
};

/// The name before an index suffix, trimmed ("buf[09][00]" -> "buf").
std::string watchLookupName(const std::string &name);
/// The number between a label's first brackets; -1 without one.
int watchIndexOf(const std::string &label);

} // namespace qm::views
