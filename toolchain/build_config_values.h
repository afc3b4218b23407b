#pragma once

#include <optional>
#include <string>

namespace qm::toolchain {

struct ProjectBuildConfig;

// Target Build Configuration without its dialog: the values the dialog edits, the defaults
// the record gets before it is shown and the copy back after OK.

struct BuildConfigValues
{
    std::string makeFile;
    std::string outputFile;
    std::string hexGenerator;
    std::string objectExtension; ///< not shown; carried to the build definition
    bool download = false;
    bool autoSave = false;
    bool runToMain = false;
    bool useMake = false;
    bool generateHex = false;
};

/// Drive, folder and name of the path without its extension; empty for an empty path.
std::string StripExtension(const std::string &path);
/// "oh51" with the linker's extension in the linker's folder, when that file exists.
std::optional<std::string> DefaultHexGenerator(const std::string &linkerPath);
/// A bare file name goes into the workspace file's folder; a path with a drive or a folder
/// stays as it is.
std::string PlaceInWorkspaceFolder(const std::string &path, const std::string &workspacePath);

/// Fills the record's defaults the dialog shows (an output file named after the workspace,
/// ".omf" for HI-TECH, the hex generator beside the linker) and returns the dialog's values.
BuildConfigValues prepareBuildConfigValues(ProjectBuildConfig &record, bool runToMain);
/// After OK: the values go back into the record (the batch file only when it is used; a bare
/// output name into the workspace folder) and `runToMain` takes the option.
void storeBuildConfigValues(ProjectBuildConfig &record, const BuildConfigValues &values,
                            bool &runToMain);

} // namespace qm::toolchain
