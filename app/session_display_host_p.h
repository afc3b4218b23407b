#pragma once

#include "app/main_frame.h"
#include "debug/run_state.h"
#include "debug/session_display.h"

namespace qm::editor {
class CZedView;
} // namespace qm::editor

namespace qm::app {

// Takes the execution mark off every line of the view that carries one.
void clearPcMarks(editor::CZedView &view);

// The frame's side of the debug session's display: panes by index, Connect/Disconnect swapped
// through the hub by id, the Build pane and the documents' go-to-line. As the run-state cell's
// observer it turns the cell's Go/Stop and Multiple Step/Stop Stepping into the hub's swaps.
class CMainFrame::SessionDisplayHost : public debug::SessionDisplay, public debug::RunStateObserver
{
public:
    explicit SessionDisplayHost(CMainFrame &frame) : m_frame(frame) {}

    void runStateChanged(const debug::RunStateCell &cell) override;
    void setStatusPane(int index, const std::string &text) override;
    void showDisconnectCommand(bool shown) override;
    void appendBuildOutput(const std::string &text) override;
    void showPcLine(const std::string &file, int line) override;
    void clearPcMark() override;

private:
    CMainFrame &m_frame;
    // What the bars and menus show, so only a change swaps.
    bool m_stopShown = false;
    bool m_stopSteppingShown = false;
};

} // namespace qm::app
