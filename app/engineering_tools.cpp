/*
 * Backs the engineering dialogs with the window's own services, passing each request on to the
 * debug session, document manager, build manager or build commands. The longest path is a tool
 * run: the request is turned into a process run, the busy pump is held while it lasts, and the
 * result is reduced to one of four ends, with the output file copied to the build pane on success.
 * JTAG chain settings go two ways, to the project record and to the debug session, and neither
 * setter updates the other.
 */
#include "engineering_tools_p.h"

#include "app/build_commands.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "platform/busy_pump.h"
#include "toolchain/build_manager.h"
#include "toolchain/output_files.h"
#include "toolchain/project_build_config.h"
#include "toolchain/tool_process.h"

#include <filesystem>
#include <system_error>

namespace qm::app {

bool EngineeringTools::targetRunning() const
{
    return !m_parts.debug.runStateCell().idle();
}

std::string EngineeringTools::activeDocumentPath() const
{
    std::string path;
    return m_parts.documents.activeDocumentPath(path) ? path : std::string();
}

std::string EngineeringTools::rememberedFolder(int kind) const
{
    return m_parts.build.dialogFolders().GetRememberedFolder(kind);
}

void EngineeringTools::rememberFolder(int kind, const std::string &folder)
{
    m_parts.build.dialogFolders().SetRememberedFolder(folder, kind);
}

// Blocks until the tool ends. The exit status is only passed along; the end is judged from how the
// process finished and whether it left output.
adapter::ToolRunOutcome EngineeringTools::runTool(const adapter::ToolRunRequest &request,
                                                  ToolRunWatch &watch)
{
    using End = adapter::ToolRunOutcome::End;
    BuildCommands &build = m_parts.buildCommands;
    build.appendBuildOutput(request.firstLine + "\n");

    // Adapts the dialog's watch to the process's watcher interface. It holds a reference only,
    // which suffices because the process is gone before this function returns.
    struct Watcher final : toolchain::ToolProcess::Watcher
    {
        explicit Watcher(ToolRunWatch &watch)
            : m_watch(watch)
        { }
        void tick() override { }
        bool stopRequested() override { return m_watch.stopRequested(); }
        ToolRunWatch &m_watch;
    } watcher(watch);

    toolchain::ToolRun run;
    // If the program can't be resolved, the requested name is tried as it stands, so a failure
    // shows up as a failed start.
    run.program = toolchain::resolveToolProgram(request.program).value_or(request.program);
    run.arguments = request.arguments;
    run.workingFolder = request.workingFolder;
    run.outputPath = request.outputPath;
    toolchain::ToolRunResult result;
    {
        // Commands that tear down the session stay off, and a close waits for the tool.
        const platform::BusyPump::Scope busy(m_parts.pump);
        toolchain::ToolProcess process;
        result = process.run(run, &watcher);
    }

    adapter::ToolRunOutcome outcome;
    outcome.exitStatus = result.exitStatus;
    outcome.message = result.message;
    switch (result.outcome) {
    case toolchain::ToolRunResult::Outcome::Exited:
    case toolchain::ToolRunResult::Outcome::Crashed: {
        // The error_code overload reports a missing file without throwing. A tool that exits with
        // status 1 but wrote 20 bytes is Completed; one that exits with 0 and wrote nothing is
        // NoOutput.
        std::error_code error;
        const auto size = std::filesystem::file_size(request.outputPath, error);
        if (error || size == 0) {
            outcome.end = End::NoOutput;
            break;
        }
        toolchain::CopyOutputToBuildWindow(build, request.outputPath);
        outcome.end = End::Completed;
        break;
    }
    // A timeout reaches the caller as a cancellation, just like a stop by the user.
    case toolchain::ToolRunResult::Outcome::TimedOut:
    case toolchain::ToolRunResult::Outcome::Terminated:
        outcome.end = End::Cancelled;
        break;
    case toolchain::ToolRunResult::Outcome::FailedToStart:
    case toolchain::ToolRunResult::Outcome::OutputNotCreated:
        outcome.end = End::FailedToStart;
        break;
    }
    return outcome;
}

QWidget *EngineeringTools::waitDialogOwner() const
{
    return &m_parts.window;
}

std::optional<adapter::JtagChain> EngineeringTools::projectJtagChain() const
{
    const toolchain::ProjectBuildConfig *record = m_parts.build.record();
    // Without a project record there is no chain to report, which differs from a chain of zeros.
    if (!record)
        return std::nullopt;
    return adapter::JtagChain{record->devicesBeforeTarget, record->devicesAfterTarget,
                              record->irBitsBeforeTarget, record->irBitsAfterTarget};
}

void EngineeringTools::setProjectJtagChain(const adapter::JtagChain &chain)
{
    toolchain::ProjectBuildConfig *record = m_parts.build.record();
    // With no record the chain is dropped and the project is not marked modified.
    if (!record)
        return;
    record->devicesBeforeTarget = chain.devicesBefore;
    record->devicesAfterTarget = chain.devicesAfter;
    record->irBitsBeforeTarget = chain.irBitsBefore;
    record->irBitsAfterTarget = chain.irBitsAfter;
    m_parts.buildCommands.markProjectModified();
}

adapter::JtagChain EngineeringTools::frameJtagChain() const
{
    return m_parts.debug.multiDeviceJtag();
}

void EngineeringTools::setFrameJtagChain(const adapter::JtagChain &chain)
{
    m_parts.debug.SetMultiDeviceJtag(chain);
}

} // namespace qm::app
