#include "keil_options.h"

#include "toolchain/banked_parts.h"
#include "toolchain/option_text.h"
#include "toolchain/path_options.h"

#include <charconv>
#include <optional>

namespace qm::toolchain {

namespace {

std::optional<unsigned> number(const std::string &text)
{
    if (text.empty() || text.size() > 9
        || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(text));
}

// Short names for the option writers below.
constexpr auto add = withDirective;
constexpr auto removed = withoutDirective;

// A switch that is on when its token is there (or off when it is, for a NO... token).
std::string toggled(const std::string &flags, const char *token, bool tokenWanted)
{
    return tokenWanted ? (hasDirective(flags, token) ? flags : add(flags, token))
                       : removed(flags, token);
}

// A signed decimal in the linker's range; anything else is not a number.
std::optional<int> signedNumber(const std::string &text)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool bankAreaApplies(std::uint16_t code)
{
    return (code >= 72 && code <= 79) || code == 107 || code == 108
           || (code >= 208 && code <= 229);
}

} // namespace

KeilCompilerControls parseKeilCompilerFlags(const std::string &flags)
{
    KeilCompilerControls c;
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
    if (const auto width = number(directiveValue(flags, "PW")))
        c.pageWidth = *width;
    if (const auto length = number(directiveValue(flags, "PL")))
        c.pageLength = *length;
    c.keepOrder = has("OR");
    c.debug = has("DB");
    c.extendedDebug = has("OE");
    c.browse = has("BR");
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
        // "OT(9,Size)"; without "," the level runs to ")" and the emphasis is Favor Fast Code.
        const std::string value = directiveValue(flags, "OT");
        const std::size_t comma = value.find(',');
        c.level = static_cast<int>(number(value.substr(0, comma)).value_or(0));
        if (c.level > 11)
            c.level = 0;
        c.emphasis = comma != std::string::npos && value.substr(comma + 1) == "Size" ? 1 : 0;
    }
    return c;
}

std::string applyKeilCompilerChange(const std::string &flags, KeilCompilerControl control,
                                    const KeilCompilerControls &c)
{
    using K = KeilCompilerControl;
    switch (control) {
    case K::Listing: return toggled(flags, "NOPR", !c.listing);
    case K::Symbols: return toggled(flags, "SB", c.symbols);
    case K::AssemblyInListing: return toggled(flags, "CD", c.assemblyInListing);
    case K::ConditionalInListing: return toggled(flags, "NOCO", !c.conditionalInListing);
    case K::IncludeFiles: return toggled(flags, "LC", c.includeFiles);
    case K::KeepOrder: return toggled(flags, "OR", c.keepOrder);
    case K::Debug: return toggled(flags, "DB", c.debug);
    case K::ExtendedDebug: return toggled(flags, "OE", c.extendedDebug);
    case K::Browse: return toggled(flags, "BR", c.browse);
    case K::AnsiPromotion: return toggled(flags, "NOIP", !c.ansiPromotion);
    case K::RegisterBankIndependent: return toggled(flags, "NOAREGS", c.registerBankIndependent);
    case K::Warnings: {
        const std::string out = removed(removed(flags, "WL(0)"), "WL(1)");
        return c.warnings == 2 ? out : add(out, c.warnings == 0 ? "WL(0)" : "WL(1)");
    }
    case K::PageWidth: {
        const std::string out = removed(flags, "PW");
        return c.pageWidth == 132 ? out : add(out, "PW(" + std::to_string(c.pageWidth) + ")");
    }
    case K::PageLength: {
        const std::string out = removed(flags, "PL");
        return c.pageLength == 60 ? out : add(out, "PL(" + std::to_string(c.pageLength) + ")");
    }
    case K::Optimisation: {
        const std::string out = removed(flags, "OT");
        if (c.level == 8 && c.emphasis == 0)
            return out;
        return add(out, "OT(" + std::to_string(c.level) + "," + (c.emphasis ? "Size" : "Speed")
                            + ")");
    }
    case K::MemoryModel: {
        const std::string out = removed(removed(flags, "Large"), "Compact");
        return c.memoryModel == 0 ? out : add(out, c.memoryModel == 1 ? "Compact" : "Large");
    }
    case K::CodeSize: {
        const std::string out = removed(removed(flags, "ROM(Small)"), "ROM(Compact)");
        return c.codeSize == 2 ? out : add(out, c.codeSize == 0 ? "ROM(Small)" : "ROM(Compact)");
    }
    }
    return flags;
}

std::string keilCompilerDefaultFlags(const std::string &compilerExecutable)
{
    return "DB OE BR"
           + BuildIncludePathOption(kVendorKeil, ToolKind::Compiler, compilerExecutable);
}

namespace {

using L = KeilLinkerControl;

// The switches of the linker: the token, and whether it stands for the control being on.
struct LinkerSwitch
{
    L control;
    const char *token;
    bool KeilLinkerControls::*member;
    bool tokenMeansOn;
};

constexpr LinkerSwitch kLinkerSwitches[] = {
    {L::MemoryMap, "NOMA", &KeilLinkerControls::memoryMap, false},
    {L::ListingLocalSymbols, "NOSY", &KeilLinkerControls::listingLocalSymbols, false},
    {L::ListingPublicSymbols, "NOPU", &KeilLinkerControls::listingPublicSymbols, false},
    {L::ListingLineNumbers, "NOLI", &KeilLinkerControls::listingLineNumbers, false},
    {L::CrossReference, "IX", &KeilLinkerControls::crossReference, true},
    {L::DebugLocalSymbols, "NODS", &KeilLinkerControls::debugLocalSymbols, false},
    {L::DebugPublicSymbols, "NODP", &KeilLinkerControls::debugPublicSymbols, false},
    {L::DebugLineNumbers, "NODL", &KeilLinkerControls::debugLineNumbers, false},
    {L::IgnoreDefaultLibraries, "NLIB", &KeilLinkerControls::ignoreDefaultLibraries, true},
    {L::VariableOverlaying, "NOOL", &KeilLinkerControls::variableOverlaying, false},
};

struct LinkerAddress
{
    L control;
    const char *token;
    std::string KeilLinkerControls::*member;
};

constexpr LinkerAddress kLinkerAddresses[] = {
    {L::PdataAddress, "PDATA", &KeilLinkerControls::pdataAddress},
    {L::BitAddress, "BI", &KeilLinkerControls::bitAddress},
    {L::DataAddress, "DA", &KeilLinkerControls::dataAddress},
    {L::IdataAddress, "ID", &KeilLinkerControls::idataAddress},
    {L::XdataAddress, "XD", &KeilLinkerControls::xdataAddress},
    {L::CodeAddress, "CO", &KeilLinkerControls::codeAddress},
};

struct LinkerNumber
{
    L control;
    const char *token;
    int KeilLinkerControls::*member;
    int omittedAt; ///< the value that needs no directive; -1: always written
};

constexpr LinkerNumber kLinkerNumbers[] = {
    {L::PageWidth, "PW", &KeilLinkerControls::pageWidth, 78},
    {L::PageLength, "PL", &KeilLinkerControls::pageLength, 68},
    {L::RamSize, "RS", &KeilLinkerControls::ramSize, -1},
};

} // namespace

KeilLinkerControls parseKeilLinkerFlags(const std::string &flags, std::uint16_t bankedPart)
{
    KeilLinkerControls c;
    for (const LinkerSwitch &s : kLinkerSwitches) {
        if (hasDirective(flags, s.token))
            c.*s.member = s.tokenMeansOn;
    }
    for (const LinkerNumber &n : kLinkerNumbers) {
        if (const auto value = signedNumber(directiveValue(flags, n.token)))
            c.*n.member = *value;
    }
    for (const LinkerAddress &a : kLinkerAddresses)
        c.*a.member = directiveValue(flags, a.token);
    if (findBankedPart(keilBankedParts(), bankedPart))
        c.bankedPart = bankedPart;
    return c;
}

std::string applyKeilLinkerChange(const std::string &flags, KeilLinkerControl control,
                                  const KeilLinkerControls &c)
{
    for (const LinkerSwitch &s : kLinkerSwitches) {
        if (s.control == control)
            return toggled(flags, s.token, c.*s.member == s.tokenMeansOn);
    }
    for (const LinkerNumber &n : kLinkerNumbers) {
        if (n.control != control)
            continue;
        const std::string out = removed(flags, n.token);
        const int value = c.*n.member;
        return value == n.omittedAt
                   ? out
                   : add(out, std::string(n.token) + "(" + std::to_string(value) + ")");
    }
    for (const LinkerAddress &a : kLinkerAddresses) {
        if (a.control != control)
            continue;
        const std::string out = removed(flags, a.token);
        const std::string &text = c.*a.member;
        return text.empty() ? out : add(out, std::string(a.token) + "(" + text + ")");
    }
    if (control == L::BankedPart) {
        const std::string out = removed(flags, "BANKAREA");
        return bankAreaApplies(c.bankedPart) ? add(out, "BANKAREA(8000H,0FFFFH)") : out;
    }
    return flags;
}

std::string keilLinkerDefaultFlags()
{
    return "RS(256) PL(68) PW(78)";
}

bool isKeilLinkerAddress(const std::string &text)
{
    return text.find_first_of("()\r\n") == std::string::npos;
}

} // namespace qm::toolchain
