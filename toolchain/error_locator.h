#pragma once

#include "toolchain/project_build_config.h"

#include <optional>
#include <string>

namespace qm::toolchain {

/// A file and line as a tool's message names them; `line` counts from 1 as the tools do.
struct BuildErrorLocation
{
    std::string file;
    long long line = 0;
};

/// Reads a Build-pane line the way the vendor's tools write their messages. `above` is the line
/// above it; `upwardFile` (Tasking) the file named by the nearest tool command line above.
/// Nothing when the line names no position. Any text is safe to pass.
std::optional<BuildErrorLocation> parseBuildErrorLine(int vendor, const std::string &clicked,
                                                      const std::string &above,
                                                      const std::string &upwardFile);

struct LocateResult
{
    enum class Action {
        Nothing,
        Open, ///< open `path`, push a navigation entry and mark `line`
        MarkActive, ///< mark `line` in the active view
        ScanFailed, ///< tell the user the line could not be read
    };
    Action action = Action::Nothing;
    std::string path;
    long long line = 0; ///< as the tool counts, from 1
};

inline constexpr const char *kErrorScanFailedText
    = "Error format string scan has failed!\nSupport for automatic error location not supported";

/// What a double-click on a Build-pane line does: the file is looked up among the project files
/// (an absolute path stands for itself); one that is not there but is the active document is
/// marked there. Vendor 6 (IAR) does nothing.
LocateResult LocateBuildError(const ProjectBuildConfig *record, const std::string &activeDocument,
                              const std::string &clicked, const std::string &above,
                              const std::string &upwardFile);

} // namespace qm::toolchain
