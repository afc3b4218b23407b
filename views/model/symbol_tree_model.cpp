/*
 * Builds a tree of file, modules, functions, memory classes and symbol rows in one pass over the
 * symbol records. Nodes sit in one vector and refer to each other by index, with the root at 0.
 * FillFromSymbols opens a new group whenever a record's module, function or class parent differs
 * from the current one, so the grouping follows the order of the table. Each row remembers its
 * symbol's index, which candidateAt passes on to the watch commands.
 */
#include "symbol_tree_model.h"

#include "objfiles/common_file_format.h"
#include "objfiles/sym_file.h"

#include <array>
#include <cstdio>

namespace qm::views {

int SymbolTreeModel::imageOf(Kind kind)
{
    switch (kind) {
    case Kind::Empty:
        return 0;
    case Kind::File:
        return 1;
    case Kind::Row:
        return 3;
    default:
        return 2;
    }
}

SymbolTreeModel::SymbolTreeModel()
{
    Clear();
}

// One node is left in place, so root() still names an existing node.
void SymbolTreeModel::Clear()
{
    m_nodes.clear();
    add(-1, Kind::Empty, "No Symbol Information");
}

// The parent must already be in the vector. Links are indexes because push_back may move the
// nodes, which would leave pointers dangling.
int SymbolTreeModel::add(int parent, Kind kind, std::string text)
{
    Node n;
    n.kind = kind;
    n.text = std::move(text);
    n.parent = parent;
    m_nodes.push_back(std::move(n));
    const int index = int(m_nodes.size()) - 1;
    if (parent >= 0)
        m_nodes[std::size_t(parent)].children.push_back(index);
    return index;
}

const char *SymbolTreeModel::classText(unsigned memoryClass)
{
    static const char *const texts[] = {"Code", "XData", "Data", "IData", "Number"};
    return memoryClass < 5 ? texts[memoryClass] : "";
}

std::string SymbolTreeModel::rowText(const objfiles::OmfSymbolRecord &symbol)
{
    static const char *const banks[] = {"Bank 0", "Bank 1", "Bank 2", "Bank 3"};
    // Bit 0x20 says that a bank applies and bits 0x18 give its number. For symInfo 0x2A that is
    // bank 1, and the low three bits give class 2, "Data".
    const char *bank = (symbol.symInfo & 0x20) ? banks[(symbol.symInfo & 0x18) >> 3] : "";
    char address[16];
    std::snprintf(address, sizeof address, "0x%04x", unsigned(symbol.address));
    return symbol.name + ", " + address + ", " + bank + classText(symbol.symInfo & 7);
}

void SymbolTreeModel::FillFromSymbols(const std::string &rootText, const SymbolSource &next)
{
    m_nodes.clear();
    const int file = add(-1, Kind::File, rootText);
    std::string moduleText;
    std::string functionText;
    int moduleItem = -1;
    int functionItem = -1;
    struct ClassItem
    {
        int item = -1;
        int parent = -1;
    };
    std::array<ClassItem, 5> classes{};

    std::size_t index = 0;
    objfiles::OmfSymbolRecord symbol;
    // The source advances index while reading, so at keeps the value from before the call, which
    // is the one stored in the row.
    for (std::size_t at = index; next(index, symbol); at = index) {
        // Only the current module is compared, so a module that comes back after another one gets
        // a second item. The test for -1 gives the first record a module item even if its module
        // name is empty.
        if (moduleItem < 0 || !objfiles::equalsIgnoreCase(symbol.module, moduleText)) {
            moduleText = symbol.module;
            moduleItem = add(file, Kind::Module, moduleText);
            // Without this reset, a function with the same name in the next module would be put
            // under the old module's item.
            functionText.clear();
            functionItem = -1;
        }
        if (!objfiles::equalsIgnoreCase(symbol.function, functionText)) {
            functionText = symbol.function;
            functionItem = add(moduleItem, Kind::Function, functionText);
        }
        const int parent = functionItem >= 0 ? functionItem : moduleItem;
        const unsigned memoryClass = symbol.symInfo & 7;
        int rowParent = parent;
        if (memoryClass < 5) {
            ClassItem &c = classes[memoryClass];
            // A class item is reused as long as the parent stays the same, even with other classes
            // in between: Code, Data, Code in one function makes two class items.
            if (c.item < 0 || c.parent != parent) {
                c.item = add(parent, Kind::Class, classText(memoryClass));
                c.parent = parent;
            }
            rowParent = c.item;
        }
        const int row = add(rowParent, Kind::Row, rowText(symbol));
        // The reference is taken after add, since adding a node can move the vector's contents.
        Node &n = m_nodes[std::size_t(row)];
        n.symbolIndex = at;
        n.module = symbol.module;
        n.function = symbol.function;
    }
}

void SymbolTreeModel::FillFromSymbols(const std::string &rootText,
                                      const objfiles::CSymFile &symbols)
{
    FillFromSymbols(rootText, [&symbols](std::size_t &index, objfiles::OmfSymbolRecord &out) {
        return symbols.GetSymbolByIndex(index, out);
    });
}

// An index outside the tree, such as -1 for no selection, gives no candidate, just as a group item
// does.
std::optional<WatchCandidate> SymbolTreeModel::candidateAt(int index) const
{
    if (index < 0 || std::size_t(index) >= m_nodes.size())
        return std::nullopt;
    const Node &n = m_nodes[std::size_t(index)];
    if (n.kind != Kind::Row)
        return std::nullopt;
    WatchCandidate c;
    c.text = n.text;
    c.module = n.module;
    c.function = n.function;
    c.symbolIndex = n.symbolIndex;
    return c;
}

} // namespace qm::views
