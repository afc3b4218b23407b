#include "toolchain/keil_options.h"

#include "scoped_environment.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;
using K = KeilCompilerControl;

TEST(KeilCompilerOptions, ParseTable)
{
    const struct
    {
        const char *flags;
        KeilCompilerControls expected;
    } cases[] = {
        {"DB OE BR", {}},
        {"DB OE BR OT(9,Size)", {.emphasis = 1, .level = 9}},
        {"OT(6)", {.debug = false, .browse = false, .level = 6, .extendedDebug = false}},
        {"DB OE BR ROM(Compact) SB NOPR PW(80) PL(50) WL(1) Large NOIP",
         {.codeSize = 1, .ansiPromotion = false, .listing = false, .symbols = true,
          .pageLength = 50, .pageWidth = 80, .warnings = 1, .memoryModel = 2}},
        // Tokens need a blank or the start before them: a folder or ROM(...) is not one.
        {"DB OE BR INCDIR(C:\\OTHER\\PWR;C:\\OT) ROM(Small)", {.codeSize = 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        const KeilCompilerControls got = parseKeilCompilerFlags(c.flags);
        const KeilCompilerControls &e = c.expected;
        EXPECT_EQ(got.codeSize, e.codeSize);
        EXPECT_EQ(got.ansiPromotion, e.ansiPromotion);
        EXPECT_EQ(got.listing, e.listing);
        EXPECT_EQ(got.debug, e.debug);
        EXPECT_EQ(got.browse, e.browse);
        EXPECT_EQ(got.extendedDebug, e.extendedDebug);
        EXPECT_EQ(got.symbols, e.symbols);
        EXPECT_EQ(got.emphasis, e.emphasis);
        EXPECT_EQ(got.level, e.level);
        EXPECT_EQ(got.pageLength, e.pageLength);
        EXPECT_EQ(got.pageWidth, e.pageWidth);
        EXPECT_EQ(got.warnings, e.warnings);
        EXPECT_EQ(got.memoryModel, e.memoryModel);
    }
}

TEST(KeilCompilerOptions, EditTable)
{
    const struct
    {
        const char *what;
        const char *flags;
        K control;
        KeilCompilerControls controls;
        const char *expected;
    } cases[] = {
        {"ticking symbols adds exactly SB", "DB OE BR", K::Symbols, {.symbols = true},
         "DB OE BR SB"},
        {"unticking removes exactly SB", "DB SB OE BR", K::Symbols, {}, "DB OE BR"},
        {"a token already there is not doubled", "SB DB", K::Symbols, {.symbols = true},
         "SB DB"},
        {"level 8, fast: no OT", "DB OT(9,Size) OE", K::Optimisation, {}, "DB OE"},
        {"OT written with its emphasis", "DB", K::Optimisation, {.emphasis = 1, .level = 5},
         "DB OT(5,Size)"},
        {"width 132 removes PW", "DB PW(80) OE", K::PageWidth, {}, "DB OE"},
        // Sound: a valued token without "(" goes over its own length; faulty: the deletion
        // ran to the next ")" and took the include option with it.
        {"PW alone before INCDIR", "DB PW INCDIR(C:\\x) OE", K::PageWidth, {.pageWidth = 90},
         "DB INCDIR(C:\\x) OE PW(90)"},
        {"nested parentheses stay whole", "PL(6(0)) INCDIR(C:\\a (x86)) DB", K::PageLength,
         {.pageLength = 70}, "INCDIR(C:\\a (x86)) DB PL(70)"},
        {"Compact model", "DB Large", K::MemoryModel, {.memoryModel = 1}, "DB Compact"},
        {"ROM(Compact) is not the Compact model", "DB ROM(Compact)", K::MemoryModel, {},
         "DB ROM(Compact)"},
        {"code size small", "DB ROM(Compact)", K::CodeSize, {.codeSize = 0}, "DB ROM(Small)"},
        {"warnings 2 removes both", "WL(0) DB WL(1)", K::Warnings, {}, "DB"},
        {"listing off is NOPR", "DB", K::Listing, {.listing = false}, "DB NOPR"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyKeilCompilerChange(c.flags, c.control, c.controls), c.expected);
    }
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    EXPECT_EQ(keilCompilerDefaultFlags("C:\\Keil\\C51\\BIN\\c51.exe"),
              "DB OE BR INCDIR(C:\\IDE\\Inc)");
}
