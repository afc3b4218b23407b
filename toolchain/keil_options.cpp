/*
 * Holds the constant tables and default flag texts behind the Keil compiler and linker option
 * pages. A page function joins its own table with the shared C51 tables, keeps the joined list and
 * the page in function-local statics and returns the same page on later calls. The page also names
 * the function that produces its default flags, so a control's default and the text that expresses
 * it stand in different places and have to agree.
 */
#include "keil_options.h"

#include "toolchain/c51_directives.h"
#include "toolchain/path_options.h"

namespace qm::toolchain {

namespace {

using Kind = DirectiveKind;

// Level 2 carries no directive text; it sits at index 2, the default of the Warnings control
// below.
constexpr DirectiveChoice kWarnings[] = {{"Level 0", "WL(0)"}, {"Level 1", "WL(1)"}, {"Level 2"}};
// Position equals level number: index 8 is "Level 8: Common tail merging", the default of the
// Level control below. An entry inserted in the middle would shift the later ones away from their
// numbers.
constexpr DirectiveChoice kLevels[] = {
    {"Level 0: Constant folding"},
    {"Level 1: Dead code elimination"},
    {"Level 2: Data overlaying"},
    {"Level 3: Peephole optimization"},
    {"Level 4: Register variables"},
    {"Level 5: Common subexpression elimination"},
    {"Level 6: Loop rotation"},
    {"Level 7: Enhanced operand access"},
    {"Level 8: Common tail merging"},
    {"Level 9: Common block subroutine packing"},
    {"Level 10: Rearrange Code (Linker Optimization)"},
    {"Level 11: Reuse of Common Exit Code (Linker Optimization)"},
};

// The compiler's own controls; the shared switches fill the two columns of check boxes.
constexpr DirectiveControl kCompilerControls[] = {
    {Kind::Switch, "BR", "Include browse information", 0, "BR"},
    {.kind = Kind::Choice, .key = "CodeSize", .text = "Code Size limits", .column = 0,
     .defaultValue = 2, .choices = kCodeSizeChoices},
    {.kind = Kind::Choice, .key = "MemoryModel", .text = "Variable Location", .column = 0,
     .choices = kMemoryModelChoices},
    {.kind = Kind::Choice, .key = "Warnings", .text = "Warnings", .column = 0,
     .defaultValue = 2, .choices = kWarnings},
    {.kind = Kind::Level, .key = "Level", .text = "Level:", .column = 0, .defaultValue = 8,
     .choices = kLevels},
    {.kind = Kind::Emphasis, .key = "Emphasis", .text = "Emphasis", .column = 0,
     .choices = kEmphasisChoices},
    {.kind = Kind::Number, .key = "PL", .text = "Page length", .column = 0, .token = "PL",
     .defaultValue = 60, .omittedAt = 60},
    {.kind = Kind::Number, .key = "PW", .text = "Page Width", .column = 0, .token = "PW",
     .defaultValue = 132, .omittedAt = 132},
};
constexpr const char *kCompilerGroups[] = {nullptr, nullptr};

// The first two switches pair an "Include" label with the NO form of a directive and end in false,
// unlike BR in the compiler table. PW and PL name a value at which they are omitted, RS does not.
constexpr DirectiveControl kLinkerControls[] = {
    {Kind::Switch, "NOMA", "Include Memory Map", 0, "NOMA", false},
    {Kind::Switch, "NOSY", "Include Local Symbols", 0, "NOSY", false},
    {Kind::Address, "PDATA", "Pdata Address:", 0, "PDATA"},
    {Kind::Address, "BI", "Bit Address:", 0, "BI"},
    {Kind::Address, "DA", "Data Address:", 0, "DA"},
    {Kind::Address, "ID", "Idata Address:", 0, "ID"},
    {Kind::Address, "XD", "XData Address:", 0, "XD"},
    {Kind::Address, "CO", "Code Address:", 0, "CO"},
    {.kind = Kind::Number, .key = "PW", .text = "Page Width", .column = 1, .token = "PW",
     .defaultValue = 78, .omittedAt = 78},
    {.kind = Kind::Number, .key = "PL", .text = "Page Length", .column = 1, .token = "PL",
     .defaultValue = 68, .omittedAt = 68},
    {.kind = Kind::Number, .key = "RS", .text = "Ram Size: ", .column = 1, .token = "RS",
     .defaultValue = 256},
};
constexpr const char *kLinkerGroups[] = {"Listing", "Debug Information", ""};

} // namespace

std::string keilCompilerDefaultFlags(const std::string &compilerExecutable)
{
    // No blank is put after "BR", so a separator has to come from the include option itself.
    return "DB OE BR"
           + BuildIncludePathOption(kVendorKeil, ToolKind::Compiler, compilerExecutable);
}

// The parameter is ignored; it keeps the signature equal to the compiler's, as both functions fill
// the same page field. The numbers repeat the defaults of RS, PL and PW in kLinkerControls.
std::string keilLinkerDefaultFlags(const std::string &)
{
    return "RS(256) PL(68) PW(78)";
}

const DirectivePage &keilCompilerPage()
{
    // Static and initialised before the page, so the page stays valid even if it merely refers to
    // the list.
    static const std::vector<DirectiveControl> compilerControls
        = joinedControls({kC51CodeSwitches, kCompilerControls, kC51ListingSwitches});
    // omittedLevel repeats the Level control's default of 8; the two belong together.
    static const DirectivePage page{.objectName = "KeilCompilerOptions",
                                    .title = "Keil Compiler Options",
                                    .flagsTitle = "Command Line",
                                    .groups = kCompilerGroups,
                                    .controls = compilerControls,
                                    .numbers = NumberReading::Digits,
                                    .omittedLevel = 8,
                                    .defaultFlags = keilCompilerDefaultFlags};
    return page;
}

const DirectivePage &keilLinkerPage()
{
    static const std::vector<DirectiveControl> linkerControls
        = joinedControls({kLinkerControls, kC51LinkerListingSwitches, kC51LinkerSwitches});
    // Unlike the compiler page, this one reads numbers as SignedDigits and has banked parts,
    // fetched once when the page is first built.
    static const DirectivePage page{.objectName = "KeilLinkerOptions",
                                    .title = "Keil Linker Options",
                                    .flagsTitle = "Option String",
                                    .groups = kLinkerGroups,
                                    .controls = linkerControls,
                                    .numbers = NumberReading::SignedDigits,
                                    .bankedParts = keilBankedParts(),
                                    .defaultFlags = keilLinkerDefaultFlags};
    return page;
}

} // namespace qm::toolchain
