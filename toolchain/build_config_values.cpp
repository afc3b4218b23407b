/*
 * Prepares a project's build settings for editing and takes the edited values back.
 * prepareBuildConfigValues first completes the record and then copies it into plain values,
 * turning its integer flags into bools; storeBuildConfigValues does the reverse. The path helpers
 * derive the defaults from the workspace and linker paths.
 */
#include "build_config_values.h"

#include "toolchain/project_build_config.h"
#include "toolchain/tool_vendor.h"

#include "platform/paths.h"

#include <filesystem>

namespace qm::toolchain {

std::string StripExtension(const std::string &path)
{
    if (path.empty())
        return {};
    const platform::PathParts parts = platform::splitPath(path);
    return parts.drive + parts.folder + parts.name;
}

std::optional<std::string> DefaultHexGenerator(const std::string &linkerPath)
{
    if (linkerPath.empty())
        return std::nullopt;
    const platform::PathParts parts = platform::splitPath(linkerPath);
    const std::string candidate = platform::MakePath(parts.drive, parts.folder, "oh51",
                                                     parts.extension);
    std::error_code ec;
    // The overload with an error code returns false for a path that cannot be examined, where the
    // other one would throw.
    if (!std::filesystem::is_regular_file(platform::toNativePath(candidate), ec))
        return std::nullopt;
    return candidate;
}

std::string PlaceInWorkspaceFolder(const std::string &path, const std::string &workspacePath)
{
    const platform::PathParts parts = platform::splitPath(path);
    if (!parts.drive.empty() || !parts.folder.empty())
        return path;
    const platform::PathParts workspace = platform::splitPath(workspacePath);
    return platform::MakePath(workspace.drive, workspace.folder, parts.name, parts.extension);
}

BuildConfigValues prepareBuildConfigValues(ProjectBuildConfig &record, bool runToMain)
{
    // Defaults go into the record itself, so they remain there even when no store follows.
    if (record.outputFile.empty())
        record.outputFile = StripExtension(record.workspacePath);
    // This comes after the default name, which has just lost its extension: with ".omf" required,
    // a workspace "demo.x" gives "demo" and then "demo.omf".
    const std::string required = toolVendor(record.toolChainType).requiredOutputExtension();
    if (!required.empty() && record.outputFile.find(required) == std::string::npos)
        record.outputFile += required;
    if (record.hexGenerator.empty()) {
        if (std::optional<std::string> generator = DefaultHexGenerator(record.linkerPath))
            record.hexGenerator = *generator;
    }
    BuildConfigValues v;
    v.makeFile = record.makeFile;
    v.outputFile = record.outputFile;
    v.hexGenerator = record.hexGenerator;
    v.objectExtension = record.objectExtension;
    v.download = record.downloadAfterBuild != 0;
    v.autoSave = record.autoSave != 0;
    v.runToMain = runToMain;
    v.useMake = record.useMake != 0;
    v.generateHex = record.generateHex != 0;
    return v;
}

void storeBuildConfigValues(ProjectBuildConfig &record, const BuildConfigValues &values,
                            bool &runToMain)
{
    record.useMake = values.useMake ? 1 : 0;
    record.outputFile = values.outputFile;
    record.downloadAfterBuild = values.download ? 1 : 0;
    record.autoSave = values.autoSave ? 1 : 0;
    runToMain = values.runToMain;
    record.objectExtension = values.objectExtension;
    if (values.useMake)
        record.makeFile = values.makeFile;
    // An empty name is left empty, since placing it would turn it into the bare workspace folder.
    // The next prepare then derives the default again.
    if (!record.outputFile.empty())
        record.outputFile = PlaceInWorkspaceFolder(record.outputFile, record.workspacePath);
    record.generateHex = values.generateHex ? 1 : 0;
    record.hexGenerator = values.hexGenerator;
}

} // namespace qm::toolchain
