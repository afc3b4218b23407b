#pragma once

#include <cstdint>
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


// The Raisonance linker's flags as its options page shows them.
struct RaisonanceLinkerControls
{
    bool memoryMap = true;
    bool listingLocals = true;
    bool listingPublics = true;
    bool listingLines = true;
    bool crossReference = false;
    bool debugLocals = true;
    bool debugPublics = true;
    bool debugLines = true;
    bool ignoreDefaultLibraries = false;
    bool overlaying = true;
    bool summary = false; ///< on by default under Ride 7
    unsigned pageLength = 68;
    unsigned pageWidth = 78;
    unsigned ramSize = 256;
    int architecture = 0; ///< 0 Harvard, 1 Von Neumann
    std::string pdataAddress{};
    std::string bitAddress{};
    std::string dataAddress{};
    std::string idataAddress{};
    std::string xdataAddress{};
    std::string codeAddress{};
    std::uint16_t bankedPart = 0x7FFF; ///< the banked-part code; 0x7FFF "Not Banked"
};

enum class RaisonanceLinkerControl {
    MemoryMap, ListingLocals, ListingPublics, ListingLines, CrossReference, DebugLocals,
    DebugPublics, DebugLines, IgnoreDefaultLibraries, Overlaying, Summary, PageLength, PageWidth,
    RamSize, Architecture, PdataAddress, BitAddress, DataAddress, IdataAddress, XdataAddress,
    CodeAddress, Processor
};

RaisonanceLinkerControls raisonanceLinkerDefaults(const std::string &linkerExecutable);
/// The controls the flags stand for. A banked-part code outside the page's list reads as
/// "Not Banked".
RaisonanceLinkerControls parseRaisonanceLinkerFlags(const std::string &flags,
                                                    const std::string &linkerExecutable,
                                                    std::uint16_t bankedPart);
std::string applyRaisonanceLinkerChange(const std::string &flags,
                                        RaisonanceLinkerControl control,
                                        const RaisonanceLinkerControls &controls);
/// "Reset Defaults": the Ride version's basic flags and the library option of the linker.
std::string raisonanceLinkerDefaultFlags(const std::string &linkerExecutable);

} // namespace qm::toolchain
