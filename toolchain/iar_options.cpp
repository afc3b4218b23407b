/*
 * Translates between IAR flag texts and the values of dialog controls. parseIarOptions looks up
 * each known option, sets its control and keeps the exact text it found. applyIarChange then
 * erases that held text and appends the option with the control's new value. Held text and flags
 * must therefore change together: if they drift apart, the old option is not found and a second
 * one is added beside it.
 */
#include "iar_options.h"

#include <array>
#include <cstddef>

namespace qm::toolchain {

namespace {

// In these three tables the position of a word is the number stored in IarControls, so reordering
// them changes what a stored number selects.
constexpr std::array<const char *, 2> kCodeModels = {"near", "banked"};
constexpr std::array<const char *, 5> kDataModels = {"tiny", "small", "large", "generic", "fair"};
constexpr std::array<const char *, 3> kConventions = {"pdata_reentrant", "xdata_reentrant",
                                                      "idata_reentrant"};
constexpr const char *kCodeModel = "--code_model=";
constexpr const char *kDataModel = "--data_model=";
constexpr const char *kConvention = "--calling_convention=";
// The blank at the end belongs to the name: it parts the name from the count when written, and the
// search needs it as well.
constexpr const char *kCompilerRegisters = "--nr_virtual_regs ";
constexpr const char *kLinkerRegisters = "-D_NR_OF_VIRTUAL_REGISTERS=";
constexpr const char *kRegisterAddress = "-Y1 -D?CBANK=";
constexpr const char *kBankStart = "-D_CODEBANK_START=";
constexpr const char *kBankEnd = "-D_CODEBANK_END=";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Gives the text's size when no blank follows, so the last option needs no special case.
std::size_t wordEnd(const std::string &text, std::size_t from)
{
    while (from < text.size() && !isBlank(text[from]))
        ++from;
    return from;
}

// An option found in the flags: its whole text as written and the value after its name.
struct Found
{
    // Later erased by searching for it, so it must match the flags character for character, inner
    // blanks included.
    std::string text;
    std::string value;
};

// The value is the word right after the name, so "--code_model=nearby" is not near and a
// folder named "small" says nothing about the data model.
bool findWordOption(const std::string &flags, const char *name, Found &found)
{
    // The first occurrence counts. In "-v0 --code_model=banked -e" the name is at 4 and its value
    // runs from 17 to 23, giving "banked".
    const std::size_t at = flags.find(name);
    if (at == std::string::npos)
        return false;
    const std::size_t from = at + std::string(name).size();
    const std::size_t end = wordEnd(flags, from);
    found = {flags.substr(at, end - at), flags.substr(from, end - from)};
    return true;
}

// A value that may stand after blanks; a word starting with "-" is the next option, not a
// value, and stays out of the held text so a change never cuts it.
bool findSpacedOption(const std::string &flags, const char *name, Found &found)
{
    const std::size_t at = flags.find(name);
    if (at == std::string::npos)
        return false;
    std::size_t from = at + std::string(name).size();
    std::size_t start = from;
    while (start < flags.size() && isBlank(flags[start]))
        ++start;
    std::size_t end = start;
    if (start < flags.size() && flags[start] != '-')
        end = wordEnd(flags, start);
    else
        start = end = from;
    found = {flags.substr(at, end - at), flags.substr(start, end - start)};
    return true;
}

template<std::size_t N>
int indexOf(const std::array<const char *, N> &words, const std::string &word)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (word == words[i])
            return int(i);
    }
    return -1;
}

// A register count the combo can show (8 to 32), else -1.
int registerIndex(const std::string &value)
{
    // At most two digits get through, so stoi can neither throw nor overflow. "8" gives 0, "32"
    // gives 24, and "7" or "33" gives -1.
    if (value.empty() || value.size() > 2
        || value.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int count = std::stoi(value);
    return count >= 8 && count < 8 + kIarVirtualRegisterCounts ? count - 8 : -1;
}

// Just the prefix and one more character are required; the digits themselves are not checked.
bool hexPrefixed(const std::string &value)
{
    return value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
}

void removeOption(std::string &flags, const std::string &text)
{
    if (text.empty())
        return;
    // Takes out the first match and leaves the blanks around it. Text that is not in the flags
    // changes nothing, which lets the preset held options stand for flags that lack them.
    const std::size_t at = flags.find(text);
    if (at != std::string::npos)
        flags.erase(at, text.size());
}

void appendOption(std::string &flags, const std::string &text)
{
    // Trailing blanks and line ends go first, so the new option is one blank behind the last word.
    // A changed option thus moves to the end of the flags.
    std::size_t end = flags.size();
    while (end > 0 && (isBlank(flags[end - 1]) || flags[end - 1] == '\r'
                       || flags[end - 1] == '\n'))
        --end;
    flags.resize(end);
    flags += ' ';
    flags += text;
}

void replaceOption(std::string &flags, std::string &held, std::string text)
{
    // The old text has to be removed before held is overwritten, as it is the only key to it.
    removeOption(flags, held);
    held = std::move(text);
    appendOption(flags, held);
}

} // namespace

IarOptions parseIarOptions(const std::string &compilerFlags, const std::string &linkerFlags)
{
    // The empty braces give controls and held options their defaults, which stay wherever an
    // option is absent or its value is unusable.
    IarOptions o{compilerFlags, linkerFlags, {}, {}};
    IarControls &c = o.controls;
    IarHeldOptions &h = o.held;
    Found f;
    if (findWordOption(compilerFlags, kDataModel, f)) {
        // Held even when the value is unknown, so the next change replaces that option.
        h.dataModel = f.text;
        if (const int index = indexOf(kDataModels, f.value); index >= 0)
            c.dataModel = index;
    }
    if (findWordOption(compilerFlags, kCodeModel, f)) {
        h.codeModel = f.text;
        // Any value other than "near" counts as banked. This must be settled before the calling
        // convention, which depends on it.
        c.codeModel = f.value == kCodeModels[0] ? 0 : 1;
    }
    if (findWordOption(compilerFlags, kConvention, f)) {
        // Near shows IDATA whatever the flags say; the held text is still the one found, so
        // the next change replaces it instead of adding a second convention.
        h.callingConvention = f.text;
        const int index = indexOf(kConventions, f.value);
        c.callingConvention = c.codeModel == 1 && (index == 0 || index == 1) ? index : 2;
    }
    if (findSpacedOption(compilerFlags, kCompilerRegisters, f)) {
        h.compilerRegisters = f.text;
        if (const int index = registerIndex(f.value); index >= 0)
            c.virtualRegisters = index;
    }
    // Read after the compiler's count, so the linker's wins when both are valid: 8 and 16 show as
    // 16, index 8.
    if (findSpacedOption(linkerFlags, kLinkerRegisters, f)) {
        h.linkerRegisters = f.text;
        if (const int index = registerIndex(f.value); index >= 0)
            c.virtualRegisters = index;
    }
    const struct
    {
        const char *name;
        std::string IarHeldOptions::*held;
        std::string IarControls::*value;
    } defines[] = {
        {kRegisterAddress, &IarHeldOptions::registerAddress, &IarControls::registerAddress},
        {kBankStart, &IarHeldOptions::bankStart, &IarControls::bankStart},
        {kBankEnd, &IarHeldOptions::bankEnd, &IarControls::bankEnd},
    };
    for (const auto &d : defines) {
        if (!findSpacedOption(linkerFlags, d.name, f))
            continue;
        h.*d.held = f.text;
        // A value such as "0" is held for replacement, but the control keeps its default address.
        if (hexPrefixed(f.value))
            c.*d.value = f.value;
    }
    return o;
}

void applyIarChange(IarOptions &o, IarControl control)
{
    IarControls &c = o.controls;
    IarHeldOptions &h = o.held;
    const bool banked = c.codeModel == 1;
    switch (control) {
    case IarControl::CodeModel:
        // Banked selects large and xdata_reentrant, near selects small and idata_reentrant. The
        // two calls at the end of this case write these values into the flags.
        c.dataModel = banked ? 2 : 1;
        c.callingConvention = banked ? 1 : 2;
        replaceOption(o.compilerFlags, h.codeModel, kCodeModel + std::string(kCodeModels[banked]));
        // Near has no register address option, so the held text is cleared with it. The address
        // and both bank limits stay in the controls while near writes 0, so going back to banked
        // restores them.
        removeOption(o.linkerFlags, h.registerAddress);
        h.registerAddress.clear();
        if (banked)
            replaceOption(o.linkerFlags, h.registerAddress, kRegisterAddress + c.registerAddress);
        replaceOption(o.linkerFlags, h.bankStart, kBankStart + (banked ? c.bankStart : "0"));
        replaceOption(o.linkerFlags, h.bankEnd, kBankEnd + (banked ? c.bankEnd : "0"));
        applyIarChange(o, IarControl::DataModel);
        applyIarChange(o, IarControl::CallingConvention);
        break;
    case IarControl::DataModel:
        // An index outside the table, such as -1, leaves the flags as they are.
        if (c.dataModel >= 0 && c.dataModel < int(kDataModels.size()))
            replaceOption(o.compilerFlags, h.dataModel,
                          kDataModel + std::string(kDataModels[c.dataModel]));
        break;
    case IarControl::CallingConvention:
        if (c.callingConvention >= 0 && c.callingConvention < int(kConventions.size()))
            replaceOption(o.compilerFlags, h.callingConvention,
                          kConvention + std::string(kConventions[c.callingConvention]));
        break;
    case IarControl::VirtualRegisters: {
        // Index 4 is written as 12, in the compiler and linker flags alike, so the two stay in
        // agreement.
        const std::string count = std::to_string(c.virtualRegisters + 8);
        replaceOption(o.compilerFlags, h.compilerRegisters, kCompilerRegisters + count);
        replaceOption(o.linkerFlags, h.linkerRegisters, kLinkerRegisters + count);
        break;
    }
    case IarControl::RegisterAddress:
        replaceOption(o.linkerFlags, h.registerAddress, kRegisterAddress + c.registerAddress);
        break;
    case IarControl::BankStart:
        replaceOption(o.linkerFlags, h.bankStart, kBankStart + c.bankStart);
        break;
    case IarControl::BankEnd:
        replaceOption(o.linkerFlags, h.bankEnd, kBankEnd + c.bankEnd);
        break;
    }
}

} // namespace qm::toolchain
