#pragma once

#include "debug/watchpoints.h"
#include "devices/sfr_names.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::views {

// The device's SFR names a row offers: the paged list on paged families, else the table of
// 128 names.
struct WatchpointNames
{
    bool paged = false;
    const devices::SfrNameTable *table = nullptr;
    const devices::CPagedSfrList *list = nullptr;
};

// One row of the watchpoint dialog as its controls hold it.
struct WatchpointRow
{
    static constexpr int NoType = -1, Sfr = 0, Ram = 1;
    static constexpr int NoCompare = -1;

    int type = NoType;
    std::vector<std::string> addresses; ///< kept in case-insensitive order
    int selected = -1;
    std::string addressText; ///< the text in the address box's edit field
    int compare = NoCompare; ///< 0 "=", 1 "!="
    std::string value;
    std::string mask;
    bool matched = false;

    friend bool operator==(const WatchpointRow &, const WatchpointRow &) = default;
};

using debug::WatchpointRequest;

// The Internal Watchpoints dialog without its widgets: four rows, the number bases and their
// conversions, and the parse into the watchpoint list.
class WatchpointForm
{
public:
    static constexpr int Rows = 4;

    explicit WatchpointForm(WatchpointNames names);

    std::array<WatchpointRow, Rows> rows;
    bool valueBinary = false;
    bool maskBinary = false;
    bool ramHex = false;
    bool enabled = false;
    bool all = false;
    int loaded = 0;

    void setSettings(const debug::WatchpointDialogSettings &settings, bool watchpointsEnabled);
    debug::WatchpointDialogSettings settings() const;

    /// The rows from the list, in its order; a matched node marks its row.
    void load(const debug::WatchpointList &list);
    /// A new type: "=", value 0, the full mask, and the address list of the type.
    void setType(int row, int type);
    void setValueBase(bool binary);
    void setMaskBase(bool binary);
    void setRamBase(bool hex);
    /// The typed address joins the list and is selected.
    void takeTypedAddress(int row);
    void clearRow(int row);
    void clearAll();
    bool anyMatched() const;

    struct Parsed
    {
        std::vector<WatchpointRequest> requests;
        std::string error; ///< names the row and field the parse refused; empty on success
    };
    /// The rows as AddWatchpoint calls, typed addresses taken first.
    Parsed parse();

    /// Inserts `text` in case-insensitive order unless present; its index.
    static int addAddress(WatchpointRow &row, const std::string &text);

private:
    void switchBase(std::string WatchpointRow::*field, bool &binaryNow, bool binary);
    void fillSfrNames(WatchpointRow &row) const;
    bool sfrByName(const std::string &name, std::uint32_t &address, std::uint32_t &page) const;

    WatchpointNames m_names;
};

} // namespace qm::views
