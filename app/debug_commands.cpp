#include "debug_commands_p.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "debug/debug_session.h"
#include "debug/source_breakpoints.h"
#include "editor/document_manager.h"
#include "resources/command_ids.h"

namespace qm::app {

namespace cmd = resources::cmd;

bool FrameBreakpointViews::activeDocumentPath(std::string &path) const
{
    return m_frame.GetActiveDocumentPath(path);
}

bool FrameBreakpointViews::openSourceFile(const std::string &path)
{
    return m_frame.OpenSourceFile(path);
}

bool FrameBreakpointViews::hasActiveView() const
{
    std::string path;
    return m_frame.GetActiveDocumentPath(path);
}

// ---- The frame's breakpoint commands

void CMainFrame::RemoveAllBreakpoints() { m_debug->breakpoints()->RemoveAllBreakpoints(); }
void CMainFrame::ToggleAllBreakpointsEnabled()
{
    m_debug->breakpoints()->ToggleAllBreakpointsEnabled();
}
void CMainFrame::RefreshBreakpoints() { m_debug->breakpoints()->RefreshBreakpoints(); }

void CMainFrame::registerBreakpointHandlers()
{
    m_breakpointViews = std::make_unique<FrameBreakpointViews>(*this);
    m_debug->attachViews(*m_breakpointViews);
    m_hub->setHandler(cmd::RemoveAllBreakpoints, [this] { RemoveAllBreakpoints(); });
    m_hub->setHandler(cmd::ToggleAllBreakpoints, [this] { ToggleAllBreakpointsEnabled(); });
}

} // namespace qm::app
