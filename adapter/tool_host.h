#pragma once

#include "adapter/connect_road.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qm::adapter {

/// One outside tool run by an engineering dialog: a program and its argument vector, never a
/// shell, so no file name can turn into a command.
struct ToolRunRequest
{
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder;
    std::string outputPath; ///< standard output and error, merged
    std::string firstLine;  ///< the Build pane's line before the run, "\n" added
};

struct ToolRunOutcome
{
    enum class End {
        Completed,    ///< the tool ended and left output
        Cancelled,    ///< stopped on request
        NoOutput,     ///< the tool ended but wrote nothing
        FailedToStart,
    };
    End end = End::FailedToStart;
    int exitStatus = -1;
    std::string message; ///< what went wrong, for a message box; empty after an end
    bool succeeded() const { return end == End::Completed; }
};

// The program around the engineering dialogs, implemented by the frame. Every member is
// required; user-interface thread only.
class ToolHost
{
public:
    virtual ~ToolHost() = default;

    /// Code runs on the target (a halt has not been seen since Go).
    virtual bool targetRunning() const = 0;
    /// The active editor document's path; empty when none is open or it has no name.
    virtual std::string activeDocumentPath() const = 0;

    /// The remembered file-dialog folders: kind 0 project and source files, 1 tool programs,
    /// 2 files opened for download, upload and logs. Empty when none is remembered.
    virtual std::string rememberedFolder(int kind) const = 0;
    virtual void rememberFolder(int kind, const std::string &folder) = 0;

    /// Asked every 200 ms while a tool runs.
    class ToolRunWatch
    {
    public:
        virtual ~ToolRunWatch() = default;
        /// True ends the tool (the wait dialog's Cancel).
        virtual bool stopRequested() = 0;
    };
    /// Writes the request's first line into the Build pane, runs the tool while handling
    /// events and, when it ended on its own, copies its output file into the Build pane.
    virtual ToolRunOutcome runTool(const ToolRunRequest &request, ToolRunWatch &watch) = 0;

    /// The window a wait dialog disables while it is up (the main window).
    virtual QWidget *waitDialogOwner() const = 0;

    /// The multi-device JTAG chain of the open project's record; nothing without a project.
    virtual std::optional<JtagChain> projectJtagChain() const = 0;
    /// Into the open project's record, marking the project modified; nothing without one.
    virtual void setProjectJtagChain(const JtagChain &chain) = 0;
    /// The program's own chain values, which the next JTAG connect sends.
    virtual JtagChain frameJtagChain() const = 0;
    virtual void setFrameJtagChain(const JtagChain &chain) = 0;
};

} // namespace qm::adapter
