#pragma once

#include "adapter/tool_host.h"

namespace qm::app {

class CMainFrame;

// The engineering dialogs' host in the window: the run state through the debug session, the
// active document, the remembered folders and the project record through the build, the tool
// runner with the Build-pane copy. The frame outlives it.
class EngineeringTools final : public adapter::ToolHost
{
public:
    explicit EngineeringTools(CMainFrame &frame);

    bool targetRunning() const override;
    std::string activeDocumentPath() const override;
    std::string rememberedFolder(int kind) const override;
    void rememberFolder(int kind, const std::string &folder) override;
    adapter::ToolRunOutcome runTool(const adapter::ToolRunRequest &request,
                                    ToolRunWatch &watch) override;
    QWidget *waitDialogOwner() const override;
    std::optional<adapter::JtagChain> projectJtagChain() const override;
    void setProjectJtagChain(const adapter::JtagChain &chain) override;
    adapter::JtagChain frameJtagChain() const override;
    void setFrameJtagChain(const adapter::JtagChain &chain) override;

private:
    CMainFrame &m_frame;
};

} // namespace qm::app
