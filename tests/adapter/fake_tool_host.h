#pragma once

#include "adapter/tool_host.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::adapter::test {

// The program around an engineering dialog in the tests: folders kept in a map, a project
// chain only when `project` is set, and every tool run recorded and answered with `outcome`.
class FakeToolHost : public ToolHost
{
public:
    bool targetRunning() const override { return running; }
    std::string activeDocumentPath() const override { return activeDocument; }
    std::string rememberedFolder(int kind) const override
    {
        const auto it = folders.find(kind);
        return it == folders.end() ? std::string() : it->second;
    }
    void rememberFolder(int kind, const std::string &folder) override { folders[kind] = folder; }
    ToolRunOutcome runTool(const ToolRunRequest &request, ToolRunWatch &) override
    {
        runs.push_back(request);
        return outcome;
    }
    QWidget *waitDialogOwner() const override { return owner; }
    std::optional<JtagChain> projectJtagChain() const override { return project; }
    void setProjectJtagChain(const JtagChain &chain) override
    {
        if (project)
            project = chain;
    }
    JtagChain frameJtagChain() const override { return frame; }
    void setFrameJtagChain(const JtagChain &chain) override { frame = chain; }

    bool running = false;
    std::string activeDocument;
    std::map<int, std::string> folders;
    std::vector<ToolRunRequest> runs;
    ToolRunOutcome outcome{ToolRunOutcome::End::Completed, 0, {}};
    QWidget *owner = nullptr;
    std::optional<JtagChain> project;
    JtagChain frame;
};

} // namespace qm::adapter::test
