#pragma once

#include "debug/session_display.h"

#include <span>

class QLabel;

namespace qm::editor {
class DocumentManager;
} // namespace qm::editor

namespace qm::views {
class DebugWindows;
} // namespace qm::views

namespace qm::app {

// The PC is on one line of one file at most: takes the execution mark off every document.
void clearPcMarks(editor::DocumentManager &documents);

// The frame's side of the debug session's display: panes by index, Connect/Disconnect swapped
// through the hub by id, the Build pane and the documents' go-to-line. It turns the run-state
// cell's Go/Stop and Multiple Step/Stop Stepping into the hub's swaps.
class CommandHub;
class OutputControlBar;

class SessionDisplayHost : public debug::SessionDisplay
{
public:
    struct Parts
    {
        CommandHub &hub;
        OutputControlBar &output;
        editor::DocumentManager &documents;
        /// The status bar's panes by index.
        std::span<QLabel *const> panes;
        views::DebugWindows &windows;
    };
    explicit SessionDisplayHost(Parts parts) : m_parts(parts) { }

    void runStateChanged(const debug::RunStateCell &cell) override;
    void setStatusPane(int index, const std::string &text) override;
    void showDisconnectCommand(bool shown) override;
    void appendBuildOutput(const std::string &text) override;
    void showPcLine(const std::string &file, int line) override;
    void clearPcMark() override;
    void showTargetLost() override;

private:
    Parts m_parts;
    // What the bars and menus show, so only a change swaps.
    bool m_stopShown = false;
    bool m_stopSteppingShown = false;
};

} // namespace qm::app
