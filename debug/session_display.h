#pragma once

#include <string>

namespace qm::debug {

class RunStateCell;

// What the debug session shows of itself in the frame: status-bar panes, the Go/Stop,
// Multiple Step/Stop Stepping and Connect/Disconnect swaps, the Build pane and the source line
// of the PC. The frame implements it over its hub and windows and hands it to the session at
// creation. User-interface thread only.
class SessionDisplay
{
public:
    // Indexes of the status-bar panes the session writes.
    static constexpr int SfrPagePane = 1;
    static constexpr int TargetPane = 2;
    static constexpr int PcPane = 3;
    static constexpr int WatchPane = 4;
    static constexpr int RunPane = 5;
    static constexpr int AdapterPane = 6;

    virtual ~SessionDisplay() = default;
    virtual void setStatusPane(int index, const std::string &text) = 0;
    // After every change of the run-state cell, once the panes show it.
    virtual void runStateChanged(const RunStateCell &cell) = 0;
    // Connect or Disconnect (bar and Debug menu). Showing the shown one does nothing.
    virtual void showDisconnectCommand(bool shown) = 0;
    virtual void appendBuildOutput(const std::string &text) = 0;
    // Opens file at line (from 1) and marks it as the PC's line.
    virtual void showPcLine(const std::string &file, int line) = 0;
    virtual void clearPcMark() = 0;
    // The target is no longer connected (it stopped answering, or it was disconnected): the
    // windows that show its state show it as unknown.
    virtual void showTargetLost() = 0;
};

} // namespace qm::debug
