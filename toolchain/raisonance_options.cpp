#include "raisonance_options.h"

#include "toolchain/banked_parts.h"
#include "toolchain/option_text.h"
#include "toolchain/path_options.h"
#include "toolchain/tool_defaults.h"

namespace qm::toolchain {

namespace {

// A number option reads as its leading digits (0 when there are none); at most nine of them,
// so a long run of digits cannot overflow.
unsigned leadingNumber(const std::string &text)
{
    unsigned value = 0;
    for (std::size_t i = 0; i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + unsigned(text[i] - '0');
    return value;
}

// Short names for the option writers below.
constexpr auto add = withDirective;
constexpr auto removed = withoutDirective;

// On appends the token (a second copy when one was typed by hand); off removes every copy.
std::string switched(const std::string &flags, const char *token, bool tokenWanted)
{
    return tokenWanted ? add(flags, token) : removed(flags, token);
}

// The option removed, then written again with the text when there is one.
std::string replacedText(const std::string &flags, const std::string &name,
                         const std::string &text)
{
    const std::string out = removed(flags, name);
    return text.empty() ? out : add(out, name + "(" + text + ")");
}

} // namespace

RaisonanceCompilerControls raisonanceCompilerDefaults(const std::string &compilerExecutable)
{
    RaisonanceCompilerControls c;
    c.level = GetRaisonanceIdeVersion(compilerExecutable) == 7 ? 7 : 6;
    c.includeFolders
        = GetDefaultToolPaths(kVendorRaisonance, ToolKind::Compiler, compilerExecutable).Join();
    return c;
}

RaisonanceCompilerControls parseRaisonanceCompilerFlags(const std::string &flags,
                                                        const std::string &compilerExecutable)
{
    RaisonanceCompilerControls c = raisonanceCompilerDefaults(compilerExecutable);
    auto has = [&flags](const char *token) { return hasDirective(flags, token); };
    if (has("NOPR"))
        c.listing = false;
    c.symbols = has("SB");
    c.assemblyInListing = has("CD");
    if (has("NOCO"))
        c.conditionalInListing = false;
    c.includeFiles = has("LC");
    if (has("WL(0)"))
        c.warnings = 0;
    if (has("WL(1)"))
        c.warnings = 1;
    // "PW" without a value of its own keeps the default rather than reading a neighbour's.
    if (const std::string width = directiveValue(flags, "PW"); !width.empty())
        c.pageWidth = leadingNumber(width);
    if (const std::string length = directiveValue(flags, "PL"); !length.empty())
        c.pageLength = leadingNumber(length);
    c.keepOrder = has("OR");
    c.debug = has("DB");
    c.extendedDebug = has("OE");
    if (has("NOIP"))
        c.ansiPromotion = false;
    c.registerBankIndependent = has("NOAREGS");
    if (has("ROM(Small)"))
        c.codeSize = 0;
    if (has("ROM(Compact)"))
        c.codeSize = 1;
    if (has("Compact"))
        c.memoryModel = 1;
    if (has("Large"))
        c.memoryModel = 2;
    if (has("OT")) {
        // "OT(6,Size)"; without "," the level runs to ")" and the emphasis is Favor Fast Code.
        const std::string value = directiveValue(flags, "OT");
        const std::size_t comma = value.find(',');
        c.level = static_cast<int>(leadingNumber(value.substr(0, comma)));
        if (c.level > 7)
            c.level = 0;
        c.emphasis = comma != std::string::npos && value.substr(comma + 1) == "Size" ? 1 : 0;
    }
    c.internalXram = has("INTXD");
    c.definitions = directiveValue(flags, "DF");
    c.includeFolders = directiveValue(flags, "PIN");
    return c;
}

std::string applyRaisonanceCompilerChange(const std::string &flags,
                                          RaisonanceCompilerControl control,
                                          const RaisonanceCompilerControls &c)
{
    using R = RaisonanceCompilerControl;
    switch (control) {
    case R::Listing: return switched(flags, "NOPR", !c.listing);
    case R::Symbols: return switched(flags, "SB", c.symbols);
    case R::AssemblyInListing: return switched(flags, "CD", c.assemblyInListing);
    case R::ConditionalInListing: return switched(flags, "NOCO", !c.conditionalInListing);
    case R::IncludeFiles: return switched(flags, "LC", c.includeFiles);
    case R::KeepOrder: return switched(flags, "OR", c.keepOrder);
    case R::Debug: return switched(flags, "DB", c.debug);
    case R::ExtendedDebug: return switched(flags, "OE", c.extendedDebug);
    case R::AnsiPromotion: return switched(flags, "NOIP", !c.ansiPromotion);
    case R::RegisterBankIndependent:
        return switched(flags, "NOAREGS", c.registerBankIndependent);
    case R::InternalXram: return switched(flags, "INTXD", c.internalXram);
    case R::Warnings: {
        const std::string out = removed(removed(flags, "WL(0)"), "WL(1)");
        return c.warnings == 0 ? add(out, "WL(0)") : out;
    }
    case R::PageWidth: {
        const std::string out = removed(flags, "PW");
        return c.pageWidth == 78 ? out : add(out, "PW(" + std::to_string(c.pageWidth) + ")");
    }
    case R::PageLength: {
        const std::string out = removed(flags, "PL");
        return c.pageLength == 60 ? out : add(out, "PL(" + std::to_string(c.pageLength) + ")");
    }
    case R::Definitions: return replacedText(flags, "DF", c.definitions);
    case R::IncludeFolders: return replacedText(flags, "PIN", c.includeFolders);
    case R::Optimisation:
    case R::Emphasis:
        return add(removed(flags, "OT"), "OT(" + std::to_string(c.level) + ","
                                             + (c.emphasis ? "Size" : "Speed") + ")");
    case R::MemoryModel: {
        // Both words go first, so one model word is left even after a hand-typed copy.
        const std::string out = removed(removed(flags, "Large"), "Compact");
        return c.memoryModel == 0 ? out : add(out, c.memoryModel == 1 ? "Compact" : "Large");
    }
    case R::CodeSize: {
        const std::string out = removed(removed(flags, "ROM(Small)"), "ROM(Compact)");
        return c.codeSize == 2 ? out : add(out, c.codeSize == 0 ? "ROM(Small)" : "ROM(Compact)");
    }
    }
    return flags;
}

std::string raisonanceCompilerDefaultFlags(const std::string &compilerExecutable)
{
    const std::string basic = GetRaisonanceIdeVersion(compilerExecutable) == 7
                                  ? "DB OE QUIET INTXD OT(7,Speed)"
                                  : "DB OE QUIET INTXD OT(6,Speed)";
    return basic
           + BuildIncludePathOption(kVendorRaisonance, ToolKind::Compiler, compilerExecutable);
}

RaisonanceLinkerControls raisonanceLinkerDefaults(const std::string &linkerExecutable)
{
    RaisonanceLinkerControls c;
    c.summary = GetRaisonanceIdeVersion(linkerExecutable) == 7;
    return c;
}

RaisonanceLinkerControls parseRaisonanceLinkerFlags(const std::string &flags,
                                                    const std::string &linkerExecutable,
                                                    std::uint16_t bankedPart)
{
    RaisonanceLinkerControls c = raisonanceLinkerDefaults(linkerExecutable);
    auto has = [&flags](const char *token) { return hasDirective(flags, token); };
    c.memoryMap = !has("NOMA");
    c.listingLocals = !has("NOSB");
    c.listingPublics = !has("NOPU");
    c.listingLines = !has("NOLI");
    c.crossReference = has("IX");
    if (const std::string width = directiveValue(flags, "PW"); !width.empty())
        c.pageWidth = leadingNumber(width);
    if (const std::string length = directiveValue(flags, "PL"); !length.empty())
        c.pageLength = leadingNumber(length);
    c.debugLocals = !has("NODS");
    c.debugPublics = !has("NODP");
    c.debugLines = !has("NODL");
    c.ignoreDefaultLibraries = has("NLIB");
    c.overlaying = !has("NOOL");
    c.summary = has("OUTPUTSUMMARY");
    c.pdataAddress = directiveValue(flags, "PDATA");
    c.bitAddress = directiveValue(flags, "BI");
    c.dataAddress = directiveValue(flags, "DT");
    c.idataAddress = directiveValue(flags, "ID");
    c.xdataAddress = directiveValue(flags, "XD");
    c.codeAddress = directiveValue(flags, "CO");
    if (const std::string ram = directiveValue(flags, "RS"); !ram.empty())
        c.ramSize = leadingNumber(ram);
    c.architecture = has("-VN") ? 1 : 0;
    if (findBankedPart(raisonanceBankedParts(), bankedPart))
        c.bankedPart = bankedPart;
    return c;
}

std::string applyRaisonanceLinkerChange(const std::string &flags,
                                        RaisonanceLinkerControl control,
                                        const RaisonanceLinkerControls &c)
{
    using L = RaisonanceLinkerControl;
    auto value = [&flags](const char *name, unsigned number) {
        return add(removed(flags, name), std::string(name) + "(" + std::to_string(number) + ")");
    };
    switch (control) {
    case L::MemoryMap: return switched(flags, "NOMA", !c.memoryMap);
    case L::ListingLocals: return switched(flags, "NOSB", !c.listingLocals);
    case L::ListingPublics: return switched(flags, "NOPU", !c.listingPublics);
    case L::ListingLines: return switched(flags, "NOLI", !c.listingLines);
    case L::CrossReference: return switched(flags, "IX", c.crossReference);
    case L::DebugLocals: return switched(flags, "NODS", !c.debugLocals);
    case L::DebugPublics: return switched(flags, "NODP", !c.debugPublics);
    case L::DebugLines: return switched(flags, "NODL", !c.debugLines);
    case L::IgnoreDefaultLibraries: return switched(flags, "NLIB", c.ignoreDefaultLibraries);
    case L::Overlaying: return switched(flags, "NOOL", !c.overlaying);
    case L::Summary: return switched(flags, "OUTPUTSUMMARY", c.summary);
    // The linker page writes its numbers even at their defaults.
    case L::PageLength: return value("PL", c.pageLength);
    case L::PageWidth: return value("PW", c.pageWidth);
    case L::RamSize: return value("RS", c.ramSize);
    case L::Architecture: return switched(flags, "-VN", c.architecture == 1);
    case L::PdataAddress: return replacedText(flags, "PDATA", c.pdataAddress);
    case L::BitAddress: return replacedText(flags, "BI", c.bitAddress);
    case L::DataAddress: return replacedText(flags, "DT", c.dataAddress);
    case L::IdataAddress: return replacedText(flags, "ID", c.idataAddress);
    case L::XdataAddress: return replacedText(flags, "XD", c.xdataAddress);
    case L::CodeAddress: return replacedText(flags, "CO", c.codeAddress);
    case L::Processor: {
        const bool banked = findBankedPart(raisonanceBankedParts(), c.bankedPart) != nullptr;
        return replacedText(flags, "BANKAREA", banked ? "8000H,0FFFFH" : "");
    }
    }
    return flags;
}

std::string raisonanceLinkerDefaultFlags(const std::string &linkerExecutable)
{
    const std::string basic = GetRaisonanceIdeVersion(linkerExecutable) == 7
                                  ? "RS(256) PL(68) PW(78) OUTPUTSUMMARY"
                                  : "RS(256) PL(68) PW(78)";
    return basic + BuildIncludePathOption(kVendorRaisonance, ToolKind::Linker, linkerExecutable);
}

} // namespace qm::toolchain
