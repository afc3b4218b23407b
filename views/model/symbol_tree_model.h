#pragma once

#include "objfiles/omf_records.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::objfiles {
class CSymFile;
}

namespace qm::views {

// What a right click on a symbol row hands to the watch commands.
struct WatchCandidate
{
    std::string text;      ///< the row's full text
    std::string module;
    std::string function;
    int typeOverride = -1;
    std::size_t symbolIndex = 0;  ///< the symbol's index in the table
};

// The Symbol View's tree: the object file, its modules, functions and memory classes, and a
// row per symbol, in the symbol table's order.
class SymbolTreeModel
{
public:
    enum class Kind { Empty, File, Module, Function, Class, Row };
    // Images of the kinds: empty root 0, file 1, groups 2, rows 3.
    static int imageOf(Kind kind);

    struct Node
    {
        Kind kind = Kind::Empty;
        std::string text;
        int parent = -1;
        std::vector<int> children;
        std::size_t symbolIndex = 0;  ///< rows only
        std::string module;           ///< rows only, from the symbol's record
        std::string function;
    };

    /// Reads the next record and advances the index; false at the end of the table.
    using SymbolSource = std::function<bool(std::size_t &index, objfiles::OmfSymbolRecord &out)>;

    SymbolTreeModel();

    /// Only the empty-state root "No Symbol Information".
    void Clear();
    void FillFromSymbols(const std::string &rootText, const SymbolSource &next);
    void FillFromSymbols(const std::string &rootText, const objfiles::CSymFile &symbols);

    static std::string rowText(const objfiles::OmfSymbolRecord &symbol);
    /// "Code", "XData", "Data", "IData", "Number" for classes 0-4, else empty.
    static const char *classText(unsigned memoryClass);

    const std::vector<Node> &nodes() const { return m_nodes; }
    const Node &node(int index) const { return m_nodes[std::size_t(index)]; }
    int root() const { return 0; }
    /// The watch candidate of a symbol row; none for the other items.
    std::optional<WatchCandidate> candidateAt(int index) const;

private:
    int add(int parent, Kind kind, std::string text);

    std::vector<Node> m_nodes;
};

} // namespace qm::views
