#pragma once

#include "toolchain/project_xml.h"

#include <cstdint>
#include <string>

namespace qm::toolchain {
struct ProjectBuildConfig;
} // namespace qm::toolchain

namespace qm::app {

// What the import calls on the frame, in the order of its steps. User-interface thread only.
class ProjectImportHost
{
public:
    virtual ~ProjectImportHost() = default;
    /// Closes the open project with its save questions; false when the user cancelled.
    virtual bool closeProject() = 0;
    /// The project record, made with defaults when there is none.
    virtual toolchain::ProjectBuildConfig &buildConfig() = 0;
    /// The vendor's flags, templates and error formats, with HI-TECH's PRO mode.
    virtual void fillToolDefaults(toolchain::ProjectBuildConfig &record) = 0;
    virtual void setPartNumberText(const std::string &text) = 0;
    /// 0 JTAG, 1 C2: the frame's selector.
    virtual void selectDebugInterface(int selector) = 0;
    virtual void setAdapterSerialNumber(const std::string &serial) = 0;
    virtual int addFileToGroup(const std::string &group, const std::string &path,
                               std::uint32_t flags) = 0;
    /// Reports a file it cannot add; the import goes on.
    virtual int addFileToBuild(const std::string &path, bool refresh) = 0;
    virtual void refreshProjectTree() = 0;
    virtual void markProjectModified() = 0;
    /// The workspace written to that path; false when it could not be.
    virtual bool saveWorkspaceTo(const std::string &path) = 0;
    /// Save As: the user picks the path; false on Cancel.
    virtual bool saveWorkspaceAs() = 0;
    virtual void initDialogFoldersFromProject() = 0;
};

/// Builds the project the description holds: close, record, settings, groups, save. 1 when a
/// project was built, 0 when the close was cancelled.
int applyProjectXml(const toolchain::ProjectXmlDescription &description, ProjectImportHost &host);

/// The whole import: read and check (saying why a file is refused, with nothing changed), ask
/// before a workspace file is replaced, then apply. 1 when a project was built.
int ImportProjectXml(const std::string &path, ProjectImportHost &host,
                     std::size_t serialCapacity);

} // namespace qm::app
