#include "toolchain/keil_options.h"

#include "toolchain/banked_parts.h"

#include "directive_cases.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::toolchain;
using namespace qm::toolchain::test;

namespace {

constexpr const char *kKeilCompiler = "C:\\Keil\\C51\\BIN\\c51.exe";

} // namespace

TEST(KeilCompilerOptions, ParseTable)
{
    expectParses(keilCompilerPage(), "DB OE BR", kKeilCompiler, {
        {"DB OE BR", {}},
        {"DB OE BR OT(9,Size)", {{"Emphasis", 1}, {"Level", 9}}},
        {"OT(6)", {{"DB", 0}, {"BR", 0}, {"Level", 6}, {"OE", 0}}},
        {"DB OE BR ROM(Compact) SB NOPR PW(80) PL(50) WL(1) Large NOIP",
         {{"CodeSize", 1}, {"NOIP", 0}, {"NOPR", 0}, {"SB", 1}, {"PL", 50}, {"PW", 80},
          {"Warnings", 1}, {"MemoryModel", 2}}},
        // Tokens need a blank or the start before them: a folder or ROM(...) is not one.
        {"DB OE BR INCDIR(C:\\OTHER\\PWR;C:\\OT) ROM(Small)", {{"CodeSize", 0}}},
        // Garbled numbers keep the defaults; a level beyond the list reads as 0.
        {"DB OE BR PW(8x) PL() OT(12,Size)", {{"Emphasis", 1}, {"Level", 0}}},
    });
}

TEST(KeilCompilerOptions, EditTable)
{
    expectEdits(keilCompilerPage(), kKeilCompiler, {
        {"ticking symbols adds exactly SB", "DB OE BR", "SB", {{"SB", 1}}, "DB OE BR SB"},
        {"unticking removes exactly SB", "DB SB OE BR", "SB", {}, "DB OE BR"},
        {"a hand-typed SB gets a second copy", "SB DB", "SB", {{"SB", 1}}, "SB DB SB"},
        {"unticking removes every SB", "SB DB SB", "SB", {}, "DB"},
        {"level 8, fast: no OT", "DB OT(9,Size) OE", "Level", {}, "DB OE"},
        {"OT written with its emphasis", "DB", "Emphasis", {{"Emphasis", 1}, {"Level", 5}},
         "DB OT(5,Size)"},
        {"width 132 removes PW", "DB PW(80) OE", "PW", {}, "DB OE"},
        // Sound: a valued token without "(" goes over its own length; faulty: the deletion
        // ran to the next ")" and took the include option with it.
        {"PW alone before INCDIR", "DB PW INCDIR(C:\\x) OE", "PW", {{"PW", 90}},
         "DB INCDIR(C:\\x) OE PW(90)"},
        {"nested parentheses stay whole", "PL(6(0)) INCDIR(C:\\a (x86)) DB", "PL",
         {{"PL", 70}}, "INCDIR(C:\\a (x86)) DB PL(70)"},
        // Sound: a "(" that no ")" follows removes nothing; faulty: the rest of the flags went.
        {"an unclosed OT stays whole", "DB OT(9 OE BR", "Level", {{"Level", 5}},
         "DB OT(9 OE BR OT(5,Speed)"},
        {"Compact model", "DB Large", "MemoryModel", {{"MemoryModel", 1}}, "DB Compact"},
        {"ROM(Compact) is not the Compact model", "DB ROM(Compact)", "MemoryModel", {},
         "DB ROM(Compact)"},
        {"code size small", "DB ROM(Compact)", "CodeSize", {{"CodeSize", 0}}, "DB ROM(Small)"},
        {"warnings 2 removes both", "WL(0) DB WL(1)", "Warnings", {}, "DB"},
        {"listing off is NOPR", "DB", "NOPR", {{"NOPR", 0}}, "DB NOPR"},
    });
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    EXPECT_EQ(keilCompilerDefaultFlags(kKeilCompiler), "DB OE BR INCDIR(C:\\IDE\\Inc)");
}

TEST(KeilLinkerOptions, ParseTable)
{
    expectParses(keilLinkerPage(), "", {}, {
        {"RS(256) PL(68) PW(78)", {}},
        // DA inside PDATA is not a token of its own.
        {"PDATA(0x100) DA(0x30)", {{"DA", 0, "0x30"}, {"PDATA", 0, "0x100"}}, 74, 74},
        {"NOMA NOSY NOPU NOLI IX NODS NODP NODL NLIB NOOL PW(100) PL(-2) RS(128)",
         {{"NLIB", 1}, {"IX", 1}, {"NODL", 0}, {"NODS", 0}, {"NODP", 0}, {"NOLI", 0},
          {"NOSY", 0}, {"NOMA", 0}, {"NOPU", 0}, {"NOOL", 0}, {"PL", -2}, {"PW", 100},
          {"RS", 128}},
         229, 229},
        // Garbled numbers keep the defaults; a part the list lacks is not banked.
        {"PW(7x) PL() RS(99999999999) XD(f(1)) CO", {{"XD", 0, "f(1)"}}, 230},
        {"BI(0x20) ID(0x80) CO(0) NOMAP", {{"BI", 0, "0x20"}, {"CO", 0, "0"}, {"ID", 0, "0x80"}},
         0},
    });
}

TEST(KeilLinkerOptions, EditTable)
{
    const DirectivePage &page = keilLinkerPage();
    expectEdits(page, {}, {
        {"memory map off adds NOMA", "RS(256)", "NOMA", {{"NOMA", 0}}, "RS(256) NOMA"},
        {"memory map on removes NOMA", "NOMA RS(256)", "NOMA", {}, "RS(256)"},
        {"cross reference on adds IX", "RS(256)", "IX", {{"IX", 1}}, "RS(256) IX"},
        {"a hand-typed NOOL gets a second copy", "NOOL RS(256)", "NOOL", {{"NOOL", 0}},
         "NOOL RS(256) NOOL"},
        {"width 78 removes PW", "PW(90) RS(256)", "PW", {}, "RS(256)"},
        {"length other than 68", "PL(68) RS(256)", "PL", {{"PL", 60}}, "RS(256) PL(60)"},
        {"RAM size is always written", "RS(128) PW(78)", "RS", {}, "PW(78) RS(256)"},
        {"clearing xdata removes XD", "XD(0x1000) RS(256)", "XD", {}, "RS(256)"},
        {"typing xdata writes XD", "RS(256)", "XD", {{"XD", 0, "0x2000"}},
         "RS(256) XD(0x2000)"},
        {"DA edit leaves PDATA", "PDATA(0x100) DA(0x30)", "DA", {{"DA", 0, "0x40"}},
         "PDATA(0x100) DA(0x40)"},
        // Sound: a valued token without "(" goes over its own length; faulty: the deletion
        // ran to the next ")" and took the bank area with it.
        {"XD alone before BANKAREA", "XD BANKAREA(8000H,0FFFFH) RS(256)", "XD", {},
         "BANKAREA(8000H,0FFFFH) RS(256)"},
        // Sound: an unclosed "(" goes through the next ")"; faulty: to the end of the flags.
        {"an unclosed XD goes through the next )", "XD(0x20 RS(256) NOMA", "XD",
         {{"XD", 0, "0x10"}}, "NOMA XD(0x10)"},
        {"nested parentheses stay whole", "CO(f(1)) RS(256)", "CO", {{"CO", 0, "0"}},
         "RS(256) CO(0)"},
    });
    expectBanking(page, {
        {"a banked part moves BANKAREA to the end", "BANKAREA(8000H,0FFFFH) RS(256)", 212,
         "RS(256) BANKAREA(8000H,0FFFFH)"},
        {"the last shared code banks too", "RS(256)", 229, "RS(256) BANKAREA(8000H,0FFFFH)"},
        {"not banked removes BANKAREA", "RS(256) BANKAREA(8000H,0FFFFH) PW(78)", kNotBanked,
         "RS(256) PW(78)"},
    });
    EXPECT_EQ(keilLinkerDefaultFlags(), "RS(256) PL(68) PW(78)");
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
