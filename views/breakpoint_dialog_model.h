#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::debug {
class CBPIF;
} // namespace qm::debug

namespace qm::views {

// The rules of the Breakpoints and Breakpoint Address dialogs, without widgets.
struct BreakpointDialogModel
{
    struct Row
    {
        uint32_t address = 0;
        std::string addressText; ///< "0x%.6x"
        std::string lineText;    ///< decimal, "???" when unknown
        std::string fileText;    ///< "??????" when empty
        bool enabled = false;
    };
    struct Buttons
    {
        bool remove = false, enable = false, disable = false, removeAll = false,
             disableAll = false;
        bool operator==(const Buttons &) const = default;
    };

    /// The list as the dialog shows it: the newest breakpoint first, the line as the editor
    /// counts it (which a double click hands back).
    static std::vector<Row> rows(const debug::CBPIF &list);
    static Buttons buttons(bool selected, bool listEmpty);
    /// The radio switch of the address dialog: the text read in one base and written in the
    /// other ("%ld" or "%lx"); an empty or unreadable text stays as it is.
    static std::string convertBase(const std::string &text, bool toDecimal);
    static std::optional<uint32_t> parseAddress(const std::string &text, bool hex);
};

} // namespace qm::views
