/*
 * Links the debugger's run control with the main frame in both directions. FrameRunHost is the
 * side run control calls: it passes requests on to the frame and the debug session, shows the
 * reset dialog and waits while messages are still handled. The CMainFrame members are the other
 * side, carrying menu and toolbar commands to the debug session. registerRunHandlers sets up both:
 * it creates the host, attaches run control to the adapter link and the host, then binds the
 * command ids.
 */
#include "run_control_host_p.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/progress_dlg.h"
#include "adapter/target_link.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/stepn_dialog.h"
#include "debug/debug_session.h"
#include "debug/source_breakpoints.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "toolchain/build_manager.h"
#include "views/debug_windows.h"

#include <chrono>

namespace qm::app {

namespace cmd = resources::cmd;
using resources::ToolBarId;

FrameRunHost::FrameRunHost(CMainFrame &frame)
    : m_frame(frame)
{ }

FrameRunHost::~FrameRunHost() = default;

debug::AdapterStatus FrameRunHost::writeBackDebugWindows()
{
    return m_frame.debugSession().windowPass().WriteBackDebugWindows();
}

int FrameRunHost::lineForAddress(uint32_t address)
{
    const objfiles::CSymFile *symbols = m_frame.debugSession().symFile();
    std::string file;
    // Without loaded symbols the line is -1. FindSourceLine also fills in the file name, which is
    // dropped here because the caller gets only the line.
    return symbols ? symbols->FindSourceLine(int32_t(address), file) : -1;
}

void FrameRunHost::updateStatusBar()
{
    m_frame.UpdateStatusBar(0);
}

void FrameRunHost::clearPcMark()
{
    m_frame.ClearPcMark();
}

debug::AdapterStatus FrameRunHost::readPcAndShowSource()
{
    // A negative status is a failure and is returned at once, leaving the debug windows as they
    // are. Otherwise the caller gets the status of the window refresh, so a failure there is
    // reported too.
    const debug::AdapterStatus r = m_frame.ReadPcAndShowSource();
    // Every visible debug window shows the halted target.
    return r < 0 ? r : m_frame.debugSession().windowPass().RefreshAllDebugWindows();
}

void FrameRunHost::onTargetFailure()
{
    // The common recovery: its message, the PC mark off, the link closed.
    m_frame.OnTargetFailure(62069);
}

debug::AdapterStatus FrameRunHost::forceSfrCEBits()
{
    return m_frame.debugSession().ForceSfrCEBits();
}

debug::AdapterStatus FrameRunHost::writeSavedSfrCE()
{
    return m_frame.debugSession().WriteSavedSfrCE();
}

// The Configure bar's button offers the other mode.
void FrameRunHost::showDebugMode(bool online)
{
    if (online)
        m_frame.hub()->swapToolBarButton(ToolBarId::Configure, cmd::OnlineDebugMode,
                                         cmd::StandardDebugMode);
    else
        m_frame.hub()->swapToolBarButton(ToolBarId::Configure, cmd::StandardDebugMode,
                                         cmd::OnlineDebugMode);
}

// The wait dialog keeps the frame disabled while the reset runs; its Cancel asks the frame to
// stop, which only a build listens to: the reset is a few exchanges that end by themselves.
void FrameRunHost::showResetProgress(const std::string &text)
{
    // The text alone controls the dialog's life. The first non-empty text creates it, later ones
    // change its message, and an empty one closes and frees it. The calls "A", "B", "" thus open
    // one window, change it and remove it; an empty text with no dialog open does nothing.
    if (text.empty()) {
        if (m_resetDialog)
            m_resetDialog->DestroyWindow();
        m_resetDialog.reset();
        return;
    }
    if (!m_resetDialog) {
        // The callback keeps a plain pointer to the build manager, which must outlive the dialog.
        m_resetDialog = std::make_unique<adapter::CResetDlg>(
            std::string(), [build = &m_frame.buildManager()] { build->RequestBuildAbort(); });
        m_resetDialog->CreateModeless(&m_frame);
    }
    m_resetDialog->SetMessageText(text);
}

debug::AdapterStatus FrameRunHost::restoreLowRamBytes()
{
    return m_frame.debugSession().RestoreLowRamBytes();
}

void FrameRunHost::refreshBreakpoints()
{
    m_frame.debugSession().breakpoints()->RefreshBreakpoints();
}

void FrameRunHost::pumpMessages()
{
    m_frame.PumpMessages();
}

void FrameRunHost::waitTicks(int ms)
{
    m_frame.WaitTicks(ms);
}

bool FrameRunHost::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // In short waits of the busy pump, so the frame counts as busy all along.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeout of 0, and one met during the last wait still counts. The time is checked only
    // between waits: with 25 ms and waits of 10, a failure is reported after about 30. The steady
    // clock keeps changes of the system time from stretching or cutting the wait.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        m_frame.WaitTicks(10);
    }
    return true;
}

// ---- The frame's run commands

void CMainFrame::OnGo() { m_debug->OnGo(); }
void CMainFrame::OnStop() { m_debug->OnStop(); }
void CMainFrame::OnStep() { m_debug->OnStep(); }
void CMainFrame::OnStepInto() { m_debug->OnStepInto(); }
// Handlers take no arguments, so each fixed step count has its own member and the count is
// supplied here.
void CMainFrame::OnStep2() { m_debug->OnStepN(2); }
void CMainFrame::OnStep3() { m_debug->OnStepN(3); }
void CMainFrame::OnStep4() { m_debug->OnStepN(4); }
void CMainFrame::OnStep5() { m_debug->OnStepN(5); }
void CMainFrame::OnStepOver() { m_debug->OnStepOver(); }
void CMainFrame::OnMultipleStep() { m_debug->OnMultipleStep(); }
void CMainFrame::OnStopStepping() { m_debug->OnStopStepping(); }
void CMainFrame::OnReset() { m_debug->OnReset(); }
void CMainFrame::OnRefresh() { m_debug->OnRefresh(); }

void CMainFrame::OnMultipleStepConfiguration()
{
    debug::RunControl *run = m_debug->runControl();
    // Run control is null until registerRunHandlers has attached it; without it there are no
    // settings to edit and the dialog is not shown.
    if (!run)
        return;
    Stepndlg dialog(this);
    // The values are matched by position, so their order must follow the members of
    // Stepndlg::Values. The dialog works on copies, and a Cancel leaves run control's settings
    // unchanged.
    dialog.setValues({run->stepRefreshAll, run->stepRefreshPc, run->stepIncrement});
    if (platform::execModal(dialog, "Stepndlg") != QDialog::Accepted)
        return;
    const Stepndlg::Values v = dialog.values();
    run->stepRefreshAll = v.refreshAll;
    run->stepRefreshPc = v.refreshPc;
    run->stepIncrement = v.increment;
}

void CMainFrame::registerRunHandlers()
{
    // The host must exist before attachRunControl, which is given a reference to it. The frame
    // owns it through m_runHost and has to keep it for as long as run control may call it.
    m_runHost = std::make_unique<FrameRunHost>(*this);
    adapter::TargetLink &l = m_adapter->link();
    m_debug->attachRunControl(l.protocol, l.state, m_timers, *m_runHost);
    // Pointers to members give all rows one type, so a single loop can bind them. A new run
    // command needs a row here to reach its member.
    const std::pair<int, void (CMainFrame::*)()> handlers[] = {
        {cmd::Go, &CMainFrame::OnGo},
        {cmd::Stop, &CMainFrame::OnStop},
        {cmd::Step, &CMainFrame::OnStep},
        {cmd::StepInto, &CMainFrame::OnStepInto},
        {cmd::Step2, &CMainFrame::OnStep2},
        {cmd::Step3, &CMainFrame::OnStep3},
        {cmd::Step4, &CMainFrame::OnStep4},
        {cmd::Step5, &CMainFrame::OnStep5},
        {cmd::StepOver, &CMainFrame::OnStepOver},
        {cmd::MultipleStep, &CMainFrame::OnMultipleStep},
        {cmd::StopStepping, &CMainFrame::OnStopStepping},
        {cmd::Reset, &CMainFrame::OnReset},
        {cmd::Refresh, &CMainFrame::OnRefresh},
        {cmd::MultipleStepConfiguration, &CMainFrame::OnMultipleStepConfiguration},
    };
    // The id goes to the hub, while the member pointer is captured by value because the table is
    // gone once this function returns. The frame is captured as a plain pointer and must still
    // exist when the hub calls a handler.
    for (const auto &[id, member] : handlers)
        m_hub->setHandler(id, [this, member] { (this->*member)(); });
}

} // namespace qm::app
