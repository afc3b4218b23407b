#pragma once

#include "toolchain/project_build_config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::toolchain {

class BuildHost;
class BuildSteps;

/// The names of the last tool step, read by the single-file download.
struct BuildStepNames
{
    std::string lastAssembled; ///< emptied by a compile or link step
    std::string lastCompiled;
    std::string objectPath; ///< the source with ".obj" (assembly) or ".hex" (compile)
    std::string listingPath; ///< the source with ".lst"
};

// The build road: Build/Make, Rebuild, Assemble/Compile and Stop Build, and the order of their
// steps. Each compile, assembly and link is the project's tool vendor's. Every step resolves its
// files against its own folder and hands that folder to the tool: the process's current folder
// is never changed. A step succeeds only when its tool exits with a status its vendor counts as
// success; a failed or stopped step ends the build (no link, download or hex after it).
// User-interface thread only; the tools run beside it while events are handled.
class BuildRoad
{
public:
    explicit BuildRoad(BuildHost &host);
    ~BuildRoad();
    BuildRoad(const BuildRoad &) = delete;
    BuildRoad &operator=(const BuildRoad &) = delete;

    /// The project record the road builds (not owned); nullptr while no project is open.
    void setRecord(ProjectBuildConfig *record);
    ProjectBuildConfig *record() const;
    void setProMode(bool pro);
    bool proMode() const;
    /// The file backup setting: how many numbered backups of the output a link keeps.
    void setBackupCount(uint32_t count);
    /// Where the Dunfield console stub lives; by default "IDEfiles/MC/BIN" beside the program.
    void setDunfieldStubFolder(const std::string &folder);
    /// How long one tool run may take before its process group is ended; -1 waits for ever.
    void setToolTimeoutMs(int ms);
    /// Ten minutes: far beyond any 8051 compile or link, short of a hang nobody notices.
    static constexpr int kDefaultToolTimeoutMs = 10 * 60 * 1000;

    // State the update rules and other subsystems read.
    /// True for the whole of a build command, so the build commands stay disabled.
    bool isBuilding() const;
    bool buildInProgress() const;
    bool abortRequested() const;
    bool stopRequested() const { return m_stopped; }
    bool lastBuildSucceeded() const { return m_lastSucceeded; }
    const BuildStepNames &stepNames() const;

    // The commands.
    void BuildMake();
    void Rebuild();
    /// Assembles or compiles one file by its extension, whatever its object's age.
    void AssembleCompile(const std::string &path);
    /// Stop Build and the wait dialog's Cancel: the running tool finishes, nothing runs after.
    void RequestBuildAbort();
    /// The program is closing: the running tool's process group is ended now.
    void terminateRunningTool();

    // The steps, as the commands drive them.
    bool BuildProject();
    bool AssembleFile(const std::string &path, bool clearPanes);
    bool CompileFile(const std::string &path, bool clearPanes);
    bool LinkProject();
    bool RunBatchBuild();
    void GenerateHexFile();

private:
    class CommandScope;

    bool hasBuildFiles() const;

    BuildHost &m_host;
    std::unique_ptr<BuildSteps> m_steps;
    int m_commandDepth = 0;
    bool m_stopped = false;
    bool m_lastSucceeded = false;
};

/// True when a line of the tool output holds "Error"; an unreadable file holds none.
bool OutputHasError(const std::string &outputPath);

/// True when the object's ".adb" file (same folder and name) holds "$main$".
bool HasMainModuleMarker(const std::string &objectPath);
/// Puts the first entry after the head that holds the main-module marker at the head; true when
/// the list changed.
bool MoveMainModuleFirst(std::vector<std::string> &list);

} // namespace qm::toolchain
