/*
 * Turns a project XML file into an open project. ImportProjectXml reads the file, checks its group
 * names and asks before an existing workspace is replaced; only then does applyProjectXml close
 * the current project and build the new one through the host. A refused file or a No therefore
 * leaves the open project as it was. Settings missing from the file are skipped, so the record
 * keeps what it had for them.
 */
#include "project_xml_import.h"

#include "editor/model/project_nodes.h"
#include "platform/message_box.h"
#include "toolchain/project_build_config.h"

#include <filesystem>

namespace qm::app {

using toolchain::ImportedFile;
using toolchain::ImportedGroup;
using toolchain::ProjectXmlDescription;

namespace {

/// The file as read, its group names checked as the workspace will store them.
Result<ProjectXmlDescription> readCheckedProjectXml(const std::string &path,
                                                    std::size_t serialCapacity)
{
    Result<ProjectXmlDescription> description = toolchain::readProjectXml(path, serialCapacity);
    if (!description)
        return description;
    // The names are checked against an empty record, not the open project's, because the import
    // closes that project.
    const toolchain::ProjectBuildConfig none;
    for (const ImportedGroup &group : description->groups) {
        if (group.name.empty())
            continue;
        const Status named = editor_model::checkProjectGroupName(group.name, none);
        if (!named)
            return makeError(toolchain::projectXmlRefusal(path, named.error()));
    }
    return description;
}

} // namespace

int applyProjectXml(const ProjectXmlDescription &d, ProjectImportHost &host)
{
    if (!host.closeProject())
        return 0;
    // The record is asked for after the close, so the settings go into the new project's record
    // and not into the one being closed.
    toolchain::ProjectBuildConfig &record = host.buildConfig();
    if (d.workspaceName)
        record.workspacePath = *d.workspaceName;
    if (d.partNumber)
        host.setPartNumberText(*d.partNumber);
    if (d.vendor) {
        record.toolChainType = *d.vendor;
        // The defaults are filled in before the tool paths and flags below are copied; in the
        // other order they could overwrite what the file says.
        host.fillToolDefaults(record);
    }
    // Each pair holds references, so the loop writes straight into the record. A missing value is
    // skipped, but one that is present and empty does replace the field.
    const std::pair<const std::optional<std::string> &, std::string &> texts[] = {
        {d.assembler, record.assemblerPath}, {d.assemblerFlags, record.assemblerFlags},
        {d.compiler, record.compilerPath},   {d.compilerFlags, record.compilerFlags},
        {d.linker, record.linkerPath},       {d.linkerFlags, record.linkerFlags},
    };
    for (const auto &[value, field] : texts) {
        if (value)
            field = *value;
    }
    if (d.debugInterface) {
        record.debugInterface = *d.debugInterface;
        host.selectDebugInterface(*d.debugInterface);
    }
    if (d.adapterSerial)
        host.setAdapterSerialNumber(*d.adapterSerial);
    for (const ImportedGroup &group : d.groups) {
        const std::uint32_t flags = group.collapsed ? 1 : 0;
        // This call with an empty path is made for each group, so a group without files reaches
        // the host too.
        host.addFileToGroup(group.name, {}, flags);
        for (const ImportedFile &file : group.files) {
            host.addFileToGroup(group.name, file.path, flags);
            if (file.build)
                host.addFileToBuild(file.path, true);
        }
    }
    host.refreshProjectTree();
    host.markProjectModified();
    // Without a name the user picks one; a Cancel leaves the project open and modified.
    if (!record.workspacePath.empty() ? host.saveWorkspaceTo(record.workspacePath)
                                      : host.saveWorkspaceAs())
        host.initDialogFoldersFromProject();
    // The result is 1 even when the save failed or was cancelled, because the project has been
    // built by then; only the dialog folders depend on the save.
    return 1;
}

int ImportProjectXml(const std::string &path, ProjectImportHost &host,
                     std::size_t serialCapacity)
{
    const Result<ProjectXmlDescription> description = readCheckedProjectXml(path, serialCapacity);
    if (!description) {
        platform::ShowMessage(description.error(), platform::Icon::Warning,
                              platform::Buttons::Ok);
        return 0;
    }
    if (const std::optional<std::string> &target = description->workspaceName) {
        std::error_code ec;
        // This overload of exists reports errors through ec and does not throw. If the check fails
        // it returns false, and the import goes on without the question.
        if (std::filesystem::exists(*target, ec)
            && platform::ShowMessage(*target + " already exists.\nDo you want to replace it?",
                                     platform::Icon::Warning, platform::Buttons::YesNo)
                   != platform::Answer::Yes)
            return 0;
    }
    return applyProjectXml(*description, host);
}

} // namespace qm::app
