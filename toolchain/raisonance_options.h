#pragma once

#include <string>

namespace qm::toolchain {

// The Raisonance compiler's flags as the options page shows them. Directives the page does not
// know stay in the flags untouched.
struct RaisonanceCompilerControls
{
    int codeSize = 2; ///< 0 ROM(Small), 1 ROM(Compact), 2 Large
    bool ansiPromotion = true;
    bool listing = true;
    bool assemblyInListing = false;
    bool conditionalInListing = true;
    bool debug = true;
    bool symbols = false;
    bool includeFiles = false;
    int emphasis = 0; ///< 0 Favor Fast Code, 1 Favor Small Code
    int level = 6; ///< 7 under Ride 7
    unsigned pageLength = 60;
    unsigned pageWidth = 78;
    bool keepOrder = false;
    int warnings = 1;
    bool registerBankIndependent = false;
    int memoryModel = 0; ///< 0 Small, 1 Compact, 2 Large
    bool extendedDebug = true;
    bool internalXram = true;
    std::string definitions{};
    std::string includeFolders{}; ///< ";"-separated
};

enum class RaisonanceCompilerControl {
    CodeSize, AnsiPromotion, Listing, AssemblyInListing, ConditionalInListing, Debug, Symbols,
    IncludeFiles, Optimisation, Emphasis, PageLength, PageWidth, KeepOrder, Warnings,
    RegisterBankIndependent, MemoryModel, ExtendedDebug, InternalXram, Definitions,
    IncludeFolders
};

/// The page's defaults for the compiler: its Ride version's level and its default folders.
RaisonanceCompilerControls raisonanceCompilerDefaults(const std::string &compilerExecutable);
/// The controls the flags stand for; the defaults where a directive is absent, except that
/// absent "DF" and "PIN" options read as empty texts.
RaisonanceCompilerControls parseRaisonanceCompilerFlags(const std::string &flags,
                                                        const std::string &compilerExecutable);
/// The flags after one control took the value it has in `controls`.
std::string applyRaisonanceCompilerChange(const std::string &flags,
                                          RaisonanceCompilerControl control,
                                          const RaisonanceCompilerControls &controls);
/// "Reset Defaults": the Ride version's basic flags and the include option of the compiler.
std::string raisonanceCompilerDefaultFlags(const std::string &compilerExecutable);

} // namespace qm::toolchain
