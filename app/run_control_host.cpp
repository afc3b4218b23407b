#include "run_control_host_p.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/progress_dlg.h"
#include "adapter/target_link.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/session_display_host_p.h"
#include "app/string_messages.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "platform/busy_pump.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "toolchain/build_manager.h"
#include "views/debug_windows.h"

#include <chrono>

namespace qm::app {

namespace cmd = resources::cmd;
using resources::ToolBarId;

WindowRunHost::WindowRunHost(Parts parts)
    : m_parts(parts)
{ }

WindowRunHost::~WindowRunHost() = default;

void WindowRunHost::clearPcMark()
{
    clearPcMarks(m_parts.documents);
}

void WindowRunHost::onTargetFailure()
{
    // The common recovery: its message, the PC mark off, the link closed.
    m_parts.connect.OnTargetFailure(62069);
}

bool WindowRunHost::checkSourceUnchanged()
{
    debug::DebugSession &session = m_parts.debug;
    editor::CZedView *view = m_parts.documents.activeView();
    if (session.snapshot().options.allowModifiedDebug || !view || !view->IsBufferModified())
        return true;
    ShowMessageId(61924, platform::Icon::Warning);
    session.clearDownloaded();
    // The marks no longer match the code; the breakpoints themselves stay.
    view->ClearAllMarks();
    return false;
}

void WindowRunHost::applyDeviceDebugMode()
{
    m_parts.connect.ApplyZindleDebugMode();
}

// The Configure bar's button offers the other mode.
void WindowRunHost::showDebugMode(bool online)
{
    if (online)
        m_parts.hub.swapToolBarButton(ToolBarId::Configure, cmd::OnlineDebugMode,
                                         cmd::StandardDebugMode);
    else
        m_parts.hub.swapToolBarButton(ToolBarId::Configure, cmd::StandardDebugMode,
                                         cmd::OnlineDebugMode);
}

// The wait dialog keeps the frame disabled while the reset runs; its Cancel asks the frame to
// stop, which only a build listens to: the reset is a few exchanges that end by themselves.
void WindowRunHost::showResetProgress(const std::string &text)
{
    if (text.empty()) {
        if (m_resetDialog)
            m_resetDialog->DestroyWindow();
        m_resetDialog.reset();
        return;
    }
    if (!m_resetDialog) {
        m_resetDialog = std::make_unique<adapter::CResetDlg>(
            std::string(), [build = &m_parts.build] { build->RequestBuildAbort(); });
        m_resetDialog->CreateModeless(&m_parts.window);
    }
    m_resetDialog->SetMessageText(text);
}

void WindowRunHost::pumpMessages()
{
    m_parts.pump.PumpMessages();
}

void WindowRunHost::waitTicks(int ms)
{
    m_parts.pump.WaitTicks(ms);
}

bool WindowRunHost::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // In short waits of the busy pump, so the frame counts as busy all along.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        m_parts.pump.WaitTicks(10);
    }
    return true;
}

} // namespace qm::app
