#pragma once

#include "app/project_xml_import.h"

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class BuildCommands;
class ConnectCommands;
struct IdeSettings;

// The import's calls on the project record, the build commands, the connection and the
// workspace.
class FrameProjectImportHost final : public ProjectImportHost
{
public:
    struct Parts
    {
        BuildCommands &buildCommands;
        toolchain::BuildManager &build;
        ConnectCommands &connect;
        IdeSettings &settings;
        adapter::AdapterConnection &adapter;
        editor::DocumentManager &documents;
    };
    explicit FrameProjectImportHost(Parts parts) : m_parts(parts) { }

    bool closeProject() override;
    toolchain::ProjectBuildConfig &buildConfig() override;
    void fillToolDefaults(toolchain::ProjectBuildConfig &record) override;
    void setPartNumberText(const std::string &text) override;
    void selectDebugInterface(int selector) override;
    void setAdapterSerialNumber(const std::string &serial) override;
    int addFileToGroup(const std::string &group, const std::string &path,
                       std::uint32_t flags) override;
    int addFileToBuild(const std::string &path, bool refresh) override;
    void refreshProjectTree() override;
    void markProjectModified() override;
    bool saveWorkspaceTo(const std::string &path) override;
    bool saveWorkspaceAs() override;
    void initDialogFoldersFromProject() override;

private:
    Parts m_parts;
};

} // namespace qm::app
