#include "toolchain/raisonance_options.h"

#include "scoped_environment.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;
using R = RaisonanceCompilerControl;

namespace {

constexpr const char *kRide6 = "C:\\RIDE\\BIN\\rc51.exe";

} // namespace

TEST(RaisonanceCompilerOptions, ParseTable)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    const struct
    {
        const char *flags;
        RaisonanceCompilerControls expected;
    } cases[] = {
        {"DB OE QUIET INTXD OT(6,Speed)", {}},
        {"DB OT(5,Size)",
         {.emphasis = 1, .level = 5, .extendedDebug = false, .internalXram = false}},
        {"OT(3) INTXD", {.debug = false, .level = 3, .extendedDebug = false}},
        {"DB OE INTXD ROM(Compact) SB NOPR PW(80) PL(50x) WL(0) Compact NOIP NOAREGS",
         {.codeSize = 1, .ansiPromotion = false, .listing = false, .symbols = true,
          .pageLength = 50, .pageWidth = 80, .warnings = 0, .registerBankIndependent = true,
          .memoryModel = 1}},
        // Options need a blank or the start before them: a folder inside PIN is not PW, and
        // the folder list keeps its nested parentheses.
        {"DB OE INTXD PIN(C:\\WORK\\PWR;C:\\Program Files (x86)\\inc) DF(A=1 B)",
         {.definitions = "A=1 B", .includeFolders = "C:\\WORK\\PWR;C:\\Program Files (x86)\\inc"}},
        // Garbled values: leading digits, 0 without any; a level beyond the list reads as 0;
        // "PW" without its own value is not given the next option's.
        {"DB OE INTXD PL(x) OT(99,Size) PW DF(C:\\x)",
         {.emphasis = 1, .level = 0, .pageLength = 0, .definitions = "C:\\x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        const RaisonanceCompilerControls got = parseRaisonanceCompilerFlags(c.flags, kRide6);
        const RaisonanceCompilerControls &e = c.expected;
        EXPECT_EQ(got.codeSize, e.codeSize);
        EXPECT_EQ(got.ansiPromotion, e.ansiPromotion);
        EXPECT_EQ(got.listing, e.listing);
        EXPECT_EQ(got.debug, e.debug);
        EXPECT_EQ(got.extendedDebug, e.extendedDebug);
        EXPECT_EQ(got.internalXram, e.internalXram);
        EXPECT_EQ(got.symbols, e.symbols);
        EXPECT_EQ(got.emphasis, e.emphasis);
        EXPECT_EQ(got.level, e.level);
        EXPECT_EQ(got.pageLength, e.pageLength);
        EXPECT_EQ(got.pageWidth, e.pageWidth);
        EXPECT_EQ(got.warnings, e.warnings);
        EXPECT_EQ(got.registerBankIndependent, e.registerBankIndependent);
        EXPECT_EQ(got.memoryModel, e.memoryModel);
        EXPECT_EQ(got.definitions, e.definitions);
        EXPECT_EQ(got.includeFolders, e.includeFolders);
    }
}

TEST(RaisonanceCompilerOptions, EditTable)
{
    const struct
    {
        const char *what;
        const char *flags;
        R control;
        RaisonanceCompilerControls controls;
        const char *expected;
    } cases[] = {
        {"ticking symbols appends SB", "DB OE", R::Symbols, {.symbols = true}, "DB OE SB"},
        {"a hand-typed SB gets a second copy", "SB DB", R::Symbols, {.symbols = true},
         "SB DB SB"},
        {"unticking removes every SB", "SB DB SB", R::Symbols, {}, "DB"},
        {"internal XRAM off removes INTXD", "DB INTXD OE", R::InternalXram,
         {.internalXram = false}, "DB OE"},
        {"OT always written with its emphasis", "DB OT(6,Speed) OE", R::Optimisation,
         {.emphasis = 1, .level = 5}, "DB OE OT(5,Size)"},
        {"length 60 drops PL", "DB PL(70) OE", R::PageLength, {}, "DB OE"},
        {"width 78 drops PW", "DB PW(80)", R::PageWidth, {}, "DB"},
        // Sound: a valued option without "(" goes over its own length; faulty: the deletion
        // ran to the next ")" and took the include option with it.
        {"PW alone before PIN", "DB PW PIN(C:\\x) OE", R::PageWidth, {.pageWidth = 90},
         "DB PIN(C:\\x) OE PW(90)"},
        {"nested parentheses stay whole", "PIN(C:\\a (x86)) PL(6(0)) DB", R::PageLength,
         {.pageLength = 70}, "PIN(C:\\a (x86)) DB PL(70)"},
        {"definitions replace DF", "DF(A) DB", R::Definitions, {.definitions = "B=2"},
         "DB DF(B=2)"},
        {"empty definitions drop DF", "DF(A) DB", R::Definitions, {}, "DB"},
        {"folders replace PIN only", "PIN(C:\\PWR) PW(80)", R::IncludeFolders,
         {.includeFolders = "D:\\inc"}, "PW(80) PIN(D:\\inc)"},
        {"warnings 0", "WL(1) DB", R::Warnings, {.warnings = 0}, "DB WL(0)"},
        {"warnings 1 removes both", "WL(0) DB WL(1)", R::Warnings, {}, "DB"},
        {"Compact model", "DB Large", R::MemoryModel, {.memoryModel = 1}, "DB Compact"},
        {"one model word after a hand-typed one", "Compact DB", R::MemoryModel,
         {.memoryModel = 1}, "DB Compact"},
        {"ROM(Compact) is not the Compact model", "DB ROM(Compact)", R::MemoryModel, {},
         "DB ROM(Compact)"},
        {"code size small", "DB ROM(Compact)", R::CodeSize, {.codeSize = 0}, "DB ROM(Small)"},
        {"code size large removes both", "ROM(Small) DB", R::CodeSize, {}, "DB"},
        {"listing off is NOPR", "DB", R::Listing, {.listing = false}, "DB NOPR"},
        {"ANSI promotion on removes NOIP", "NOIP DB", R::AnsiPromotion, {}, "DB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyRaisonanceCompilerChange(c.flags, c.control, c.controls), c.expected);
    }
}

TEST(RaisonanceCompilerOptions, DefaultsFollowTheRideVersion)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, "C:\\RIDE7\\bin"});
    const RaisonanceCompilerControls six = raisonanceCompilerDefaults(kRide6);
    EXPECT_EQ(six.level, 6);
    EXPECT_EQ(six.includeFolders, "C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51");
    EXPECT_EQ(raisonanceCompilerDefaultFlags(kRide6),
              "DB OE QUIET INTXD OT(6,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51)");
    const char *ride7 = "C:\\RIDE7\\bin\\rc51.exe";
    EXPECT_EQ(raisonanceCompilerDefaults(ride7).level, 7);
    EXPECT_EQ(raisonanceCompilerDefaultFlags(ride7),
              "DB OE QUIET INTXD OT(7,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE7\\inc;C:\\RIDE7\\inc\\51)");
    // A parse keeps the version's level where the flags hold no OT.
    EXPECT_EQ(parseRaisonanceCompilerFlags("DB", ride7).level, 7);
}
