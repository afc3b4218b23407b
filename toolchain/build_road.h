#pragma once

#include "toolchain/project_build_config.h"
#include "toolchain/tool_process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::toolchain {

class BuildHost;

/// The names of the last tool step, read by the single-file download.
struct BuildStepNames
{
    std::string lastAssembled; ///< emptied by a compile or link step
    std::string lastCompiled;
    std::string objectPath; ///< the source with ".obj" (assembly) or ".hex" (compile)
    std::string listingPath; ///< the source with ".lst"
};

// The build road: Build/Make, Rebuild, Assemble/Compile and Stop Build, their steps and the
// link, for the Keil, Raisonance and Tasking road and the Dunfield, HI-TECH, SDCC and IAR
// drivers. Every step resolves its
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
    void setRecord(ProjectBuildConfig *record) { m_record = record; }
    ProjectBuildConfig *record() const { return m_record; }
    void setProMode(bool pro) { m_proMode = pro; }
    bool proMode() const { return m_proMode; }
    /// The file backup setting: how many numbered backups of the output a link keeps.
    void setBackupCount(uint32_t count) { m_backupCount = count; }
    /// Where the Dunfield console stub lives; by default "IDEfiles/MC/BIN" beside the program.
    void setDunfieldStubFolder(const std::string &folder) { m_stubFolder = folder; }
    /// How long one tool run may take before its process group is ended; -1 waits for ever.
    void setToolTimeoutMs(int ms) { m_toolTimeoutMs = ms; }
    /// Ten minutes: far beyond any 8051 compile or link, short of a hang nobody notices.
    static constexpr int kDefaultToolTimeoutMs = 10 * 60 * 1000;

    // State the update rules and other subsystems read.
    /// True for the whole of a build command, so the build commands stay disabled.
    bool isBuilding() const { return m_commandDepth > 0 || m_inProgress; }
    bool buildInProgress() const { return m_inProgress; }
    bool abortRequested() const { return m_abort; }
    bool stopRequested() const { return m_stopped; }
    bool lastBuildSucceeded() const { return m_lastSucceeded; }
    const BuildStepNames &stepNames() const { return m_names; }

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
    struct RunSpec;
    struct DriverStep;
    class CommandScope;
    class StepScope;

    int vendor() const;
    bool runTool(const RunSpec &spec);
    std::string resolveOrReport(const std::string &executable, const char *missingFormat);
    bool guardSources(const std::vector<std::string> &paths);
    bool deleteAll(const std::vector<std::string> &paths);
    bool hasBuildFiles() const;
    bool prepareOutputFile(const char *defaultExtension);

    bool classicTranslate(const std::string &path, bool clearPanes, bool compile);
    bool classicLink();
    /// Writes "brwlink.txt" in the folder and runs the linker on it there.
    bool linkThroughCommandFile(const std::string &program, const std::string &folder,
                                const std::string &text, bool blankLineFirst);
    /// The link's output into the Build pane, or its cancel text; false when it was cancelled.
    bool finishLink(const std::string &tmpOut);
    bool driverTranslate(const std::string &path, bool clearPanes, bool compile,
                         const DriverStep &spec);
    bool sdccTranslate(const std::string &path, bool clearPanes, bool compile);
    bool sdccLink();
    bool hitechTranslate(const std::string &path, bool clearPanes, bool compile);
    bool hitechLink();
    bool iarTranslate(const std::string &path, bool clearPanes, bool compile);
    bool iarLink();
    /// "--Chip=none" takes the connected part's name, in the record too.
    std::string withChip(std::string &flags);
    /// The output folder made ready for a link: default name, numbered backup, old files
    /// deleted; empty (with the abort flag set) when the link cannot go on.
    std::string prepareLinkOutput(const char *defaultExtension,
                                  const std::vector<const char *> &oldExtensions,
                                  const std::vector<std::string> &oldFiles);
    struct DunfieldTool;
    bool dunfieldCompile(const std::string &path, bool clearPanes);
    bool dunfieldAssemble(const std::string &path, bool clearPanes, bool runMapper);
    bool dunfieldRun(const DunfieldTool &tool, const std::string &path, bool clearPanes);
    bool dunfieldLink();
    std::string dunfieldStubFolder() const;
    std::string findDunfieldStub() const;
    void ScanDunfieldListing(const std::string &source);
    /// A project record to build.
    bool driverReady();

    BuildHost &m_host;
    ProjectBuildConfig *m_record = nullptr;
    ToolProcess m_process;
    BuildStepNames m_names;
    bool m_proMode = false;
    uint32_t m_backupCount = 1;
    int m_toolTimeoutMs = kDefaultToolTimeoutMs;
    std::string m_stubFolder;
    int m_commandDepth = 0;
    bool m_inProgress = false;
    bool m_abort = false;
    bool m_stopped = false;
    bool m_rebuildAll = false;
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
