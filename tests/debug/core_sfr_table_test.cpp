/*
 * Checks two selections of the core SFR table: which switch bits and table bytes a family,
 * derivative and page give for reading, and which address a write to an SFR is sent to after the
 * selection for writing. Each case builds its own CoreSfrTable, so nothing carries over from one
 * row to the next.
 */
#include "debug/core_sfr_table.h"

#include <gtest/gtest.h>

using namespace qm::debug;

TEST(CoreSfrTable, SelectForReadSetsTheFamilyRow)
{
    struct Case
    {
        const char *name;
        std::uint16_t family;
        std::uint8_t derivative;
        std::uint16_t page;
        // Bits set before the selection show what it clears and what it leaves: family 18 page 15
        // drops both H and K, while family 36 leaves H as it was.
        std::uint32_t preset;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"family 5 page 1", 5, 0, 1, 0, SwB | SwC | SwJ},
        {"family 5 page 255", 5, 0, 255, 0, SwJ | SwM},
        {"family 5 other page", 5, 0, 9, 0, SwJ},
        {"family 6 outside its derivatives", 6, 0x50, 0, SwH | SwK, SwH | SwK},
        {"family 6 page 1 high derivative falls to others", 6, 0x45, 1, 0, SwJ},
        {"family 6 page 1", 6, 0x41, 1, 0, SwB | SwC | SwJ},
        {"family 24 on C2: K off, H kept", 24, 0, 0, SwH | SwK, SwH | SwQ | SwJ},
        {"family 15 page 0", 15, 0x5A, 0, 0, SwP | SwE | SwK | SwN},
        {"family 15 page 0 derivative 0xC1", 15, 0xC1, 0, 0, SwP | SwE | SwK},
        {"family 18 page 15", 18, 0, 15, SwH | SwK, SwD | SwE | SwJ},
        {"family 36 has no row", 36, 0, 0, SwH, SwH},
        {"family 55 is outside the table", 55, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CoreSfrTable t;
        t.set(c.preset);
        t.SelectForRead(c.family, c.derivative, c.page);
        EXPECT_EQ(t.switches, c.want);
    }

    CoreSfrTable t42;
    t42.SelectForRead(42, 0, 0);
    EXPECT_EQ(t42.e[10], 0x84);
    EXPECT_EQ(t42.e[11], 0xA7);
    EXPECT_EQ(t42.e48, 0xE0);
    CoreSfrTable t12;
    t12.SelectForRead(12, 0, 3);
    EXPECT_EQ(t12.e48, 0xA0) << "e48 changes on page 0 only";
    CoreSfrTable t32;
    t32.SelectForRead(32, 0, 15);
    EXPECT_EQ(t32.e[4], 0x8F);
    EXPECT_EQ(t32.e[10], 0xF5);
    EXPECT_EQ(t32.e49, 0xB0);
}

TEST(CoreSfrTable, SelectForWriteRedirections)
{
    struct Case
    {
        std::uint16_t family;
        std::uint16_t page;
        std::uint8_t sfr;
        std::uint8_t want; // 0: written as it is
    };
    // A want equal to the SFR itself is still a redirection, distinct from 0. Family 18 gives 0xA0
    // for 0xA0 on page 0 but 0 on page 1, so the page decides as well as the family.
    const Case cases[] = {
        {8, 3, 0xA0, 0xA0},  {18, 0, 0xA0, 0xA0}, {18, 1, 0xA0, 0},    {12, 5, 0xA0, 0xE0},
        {22, 0, 0xA0, 0xE0}, {22, 1, 0xA0, 0},    {28, 2, 0xB0, 0xE0}, {14, 0, 0xE5, 0x81},
        {14, 0, 0xA0, 0xE0}, {20, 0, 0xA0, 0},    {5, 0, 0xB0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " page " + std::to_string(c.page));
        CoreSfrTable t;
        t.SelectForWrite(c.family, 0, c.page);
        EXPECT_EQ(t.redirectedWrite(c.sfr), c.want);
    }
}
