#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::objfiles {
struct OmfSymbolRecord;
} // namespace qm::objfiles

namespace qm::views {

// One watched symbol as a page keeps it and a workspace stores it.
struct WatchSymbol
{
    static constexpr int AllPages = 256;

    std::string name; ///< an array watch keeps its index suffix, as buf[09][00]
    std::string module;
    std::string function;
    std::uint32_t symInfo = 0; ///< low three bits: the memory class
    int unionFlag = 0;
    std::int32_t address = 0;
    std::int32_t typeCode = 0;
    int sfrPage = AllPages;

    int memoryClass() const { return int(symInfo & 7); }
    /// Name, module, function, symbol information, address and display type from the record;
    /// the union flag from its type; the page is left as it is.
    void Assign(const objfiles::OmfSymbolRecord &record);

    friend bool operator==(const WatchSymbol &, const WatchSymbol &) = default;
};

/// A page's watches as the workspace stores them: the reverse of the page's row order.
using WatchList = std::vector<WatchSymbol>;

} // namespace qm::views
