#include "debug_commands_p.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/string_messages.h"
#include "debug/debug_session.h"
#include "debug/flash_engine.h"
#include "debug/memory_tools.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "views/fill_dlg.h"
#include "views/load_symbols_dlg.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

namespace qm::app {

namespace cmd = resources::cmd;

// The caret line (from 0) of the active source view, -1 without one.
static int activeCaretLine(const CMainFrame &frame)
{
    const editor::CZedView *view = frame.documents().activeView();
    return view ? view->GetCaretLine() : -1;
}

// The code address of a 1-based line of the active document, -1 for none.
static int32_t addressOfActiveLine(const CMainFrame &frame, int line)
{
    std::string path;
    const objfiles::CSymFile *symbols = frame.symFile();
    if (!symbols || !frame.GetActiveDocumentPath(path))
        return -1;
    return symbols->FindLineAddress(line, path);
}

bool FrameBreakpointViews::activeDocumentPath(std::string &path) const
{
    return m_frame.GetActiveDocumentPath(path);
}

bool FrameBreakpointViews::openSourceFile(const std::string &path)
{
    return m_frame.OpenSourceFile(path);
}

void FrameBreakpointViews::setBreakpointMark(int line, Mark mark)
{
    if (editor::CZedView *view = m_frame.documents().activeView()) {
        if (mark == Mark::Enabled)
            view->AddEnabledBreakpointMark(line);
        else
            view->AddDisabledBreakpointMark(line);
    }
}

void FrameBreakpointViews::removeBreakpointMark(int line)
{
    if (editor::CZedView *view = m_frame.documents().activeView())
        view->RemoveBreakpointMark(line);
}

void FrameBreakpointViews::clearBreakpointMarks()
{
    editor::CZedView *view = m_frame.documents().activeView();
    for (int line = 0; view && line < view->lines(); ++line)
        view->RemoveBreakpointMark(line);
}

bool FrameBreakpointViews::hasActiveView() const
{
    std::string path;
    return m_frame.GetActiveDocumentPath(path);
}

const debug::CBPIF *FrameBreakpointDialogHost::breakpoints() const
{
    return m_frame.bpif();
}

void FrameBreakpointDialogHost::toggleBreakpointInActiveView(uint32_t address)
{
    m_frame.ToggleBreakpointInActiveView(address);
}

void FrameBreakpointDialogHost::removeAllBreakpoints()
{
    m_frame.RemoveAllBreakpoints();
}

void FrameBreakpointDialogHost::setBreakpointEnabled(uint32_t address, bool enabled)
{
    m_frame.debugSession().breakpoints()->SetBreakpointEnabledAt(address, enabled);
}

void FrameBreakpointDialogHost::toggleAllBreakpointsEnabled()
{
    m_frame.ToggleAllBreakpointsEnabled();
}

void FrameBreakpointDialogHost::goToFileLine(int line, const std::string &file)
{
    m_frame.goToFileLine(line, file, file);
}

// ---- The frame's breakpoint commands

void CMainFrame::ToggleBreakpointInActiveView(uint32_t address)
{
    m_debug->breakpoints()->ToggleBreakpointInActiveView(address, [this](uint32_t a, std::string &file) {
        const objfiles::CSymFile *symbols = symFile();
        return symbols ? symbols->FindSourceLine(int32_t(a), file) : -1;
    });
}

void CMainFrame::ToggleBreakpointEnabledAt(uint32_t address)
{
    m_debug->breakpoints()->ToggleBreakpointEnabledAt(address);
}

void CMainFrame::OnRunToCursor()
{
    const int caret = activeCaretLine(*this);
    if (caret < 0)
        return;
    m_debug->OnRunToCursor(caret + 1, addressOfActiveLine(*this, caret + 1));
}

// The breakpoint commands' look-up: the caret line and its address, or the message.
static bool caretLineAddress(const CMainFrame &frame, int &caret, uint32_t &address)
{
    caret = activeCaretLine(frame);
    if (caret < 0)
        return false;
    const int32_t a = addressOfActiveLine(frame, caret + 1);
    if (a < 0) {
        platform::ShowMessage("No address correlation for line number "
                              + std::to_string(caret + 1));
        return false;
    }
    address = uint32_t(a);
    return true;
}

void CMainFrame::OnToggleBreakpoint()
{
    int caret = -1;
    uint32_t address = 0;
    std::string path;
    if (caretLineAddress(*this, caret, address) && GetActiveDocumentPath(path))
        m_debug->breakpoints()->ToggleBreakpoint(address, caret, path);
}

void CMainFrame::OnToggleBreakpointEnable()
{
    int caret = -1;
    uint32_t address = 0;
    if (caretLineAddress(*this, caret, address))
        m_debug->breakpoints()->ToggleBreakpointEnable(address, caret);
}

void CMainFrame::OnBreakpoints()
{
    FrameBreakpointDialogHost host(*this);
    views::CBreakpointDlg dialog(host, this);
    platform::execModal(dialog, "CBreakpointDlg");
}

void CMainFrame::RemoveAllBreakpoints() { m_debug->breakpoints()->RemoveAllBreakpoints(); }
void CMainFrame::ToggleAllBreakpointsEnabled()
{
    m_debug->breakpoints()->ToggleAllBreakpointsEnabled();
}
void CMainFrame::RefreshBreakpoints() { m_debug->breakpoints()->RefreshBreakpoints(); }

// Auto-open, flash persist and smart download are program settings, kept with the others.
void CMainFrame::OnEnableAutoOpen() { m_settings.disassemblyAutoView = 1; }
void CMainFrame::OnDisableAutoOpen() { m_settings.disassemblyAutoView = 0; }
void CMainFrame::OnToggleFlashPersist() { m_settings.flashPersist = !m_settings.flashPersist; }
void CMainFrame::OnToggleSmartDownload() { m_settings.smartDownload = !m_settings.smartDownload; }
void CMainFrame::OnToggleCanSuspend() { m_debug->OnToggleCanSuspend(); }
void CMainFrame::OnAllowModifiedDebug()
{
    m_debug->options().allowModifiedDebug = true;
    platform::ShowMessage("Allowing debug on modified file!", platform::Icon::Warning);
}
void CMainFrame::OnShowStrobeOption() { m_debug->options().showStrobeOption = true; }
void CMainFrame::OnToggleOmfLog()
{
    m_debug->OnToggleOmfLog([this](const std::string &t) { m_wndOutput->appendBuildText(t); });
}
void CMainFrame::OnToggleOmfTypeLog()
{
    m_debug->OnToggleOmfTypeLog(
        [this](const std::string &t) { m_wndOutput->appendBuildText(t); });
}

void FrameMemoryFiller::FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                                   std::uint32_t value)
{
    m_frame.FillMemory(kind, start, end, std::int32_t(value));
}

void FrameMemoryFiller::OpenResultsLog(const std::string &path)
{
    if (debug::FlashEngine *flash = m_frame.debugSession().flashEngine())
        flash->OpenResultsLog(path);
}

void FrameMemoryFiller::CloseResultsLog()
{
    if (debug::FlashEngine *flash = m_frame.debugSession().flashEngine())
        flash->CloseResultsLog();
}

// ---- Memory tools

// A device without the memory (size 0) offers no range: the command does nothing.
static void runFillDialog(CMainFrame &frame, debug::FillSpace space)
{
    const devices::DeviceSession *device = frame.debugSession().device();
    if (!device)
        return;
    const std::optional<std::uint32_t> top = debug::fillRangeTop(space, device->record());
    if (!top)
        return;
    FrameMemoryFiller filler(frame);
    views::CFillDlg dialog(filler, device->record(), &frame);
    dialog.SetAddressRange(debug::fillKindText(space), 0, *top);
    platform::execModal(dialog, "CFillDlg");
}

void CMainFrame::OnFillRam() { runFillDialog(*this, debug::FillSpace::Ram); }
void CMainFrame::OnFillCode() { runFillDialog(*this, debug::FillSpace::Code); }
void CMainFrame::OnFillExternal() { runFillDialog(*this, debug::FillSpace::External); }

// Watching runs the target as well as Running does: both refuse the erase.
void CMainFrame::OnEraseCodeSpace()
{
    const debug::RunControl *run = m_debug->runControl();
    if (run && run->targetRunning()) {
        ShowMessageId(62118);
        return;
    }
    if (debug::FlashEngine *flash = m_debug->flashEngine())
        flash->EraseAllCodeMemory();
}

void CMainFrame::OnLoadSymbols()
{
    objfiles::CSymFile *symbols = symFile();
    if (!symbols)
        return;
    views::CLoadSymbolsDlg dialog(*symbols, this);
    if (platform::execModal(dialog, "CLoadSymbolsDlg") == QDialog::Accepted
        && !dialog.selectedPath().empty())
        DownloadOmfFile(dialog.selectedPath());
}

void CMainFrame::registerBreakpointHandlers()
{
    m_breakpointViews = std::make_unique<FrameBreakpointViews>(*this);
    m_debug->attachViews(*m_breakpointViews);
    m_hub->setHandler(cmd::RemoveAllBreakpoints, [this] { RemoveAllBreakpoints(); });
    m_hub->setHandler(cmd::ToggleAllBreakpoints, [this] { ToggleAllBreakpointsEnabled(); });
    m_hub->setHandler(cmd::Breakpoints, [this] { OnBreakpoints(); });
    m_hub->setHandler(cmd::RunToCursor, [this] { OnRunToCursor(); });
    m_hub->setHandler(cmd::ToggleBreakpoint, [this] { OnToggleBreakpoint(); });
    m_hub->setHandler(cmd::ToggleBreakpointEnable, [this] { OnToggleBreakpointEnable(); });
    const std::pair<int, void (CMainFrame::*)()> options[] = {
        {cmd::EnableAutoOpen, &CMainFrame::OnEnableAutoOpen},
        {cmd::DisableAutoOpen, &CMainFrame::OnDisableAutoOpen},
        {cmd::FlashPersist, &CMainFrame::OnToggleFlashPersist},
        {cmd::SmartDownload, &CMainFrame::OnToggleSmartDownload},
        {cmd::SuspendCan0OnHalt, &CMainFrame::OnToggleCanSuspend},
        {cmd::AllowModifiedDebug, &CMainFrame::OnAllowModifiedDebug},
        {cmd::ShowStrobeOption, &CMainFrame::OnShowStrobeOption},
        {cmd::OmfLog, &CMainFrame::OnToggleOmfLog},
        {cmd::OmfTypeLog, &CMainFrame::OnToggleOmfTypeLog},
        {cmd::FillRam, &CMainFrame::OnFillRam},
        {cmd::FillCode, &CMainFrame::OnFillCode},
        {cmd::FillExternal, &CMainFrame::OnFillExternal},
        {cmd::EraseCodeSpace, &CMainFrame::OnEraseCodeSpace},
        {cmd::LoadSymbols, &CMainFrame::OnLoadSymbols},
    };
    for (const auto &[id, member] : options)
        m_hub->setHandler(id, [this, member] { (this->*member)(); });
}

} // namespace qm::app
