#pragma once

#include <cstdint>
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

// The Keil linker's flags as its options page shows them, with the code-banked part.
struct KeilLinkerControls
{
    std::string bitAddress = {};
    std::string codeAddress = {};
    std::string dataAddress = {};
    std::string idataAddress = {};
    std::string pdataAddress = {};
    std::string xdataAddress = {};
    bool ignoreDefaultLibraries = false;
    bool crossReference = false;
    bool debugLineNumbers = true;
    bool debugLocalSymbols = true;
    bool debugPublicSymbols = true;
    bool listingLineNumbers = true;
    bool listingLocalSymbols = true;
    bool memoryMap = true;
    bool listingPublicSymbols = true;
    bool variableOverlaying = true;
    int pageLength = 68;
    int pageWidth = 78;
    int ramSize = 256;
    std::uint16_t bankedPart = 0x7FFF; ///< 0x7FFF: not banked
};

enum class KeilLinkerControl {
    MemoryMap, ListingLocalSymbols, ListingPublicSymbols, ListingLineNumbers, CrossReference,
    DebugLocalSymbols, DebugPublicSymbols, DebugLineNumbers, IgnoreDefaultLibraries,
    VariableOverlaying, PageWidth, PageLength, RamSize, PdataAddress, BitAddress, DataAddress,
    IdataAddress, XdataAddress, CodeAddress, BankedPart
};

/// The controls the flags stand for; a banked part the processor list lacks is not banked.
KeilLinkerControls parseKeilLinkerFlags(const std::string &flags, std::uint16_t bankedPart);
/// The flags after one control took the value it has in `controls`. BankedPart moves the
/// bank-area directive to the end, or removes it when the part is not banked.
std::string applyKeilLinkerChange(const std::string &flags, KeilLinkerControl control,
                                  const KeilLinkerControls &controls);
/// "Reset Defaults": every other directive is dropped.
std::string keilLinkerDefaultFlags();
/// An address field's text can go into a directive: a parenthesis would cut the directive
/// short or swallow the ones after it.
bool isKeilLinkerAddress(const std::string &text);

} // namespace qm::toolchain
