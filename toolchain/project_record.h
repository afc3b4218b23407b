#pragma once

#include "toolchain/project_build_config.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {

// The project record's own rules: creation with defaults, groups, build lists and the search of
// project files by name. The frame refreshes the tree and marks the project modified after a
// call that reports a change.

/// The frame's settings a new record copies.
struct FrameSettings
{
    uint8_t debugInterface = 1;
    uint8_t adapterKind = 3;
    uint8_t usbAdapterPower = 0;
    uint8_t devicesBeforeTarget = 0, devicesAfterTarget = 0;
    uint16_t irBitsBeforeTarget = 0, irBitsAfterTarget = 0;
};

/// The tool choice the frame remembers between projects; vendor -1 before the first project.
struct RememberedTools
{
    int vendor = -1;
    std::string assembler, compiler, linker;
};

/// The vendor a record made with defaults takes: the remembered one, SDCC before the first use.
int newRecordVendor(int rememberedVendor);

/// A new record. With defaults the remembered tool choice is applied (SDCC from PATH on first
/// use, which also updates `remembered`) and the vendor's tool defaults are filled; HI-TECH PRO
/// mode goes to `proMode`, the linker's folder (the tool dialogs' folder) to `linkerFolder`.
std::unique_ptr<ProjectBuildConfig> NewBuildConfig(bool withDefaults, const FrameSettings &frame,
                                                   RememberedTools &remembered,
                                                   bool *proMode = nullptr,
                                                   std::string *linkerFolder = nullptr);

/// Group by name ignoring case; nullptr when none.
ProjectGroup *FindProjectGroup(ProjectBuildConfig &record, const std::string &name);
ProjectGroup *FindOrAddProjectGroup(ProjectBuildConfig &record, const std::string &name);
/// Appends a new group at the end of the list.
ProjectGroup *AddProjectGroup(ProjectBuildConfig &record, const std::string &name);
bool IsFileInGroup(const ProjectGroup &group, const std::string &path);
/// An empty group name adds to the top-level files. The group takes `flags`. Returns 1.
int AddFileToGroup(ProjectBuildConfig &record, const std::string &group, const std::string &path,
                   uint32_t flags);
/// Removes the group of exactly that name; one that holds files asks first and takes its files
/// out of the project. False only when the user said No.
bool RemoveProjectGroup(ProjectBuildConfig &record, const std::string &name, bool proMode);

/// The object file a source links as: its folder and name with the object extension (none for
/// "no extension"; ".p1" for a C file of a HI-TECH PRO project).
std::string objectPathFor(const ProjectBuildConfig &record, const std::string &source,
                          bool proMode);
bool isAssemblySource(const std::string &path);
bool isCSource(const std::string &path);

/// Adds a project file to the build lists: 1 when it is in the build now, 0 (after a message)
/// when the file is not in the project or is no assembly or C source. A file already in the
/// build is left as it is.
int AddFileToBuild(ProjectBuildConfig &record, const std::string &path, bool proMode);
/// True when the file was found in the project (its lists may have changed).
bool RemoveFileFromBuild(ProjectBuildConfig &record, const std::string &path, bool proMode);
/// Takes the file out of every list and group; true when the project held it. The frame closes
/// its documents.
bool RemoveFileFromProject(ProjectBuildConfig &record, const std::string &path, bool proMode);
bool IsFileInBuild(const ProjectBuildConfig &record, const std::string &path);
/// First exact match removed; true when there was one.
bool RemoveFromList(std::vector<std::string> &list, const std::string &text);
/// Appended unless an exact match is there; true when appended.
bool AddToListOnce(std::vector<std::string> &list, const std::string &text);
/// Drops the object's code bank: only its own entry for Keil and Raisonance, the whole map for
/// the other vendors.
void RemoveBankAssignment(ProjectBuildConfig &record, const std::string &objectPath);

/// A project file by name: an absolute path (drive letter or POSIX) comes back as it is; else
/// the top-level files and then each group's files are searched for an entry whose name (and
/// extension, when the name has one) equals the name ignoring case.
bool FindProjectFile(const ProjectBuildConfig *record, const std::string &name, std::string &out);
/// The project's own entry of a file, for every lookup that must find the project's file: a
/// path is the entry of that path (exactly, else ignoring case), a bare name the entry that
/// FindProjectFile finds. Empty when the project does not list the file.
std::optional<std::string> ProjectFileEntry(const ProjectBuildConfig *record,
                                            const std::string &file);
/// The source file a module of the loaded object was built from, as the disk spells it: the
/// project entry the module names (ignoring case), or, for a module named without an extension
/// (SDCC names a module after its source's base name), the source entry of that base name; else
/// the module's name in the workspace's folder.
std::string FindModuleSource(const ProjectBuildConfig &record, const std::string &module);
/// The existing file a debug record or symbol file names, relative to `reference` (the file
/// that named it) or found through the project; false when no candidate exists.
bool ResolveSourcePath(const ProjectBuildConfig *record, const std::string &reference,
                       const std::string &name, std::string &out);

} // namespace qm::toolchain
