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
        // Sound: an unclosed "(" goes through the next ")"; faulty: to the end of the flags.
        {"an unclosed PW goes through the next )", "DB PW(7 PIN(C:\\a) OE", R::PageWidth,
         {.pageWidth = 80}, "DB OE PW(80)"},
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

TEST(RaisonanceLinkerOptions, ParseTable)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    const struct
    {
        const char *flags;
        std::uint16_t bankedPart;
        RaisonanceLinkerControls expected;
    } cases[] = {
        {"RS(256) PL(68) PW(78)", 0x7FFF, {}},
        {"NOMA NOSB NOPU NOLI IX NODS NODP NODL NLIB NOOL OUTPUTSUMMARY -VN RS(128)", 72,
         {.memoryMap = false, .listingLocals = false, .listingPublics = false,
          .listingLines = false, .crossReference = true, .debugLocals = false,
          .debugPublics = false, .debugLines = false, .ignoreDefaultLibraries = true,
          .overlaying = false, .summary = true, .ramSize = 128, .architecture = 1,
          .bankedPart = 72}},
        {"PDATA(100H) BI(20H) DT(30H) ID(80H) XD(0(0)H) CO(0) PL(x)", 220,
         {.pageLength = 0, .pdataAddress = "100H", .bitAddress = "20H", .dataAddress = "30H",
          .idataAddress = "80H", .xdataAddress = "0(0)H", .codeAddress = "0",
          .bankedPart = 220}},
        // The list stops at 220; a folder holding "ID" or "-VN" is no option.
        {"LIBPATH(C:\\x ID\\-VN) PW(80)", 225, {.pageWidth = 80}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        const RaisonanceLinkerControls got
            = parseRaisonanceLinkerFlags(c.flags, "C:\\RIDE\\BIN\\l51.exe", c.bankedPart);
        const RaisonanceLinkerControls &e = c.expected;
        EXPECT_EQ(got.memoryMap, e.memoryMap);
        EXPECT_EQ(got.listingLocals, e.listingLocals);
        EXPECT_EQ(got.listingPublics, e.listingPublics);
        EXPECT_EQ(got.listingLines, e.listingLines);
        EXPECT_EQ(got.crossReference, e.crossReference);
        EXPECT_EQ(got.debugLocals, e.debugLocals);
        EXPECT_EQ(got.debugPublics, e.debugPublics);
        EXPECT_EQ(got.debugLines, e.debugLines);
        EXPECT_EQ(got.ignoreDefaultLibraries, e.ignoreDefaultLibraries);
        EXPECT_EQ(got.overlaying, e.overlaying);
        EXPECT_EQ(got.summary, e.summary);
        EXPECT_EQ(got.pageLength, e.pageLength);
        EXPECT_EQ(got.pageWidth, e.pageWidth);
        EXPECT_EQ(got.ramSize, e.ramSize);
        EXPECT_EQ(got.architecture, e.architecture);
        EXPECT_EQ(got.pdataAddress, e.pdataAddress);
        EXPECT_EQ(got.bitAddress, e.bitAddress);
        EXPECT_EQ(got.dataAddress, e.dataAddress);
        EXPECT_EQ(got.idataAddress, e.idataAddress);
        EXPECT_EQ(got.xdataAddress, e.xdataAddress);
        EXPECT_EQ(got.codeAddress, e.codeAddress);
        EXPECT_EQ(got.bankedPart, e.bankedPart);
    }
}

TEST(RaisonanceLinkerOptions, EditTable)
{
    using L = RaisonanceLinkerControl;
    const struct
    {
        const char *what;
        const char *flags;
        L control;
        RaisonanceLinkerControls controls;
        const char *expected;
    } cases[] = {
        {"length 68 still written", "RS(256) PL(70) PW(78)", L::PageLength, {},
         "RS(256) PW(78) PL(68)"},
        {"RAM size rewritten", "RS(256) PL(68)", L::RamSize, {.ramSize = 128},
         "PL(68) RS(128)"},
        // Sound: "RS" alone goes over its own length, the LIBPATH option stays whole.
        {"RS alone before LIBPATH", "RS LIBPATH(C:\\a (x86)) NOMA", L::RamSize, {},
         "LIBPATH(C:\\a (x86)) NOMA RS(256)"},
        // Sound: a "(" that no ")" follows removes nothing; faulty: the rest of the flags went.
        {"an unclosed RS stays whole", "RS(128 NOMA", L::RamSize, {}, "RS(128 NOMA RS(256)"},
        {"memory map off is NOMA", "RS(256)", L::MemoryMap, {.memoryMap = false},
         "RS(256) NOMA"},
        {"overlaying on removes NOOL", "NOOL RS(256)", L::Overlaying, {}, "RS(256)"},
        {"summary on", "RS(256)", L::Summary, {.summary = true}, "RS(256) OUTPUTSUMMARY"},
        {"Von Neumann", "RS(256)", L::Architecture, {.architecture = 1}, "RS(256) -VN"},
        {"Harvard", "-VN RS(256)", L::Architecture, {}, "RS(256)"},
        {"an address replaced", "XD(100H) RS(256)", L::XdataAddress, {.xdataAddress = "0H"},
         "RS(256) XD(0H)"},
        {"an empty address dropped", "CO(0) RS(256)", L::CodeAddress, {}, "RS(256)"},
        {"a banked part twice: one BANKAREA", "BANKAREA(8000H,0FFFFH) RS(256)", L::Processor,
         {.bankedPart = 210}, "RS(256) BANKAREA(8000H,0FFFFH)"},
        {"not banked removes BANKAREA", "BANKAREA(8000H,0FFFFH) RS(256)", L::Processor, {},
         "RS(256)"},
        {"a code beyond the list banks nothing", "RS(256)", L::Processor,
         {.bankedPart = 225}, "RS(256)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyRaisonanceLinkerChange(c.flags, c.control, c.controls), c.expected);
    }
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, "C:\\RIDE7\\bin"});
    EXPECT_FALSE(raisonanceLinkerDefaults("C:\\RIDE\\BIN\\l51.exe").summary);
    EXPECT_TRUE(raisonanceLinkerDefaults("C:\\RIDE7\\bin\\l51.exe").summary);
    EXPECT_EQ(raisonanceLinkerDefaultFlags("C:\\RIDE7\\bin\\l51.exe").rfind(
                  "RS(256) PL(68) PW(78) OUTPUTSUMMARY", 0),
              0u);
}
