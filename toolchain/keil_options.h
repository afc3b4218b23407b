#pragma once

#include <string>

namespace qm::toolchain {

// The Keil C51 compiler's flags as the options page shows them. Directives the page does not
// know stay in the flags untouched.
struct KeilCompilerControls
{
    int codeSize = 2; ///< 0 ROM(Small), 1 ROM(Compact), 2 Large
    bool ansiPromotion = true;
    bool listing = true;
    bool assemblyInListing = false;
    bool conditionalInListing = true;
    bool debug = true;
    bool browse = true;
    bool symbols = false;
    bool includeFiles = false;
    int emphasis = 0; ///< 0 Favor Fast Code, 1 Favor Small Code
    int level = 8;
    unsigned pageLength = 60;
    unsigned pageWidth = 132;
    bool keepOrder = false;
    int warnings = 2;
    bool registerBankIndependent = false;
    int memoryModel = 0; ///< 0 Small, 1 Compact, 2 Large
    bool extendedDebug = true;
};

enum class KeilCompilerControl {
    CodeSize, AnsiPromotion, Listing, AssemblyInListing, ConditionalInListing, Debug, Browse,
    Symbols, IncludeFiles, Optimisation, PageLength, PageWidth, KeepOrder, Warnings,
    RegisterBankIndependent, MemoryModel, ExtendedDebug
};

/// The controls the flags stand for; the defaults where a directive is absent.
KeilCompilerControls parseKeilCompilerFlags(const std::string &flags);
/// The flags after one control took the value it has in `controls`.
std::string applyKeilCompilerChange(const std::string &flags, KeilCompilerControl control,
                                    const KeilCompilerControls &controls);
/// "Reset Defaults": "DB OE BR" and the include option of the compiler.
std::string keilCompilerDefaultFlags(const std::string &compilerExecutable);

} // namespace qm::toolchain
