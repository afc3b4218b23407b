/*
 * Sets up a CoreSfrTable for a device family and SFR page by turning switches on or off and
 * replacing some SFR addresses among its entries. Reads look up one row of kReadRows, while writes
 * follow the family lists in SelectForWrite. redirectedWrite then relies on the switches and
 * entries SelectForWrite has left, so the selection must come first. Neither selection resets the
 * table, so what it held before stays unless a row or branch changes it.
 */
#include "debug/core_sfr_table.h"

#include <initializer_list>

namespace qm::debug {

namespace {

constexpr std::int16_t kAll = -1;    // every page
constexpr std::int16_t kOthers = -2; // the pages no row of the family names

// Entry numbers: 0-12 are e0-e12, 48-51 are e48-e51.
struct EntryChange
{
    // The default 0xFF matches no entry in applyEntry, so unused slots of a row change nothing.
    std::uint8_t entry = 0xFF;
    std::uint8_t sfr = 0;
};

// A row applies when the family is listed, the derivative lies in the range (both ends included)
// and the page fits. Rows that give no range accept every derivative.
struct ReadRow
{
    std::array<std::uint8_t, 5> families;
    std::int16_t page;
    std::uint32_t on;
    std::uint32_t off = 0;
    std::array<EntryChange, 3> entries{};
    std::uint8_t derivativeLow = 0x00;
    std::uint8_t derivativeHigh = 0xFF;
};

// Pads the list with 0xFF, so 0xFF must not be used as a family code. The rows are constant
// expressions, so a list of more than five families does not compile.
constexpr std::array<std::uint8_t, 5> fams(std::initializer_list<std::uint8_t> list)
{
    std::array<std::uint8_t, 5> out{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::size_t i = 0;
    for (std::uint8_t f : list)
        out[i++] = f;
    return out;
}

constexpr EntryChange e4(std::uint8_t v) { return {4, v}; }
constexpr EntryChange e10(std::uint8_t v) { return {10, v}; }
constexpr EntryChange e11(std::uint8_t v) { return {11, v}; }
constexpr EntryChange e48(std::uint8_t v) { return {48, v}; }
constexpr EntryChange e49(std::uint8_t v) { return {49, v}; }

// Within a family the first row whose page is the requested one wins, else its all/others row.
constexpr ReadRow kReadRows[] = {
    {fams({3}), kAll, SwK},
    {fams({5}), 0, SwJ | SwK},
    {fams({5}), 1, SwB | SwC | SwJ},
    {fams({5}), 255, SwJ | SwM},
    {fams({5}), kOthers, SwJ},
    {fams({6}), 0, SwJ | SwK, 0, {}, 0x40, 0x47},
    {fams({6}), 1, SwB | SwC | SwJ, 0, {}, 0x40, 0x43},
    {fams({6}), 3, SwG | SwJ, 0, {}, 0x40, 0x47},
    {fams({6}), 15, SwA | SwJ, 0, {}, 0x40, 0x47},
    {fams({6}), 255, SwJ | SwM, 0, {}, 0x40, 0x47},
    {fams({6}), kOthers, SwJ, 0, {}, 0x40, 0x47},
    {fams({7}), 0, SwJ | SwK | SwL},
    {fams({7}), 255, SwJ | SwL | SwM},
    {fams({7}), kOthers, SwJ | SwL},
    {fams({8}), kAll, SwQ | SwK},
    {fams({9, 13}), kAll, SwQ | SwP | SwK | SwN},
    {fams({10, 20, 29}), kAll, SwE | SwK},
    {fams({11}), 0, SwE | SwK},
    {fams({11}), kOthers, 0, SwK},
    {fams({12, 17}), 0, SwQ | SwE | SwK, 0, {e48(0xE0)}},
    {fams({12, 17}), kOthers, SwE, SwK},
    {fams({14}), kAll, SwQ | SwS | SwE | SwK, 0, {e48(0xE0)}},
    {fams({15}), 0, SwP | SwE | SwK, 0, {e11(0xBF)}, 0xC1, 0xC1},
    {fams({15}), 0, SwP | SwE | SwK | SwN, 0, {e11(0xBF)}},
    {fams({15}), kOthers, SwE | SwK, 0, {e11(0xBF)}},
    {fams({18}), 0, SwH | SwJ | SwK, 0, {e4(0x8F), e11(0xA7)}},
    {fams({18}), 15, SwD | SwE | SwJ, SwH | SwK, {e4(0x8F), e11(0xA7)}},
    {fams({18}), kOthers, SwJ, SwH | SwK, {e4(0x8F), e11(0xA7)}},
    {fams({19, 38}), 0, SwQ | SwK},
    {fams({19, 38}), kOthers, SwQ, SwK},
    {fams({21}), 0, SwQ | SwE | SwK, 0, {e48(0xE0)}},
    {fams({21}), kOthers, SwQ | SwE, SwK, {e48(0xE0)}},
    {fams({22, 31, 37}), 0, SwQ | SwE | SwJ | SwK, 0, {e11(0xA7), e48(0xE0)}},
    {fams({22, 31, 37}), kOthers, SwE | SwJ, SwK, {e11(0xA7)}},
    {fams({23}), 0, SwQ | SwK, 0, {e48(0xE0)}},
    {fams({23}), kOthers, SwQ, SwK, {e48(0xE0)}},
    {fams({24, 25, 26, 44, 51}), kAll, SwQ | SwJ, SwK, {e11(0xBF), e48(0xE0)}},
    {fams({28, 33, 34}), 0, SwR | SwH | SwK, 0, {e4(0x8F), e49(0xE0)}},
    {fams({28, 33, 34}), 15, SwE | SwH, SwK, {e4(0x8F)}},
    {fams({28, 33, 34}), kOthers, SwH, SwK, {e4(0x8F)}},
    {fams({30}), 0, SwQ | SwH | SwK, 0, {e48(0xE0)}},
    {fams({30}), 15, SwE | SwH | SwK, 0, {e4(0xBD)}},
    {fams({30}), kOthers, SwH | SwK},
    {fams({32}), 0, SwR | SwH | SwK | SwL, 0, {e4(0x8F), e10(0xF5), e49(0xE0)}},
    {fams({32}), 15, SwE | SwH | SwL, SwK, {e4(0x8F), e10(0xF5)}},
    {fams({32}), kOthers, SwH | SwL, SwK, {e4(0x8F), e10(0xF5)}},
    {fams({35}), kAll, SwH | SwK},
    {fams({40}), 0, SwQ | SwE | SwJ | SwK, 0, {e11(0xBF), e48(0xE0)}},
    {fams({40}), kOthers, SwE | SwJ | SwK, 0, {e11(0xBF)}},
    {fams({41, 46}), 0, SwQ | SwF | SwH | SwK, 0, {e48(0xE0)}},
    {fams({41, 46}), kOthers, SwH | SwK},
    {fams({42}), 0, SwQ | SwE | SwH | SwJ | SwK | SwL, 0, {e10(0x84), e11(0xA7), e48(0xE0)}},
    {fams({42}), 15, SwH | SwI | SwJ | SwK | SwL, 0, {e10(0x84), e11(0xA7)}},
    {fams({42}), kOthers, SwH | SwJ | SwK | SwL, 0, {e10(0x84), e11(0xA7)}},
    {fams({43, 47, 48}), kAll, SwE | SwH | SwK},
    {fams({50, 52}), kAll, SwR | SwE | SwH | SwK, 0, {e49(0xE0)}},
    {fams({54}), kAll, SwE | SwH | SwK | SwO},
};

// Compares at the full 16 bits, so a family of 0x103 is not taken for 3.
constexpr bool lists(const std::array<std::uint8_t, 5> &families, std::uint16_t family)
{
    for (std::uint8_t f : families) {
        if (f == family)
            return true;
    }
    return false;
}

// Returns null when no row fits. Family 6 with derivative 0x45 on page 1 misses the page 1 row,
// which ends at 0x43, and gets the family's kOthers row; with derivative 0x48 it gets null.
const ReadRow *findReadRow(std::uint16_t family, std::uint8_t derivative, std::uint16_t page)
{
    const ReadRow *fallback = nullptr;
    for (const ReadRow &row : kReadRows) {
        if (!lists(row.families, family) || derivative < row.derivativeLow
            || derivative > row.derivativeHigh)
            continue;
        // Row order counts when two rows name the same page: for family 15 on page 0, the row for
        // derivative 0xC1 must stand before the one for all derivatives, or it would never be
        // reached.
        if (row.page == std::int16_t(page))
            return &row;
        // The search goes on after a fallback is found, since a row naming the exact page may
        // still follow. kAll and kOthers are treated alike here.
        if (!fallback && (row.page == kAll || row.page == kOthers))
            fallback = &row;
    }
    return fallback;
}

void applyEntry(CoreSfrTable &t, EntryChange c)
{
    // Numbers within the array index it directly, 48 to 51 go to their own members, and anything
    // else is ignored.
    if (c.entry < t.e.size())
        t.e[c.entry] = c.sfr;
    else if (c.entry == 48)
        t.e48 = c.sfr;
    else if (c.entry == 49)
        t.e49 = c.sfr;
    else if (c.entry == 50)
        t.e50 = c.sfr;
    else if (c.entry == 51)
        t.e51 = c.sfr;
}

} // namespace

// Without a matching row the table stays as it was. Family 18 on page 15, for example, turns on
// SwD, SwE and SwJ, turns off SwH and SwK, and sets entry 4 to 0x8F and entry 11 to 0xA7.
void CoreSfrTable::SelectForRead(std::uint16_t family, std::uint8_t derivative,
                                 std::uint16_t page)
{
    const ReadRow *row = findReadRow(family, derivative, page);
    if (!row)
        return;
    set(row->on);
    // Needed for a table that comes in with these switches on, since set only adds.
    clear(row->off);
    for (EntryChange c : row->entries)
        applyEntry(*this, c);
}

// The derivative plays no part in the choice. No switch is turned off here, so one left on by an
// earlier selection stays on.
void CoreSfrTable::SelectForWrite(std::uint16_t family, std::uint8_t /*derivative*/,
                                  std::uint16_t page)
{
    auto in = [family](std::initializer_list<std::uint16_t> list) {
        for (std::uint16_t f : list) {
            if (f == family)
                return true;
        }
        return false;
    };
    // The lists of this branch and the next share no family, so e48 is set at most once per call.
    if (in({8, 9, 13, 19, 38}) || (family == 18 && page == 0)) {
        set(SwW1);
        e48 = 0xA0;
    }
    // The first list holds on every page, the second on page 0 only.
    if (in({12, 14, 17, 21, 23, 24, 25, 26, 44, 51})
        || (page == 0 && in({22, 30, 31, 37, 40, 42}))) {
        set(SwW1);
        e48 = 0xE0;
    }
    if (in({28, 32, 33, 34})) {
        set(SwW2);
        e49 = 0xE0;
    }
    // Comes on top of the SwW1 branch above, which also lists family 14.
    if (family == 14) {
        set(SwW3);
        e50 = 0x81;
    }
}

// Gives the address to use in place of `sfr`, or 0 when there is no redirection. After
// SelectForWrite for family 12, 0xA0 becomes 0xE0; for family 8 it stays 0xA0, because e48 holds
// that same address.
std::uint8_t CoreSfrTable::redirectedWrite(std::uint8_t sfr) const
{
    if (sfr == 0xA0 && on(SwW1))
        return e48;
    if (sfr == 0xB0 && on(SwW2))
        return e49;
    if (sfr == 0xE5 && on(SwW3))
        return e50;
    return 0;
}

} // namespace qm::debug
