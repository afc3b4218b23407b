#pragma once

#include "debug/source_breakpoints.h"
#include "views/breakpoint_dialog.h"
#include "views/model/fill_request.h"

namespace qm::app {

class CMainFrame;

// The breakpoints' view of the editor: the active document through the frame. The gutter marks
// and the project's file lookup come with the editor's marks and the project tree.
class FrameBreakpointViews final : public debug::BreakpointViews
{
public:
    explicit FrameBreakpointViews(CMainFrame &frame) : m_frame(frame) {}

    bool activeDocumentPath(std::string &path) const override;
    std::string findProjectFile(const std::string &) const override { return {}; }
    bool openSourceFile(const std::string &path) override;
    bool hasActiveView() const override;
    void setBreakpointMark(int line, Mark mark) override;
    void removeBreakpointMark(int line) override;
    void clearBreakpointMarks() override;

private:
    CMainFrame &m_frame;
};

// The Breakpoints dialog's view of the frame.
class FrameBreakpointDialogHost final : public views::BreakpointDialogHost
{
public:
    explicit FrameBreakpointDialogHost(CMainFrame &frame) : m_frame(frame) {}

    const debug::CBPIF *breakpoints() const override;
    void toggleBreakpointInActiveView(uint32_t address) override;
    void removeAllBreakpoints() override;
    void setBreakpointEnabled(uint32_t address, bool enabled) override;
    void toggleAllBreakpointsEnabled() override;
    void goToFileLine(int line, const std::string &file) override;

private:
    CMainFrame &m_frame;
};

// The fill dialog's way to the target: the session's fill and the flash engine's results log.
class FrameMemoryFiller final : public views::MemoryFiller
{
public:
    explicit FrameMemoryFiller(CMainFrame &frame) : m_frame(frame) {}

    void FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                    std::uint32_t value) override;
    void OpenResultsLog(const std::string &path) override;
    void CloseResultsLog() override;

private:
    CMainFrame &m_frame;
};

} // namespace qm::app
