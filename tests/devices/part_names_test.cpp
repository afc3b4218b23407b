/*
 * Tests the part number table and the texts made from it. A row is identified by its family and
 * derivative, and that pair must also have a memory map row, so a named chip can be looked up
 * there. Family texts are found by index instead. The status bar text is normally "Target: " plus
 * the part name, and the last test covers the chips where the two differ.
 */
#include "devices/part_names.h"

#include "devices/family_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace qm::devices;

TEST(PartNumbers, TableShapeAndCounts)
{
    const auto rows = partNumberRows();
    EXPECT_EQ(rows.size(), 657u);
    std::set<std::string> texts;
    // The key set must be as large as the table, while the texts may repeat: 657 rows hold 628
    // different names. A name alone therefore does not identify a chip.
    std::set<std::pair<unsigned, unsigned>> keys;
    std::map<unsigned, int> perFamily;
    std::set<unsigned> hiddenOn52;
    int onStatusBar = 0;
    for (const PartNumberRow &row : rows) {
        SCOPED_TRACE(row.text);
        texts.insert(row.text);
        EXPECT_TRUE(keys.insert({row.family, row.derivative}).second) << "listed twice";
        ++perFamily[row.family];
        onStatusBar += row.onStatusBar ? 1 : 0;
        if (!row.onStatusBar) {
            EXPECT_EQ(row.family, 52);
            hiddenOn52.insert(row.derivative);
        }
        const std::string text = row.text;
        EXPECT_LE(text.size(), 21u);
        // rfind with start position 0 can match at index 0 and nowhere else, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("Tarne", 0), 0u);
        // Every named chip can be loaded: its derivative is in the memory map.
        EXPECT_NE(findMemoryMapRow(row.family, row.derivative), nullptr);
    }
    EXPECT_EQ(texts.size(), 628u);
    // The 657 rows less the 10 hidden ones of family 52 leave 647.
    EXPECT_EQ(onStatusBar, 647);
    EXPECT_EQ(hiddenOn52,
              (std::set<unsigned>{0x61, 0x64, 0x65, 0x68, 0x69, 0x6C, 0x6D, 0x70, 0x71, 0x74}));
    // Runs before the lookups with [] below, because those add a zero entry for a missing family
    // and count() would then report it as present.
    for (unsigned family = 0; family <= 60; ++family)
        EXPECT_EQ(perFamily.count(family) != 0, isKnownFamily(std::uint16_t(family))) << family;
    EXPECT_EQ(perFamily[53], 1);
    EXPECT_EQ(perFamily[56], 1);

    // The family list of the engineering download tool shows every family but 36.
    std::size_t withoutFamily36 = 0;
    for (unsigned family = 0; family <= 56; ++family) {
        const auto ofFamily = partNumberRowsOf(std::uint16_t(family));
        EXPECT_EQ(ofFamily.size(), std::size_t(perFamily[family])) << family;
        for (const PartNumberRow &row : ofFamily)
            EXPECT_EQ(row.family, family);
        withoutFamily36 += family == 36 ? 0 : ofFamily.size();
    }
    EXPECT_EQ(withoutFamily36, 643u);
}

TEST(FamilyTexts, OnePerCodeEndingInTheCode)
{
    const auto texts = familyTexts();
    ASSERT_EQ(texts.size(), 57u);
    for (std::size_t family = 0; family < texts.size(); ++family) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", unsigned(family));
        const std::string text = texts[family];
        // Needs a text of at least four characters, since the subtraction is unsigned.
        EXPECT_EQ(text.substr(text.size() - 4), code) << text;
    }
}

TEST(PartNumbers, PartNameAndStatusBarText)
{
    const std::string family0 = "Target: " + partNameFor(0, 0x00);
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        // Named and shown are separate: 52/0x61 has a table name, yet its status bar text is
        // unknown. 35/0x00 has no name and keeps the text passed in, here that of family 0, while
        // 53/0xD1 falls back to unknown.
        bool named;         // the part name is a table text
        const char *status; // nullptr: "Target: " + the part name
    } cases[] = {
        {53, 0xD0, true, nullptr},
        {53, 0xD1, false, "Target: unknown"},
        {56, 0xD0, true, nullptr},
        {52, 0x61, true, "Target: unknown"},  // an engineering sample
        {52, 0x60, true, nullptr},
        {35, 0x00, false, family0.c_str()},   // keeps what the pane showed
        {35, 0xD0, true, nullptr},
        {60, 0xD0, false, "Target: unknown"},
        {55, 0x00, false, "Target: unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << int(c.derivative));
        const std::string name = partNameFor(c.family, c.derivative);
        EXPECT_EQ(name != "unknown", c.named) << name;
        const std::string expected = c.status ? c.status : "Target: " + name;
        EXPECT_EQ(statusBarTargetText(c.family, c.derivative, family0), expected);
    }
    EXPECT_EQ(kGenericTargetText, "Target: Tarnexxxxx");
}
