#include "toolchain/keil_options.h"

#include "toolchain/banked_parts.h"

#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <vector>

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
        // Sound: a "(" that no ")" follows removes nothing; faulty: the rest of the flags went.
        {"an unclosed OT stays whole", "DB OT(9 OE BR", K::Optimisation, {.level = 5},
         "DB OT(9 OE BR OT(5,Speed)"},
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

using L = KeilLinkerControl;

TEST(KeilLinkerOptions, ParseTable)
{
    const struct
    {
        const char *flags;
        std::uint16_t bankedPart;
        KeilLinkerControls expected;
    } cases[] = {
        {"RS(256) PL(68) PW(78)", kNotBanked, {}},
        // DA inside PDATA is not a token of its own.
        {"PDATA(0x100) DA(0x30)", 74, {.dataAddress = "0x30", .pdataAddress = "0x100",
                                       .bankedPart = 74}},
        {"NOMA NOSY NOPU NOLI IX NODS NODP NODL NLIB NOOL PW(100) PL(-2) RS(128)", 229,
         {.ignoreDefaultLibraries = true, .crossReference = true, .debugLineNumbers = false,
          .debugLocalSymbols = false, .debugPublicSymbols = false, .listingLineNumbers = false,
          .listingLocalSymbols = false, .memoryMap = false, .listingPublicSymbols = false,
          .variableOverlaying = false, .pageLength = -2, .pageWidth = 100, .ramSize = 128,
          .bankedPart = 229}},
        // Garbled numbers keep the defaults; a part the list lacks is not banked.
        {"PW(7x) PL() RS(99999999999) XD(f(1)) CO", 230, {.xdataAddress = "f(1)"}},
        {"BI(0x20) ID(0x80) CO(0) NOMAP", 0, {.bitAddress = "0x20", .codeAddress = "0",
                                              .idataAddress = "0x80"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        const KeilLinkerControls got = parseKeilLinkerFlags(c.flags, c.bankedPart);
        const KeilLinkerControls &e = c.expected;
        EXPECT_EQ(got.bitAddress, e.bitAddress);
        EXPECT_EQ(got.codeAddress, e.codeAddress);
        EXPECT_EQ(got.dataAddress, e.dataAddress);
        EXPECT_EQ(got.idataAddress, e.idataAddress);
        EXPECT_EQ(got.pdataAddress, e.pdataAddress);
        EXPECT_EQ(got.xdataAddress, e.xdataAddress);
        EXPECT_EQ(got.ignoreDefaultLibraries, e.ignoreDefaultLibraries);
        EXPECT_EQ(got.crossReference, e.crossReference);
        EXPECT_EQ(got.debugLineNumbers, e.debugLineNumbers);
        EXPECT_EQ(got.debugLocalSymbols, e.debugLocalSymbols);
        EXPECT_EQ(got.debugPublicSymbols, e.debugPublicSymbols);
        EXPECT_EQ(got.listingLineNumbers, e.listingLineNumbers);
        EXPECT_EQ(got.listingLocalSymbols, e.listingLocalSymbols);
        EXPECT_EQ(got.memoryMap, e.memoryMap);
        EXPECT_EQ(got.listingPublicSymbols, e.listingPublicSymbols);
        EXPECT_EQ(got.variableOverlaying, e.variableOverlaying);
        EXPECT_EQ(got.pageLength, e.pageLength);
        EXPECT_EQ(got.pageWidth, e.pageWidth);
        EXPECT_EQ(got.ramSize, e.ramSize);
        EXPECT_EQ(got.bankedPart, e.bankedPart);
    }
}

TEST(KeilLinkerOptions, EditTable)
{
    const struct
    {
        const char *what;
        const char *flags;
        L control;
        KeilLinkerControls controls;
        const char *expected;
    } cases[] = {
        {"memory map off adds NOMA", "RS(256)", L::MemoryMap, {.memoryMap = false},
         "RS(256) NOMA"},
        {"memory map on removes NOMA", "NOMA RS(256)", L::MemoryMap, {}, "RS(256)"},
        {"cross reference on adds IX", "RS(256)", L::CrossReference, {.crossReference = true},
         "RS(256) IX"},
        {"overlaying off adds NOOL once", "NOOL RS(256)", L::VariableOverlaying,
         {.variableOverlaying = false}, "NOOL RS(256)"},
        {"width 78 removes PW", "PW(90) RS(256)", L::PageWidth, {}, "RS(256)"},
        {"length other than 68", "PL(68) RS(256)", L::PageLength, {.pageLength = 60},
         "RS(256) PL(60)"},
        {"RAM size is always written", "RS(128) PW(78)", L::RamSize, {}, "PW(78) RS(256)"},
        {"clearing xdata removes XD", "XD(0x1000) RS(256)", L::XdataAddress, {}, "RS(256)"},
        {"typing xdata writes XD", "RS(256)", L::XdataAddress, {.xdataAddress = "0x2000"},
         "RS(256) XD(0x2000)"},
        {"DA edit leaves PDATA", "PDATA(0x100) DA(0x30)", L::DataAddress,
         {.dataAddress = "0x40"}, "PDATA(0x100) DA(0x40)"},
        // Sound: a valued token without "(" goes over its own length; faulty: the deletion
        // ran to the next ")" and took the bank area with it.
        {"XD alone before BANKAREA", "XD BANKAREA(8000H,0FFFFH) RS(256)", L::XdataAddress, {},
         "BANKAREA(8000H,0FFFFH) RS(256)"},
        // Sound: an unclosed "(" goes through the next ")"; faulty: to the end of the flags.
        {"an unclosed XD goes through the next )", "XD(0x20 RS(256) NOMA", L::XdataAddress,
         {.xdataAddress = "0x10"}, "NOMA XD(0x10)"},
        {"nested parentheses stay whole", "CO(f(1)) RS(256)", L::CodeAddress,
         {.codeAddress = "0"}, "RS(256) CO(0)"},
        {"a banked part moves BANKAREA to the end", "BANKAREA(8000H,0FFFFH) RS(256)",
         L::BankedPart, {.bankedPart = 212}, "RS(256) BANKAREA(8000H,0FFFFH)"},
        {"the last shared code banks too", "RS(256)", L::BankedPart, {.bankedPart = 229},
         "RS(256) BANKAREA(8000H,0FFFFH)"},
        {"not banked removes BANKAREA", "RS(256) BANKAREA(8000H,0FFFFH) PW(78)", L::BankedPart,
         {}, "RS(256) PW(78)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyKeilLinkerChange(c.flags, c.control, c.controls), c.expected);
    }
    EXPECT_EQ(keilLinkerDefaultFlags(), "RS(256) PL(68) PW(78)");
    EXPECT_TRUE(isKeilLinkerAddress("0x2000 "));
    for (const char *bad : {"0x(20", "0x20)", "0x20\n"})
        EXPECT_FALSE(isKeilLinkerAddress(bad)) << bad;
}

TEST(BankedParts, ListsByCode)
{
    const auto keil = keilBankedParts();
    ASSERT_EQ(keil.size(), 33u);
    const auto ride = raisonanceBankedParts();
    ASSERT_EQ(ride.size(), 23u);
    EXPECT_EQ(ride.back().code, 220);
    // Every code of the banked ranges, in order; the last is shared by two parts.
    std::vector<int> codes;
    for (int c = 72; c <= 79; ++c)
        codes.push_back(c);
    codes.insert(codes.end(), {107, 108});
    for (int c = 208; c <= 229; ++c)
        codes.push_back(c);
    codes.push_back(229);
    for (std::size_t i = 0; i < keil.size(); ++i)
        EXPECT_EQ(keil[i].code, codes[i]) << keil[i].name;
    EXPECT_EQ(findBankedPart(keil, 229), &keil[31]) << "a lookup takes the first";
    EXPECT_EQ(findBankedPart(ride, 225), nullptr);
    EXPECT_EQ(findBankedPart(keil, kNotBanked), nullptr);
}
