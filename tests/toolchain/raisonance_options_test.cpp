/*
 * Checks how flag strings for the Raisonance compiler and linker are read into page values,
 * changed by an edit and written back. Most cases are table rows handed to shared expect helpers
 * together with a page and a tool path; the rest ask directly for default values and default
 * flags. Those defaults depend on the tool's path and on the installed tool-chain environment, so
 * the checks on them run under an environment of their own, which is taken back when the test
 * ends.
 */
#include "toolchain/raisonance_options.h"

#include "directive_cases.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;
using namespace qm::toolchain::test;

namespace {

// The folder above BIN gives the include folders C:\RIDE\inc and C:\RIDE\inc\51, and this path
// gets optimizer level 6 where the one in C:\RIDE7\bin gets 7.
constexpr const char *kRide6 = "C:\\RIDE\\BIN\\rc51.exe";

} // namespace

TEST(RaisonanceCompilerOptions, ParseTable)
{
    // Must stay a named local: the destructor puts the previous environment back, so a temporary
    // would be undone before the table runs.
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    // A row lists just the values that differ from what the baseline flags "DB OE INTXD" give. "DB
    // OT(5,Size)" lacks OE and INTXD, so both appear as 0, while DB is present and goes
    // unmentioned. The first row lists nothing because OT(6,Speed) is already the default for this
    // tool path. Words starting with NO differ in sense: NOPR present reads as 0, NOAREGS present
    // as 1.
    expectParses(raisonanceCompilerPage(), "DB OE INTXD", kRide6, {
        {"DB OE QUIET INTXD OT(6,Speed)", {}},
        {"DB OT(5,Size)", {{"Emphasis", 1}, {"Level", 5}, {"OE", 0}, {"INTXD", 0}}},
        {"OT(3) INTXD", {{"DB", 0}, {"Level", 3}, {"OE", 0}}},
        {"DB OE INTXD ROM(Compact) SB NOPR PW(80) PL(50x) WL(0) Compact NOIP NOAREGS",
         {{"CodeSize", 1}, {"NOIP", 0}, {"NOPR", 0}, {"SB", 1}, {"PL", 50}, {"PW", 80},
          {"Warnings", 0}, {"NOAREGS", 1}, {"MemoryModel", 1}}},
        // Options need a blank or the start before them: a folder inside PIN is not PW, and
        // the folder list keeps its nested parentheses.
        {"DB OE INTXD PIN(C:\\WORK\\PWR;C:\\Program Files (x86)\\inc) DF(A=1 B)",
         {{"DF", 0, "A=1 B"}, {"PIN", 0, "C:\\WORK\\PWR;C:\\Program Files (x86)\\inc"}}},
        // Garbled values: leading digits, 0 without any; a level beyond the list reads as 0;
        // "PW" without its own value is not given the next option's.
        {"DB OE INTXD PL(x) OT(99,Size) PW DF(C:\\x)",
         {{"Emphasis", 1}, {"Level", 0}, {"PL", 0}, {"DF", 0, "C:\\x"}}},
    });
}

TEST(RaisonanceCompilerOptions, EditTable)
{
    // A row holds a name, the flags before, the option edited, the values set and the flags after;
    // values left out stand at their defaults. The old option is cut out and the new form goes to
    // the end, so "DB OT(6,Speed) OE" at level 5 with emphasis 1 becomes "DB OE OT(5,Size)". A
    // default such as length 60, width 78 or warnings 1 is expressed by writing nothing. Ticking
    // SB appends without removing an earlier copy, which is why unticking has to remove them all.
    expectEdits(raisonanceCompilerPage(), kRide6, {
        {"ticking symbols appends SB", "DB OE", "SB", {{"SB", 1}}, "DB OE SB"},
        {"a hand-typed SB gets a second copy", "SB DB", "SB", {{"SB", 1}}, "SB DB SB"},
        {"unticking removes every SB", "SB DB SB", "SB", {}, "DB"},
        {"internal XRAM off removes INTXD", "DB INTXD OE", "INTXD", {{"INTXD", 0}}, "DB OE"},
        {"OT always written with its emphasis", "DB OT(6,Speed) OE", "Level",
         {{"Emphasis", 1}, {"Level", 5}}, "DB OE OT(5,Size)"},
        {"length 60 drops PL", "DB PL(70) OE", "PL", {}, "DB OE"},
        {"width 78 drops PW", "DB PW(80)", "PW", {}, "DB"},
        // Sound: a valued option without "(" goes over its own length; faulty: the deletion
        // ran to the next ")" and took the include option with it.
        {"PW alone before PIN", "DB PW PIN(C:\\x) OE", "PW", {{"PW", 90}},
         "DB PIN(C:\\x) OE PW(90)"},
        {"nested parentheses stay whole", "PIN(C:\\a (x86)) PL(6(0)) DB", "PL", {{"PL", 70}},
         "PIN(C:\\a (x86)) DB PL(70)"},
        // Sound: an unclosed "(" goes through the next ")"; faulty: to the end of the flags.
        {"an unclosed PW goes through the next )", "DB PW(7 PIN(C:\\a) OE", "PW",
         {{"PW", 80}}, "DB OE PW(80)"},
        {"definitions replace DF", "DF(A) DB", "DF", {{"DF", 0, "B=2"}}, "DB DF(B=2)"},
        {"empty definitions drop DF", "DF(A) DB", "DF", {}, "DB"},
        {"folders replace PIN only", "PIN(C:\\PWR) PW(80)", "PIN", {{"PIN", 0, "D:\\inc"}},
         "PW(80) PIN(D:\\inc)"},
        {"warnings 0", "WL(1) DB", "Warnings", {{"Warnings", 0}}, "DB WL(0)"},
        {"warnings 1 removes both", "WL(0) DB WL(1)", "Warnings", {}, "DB"},
        {"Compact model", "DB Large", "MemoryModel", {{"MemoryModel", 1}}, "DB Compact"},
        {"one model word after a hand-typed one", "Compact DB", "MemoryModel",
         {{"MemoryModel", 1}}, "DB Compact"},
        {"ROM(Compact) is not the Compact model", "DB ROM(Compact)", "MemoryModel", {},
         "DB ROM(Compact)"},
        {"code size small", "DB ROM(Compact)", "CodeSize", {{"CodeSize", 0}}, "DB ROM(Small)"},
        {"code size large removes both", "ROM(Small) DB", "CodeSize", {}, "DB"},
        {"listing off is NOPR", "DB", "NOPR", {{"NOPR", 0}}, "DB NOPR"},
        {"ANSI promotion on removes NOIP", "NOIP DB", "NOIP", {}, "DB"},
    });
}

TEST(RaisonanceCompilerOptions, DefaultsFollowTheRideVersion)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, "C:\\RIDE7\\bin"});
    const DirectivePage &page = raisonanceCompilerPage();
    // Numbers and texts are both addressed by the option's position on the page, so one index
    // serves every tool path below.
    const std::size_t level = page.indexOf("Level");
    const std::size_t folders = page.indexOf("PIN");
    const DirectiveValues six = defaultDirectiveValues(page, kRide6);
    EXPECT_EQ(six.numbers[level], 6);
    // The first folder comes from the environment's C:\IDE, the other two from the tool path with
    // its BIN folder dropped.
    EXPECT_EQ(six.texts[folders], "C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51");
    EXPECT_EQ(raisonanceCompilerDefaultFlags(kRide6),
              "DB OE QUIET INTXD OT(6,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51)");
    const char *ride7 = "C:\\RIDE7\\bin\\rc51.exe";
    EXPECT_EQ(defaultDirectiveValues(page, ride7).numbers[level], 7);
    EXPECT_EQ(raisonanceCompilerDefaultFlags(ride7),
              "DB OE QUIET INTXD OT(7,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE7\\inc;C:\\RIDE7\\inc\\51)");
    // A parse keeps the version's level where the flags hold no OT.
    EXPECT_EQ(parseDirectiveFlags(page, "DB", ride7, kNotBanked).numbers[level], 7);
}

TEST(RaisonanceLinkerOptions, ParseTable)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    // The baseline is empty here, so options missing from a row read as their defaults: RS 256, PL
    // 68 and PW 78. That is why the first row, which spells those out, expects no differences.
    expectParses(raisonanceLinkerPage(), "", "C:\\RIDE\\BIN\\l51.exe", {
        {"RS(256) PL(68) PW(78)", {}},
        {"NOMA NOSB NOPU NOLI IX NODS NODP NODL NLIB NOOL OUTPUTSUMMARY -VN RS(128)",
         {{"NOMA", 0}, {"NOSB", 0}, {"NOPU", 0}, {"NOLI", 0}, {"IX", 1}, {"NODS", 0},
          {"NODP", 0}, {"NODL", 0}, {"NLIB", 1}, {"NOOL", 0}, {"OUTPUTSUMMARY", 1},
          {"RS", 128}, {"Architecture", 1}},
         72, 72},
        {"PDATA(100H) BI(20H) DT(30H) ID(80H) XD(0(0)H) CO(0) PL(x)",
         {{"PL", 0}, {"PDATA", 0, "100H"}, {"BI", 0, "20H"}, {"DT", 0, "30H"},
          {"ID", 0, "80H"}, {"XD", 0, "0(0)H"}, {"CO", 0, "0"}},
         220, 220},
        // The list stops at 220; a folder holding "ID" or "-VN" is no option.
        {"LIBPATH(C:\\x ID\\-VN) PW(80)", {{"PW", 80}}, 225},
    });
}

TEST(RaisonanceLinkerOptions, EditTable)
{
    const DirectivePage &page = raisonanceLinkerPage();
    // Unlike the compiler page, a default length or RAM size is still written: resetting PL(70)
    // yields PL(68) at the end instead of dropping the option. Addresses such as CO do vanish when
    // empty.
    expectEdits(page, "C:\\RIDE\\BIN\\l51.exe", {
        {"length 68 still written", "RS(256) PL(70) PW(78)", "PL", {},
         "RS(256) PW(78) PL(68)"},
        {"RAM size rewritten", "RS(256) PL(68)", "RS", {{"RS", 128}}, "PL(68) RS(128)"},
        // Sound: "RS" alone goes over its own length, the LIBPATH option stays whole.
        {"RS alone before LIBPATH", "RS LIBPATH(C:\\a (x86)) NOMA", "RS", {},
         "LIBPATH(C:\\a (x86)) NOMA RS(256)"},
        // Sound: a "(" that no ")" follows removes nothing; faulty: the rest of the flags went.
        {"an unclosed RS stays whole", "RS(128 NOMA", "RS", {}, "RS(128 NOMA RS(256)"},
        {"memory map off is NOMA", "RS(256)", "NOMA", {{"NOMA", 0}}, "RS(256) NOMA"},
        {"overlaying on removes NOOL", "NOOL RS(256)", "NOOL", {}, "RS(256)"},
        {"summary on", "RS(256)", "OUTPUTSUMMARY", {{"OUTPUTSUMMARY", 1}},
         "RS(256) OUTPUTSUMMARY"},
        {"Von Neumann", "RS(256)", "Architecture", {{"Architecture", 1}}, "RS(256) -VN"},
        {"Harvard", "-VN RS(256)", "Architecture", {}, "RS(256)"},
        {"an address replaced", "XD(100H) RS(256)", "XD", {{"XD", 0, "0H"}}, "RS(256) XD(0H)"},
        {"an empty address dropped", "CO(0) RS(256)", "CO", {}, "RS(256)"},
    });
    // The old BANKAREA is removed before one is appended, so applying the same part again does not
    // pile up copies. Code 225 lies past the last listed code, 220, and adds nothing.
    expectBanking(page, {
        {"a banked part twice: one BANKAREA", "BANKAREA(8000H,0FFFFH) RS(256)", 210,
         "RS(256) BANKAREA(8000H,0FFFFH)"},
        {"not banked removes BANKAREA", "BANKAREA(8000H,0FFFFH) RS(256)", kNotBanked,
         "RS(256)"},
        {"a code beyond the list banks nothing", "RS(256)", 225, "RS(256)"},
    });
    // Installed after the tables, so it touches just the default checks below, where the linker in
    // C:\RIDE7\bin turns the summary on and the one in C:\RIDE\BIN leaves it off.
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, "C:\\RIDE7\\bin"});
    const std::size_t summary = page.indexOf("OUTPUTSUMMARY");
    EXPECT_EQ(defaultDirectiveValues(page, "C:\\RIDE\\BIN\\l51.exe").numbers[summary], 0);
    EXPECT_EQ(defaultDirectiveValues(page, "C:\\RIDE7\\bin\\l51.exe").numbers[summary], 1);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the flags begin with this text; whatever follows it is not checked.
    EXPECT_EQ(raisonanceLinkerDefaultFlags("C:\\RIDE7\\bin\\l51.exe").rfind(
                  "RS(256) PL(68) PW(78) OUTPUTSUMMARY", 0),
              0u);
}
