#pragma once

#include "toolchain/dialog_folders.h"
#include "toolchain/error_locator.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"
#include "toolchain/project_tree_layout.h"
#include "toolchain/user_tools.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {

class BuildHost;
class BuildRoad;

// What the command rules read of the build.
struct BuildSnapshot
{
    bool building = false; ///< a build command runs (its tools, its waits)
    bool buildAbort = false;
    bool hasRecord = false; ///< the project build record exists
    int vendor = -1; ///< the record's tool-chain type, -1 without a record
    bool buildDefined = false; ///< the project defines a build
    int userToolCount = 0;
    bool userToolRunning = false;
};

// The build of the open project: the project build record, the build road that builds it and
// the build's run state. User-interface thread only.
class BuildManager
{
public:
    static constexpr int KeilVendor = 0;

    /// Without a host the build's output goes nowhere (tests of the record alone).
    BuildManager();
    /// `host` outlives the manager.
    explicit BuildManager(BuildHost &host);
    ~BuildManager();
    BuildManager(const BuildManager &) = delete;
    BuildManager &operator=(const BuildManager &) = delete;

    ProjectBuildConfig *record() const { return m_record.get(); }
    void setRecord(std::unique_ptr<ProjectBuildConfig> record);
    // Hands the record over (the project is closed); null without one.
    std::unique_ptr<ProjectBuildConfig> takeRecord();
    /// The record, created with defaults when there is none. `remembered` is the frame's tool
    /// choice between projects (updated on first use).
    ProjectBuildConfig &GetBuildConfig(const FrameSettings &frame, RememberedTools &remembered);

    /// The record's tool-chain type, -1 without a record.
    int projectVendor() const { return m_record ? m_record->toolChainType : -1; }
    void setBuildDefined(bool defined) { m_buildDefined = defined; }
    bool buildDefined() const { return m_buildDefined; }
    /// The workspace file of the record; null without a record.
    const std::string *workspacePath() const
    {
        return m_record ? &m_record->workspacePath : nullptr;
    }
    /// The file that holds the browse records: the linker's absolute output, with the Keil tool
    /// chain only (the others write none).
    std::optional<std::string> browseSource() const;

    // A new project's session: no build runs and none is defined.
    void resetSession();

    BuildSnapshot snapshot() const;

    // The build commands; each returns when its last tool has ended.
    BuildRoad &road() { return *m_road; }
    void BuildMake();
    void Rebuild();
    void AssembleCompile(const std::string &path);
    /// Stop Build and the cancel of the build's dialogs: the running tool finishes, nothing
    /// runs after it.
    void RequestBuildAbort();
    /// The program is closing: the running tool's process group is ended now.
    void terminateRunningTool();
    bool isBuilding() const;
    bool lastBuildSucceeded() const;
    void setProMode(bool pro);
    bool proMode() const;
    void setBackupCount(uint32_t count);

    DialogFolders &dialogFolders() { return m_folders; }

    /// The user tools of the Tools menu, loaded at start-up from their file.
    UserToolList &userTools() { return m_userTools; }
    /// Made once the host exists; `host` outlives the manager. A running tool's group ends
    /// with the manager.
    void setUserToolHost(UserToolRunner::Host &host);
    /// Null before setUserToolHost.
    UserToolRunner *userToolRunner() const { return m_userToolRunner.get(); }

    // The record's files and groups; without a record nothing is found and nothing changes.
    // A call that changes the record marks the build defined as the record's rules say; the
    // caller refreshes the tree and marks the project modified.
    int AddFileToGroup(const std::string &group, const std::string &path, uint32_t flags);
    ProjectGroup *FindOrAddProjectGroup(const std::string &name);
    ProjectGroup *GetProjectGroups() const;
    bool RemoveProjectGroup(const std::string &name);
    int AddFileToBuild(const std::string &path);
    bool RemoveFileFromBuild(const std::string &path);
    bool RemoveFileFromProject(const std::string &path);
    bool IsFileInBuild(const std::string &path) const;
    /// The project's entry of a file or bare name (see ProjectFileEntry): the one query of the
    /// breakpoints, the PC's source lookup and the File View.
    std::optional<std::string> projectFile(const std::string &file) const;
    bool ResolveSourcePath(const std::string &reference, const std::string &name,
                           std::string &out) const;
    /// What a double-click on a Build-pane line does; see LocateBuildError.
    LocateResult locateBuildError(const std::string &activeDocument, const std::string &clicked,
                                  const std::string &above, const std::string &upwardFile) const;
    /// The tree of the record; empty without one. An unsaved project keeps its empty
    /// workspace path (a save then asks for a name) and shows as "New_Project".
    ProjectTreeLayout projectTree() const;

private:
    std::unique_ptr<BuildHost> m_nullHost;
    std::unique_ptr<BuildRoad> m_road;
    std::unique_ptr<ProjectBuildConfig> m_record;
    DialogFolders m_folders;
    bool m_buildDefined = false;
    UserToolList m_userTools{userToolsFilePath()};
    std::unique_ptr<UserToolRunner> m_userToolRunner;
};

} // namespace qm::toolchain
