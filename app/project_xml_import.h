#pragma once

#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {
struct ProjectBuildConfig;
} // namespace qm::toolchain

namespace qm::app {

// A project described by a ".wsx" file that another tool writes, read whole and checked
// before anything changes; the import then builds the project from it and saves it at once.

struct ImportedFile
{
    std::string path; ///< native, resolved against the .wsx file's folder
    bool build = false;
};

struct ImportedGroup
{
    std::string name; ///< empty: the top level of the project
    bool collapsed = false;
    std::vector<ImportedFile> files;
};

/// Each member is absent when its element is (or, but for the part number, has no text).
struct ProjectXmlDescription
{
    std::optional<std::string> workspaceName; ///< native path ending in ".wsp"
    std::optional<std::string> partNumber;    ///< empty when the element has no text
    std::optional<int> vendor;                ///< 0-6
    std::optional<std::string> assembler, assemblerFlags;
    std::optional<std::string> compiler, compilerFlags;
    std::optional<std::string> linker, linkerFlags;
    std::optional<int> debugInterface;        ///< 0 JTAG, 1 C2
    std::optional<std::string> adapterSerial;
    std::vector<ImportedGroup> groups;
};

inline constexpr std::size_t kImportPathCapacity = 259;
inline constexpr std::size_t kImportFlagCapacity = 8191;

/// Reads and checks the file. The message is the one the user sees: "The project file
/// \"<path>\" could not be imported: <reason>", the reason naming the parser's error and line
/// or the element at fault.
Result<ProjectXmlDescription> readProjectXml(const std::string &path,
                                             std::size_t serialCapacity);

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
int applyProjectXml(const ProjectXmlDescription &description, ProjectImportHost &host);

/// The whole import: read and check (saying why a file is refused, with nothing changed), ask
/// before a workspace file is replaced, then apply. 1 when a project was built.
int ImportProjectXml(const std::string &path, ProjectImportHost &host,
                     std::size_t serialCapacity);

} // namespace qm::app
