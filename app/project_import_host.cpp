#include "app/project_import_host_p.h"

#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/connect_commands.h"
#include "app/ide_settings.h"
#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "toolchain/build_manager.h"
#include "toolchain/tool_defaults.h"

namespace qm::app {

bool FrameProjectImportHost::closeProject()
{
    return m_parts.buildCommands.CloseProject();
}

toolchain::ProjectBuildConfig &FrameProjectImportHost::buildConfig()
{
    return m_parts.buildCommands.buildConfig();
}

void FrameProjectImportHost::fillToolDefaults(toolchain::ProjectBuildConfig &record)
{
    bool pro = false;
    toolchain::FillToolDefaults(record, &pro);
    m_parts.build.setProMode(pro);
}

void FrameProjectImportHost::setPartNumberText(const std::string &text)
{
    m_parts.buildCommands.setPartNumberText(text);
}

void FrameProjectImportHost::selectDebugInterface(int selector)
{
    m_parts.connect.SelectDebugInterface(selector);
}

void FrameProjectImportHost::setAdapterSerialNumber(const std::string &serial)
{
    m_parts.settings.adapterSerialNumber = serial;
    adapter::AdapterConnection &adapter = m_parts.adapter;
    adapter::AdapterSettings settings = adapter.settings();
    settings.rememberedSerial = serial;
    adapter.setSettings(settings);
}

int FrameProjectImportHost::addFileToGroup(const std::string &group, const std::string &path,
                                           std::uint32_t flags)
{
    return m_parts.build.AddFileToGroup(group, path, flags);
}

int FrameProjectImportHost::addFileToBuild(const std::string &path, bool refresh)
{
    return m_parts.buildCommands.addFileToBuild(path, refresh);
}

void FrameProjectImportHost::refreshProjectTree()
{
    m_parts.buildCommands.refreshProjectTree();
}

void FrameProjectImportHost::markProjectModified()
{
    m_parts.buildCommands.markProjectModified();
}

bool FrameProjectImportHost::saveWorkspaceTo(const std::string &path)
{
    return m_parts.documents.workspaceManager().saveToPath(path);
}

bool FrameProjectImportHost::saveWorkspaceAs()
{
    return m_parts.documents.workspaceManager().saveAs();
}

void FrameProjectImportHost::initDialogFoldersFromProject()
{
    m_parts.build.dialogFolders().InitDialogFoldersFromProject(
        m_parts.build.record());
}

} // namespace qm::app
