/*
 * Describes the Raisonance compiler and linker option pages as constant tables and builds their
 * default flag strings. Each page function joins this file's controls with lists shared by C51
 * tools and returns one DirectivePage, built on the first call. The page also carries the
 * functions that supply its defaults, so the code using a page needs no Raisonance case of its
 * own. The Ride version found from a tool's path picks between two sets of basic flags.
 */
#include "raisonance_options.h"

#include "toolchain/c51_directives.h"
#include "toolchain/path_options.h"
#include "toolchain/tool_defaults.h"

namespace qm::toolchain {

namespace {

using Kind = DirectiveKind;

// Level 1 writes nothing, and takes a hand-typed WL(1) away.
constexpr DirectiveChoice kWarnings[] = {{"Level 0", "WL(0)"}, {"Level 1", "WL(1)", false}};
// The entries carry no token of their own. Their order matters, because a level is a position in
// this list: the 7 of OT(7,Speed) is the last entry, "Level 7".
constexpr DirectiveChoice kLevels[] = {
    {"Level 0: Constant folding"},
    {"Level 1: Dead code elimination"},
    {"Level 2: Data overlaying"},
    {"Level 3: Register variables"},
    {"Level 4: Common subexpression elimination"},
    {"Level 5: Loop optimization"},
    {"Level 6: Common tail merging"},
    {"Level 7: Peephole optimization"},
};
// Harvard has no token, so only Von Neumann shows in the flags. The vendor's linkFlags looks for
// this same "-VN" spelling and moves it to the front.
constexpr DirectiveChoice kArchitectures[] = {{"Harvard"}, {"Von Neumann", "-VN"}};

// PL and PW have an omittedAt equal to their default, so a page length of 60 or a width of 78 adds
// nothing to the flags. The default level 6 agrees with what rideLevel gives for a compiler that
// is not Ride 7.
constexpr DirectiveControl kCompilerControls[] = {
    {Kind::Switch, "INTXD", "Internal XRAM (MOVX @DPTR, A)", 0, "INTXD"},
    {.kind = Kind::Choice, .key = "CodeSize", .text = "Code Size limits:", .column = 0,
     .defaultValue = 2, .choices = kCodeSizeChoices},
    {.kind = Kind::Choice, .key = "MemoryModel", .text = "Variable Location:", .column = 0,
     .choices = kMemoryModelChoices},
    {.kind = Kind::Choice, .key = "Warnings", .text = "Warnings:", .column = 0,
     .defaultValue = 1, .choices = kWarnings},
    {.kind = Kind::Level, .key = "Level", .text = "Level:", .column = 0, .defaultValue = 6,
     .choices = kLevels},
    {.kind = Kind::Emphasis, .key = "Emphasis", .text = "Emphasis:", .column = 0,
     .choices = kEmphasisChoices},
    {.kind = Kind::Number, .key = "PL", .text = "Page length", .column = 0, .token = "PL",
     .defaultValue = 60, .omittedAt = 60},
    {.kind = Kind::Number, .key = "PW", .text = "Page Width", .column = 0, .token = "PW",
     .defaultValue = 78, .omittedAt = 78},
    {Kind::Text, "DF", "Definitions", 0, "DF"},
    {Kind::Text, "PIN", "Include Directories", 0, "PIN"},
};
constexpr const char *kCompilerGroups[] = {nullptr, nullptr};

// The linker page writes its numbers even at their defaults.
constexpr DirectiveControl kLinkerControls[] = {
    {Kind::Switch, "NOMA", "Include Memory Map", 0, "NOMA", false},
    {Kind::Switch, "NOSB", "Include Local Symbols", 0, "NOSB", false},
    {Kind::Switch, "OUTPUTSUMMARY", "Output memory usage summary", 2, "OUTPUTSUMMARY"},
    {Kind::Address, "BI", "Bit", 0, "BI"},
    {Kind::Address, "DT", "Data", 0, "DT"},
    {Kind::Address, "ID", "IData", 0, "ID"},
    {Kind::Address, "PDATA", "PData", 0, "PDATA"},
    {Kind::Address, "XD", "XData", 0, "XD"},
    {Kind::Address, "CO", "Code", 0, "CO"},
    {.kind = Kind::Number, .key = "PL", .text = "Page length", .column = 1, .token = "PL",
     .defaultValue = 68},
    {.kind = Kind::Number, .key = "PW", .text = "Page Width", .column = 1, .token = "PW",
     .defaultValue = 78},
    {.kind = Kind::Number, .key = "RS", .text = "RAM Size", .column = 1, .token = "RS",
     .defaultValue = 256},
    {.kind = Kind::Choice, .key = "Architecture", .text = "Memory Architecture", .column = 1,
     .choices = kArchitectures},
};
constexpr const char *kLinkerGroups[] = {"Listing", "Debug", ""};

// Only version 7 is told apart; any other result, whatever it stands for, counts as 6. The
// compiler page uses this as its defaultLevel.
int rideLevel(const std::string &compilerExecutable)
{
    return GetRaisonanceIdeVersion(compilerExecutable) == 7 ? 7 : 6;
}

} // namespace

// The basic flags repeat those that fillDefaults in the vendor class writes into a new record.
// Change both together, or "Reset Defaults" will give other flags than a new project has. The
// include option is appended directly, with no blank added here.
std::string raisonanceCompilerDefaultFlags(const std::string &compilerExecutable)
{
    const std::string basic = GetRaisonanceIdeVersion(compilerExecutable) == 7
                                  ? "DB OE QUIET INTXD OT(7,Speed)"
                                  : "DB OE QUIET INTXD OT(6,Speed)";
    return basic
           + BuildIncludePathOption(kVendorRaisonance, ToolKind::Compiler, compilerExecutable);
}

// The version is read from the linker's own path, while fillDefaults takes it from the compiler's
// path for both tools. Only Ride 7 gets OUTPUTSUMMARY.
std::string raisonanceLinkerDefaultFlags(const std::string &linkerExecutable)
{
    const std::string basic = GetRaisonanceIdeVersion(linkerExecutable) == 7
                                  ? "RS(256) PL(68) PW(78) OUTPUTSUMMARY"
                                  : "RS(256) PL(68) PW(78)";
    return basic + BuildIncludePathOption(kVendorRaisonance, ToolKind::Linker, linkerExecutable);
}

// The joined list is a static declared before the page, so it exists before the page is built from
// it and is destroyed after it. The returned reference stays valid until the program exits. The
// order of the three lists is the order of the controls in the page.
const DirectivePage &raisonanceCompilerPage()
{
    static const std::vector<DirectiveControl> compilerControls
        = joinedControls({kC51CodeSwitches, kCompilerControls, kC51ListingSwitches});
    static const DirectivePage page{.objectName = "RaisonanceCompilerOptions",
                                    .title = "Raisonance Compiler Options",
                                    .flagsTitle = "Command Line",
                                    .groups = kCompilerGroups,
                                    .controls = compilerControls,
                                    .numbers = NumberReading::LeadingDigits,
                                    .defaultFlags = raisonanceCompilerDefaultFlags,
                                    .defaultLevel = rideLevel};
    return page;
}

// Built like the compiler page, with the code-banked parts added. It sets no defaultLevel, as none
// of this file's linker controls is a level.
const DirectivePage &raisonanceLinkerPage()
{
    static const std::vector<DirectiveControl> linkerControls
        = joinedControls({kLinkerControls, kC51LinkerListingSwitches, kC51LinkerSwitches});
    static const DirectivePage page{.objectName = "RaisonanceLinkerOptions",
                                    .title = "Raisonance Linker Options",
                                    .flagsTitle = "Option String",
                                    .groups = kLinkerGroups,
                                    .controls = linkerControls,
                                    .numbers = NumberReading::LeadingDigits,
                                    .bankedParts = raisonanceBankedParts(),
                                    .defaultFlags = raisonanceLinkerDefaultFlags};
    return page;
}

} // namespace qm::toolchain
