#pragma once

#include "app/main_frame.h"
#include "debug/session_display.h"

namespace qm::app {

// The frame's side of the debug session's display: panes by index, the command pairs swapped
// through the hub by id, the Build pane and the documents' go-to-line.
class CMainFrame::SessionDisplayHost : public debug::SessionDisplay
{
public:
    explicit SessionDisplayHost(CMainFrame &frame) : m_frame(frame) {}

    void setStatusPane(int index, const std::string &text) override;
    void showDisconnectCommand(bool shown) override;
    void showStopCommand(bool shown) override;
    void showStopSteppingCommand(bool shown) override;
    void appendBuildOutput(const std::string &text) override;
    void showPcLine(const std::string &file, int line) override;
    void clearPcMark() override;

private:
    CMainFrame &m_frame;
};

} // namespace qm::app
