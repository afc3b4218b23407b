#pragma once

#include "toolchain/tool_defaults.h"

#include "platform/path_list.h"

#include <optional>
#include <string>

namespace qm::toolchain {

// Where the tool chains are installed: the answers the Windows registry gave. Installed once at
// start-up (the application) or by a test; read by the path options and the built-in presets.
struct ToolChainEnvironment
{
    std::string programFolder; ///< holds "Inc", the environment's own header folder
    std::optional<std::string> iarInstallPath; ///< the IAR root; absent: the fixed paths
    std::optional<std::string> ride7KitBin; ///< the Ride 7 "bin" folder; absent: Ride 6
};

/// The installed environment; before any install, the program folder and nothing else.
const ToolChainEnvironment &toolChainEnvironment();
/// Installs `environment` and returns the one it replaces, for the caller to put back.
ToolChainEnvironment installToolChainEnvironment(ToolChainEnvironment environment);

// The include or library path option of one tool: a printf-style format with one "%s".
struct PathOptionEntry
{
    bool addProgramInc = false; ///< the program's "Inc" folder comes first in the defaults
    const char *defaultFolders = ""; ///< ";"-separated; %PATH% is the executable's folder
    const char *format = ""; ///< empty: the tool takes no such option
    bool optionPerFolder = false; ///< the format once per folder, else once for all
};

/// The option table row of the vendor and executable; -1 for a vendor without path options
/// (Dunfield's tools take none).
int GetPathOptionRow(int vendor, const std::string &executable);
/// The entry of the row for the tool; an empty entry for row -1.
PathOptionEntry pathOptionEntry(int vendor, ToolKind tool, const std::string &executable);

/// The tool's default folders, expanded. A folder keeps the separators of the path it is built
/// from. A bare executable name is looked up on PATH; when it is not found, its folders are
/// left out.
platform::CPathList GetDefaultToolPaths(int vendor, ToolKind tool, const std::string &executable);
std::string FormatPathOption(const platform::CPathList &folders, bool optionPerFolder,
                             const std::string &format);
/// The option for the tool's default folders; empty or beginning with a blank.
std::string BuildIncludePathOption(int vendor, ToolKind tool, const std::string &executable);
/// The folders named by every occurrence of the tool's option in the flags.
platform::CPathList ExtractOptionPaths(int vendor, ToolKind tool, const std::string &executable,
                                       const std::string &flags);
/// The flags without the tool's option, trailing white space removed.
std::string StripPathOption(int vendor, ToolKind tool, const std::string &executable,
                            const std::string &flags);
/// The flags with one option at their end: the user's folders kept, the defaults of the old
/// executable replaced by those of the new one, missing defaults added.
std::string RebuildPathOptions(int vendor, ToolKind tool, const std::string &flags,
                               const std::string &oldExecutable,
                               const std::string &newExecutable);

// Option texts in flags, shared with the option pages.
platform::CPathList ParseOptionPaths(const std::string &flags, const std::string &format);
std::string RemoveOptionText(const std::string &flags, const std::string &format);

/// 7 when the executable's folder is the Ride 7 kit folder of the environment, else 6.
int GetRaisonanceIdeVersion(const std::string &executable);
/// The two registry values the tool chains left: IAR's "LastInstallPath" and Ride 7's
/// "RKitBin", both under HKEY_LOCAL_MACHINE; false for any other and for an absent value.
bool ReadRegistryString(const std::string &rootKey, const std::string &subKey,
                        const std::string &valueName, std::string &out);

/// The folder of a path cut at its last separator, keeping its separators ("C:\RIDE\BIN\x.exe"
/// gives "C:\RIDE\BIN"); empty for a bare name.
std::string folderKeepingSeparators(const std::string &path);

} // namespace qm::toolchain
