/*
 * Works out the default include and library folders of a vendor's tool, writes them as
 * command-line options, and finds, strips or rebuilds those options in existing flags. The vendor
 * number and the executable pick a row of a constant table and the tool kind picks a column. The
 * entry found there supplies folder templates, expanded around the program's or the executable's
 * folder, and one format string that serves both writing and parsing. A single process-wide
 * environment supplies the program folder and the registry answers; nothing is cached from it, so
 * installing another one changes the next result.
 */
#include "path_options.h"

#include "toolchain/option_text.h"
#include "toolchain/tool_process.h"

#include "platform/paths.h"

#include <array>

namespace qm::toolchain {

// A function-local static is built on first use, so the cell is ready even when another static
// initialiser asks for it. Both optional paths start absent.
static ToolChainEnvironment &environmentCell()
{
    static ToolChainEnvironment environment{platform::GetModuleDirectory(true), {}, {}};
    return environment;
}

const ToolChainEnvironment &toolChainEnvironment()
{
    return environmentCell();
}

ToolChainEnvironment installToolChainEnvironment(ToolChainEnvironment environment)
{
    // The swap leaves the previous environment in the by-value parameter, which is then handed
    // back. References obtained earlier from toolChainEnvironment() stay valid but now show the
    // new values.
    std::swap(environmentCell(), environment);
    return environment;
}

namespace {

// The leading blank separates the option from the text before it, and the quotes keep a folder
// with blanks in one argument.
constexpr const char *kIncludeFormat = " -I\"%s\"";

using Row = std::array<PathOptionEntry, 3>;
// The empty format makes FormatPathOption return nothing and leaves the parser without a "%s" to
// look for.
constexpr PathOptionEntry kNone{false, "", "", false};
constexpr PathOptionEntry kKeilInc{true, "", " INCDIR(%s)", false};
constexpr PathOptionEntry kRideInc{true, "%PATH%\\..\\inc;%PATH%\\..\\inc\\51", " PIN(%s)", false};
// No default folders, yet the format is kept, so folders already in the flags can still be parsed,
// stripped and rebuilt.
constexpr PathOptionEntry kNoDefaults{false, "", kIncludeFormat, true};
constexpr PathOptionEntry kInc{true, "", kIncludeFormat, true};
constexpr PathOptionEntry kNoOption{false, "", "", true};
constexpr PathOptionEntry kIarInc{true, "%PATH%\\..\\inc;%PATH%\\..\\inc\\clib", kIncludeFormat,
                                  true};

// Rows are indexed by GetPathOptionRow and columns by the numeric value of ToolKind, so the order
// here must change together with both. Rows 1 and 2 differ only in the library folder of the last
// column: "lib" against "lib\51".
constexpr std::array<Row, 7> kRows = {{
    {kKeilInc, kKeilInc, kNone},
    {kRideInc, kRideInc, {false, "%PATH%\\..\\lib", " LIBPATH(%s)", false}},
    {kRideInc, kRideInc, {false, "%PATH%\\..\\lib\\51", " LIBPATH(%s)", false}},
    {kNoDefaults, kInc, kNoOption},
    {kNoDefaults, kInc, kNoOption},
    {kNoDefaults, kInc, kNoOption},
    {kIarInc, kIarInc, kNoOption},
}};

bool isWindowsStyle(const std::string &path)
{
    return platform::hasDriveLetter(path) || path.find('\\') != std::string::npos;
}

// "%PATH%\..\inc" spelled with the separators of the folder that replaces %PATH%.
std::string expandFolder(std::string templ, const std::string &folder)
{
    // The separators are changed in the template before the folder goes in, so the folder's own
    // text is untouched: for "/opt/ride/bin" the template "%PATH%\..\inc" first becomes
    // "%PATH%/../inc".
    if (!isWindowsStyle(folder)) {
        for (char &c : templ) {
            if (c == '\\')
                c = '/';
        }
    }
    return platform::ExpandPath(templ, "%PATH%", folder);
}

std::string withoutTrailingSeparators(std::string path)
{
    // The size test keeps a lone root: "/" stays "/", while "/usr//" becomes "/usr".
    while (path.size() > 1 && platform::isPathSeparator(path.back()))
        path.pop_back();
    return path;
}

// The folder whose defaults a tool gets; none for a bare name that is not on PATH.
std::optional<std::string> executableFolder(const std::string &executable)
{
    // A path with a folder part is used as written, without a look at the disk; only a bare name
    // goes through the program search below.
    const std::string folder = folderKeepingSeparators(executable);
    if (!folder.empty())
        return folder;
    if (executable.empty() || platform::hasDriveLetter(executable))
        return std::nullopt;
    const std::optional<std::string> found = resolveToolProgram(executable);
    if (!found)
        return std::nullopt;
    return folderKeepingSeparators(*found);
}

// The fixed text around "%s". For " INCDIR(%s)" these are "INCDIR(" and ")"; for the include
// format they are -I with the opening quote, and the closing quote.
struct OptionParts
{
    std::string prefix;
    std::string suffix;
};

std::optional<OptionParts> optionParts(const std::string &format)
{
    const std::size_t at = format.find("%s");
    if (at == std::string::npos)
        return std::nullopt;
    // Without the format's leading blank the prefix also matches an option that stands at the very
    // start of the flags.
    OptionParts parts{trimmed(format.substr(0, at)), format.substr(at + 2)};
    while (!parts.suffix.empty() && (parts.suffix.back() == ' ' || parts.suffix.back() == '\t'))
        parts.suffix.pop_back();
    return parts;
}

// Where the option's closing text starts: the ")" balancing an option that opens with "(", so
// a folder such as "C:\Program Files (x86)" stays whole.
std::size_t findOptionClose(const std::string &flags, std::size_t from, const OptionParts &parts)
{
    // Other formats end at the first occurrence of the suffix, which for the quoted include option
    // is the next quote.
    if (!parts.prefix.empty() && parts.prefix.back() == '(' && parts.suffix == ")")
        return findBalancedClose(flags, from);
    return flags.find(parts.suffix, from);
}

std::string replaceFormat(const std::string &format, const std::string &value)
{
    std::string out = format;
    // Plain text replacement of the first "%s", not printf, so a percent sign inside a folder name
    // does no harm.
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

} // namespace

std::string folderKeepingSeparators(const std::string &path)
{
    // Testing i before decrementing it lets the unsigned index run from the last character down to
    // 0 without wrapping. A separator at index 0 is the root and is kept, so "/sdcc" gives "/";
    // "C:x.exe" has no separator and gives "C:" below.
    for (std::size_t i = path.size(); i-- > 0;) {
        if (platform::isPathSeparator(path[i]))
            return i == 0 ? path.substr(0, 1) : path.substr(0, i);
    }
    if (platform::hasDriveLetter(path))
        return path.substr(0, 2);
    return {};
}

int GetPathOptionRow(int vendor, const std::string &executable)
{
    switch (vendor) {
    case kVendorKeil: return 0;
    case kVendorRaisonance: return GetRaisonanceIdeVersion(executable) == 7 ? 2 : 1;
    case kVendorTasking: return 3;
    case kVendorHiTech: return 4;
    case kVendorSdcc: return 5;
    case kVendorIar: return 6;
    default: return -1;
    }
}

PathOptionEntry pathOptionEntry(int vendor, ToolKind tool, const std::string &executable)
{
    const int row = GetPathOptionRow(vendor, executable);
    // Row -1 has to be caught before it is converted to an unsigned index.
    if (row < 0)
        return kNone;
    return kRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(tool)];
}

platform::CPathList GetDefaultToolPaths(int vendor, ToolKind tool, const std::string &executable)
{
    const PathOptionEntry entry = pathOptionEntry(vendor, tool, executable);
    platform::CPathList list;
    // The program's own folder goes in first, ahead of the vendor's folders. Trimming its end
    // avoids a doubled separator: "C:\QM\" gives "C:\QM\Inc".
    if (entry.addProgramInc) {
        const std::string program
            = withoutTrailingSeparators(toolChainEnvironment().programFolder);
        if (!program.empty())
            list.AddPaths(expandFolder("%PATH%\\Inc", program));
    }
    // The table text may be empty but is never null, so its first character tells whether there
    // are folders. When the executable's folder is unknown, the list keeps just what was added
    // above.
    if (*entry.defaultFolders) {
        if (const std::optional<std::string> folder = executableFolder(executable)) {
            platform::CPathList parts;
            parts.AddPaths(entry.defaultFolders);
            for (const std::string &part : parts.entries())
                list.AddPaths(expandFolder(part, *folder));
        }
    }
    return list;
}

std::string FormatPathOption(const platform::CPathList &folders, bool optionPerFolder,
                             const std::string &format)
{
    // No folders means no option at all, rather than one with empty brackets or quotes.
    if (folders.GetCount() == 0 || format.empty())
        return {};
    if (!optionPerFolder)
        return replaceFormat(format, folders.Join());
    std::string out;
    for (const std::string &folder : folders.entries())
        out += replaceFormat(format, folder);
    return out;
}

std::string BuildIncludePathOption(int vendor, ToolKind tool, const std::string &executable)
{
    const PathOptionEntry entry = pathOptionEntry(vendor, tool, executable);
    return FormatPathOption(GetDefaultToolPaths(vendor, tool, executable), entry.optionPerFolder,
                            entry.format);
}

platform::CPathList ParseOptionPaths(const std::string &flags, const std::string &format)
{
    platform::CPathList list;
    const std::optional<OptionParts> parts = optionParts(format);
    // An empty prefix would match at every position, so such a format finds nothing.
    if (!parts || parts->prefix.empty())
        return list;
    std::size_t from = 0;
    for (;;) {
        // In -I"a" -c -I"b" the first prefix is at 0, the folder starts at 3 and the quote closes
        // at 4, so the next search starts at 5. An option that is never closed ends the scan, and
        // the folders found so far are kept.
        const std::size_t at = flags.find(parts->prefix, from);
        if (at == std::string::npos)
            break;
        const std::size_t inside = at + parts->prefix.size();
        const std::size_t close = findOptionClose(flags, inside, *parts);
        if (close == std::string::npos)
            break;
        list.AddPaths(flags.substr(inside, close - inside));
        from = close + parts->suffix.size();
    }
    return list;
}

std::string RemoveOptionText(const std::string &flags, const std::string &format)
{
    std::string out = flags;
    const std::optional<OptionParts> parts = optionParts(format);
    if (parts && !parts->prefix.empty()) {
        for (;;) {
            // Each pass starts again from the front because erasing shifts the text. A pass
            // removes at least the non-empty prefix, so the loop ends.
            const std::size_t at = out.find(parts->prefix);
            if (at == std::string::npos)
                break;
            const std::size_t close = findOptionClose(out, at + parts->prefix.size(), *parts);
            if (close == std::string::npos)
                break;
            out.erase(at, close + parts->suffix.size() - at);
            // One blank goes with the option, so that a -I"x" b becomes "a b" and not "a  b".
            if (at < out.size() && out[at] == ' ')
                out.erase(at, 1);
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r'
                            || out.back() == '\n'))
        out.pop_back();
    return out;
}

platform::CPathList ExtractOptionPaths(int vendor, ToolKind tool, const std::string &executable,
                                       const std::string &flags)
{
    return ParseOptionPaths(flags, pathOptionEntry(vendor, tool, executable).format);
}

std::string StripPathOption(int vendor, ToolKind tool, const std::string &executable,
                            const std::string &flags)
{
    return RemoveOptionText(flags, pathOptionEntry(vendor, tool, executable).format);
}

std::string RebuildPathOptions(int vendor, ToolKind tool, const std::string &flags,
                               const std::string &oldExecutable,
                               const std::string &newExecutable)
{
    platform::CPathList current = ExtractOptionPaths(vendor, tool, oldExecutable, flags);
    current.RemoveDuplicates();
    const platform::CPathList oldDefaults = GetDefaultToolPaths(vendor, tool, oldExecutable);
    const platform::CPathList newDefaults = GetDefaultToolPaths(vendor, tool, newExecutable);
    platform::CPathList result;
    // With equal counts the defaults are paired by index and exchanged in place, which keeps the
    // user's search order: X, old, Y becomes X, new, Y. Missing defaults are only appended, so
    // positions found in `current` stay valid in `entries`.
    if (oldDefaults.GetCount() == newDefaults.GetCount()) {
        std::vector<std::string> entries = current.entries();
        for (int i = 0; i < oldDefaults.GetCount(); ++i) {
            const int found = current.Find(oldDefaults.GetAt(i));
            if (found >= 0)
                entries[static_cast<std::size_t>(found)] = newDefaults.GetAt(i);
            else
                entries.push_back(newDefaults.GetAt(i));
        }
        for (const std::string &entry : entries)
            result.AddPaths(entry);
    } else {
        // Counts differ, for instance, when one executable is not found on PATH. No pairing is
        // possible then, so the new defaults go first and the remaining user folders follow.
        current.RemoveListed(oldDefaults);
        result = newDefaults;
        result.AddList(current);
    }
    const PathOptionEntry entry = pathOptionEntry(vendor, tool, newExecutable);
    // Stripping goes by the old executable's entry, as the flags still hold its option, while the
    // new text is written with the new executable's format.
    return StripPathOption(vendor, tool, oldExecutable, flags)
           + FormatPathOption(result, entry.optionPerFolder, entry.format);
}

int GetRaisonanceIdeVersion(const std::string &executable)
{
    std::string kit;
    if (!ReadRegistryString("HKEY_LOCAL_MACHINE",
                            "SOFTWARE\\Raisonance\\Ride7\\Default Directories", "RKitBin",
                            kit))
        return 6;
    const std::string folder = withoutTrailingSeparators(folderKeepingSeparators(executable));
    // Both folders lose their trailing separators before the comparison. A bare name has no folder
    // and therefore counts as 6, even when the program is on PATH.
    return !folder.empty() && platform::FoldersEqual(folder, withoutTrailingSeparators(kit)) ? 7
                                                                                             : 6;
}

bool ReadRegistryString(const std::string &rootKey, const std::string &subKey,
                        const std::string &valueName, std::string &out)
{
    // Registry names compare ignoring case; a value of 260 bytes or more did not fit the read.
    using platform::lowerAscii;
    if (lowerAscii(rootKey) != "hkey_local_machine")
        return false;
    const ToolChainEnvironment &environment = toolChainEnvironment();
    // Null means that the name is neither of the two known values, as opposed to a known value
    // that is absent. Both cases return false and leave `out` unchanged.
    const std::optional<std::string> *value = nullptr;
    if (lowerAscii(subKey) == "software\\iar systems\\embedded workbench\\4.05"
        && lowerAscii(valueName) == "lastinstallpath")
        value = &environment.iarInstallPath;
    else if (lowerAscii(subKey) == "software\\raisonance\\ride7\\default directories"
             && lowerAscii(valueName) == "rkitbin")
        value = &environment.ride7KitBin;
    if (!value || !*value || (*value)->size() >= 260)
        return false;
    out = **value;
    return true;
}

} // namespace qm::toolchain
