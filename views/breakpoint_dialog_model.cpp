/*
 * Turns breakpoint records into display text and converts addresses between text and number,
 * keeping no state. The address text that rows() writes can be read back by parseAddress() as hex.
 */
#include "breakpoint_dialog_model.h"

#include "debug/bp_if.h"

#include <charconv>
#include <cstdio>

namespace qm::views {

std::vector<BreakpointDialogModel::Row> BreakpointDialogModel::rows(const debug::CBPIF &list)
{
    std::vector<Row> out;
    for (const debug::BreakpointRecord *r = list.GetFirst(); r; r = r->next.get()) {
        Row row;
        row.address = r->address;
        char text[16];
        std::snprintf(text, sizeof text, "0x%.6x", r->address);
        row.addressText = text;
        row.lineText = r->line < 0 ? "???" : std::to_string(r->line);
        row.fileText = r->file.empty() ? "??????" : r->file;
        row.enabled = r->enabled;
        // Inserting at the front reverses the walk, so the record GetFirst() returns ends up last.
        out.insert(out.begin(), row);
    }
    return out;
}

BreakpointDialogModel::Buttons BreakpointDialogModel::buttons(bool selected, bool listEmpty)
{
    return {selected, selected, selected, !listEmpty, !listEmpty};
}

std::optional<uint32_t> BreakpointDialogModel::parseAddress(const std::string &text, bool hex)
{
    std::string t = text;
    if (hex && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    uint32_t value = 0;
    // from_chars accepts no "0x", hence the strip above. It stops at the first foreign character,
    // so the end check refuses "12g"; hex "100000000" fails as overflow.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, hex ? 16 : 10);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

std::string BreakpointDialogModel::convertBase(const std::string &text, bool toDecimal)
{
    // Reads in the base being left: "1F" becomes "31" going to decimal, and "31" becomes "1f"
    // going back.
    const std::optional<uint32_t> v = parseAddress(text, toDecimal);
    if (!v)
        return text;
    char out[16];
    std::snprintf(out, sizeof out, toDecimal ? "%lu" : "%lx", static_cast<unsigned long>(*v));
    return out;
}

} // namespace qm::views
