#pragma once

#include "app/project_xml_import.h"

namespace qm::app {

class CMainFrame;

// The import's calls on the frame's project record, build commands, connection and workspace.
class FrameProjectImportHost final : public ProjectImportHost
{
public:
    explicit FrameProjectImportHost(CMainFrame &frame) : m_frame(frame) { }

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
    CMainFrame &m_frame;
};

} // namespace qm::app
