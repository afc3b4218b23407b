#include "app/project_import_host_p.h"

#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/connect_commands.h"
#include "app/main_frame.h"
#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "toolchain/build_manager.h"
#include "toolchain/tool_defaults.h"

namespace qm::app {

bool FrameProjectImportHost::closeProject()
{
    return m_frame.buildCommands().CloseProject();
}

toolchain::ProjectBuildConfig &FrameProjectImportHost::buildConfig()
{
    return m_frame.buildCommands().buildConfig();
}

void FrameProjectImportHost::fillToolDefaults(toolchain::ProjectBuildConfig &record)
{
    bool pro = false;
    toolchain::FillToolDefaults(record, &pro);
    m_frame.buildManager().setProMode(pro);
}

void FrameProjectImportHost::setPartNumberText(const std::string &text)
{
    m_frame.buildCommands().setPartNumberText(text);
}

void FrameProjectImportHost::selectDebugInterface(int selector)
{
    m_frame.connectCommands().SelectDebugInterface(selector);
}

void FrameProjectImportHost::setAdapterSerialNumber(const std::string &serial)
{
    m_frame.settings().adapterSerialNumber = serial;
    adapter::AdapterConnection &adapter = m_frame.adapterConnection();
    adapter::AdapterSettings settings = adapter.settings();
    settings.rememberedSerial = serial;
    adapter.setSettings(settings);
}

int FrameProjectImportHost::addFileToGroup(const std::string &group, const std::string &path,
                                           std::uint32_t flags)
{
    return m_frame.buildManager().AddFileToGroup(group, path, flags);
}

int FrameProjectImportHost::addFileToBuild(const std::string &path, bool refresh)
{
    return m_frame.buildCommands().addFileToBuild(path, refresh);
}

void FrameProjectImportHost::refreshProjectTree()
{
    m_frame.buildCommands().refreshProjectTree();
}

void FrameProjectImportHost::markProjectModified()
{
    m_frame.buildCommands().markProjectModified();
}

bool FrameProjectImportHost::saveWorkspaceTo(const std::string &path)
{
    return m_frame.documents().workspaceManager().saveToPath(path);
}

bool FrameProjectImportHost::saveWorkspaceAs()
{
    return m_frame.documents().workspaceManager().saveAs();
}

void FrameProjectImportHost::initDialogFoldersFromProject()
{
    m_frame.buildManager().dialogFolders().InitDialogFoldersFromProject(
        m_frame.buildManager().record());
}

} // namespace qm::app
