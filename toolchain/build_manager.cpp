/*
 * Owns the open project's build record and the road that builds it, and forwards the build
 * commands to that road. The road sees the record through a raw pointer, so setting and taking the
 * record happens here, where both are kept in step. Calls on files and groups go to free functions
 * that work on the record; without a record they change nothing. `snapshot` gathers the state of
 * the road, the record and the user tools into plain values.
 */
#include "build_manager.h"

#include "toolchain/build_host.h"
#include "toolchain/build_road.h"

namespace qm::toolchain {

// The road keeps a reference to the silent host. m_nullHost is declared before m_road, so it is
// built before the road and destroyed after it.
BuildManager::BuildManager()
    : m_nullHost(std::make_unique<SilentBuildHost>())
    , m_road(std::make_unique<BuildRoad>(*m_nullHost))
{ }

BuildManager::BuildManager(BuildHost &host)
    : m_road(std::make_unique<BuildRoad>(host))
{ }

// By default members go in reverse order of declaration, which would free m_record while the road
// still points at it.
BuildManager::~BuildManager()
{
    // The road may still wait for a tool (the program closing): it ends before the record.
    m_road.reset();
}

void BuildManager::setRecord(std::unique_ptr<ProjectBuildConfig> record)
{
    // The old record is freed by this line, so the road must get the new pointer before anything
    // else uses it.
    m_record = std::move(record);
    m_road->setRecord(m_record.get());
}

std::unique_ptr<ProjectBuildConfig> BuildManager::takeRecord()
{
    // The road lets go first; the move then leaves m_record null, and later queries answer as for
    // no record.
    m_road->setRecord(nullptr);
    return std::move(m_record);
}

ProjectBuildConfig &BuildManager::GetBuildConfig(const FrameSettings &frame,
                                                 RememberedTools &remembered)
{
    if (!m_record) {
        bool pro = false;
        std::string linkerFolder;
        // NewBuildConfig gets `pro` and `linkerFolder` by pointer, so they are read after this
        // call. When a record exists already, `frame` and `remembered` are not used.
        setRecord(NewBuildConfig(true, frame, remembered, &pro, &linkerFolder));
        m_road->setProMode(pro);
        m_folders.SetRememberedFolder(linkerFolder, 1);
    }
    return *m_record;
}

void BuildManager::setUserToolHost(UserToolRunner::Host &host)
{
    m_userToolRunner = std::make_unique<UserToolRunner>(host);
}

std::optional<std::string> BuildManager::browseSource() const
{
    if (!m_record || m_record->toolChainType != KeilVendor)
        return std::nullopt;
    return m_record->outputFile;
}

void BuildManager::resetSession()
{
    m_buildDefined = false;
}

BuildSnapshot BuildManager::snapshot() const
{
    BuildSnapshot s;
    s.building = m_road->isBuilding();
    s.buildAbort = m_road->abortRequested();
    s.hasRecord = m_record != nullptr;
    s.vendor = projectVendor();
    s.buildDefined = m_buildDefined;
    s.userToolCount = static_cast<int>(m_userTools.tools().size());
    // The runner is null until `setUserToolHost`, which counts as no tool running.
    s.userToolRunning = m_userToolRunner && m_userToolRunner->isRunning();
    return s;
}

void BuildManager::BuildMake()
{
    m_road->BuildMake();
}

void BuildManager::Rebuild()
{
    m_road->Rebuild();
}

void BuildManager::AssembleCompile(const std::string &path)
{
    m_road->AssembleCompile(path);
}

void BuildManager::RequestBuildAbort()
{
    m_road->RequestBuildAbort();
}

void BuildManager::terminateRunningTool()
{
    m_road->terminateRunningTool();
}

bool BuildManager::isBuilding() const
{
    return m_road->isBuilding();
}

bool BuildManager::lastBuildSucceeded() const
{
    return m_road->lastBuildSucceeded();
}

void BuildManager::setProMode(bool pro)
{
    m_road->setProMode(pro);
}

bool BuildManager::proMode() const
{
    return m_road->proMode();
}

void BuildManager::setBackupCount(uint32_t count)
{
    m_road->setBackupCount(count);
}

int BuildManager::AddFileToGroup(const std::string &group, const std::string &path,
                                 uint32_t flags)
{
    // The `toolchain::` is needed: inside the class the plain name finds this method, not the free
    // function.
    return m_record ? toolchain::AddFileToGroup(*m_record, group, path, flags) : 0;
}

ProjectGroup *BuildManager::FindOrAddProjectGroup(const std::string &name)
{
    return m_record ? toolchain::FindOrAddProjectGroup(*m_record, name) : nullptr;
}

ProjectGroup *BuildManager::GetProjectGroups() const
{
    return m_record ? m_record->firstGroup.get() : nullptr;
}

bool BuildManager::RemoveProjectGroup(const std::string &name)
{
    // With no record the answer is true, while the file removals below give false.
    return !m_record || toolchain::RemoveProjectGroup(*m_record, name, proMode());
}

int BuildManager::AddFileToBuild(const std::string &path)
{
    // A result of 1 marks the build as defined; another result leaves the flag as it was and comes
    // back as 0.
    if (!m_record || toolchain::AddFileToBuild(*m_record, path, proMode()) != 1)
        return 0;
    m_buildDefined = true;
    return 1;
}

bool BuildManager::RemoveFileFromBuild(const std::string &path)
{
    return m_record && toolchain::RemoveFileFromBuild(*m_record, path, proMode());
}

bool BuildManager::RemoveFileFromProject(const std::string &path)
{
    return m_record && toolchain::RemoveFileFromProject(*m_record, path, proMode());
}

bool BuildManager::IsFileInBuild(const std::string &path) const
{
    return m_record && toolchain::IsFileInBuild(*m_record, path);
}

std::optional<std::string> BuildManager::projectFile(const std::string &file) const
{
    return ProjectFileEntry(m_record.get(), file);
}

bool BuildManager::ResolveSourcePath(const std::string &reference, const std::string &name,
                                     std::string &out) const
{
    return toolchain::ResolveSourcePath(m_record.get(), reference, name, out);
}

LocateResult BuildManager::locateBuildError(const std::string &activeDocument,
                                            const std::string &clicked, const std::string &above,
                                            const std::string &upwardFile) const
{
    return LocateBuildError(m_record.get(), activeDocument, clicked, above, upwardFile);
}

ProjectTreeLayout BuildManager::projectTree() const
{
    return m_record ? projectTreeLayout(*m_record) : ProjectTreeLayout{};
}

} // namespace qm::toolchain
