/*
 * Tests how a chip's SFR addresses get their names. selectSfrNameTable either points to a static
 * table of 128 names, indexed by address minus 0x80, or fills a list of entries with name, address
 * and page; some known families get neither. It resets both outputs, so a caller can reuse them
 * from chip to chip. The list tests fill their list through this selection, then check its order
 * and its lookup by address and page.
 */
#include "devices/sfr_names.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qm::devices;

namespace {

int namedCount(const SfrNameTable &table)
{
    int count = 0;
    for (const char *name : table) {
        EXPECT_NE(name, nullptr);
        // An address without a name holds an empty string, not nullptr. The pointer is tested
        // again here because the EXPECT above reports a failure but lets the loop go on.
        count += name && *name ? 1 : 0;
    }
    return count;
}

std::string nameAt(const SfrNameTable &table, unsigned address)
{
    // The address must lie in 0x80 to 0xFF; a smaller one would wrap around in the unsigned
    // subtraction. 0x84, for example, reads entry 4.
    return table[address - 0x80];
}

} // namespace

TEST(StaticSfrTables, NameCountsAndSamples)
{
    const std::pair<StaticSfrTable, int> counts[] = {
        {StaticSfrTable::A, 99}, {StaticSfrTable::B, 99}, {StaticSfrTable::C, 122},
        {StaticSfrTable::D, 64}, {StaticSfrTable::E, 98}, {StaticSfrTable::F, 101},
        {StaticSfrTable::G, 91}, {StaticSfrTable::H, 48}};
    for (const auto &[which, count] : counts)
        EXPECT_EQ(namedCount(staticSfrNameTable(which)), count) << int(which);

    const SfrNameTable &a = staticSfrNameTable(StaticSfrTable::A);
    const SfrNameTable &b = staticSfrNameTable(StaticSfrTable::B);
    // Names are compared by content, since equal tables may still hold different pointers.
    for (unsigned i = 0; i < 128; ++i)
        EXPECT_STREQ(a[i], b[i]) << "families 0 and 1 name SFRs alike";
    EXPECT_EQ(nameAt(a, 0x80), "P0");
    EXPECT_EQ(nameAt(a, 0xFF), "WDTCN");
    // Address 0x84 is unnamed in table A but is P4 in table C, so the right table matters even for
    // the same address.
    EXPECT_EQ(nameAt(a, 0x84), "");
    EXPECT_EQ(nameAt(staticSfrNameTable(StaticSfrTable::C), 0x84), "P4");
    EXPECT_EQ(nameAt(staticSfrNameTable(StaticSfrTable::D), 0xF8), "CPT0CN");
    EXPECT_EQ(nameAt(staticSfrNameTable(StaticSfrTable::G), 0x96), "IDA0L");
    EXPECT_EQ(nameAt(staticSfrNameTable(StaticSfrTable::H), 0x90), "");
    EXPECT_EQ(nameAt(staticSfrNameTable(StaticSfrTable::H), 0xD7), "USB0XCN");
}

TEST(SelectSfrNameTable, ByFamily)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        // Known does not mean that there are names: families 11 and 56 are accepted with no table
        // and an empty list, while 29 is refused with the same empty outputs.
        bool known;
        int table;  // StaticSfrTable, or -1 for none
        std::size_t listed;
    } cases[] = {
        {0, 0x00, true, int(StaticSfrTable::A), 0},  {1, 0x10, true, int(StaticSfrTable::B), 0},
        {2, 0x16, true, int(StaticSfrTable::A), 0},  {3, 0x29, true, int(StaticSfrTable::C), 0},
        {4, 0x20, true, int(StaticSfrTable::D), 0},  {8, 0x38, true, int(StaticSfrTable::E), 0},
        {9, 0x58, true, int(StaticSfrTable::F), 0},  {10, 0x2C, true, int(StaticSfrTable::G), 0},
        {13, 0x00, true, int(StaticSfrTable::H), 0}, {5, 0x30, true, -1, 153},
        {6, 0x40, true, -1, 174},                    {6, 0x47, true, -1, 152},
        {6, 0x48, false, -1, 0},                     {7, 0x48, true, -1, 163},
        {7, 0x4C, true, -1, 150},                    {7, 0x6D, true, -1, 150},
        {11, 0x00, true, -1, 0},                     {56, 0xD0, true, -1, 0},
        {29, 0x00, false, -1, 0},                    {30, 0xD0, false, -1, 0},
        {35, 0xD0, false, -1, 0},                    {55, 0x00, false, -1, 0},
        {57, 0x00, false, -1, 0},
    };
    CPagedSfrList list;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << int(c.derivative));
        list.Add("stale", 0x80, 0);  // every selection starts from an empty list
        // The pointer starts at a real table, so the nullptr cases prove that the call clears it
        // rather than leaving it alone.
        const SfrNameTable *table = &staticSfrNameTable(StaticSfrTable::H);
        EXPECT_EQ(selectSfrNameTable(c.family, c.derivative, table, list), c.known);
        // Addresses are compared, not contents, because A and B hold the same names and could not
        // be told apart otherwise.
        EXPECT_EQ(table, c.table < 0 ? nullptr
                                     : &staticSfrNameTable(StaticSfrTable(c.table)));
        EXPECT_EQ(list.count(), c.listed);
    }
}

TEST(PagedSfrList, OrderedByAddressThenPageWithMacRegistersFirst)
{
    CPagedSfrList list;
    const SfrNameTable *table = nullptr;
    ASSERT_TRUE(selectSfrNameTable(7, 0x48, table, list));
    const char *mac[] = {"MAC0AL", "MAC0AH", "MAC0BL", "MAC0BH", "MAC0RNDL", "MAC0RNDH",
                         "MAC0GR0", "MAC0GR1", "MAC0GR2", "MAC0GR3", "MAC0OVR", "MAC0STA",
                         "MAC0CN"};
    for (std::size_t i = 0; i < std::size(mac); ++i) {
        EXPECT_EQ(list.GetAt(i)->name, mac[i]);
        // The 13 MAC registers sit on page 3 and are placed ahead of the list's address order, so
        // a binary search over the whole list would not work.
        EXPECT_EQ(list.GetAt(i)->page, 3u);
    }
    const char *core[] = {"P0", "SP", "DPL", "DPH", "SFRPAGE", "SFRNEXT", "SFRLAST", "PCON"};
    for (std::size_t i = 0; i < std::size(core); ++i) {
        const PagedSfrEntry *entry = list.GetAt(std::size(mac) + i);
        EXPECT_EQ(entry->name, core[i]);
        // These eight fill 0x80 to 0x87 without a gap, so the index gives the address: SFRPAGE is
        // number 4, at 0x84.
        EXPECT_EQ(entry->address, 0x80 + i);
        EXPECT_EQ(entry->page, kEveryPage);
    }
    // Starts one further on, so that the first pair compared already lies behind the MAC block.
    for (std::size_t i = std::size(mac) + 1; i < list.count(); ++i) {
        const PagedSfrEntry &a = *list.GetAt(i - 1);
        const PagedSfrEntry &b = *list.GetAt(i);
        // The comparison is strict, so two entries with the same address and page would fail too.
        EXPECT_TRUE(a.address < b.address || (a.address == b.address && a.page < b.page))
            << a.name << " before " << b.name;
    }
    EXPECT_EQ(list.GetAt(list.count()), nullptr);
}

TEST(PagedSfrList, FindNameNeedsTheExactPage)
{
    CPagedSfrList list;
    const SfrNameTable *table = nullptr;
    ASSERT_TRUE(selectSfrNameTable(5, 0x30, table, list));
    // There is no fallback between pages: P0 is stored under kEveryPage, so asking for 0x80 on
    // page 0 finds nothing. A caller that wants such registers has to ask with kEveryPage itself.
    const struct
    {
        std::uint32_t address, page;
        const char *name;  // nullptr: not found
    } cases[] = {
        {0x88, 0, "TCON"},  {0x88, 1, "CPT0CN"},  {0x88, 2, "CPT1CN"}, {0x88, 3, "CPT2CN"},
        {0x80, 0, nullptr}, {0x80, kEveryPage, "P0"}, {0xF8, 1, "CAN0CN"}, {0xF8, 15, "P7"},
        {0x88, 4, nullptr}, {0x84, kEveryPage, "SFRPAGE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << "/" << c.page);
        const auto name = list.FindName(c.address, c.page);
        if (!c.name) {
            EXPECT_FALSE(name.has_value());
        } else {
            // value_or turns a missing name into a visible mismatch instead of reading an empty
            // optional.
            EXPECT_EQ(name.value_or("<none>"), c.name);
        }
    }
    CPagedSfrList own;
    own.Add("", 0x90, 1);
    // An entry with an empty name still counts as found, so callers must test for a value and not
    // for an empty text.
    EXPECT_EQ(own.FindName(0x90, 1), std::optional<std::string_view>(""));
}
