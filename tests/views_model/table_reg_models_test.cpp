/*
 * Drives three register-window models and checks the text and colours they show: a table of two
 * byte columns, a 64-byte table and a cache view. Each test lays the model out first, pushes
 * values in, then reads single lines back. Edits arrive as keystrokes, and taking an edited byte
 * also clears its modified flag, so a second look finds the field unchanged.
 */
#include "views/model/cache_data_model.h"
#include "views/model/table_reg_models.h"

#include <gtest/gtest.h>

#include <array>

using namespace qm::views;

namespace {

// Skips n newlines to reach line n. The line must exist: a failed find gives npos, and npos + 1
// wraps to 0, back at the top of the text.
std::string lineOf(const GenRegModel &m, int n)
{
    const std::string &d = m.display();
    std::size_t from = 0;
    for (int i = 0; i < n; ++i)
        from = d.find('\n', from) + 1;
    return d.substr(from, d.find('\n', from) - from);
}

void typeAt(GenRegModel &m, const RegisterField &f, const char *digits)
{
    // textEnd lies just past the field, so stepping back by the mask length puts the caret where
    // the digits begin.
    m.setCaret(f.textEnd - int(f.maskPart.size()));
    for (const char *c = digits; *c; ++c)
        m.OnChar(*c);
}

TEST(Adc0CptModel, MasterAndSlaveRowsWithEditedFlags)
{
    Adc0CptModel m;
    m.OnInitialUpdate();
    m.Relayout();
    std::array<std::uint8_t, 35> master{}, slave{};
    master[0] = 0x11;
    slave[0x22] = 0x99;
    m.SetValues(master, 0);
    m.SetValues(slave, 1);
    EXPECT_EQ(lineOf(m, 0), "    MASTER  SLAVE");
    EXPECT_EQ(lineOf(m, 1), " 0: 11      00");
    EXPECT_EQ(lineOf(m, 35), "22: 00      99");

    typeAt(m, m.field(3, 1), "a5");
    EXPECT_TRUE(m.IsValueModified(3, 1));
    EXPECT_FALSE(m.IsValueModified(3, 0));
    EXPECT_EQ(m.TakeEditedValue(3, 1), 0xA5);
    EXPECT_FALSE(m.IsValueModified(3, 1));
    // Rows run from 0 to 34. Row 35 and row -1 lie outside and answer 0 or false.
    EXPECT_EQ(m.TakeEditedValue(35, 0), 0);
    EXPECT_FALSE(m.IsValueModified(35, 1));
    EXPECT_FALSE(m.IsValueModified(-1, 0));
}

TEST(Dma0InstrModel, SixtyFourBytesIndexedModulo256)
{
    Dma0InstrModel m;
    m.OnInitialUpdate();
    m.Relayout();
    std::array<std::uint8_t, 64> bytes{};
    bytes[0x3F] = 0xC3;
    m.SetValues(bytes);
    EXPECT_EQ(lineOf(m, 0x3F), "3F: C3");
    typeAt(m, m.field(7), "5a");
    // 263 modulo 256 is 7, the field just typed into.
    EXPECT_TRUE(m.IsValueModified(7 + 256));
    EXPECT_EQ(m.TakeEditedValue(7 + 256), 0x5A);
    EXPECT_FALSE(m.IsValueModified(7));
    // 64 is unchanged by the modulo and lies past the last byte, so it yields 0.
    EXPECT_EQ(m.TakeEditedValue(64), 0);
}

CacheSnapshot cacheOf(std::initializer_list<int> validSlots, int next, int limit)
{
    CacheSnapshot s;
    // The view shows a tag times four: slot 0x28 holds 0x128 and reads 04A0.
    for (std::size_t i = 0; i < s.tags.size(); ++i)
        s.tags[i] = std::uint16_t(0x100 + i);
    // Sixteen slots to a word: slot 40 is bit 8 of word 2.
    for (int slot : validSlots)
        s.validWords[std::size_t(slot / 16)] |= std::uint16_t(1u << (slot % 16));
    s.nextSlot = std::uint8_t(next);
    s.slotLimit = std::uint8_t(limit);
    s.writeSlots = {1, 2, 3, 4};
    return s;
}

TEST(Cache0DataModel, SlotsShowTagsAndColours)
{
    Cache0DataModel m;
    m.OnInitialUpdate();
    m.Relayout();
    m.SetCacheData(cacheOf({0, 5, 40}, 5, 40));
    EXPECT_EQ(lineOf(m, 0), "WRITE SLOT: 01 02 03 04");
    EXPECT_EQ(lineOf(m, 1), "NEXT SLOT  = 05");
    EXPECT_EQ(lineOf(m, 2), "TAG VALUES:");
    EXPECT_EQ(lineOf(m, 3), "[ 0] 0400");
    EXPECT_EQ(lineOf(m, 4), "[ 1] ----") << "an invalid slot shows no tag";
    EXPECT_EQ(lineOf(m, 3 + 0x28), "[28] 04A0");
    const auto labelColour = [&m](int s) {
        const RegisterField &f = m.slot(s);
        // Four back from the end is the first tag digit, and two more reach the closing bracket of
        // the label.
        return m.colourAt(f.textEnd - 4 - 2);
    };
    const auto tagColour = [&m](int s) { return m.colourAt(m.slot(s).textEnd - 1); };
    EXPECT_EQ(labelColour(5), kCacheGreen);
    EXPECT_EQ(tagColour(5), kBlack);
    EXPECT_EQ(tagColour(1), kCacheGrey);
    EXPECT_EQ(labelColour(41), kCacheBlue);
    EXPECT_EQ(labelColour(1), kBlack);

    m.SetCacheData(cacheOf({}, 45, 40));
    EXPECT_EQ(labelColour(45), kCacheBlue) << "past the limit wins over the next slot";
    EXPECT_EQ(labelColour(0), kBlack) << "slot 0 is never past the limit";
}

TEST(Cache0DataModel, ThirtyTwoSlotLayoutLeavesTheRest)
{
    Cache0DataModel m;
    m.SetC2Interface(true);
    m.OnInitialUpdate();
    m.Relayout();
    const std::string before = lineOf(m, 3 + 40);
    CacheSnapshot s = cacheOf({}, 0, 62);
    // Slots 0 to 7 come from word 0, slot 8 from bit 0 of word 1, and slot 31 from bit 7 of word
    // 3.
    s.validWords = {0x00FF, 0x0001, 0, 0xFFFF}; // 8 slots per word in this layout
    m.SetCacheData(s);
    EXPECT_TRUE(m.slotValid(7));
    EXPECT_TRUE(m.slotValid(8));
    EXPECT_FALSE(m.slotValid(9));
    EXPECT_TRUE(m.slotValid(31));
    EXPECT_FALSE(m.slotValid(40));
    EXPECT_EQ(lineOf(m, 3 + 40), before);
    EXPECT_EQ(lineOf(m, 3 + 8), "[ 8] 0420");
}

} // namespace
