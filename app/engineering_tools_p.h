#pragma once

#include "adapter/tool_host.h"

namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::platform {
class BusyPump;
} // namespace qm::platform
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class BuildCommands;

// The engineering dialogs' host in the window: the run state through the debug session, the
// active document, the remembered folders and the project record through the build, the tool
// runner with the Build-pane copy. The parts outlive it.
class EngineeringTools final : public adapter::ToolHost
{
public:
    struct Parts
    {
        QWidget &window; ///< owns the wait dialogs
        debug::DebugSession &debug;
        const editor::DocumentManager &documents;
        toolchain::BuildManager &build;
        BuildCommands &buildCommands;
        platform::BusyPump &pump;
    };
    explicit EngineeringTools(Parts parts) : m_parts(parts) { }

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
    Parts m_parts;
};

} // namespace qm::app
