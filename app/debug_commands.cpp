/*
 * Ties the debug commands to the debug session, the breakpoints, the memory and symbol dialogs and
 * the program settings. registerWith maps command ids to members; many simply forward to the
 * session, while the breakpoint commands first turn the caret line into a code address through the
 * symbol file. Small host classes give the breakpoints and dialogs their access to the editor and
 * the target. As a workspace observer it also moves the step increment, the JTAG chain and the
 * symbol lookup between project and session. Editor lines count from 0, symbol lines from 1.
 */
#include "debug_commands.h"

#include "app/debug_command_hosts_p.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "app/stepn_dialog.h"
#include "app/string_messages.h"
#include "debug/debug_session.h"
#include "debug/gui/download_dlg.h"
#include "debug/gui/out_file_mem.h"
#include "debug/memory_tools.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "debug/watchpoints.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_record.h"
#include "views/fill_dlg.h"
#include "views/load_symbols_dlg.h"

#include <QWidget>

#include <utility>

namespace qm::app {

namespace cmd = resources::cmd;

bool EditorBreakpointViews::activeDocumentPath(std::string &path) const
{
    return m_documents.activeDocumentPath(path);
}

// An empty string stands for a file the project does not have.
std::string EditorBreakpointViews::findProjectFile(const std::string &name) const
{
    return m_build.projectFile(name).value_or(std::string());
}

bool EditorBreakpointViews::openSourceFile(const std::string &path)
{
    return m_documents.openSourceFile(path);
}

// Marks belong to the active view; without one the call does nothing.
void EditorBreakpointViews::setBreakpointMark(int line, Mark mark)
{
    if (editor::CZedView *view = m_documents.activeView()) {
        if (mark == Mark::Enabled)
            view->AddEnabledBreakpointMark(line);
        else
            view->AddDisabledBreakpointMark(line);
    }
}

void EditorBreakpointViews::removeBreakpointMark(int line)
{
    if (editor::CZedView *view = m_documents.activeView())
        view->RemoveBreakpointMark(line);
}

// Removes the mark from each line in turn, testing the view in the loop condition so that no view
// means no pass. The breakpoints themselves are not touched.
void EditorBreakpointViews::clearBreakpointMarks()
{
    editor::CZedView *view = m_documents.activeView();
    for (int line = 0; view && line < view->lines(); ++line)
        view->RemoveBreakpointMark(line);
}

// Goes by whether an active document path can be had, the same test the address look-up uses; the
// path itself is dropped.
bool EditorBreakpointViews::hasActiveView() const
{
    std::string path;
    return m_documents.activeDocumentPath(path);
}

const debug::CBPIF *SessionBreakpointDialogHost::breakpoints() const
{
    return m_debug.bpif();
}

// Goes through the commands object because the look-up from address to source line is there.
void SessionBreakpointDialogHost::toggleBreakpointInActiveView(uint32_t address)
{
    m_commands.ToggleBreakpointInActiveView(address);
}

void SessionBreakpointDialogHost::removeAllBreakpoints()
{
    m_commands.RemoveAllBreakpoints();
}

void SessionBreakpointDialogHost::setBreakpointEnabled(uint32_t address, bool enabled)
{
    m_breakpoints.SetBreakpointEnabledAt(address, enabled);
}

void SessionBreakpointDialogHost::toggleAllBreakpointsEnabled()
{
    m_commands.ToggleAllBreakpointsEnabled();
}

void SessionBreakpointDialogHost::goToFileLine(int line, const std::string &file)
{
    m_documents.goToFileLine(line, file);
}

// The session takes the value as signed, with the same bits: 0xFFFFFFFF is passed as -1.
void SessionMemoryFiller::FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                                     std::uint32_t value)
{
    m_debug.FillMemory(kind, start, end, std::int32_t(value));
}

void SessionMemoryFiller::OpenResultsLog(const std::string &path)
{
    m_debug.OpenFillResultsLog(path);
}

void SessionMemoryFiller::CloseResultsLog()
{
    m_debug.CloseFillResultsLog();
}

adapter::AdapterStatus SessionUploadSource::readMemory(std::uint8_t *buffer,
                                                      std::uint32_t address,
                                                      std::uint32_t length, std::uint8_t space)
{
    return m_debug.ReadTargetMemory(buffer, address, length, space);
}

// The breakpoints come from attaching the views, so m_debug and m_breakpointViews must be declared
// before m_breakpoints: C++ initialises members in declaration order, whatever order the list has.
DebugCommands::DebugCommands(QWidget &window, debug::DebugSession &debug,
                             editor::DocumentManager &documents,
                             const toolchain::BuildManager &build, IdeSettings &settings,
                             OutputControlBar &output, adapter::ToolHost &tools)
    : m_window(window)
    , m_debug(debug)
    , m_documents(documents)
    , m_build(build)
    , m_settings(settings)
    , m_output(output)
    , m_tools(tools)
    , m_breakpointViews(std::make_unique<EditorBreakpointViews>(documents, build))
    , m_breakpoints(m_debug.attachViews(*m_breakpointViews))
{ }

// Defined in this file because a unique_ptr can destroy its object only where the type is
// complete, and the host classes are declared in the private header.
DebugCommands::~DebugCommands() = default;

// The handlers and the workspace subscription refer to this object, so it must stay alive for as
// long as either can call it.
void DebugCommands::registerWith(CommandHub &hub)
{
    m_documents.workspaceManager().subscribe(editor::WorkspaceRole::Debug, *this);
    m_handlers = hub.handlerToken(&m_window);
    // One row per command; each member takes no arguments, which is why the fixed step counts have
    // a function each.
    const std::pair<int, void (DebugCommands::*)()> handlers[] = {
        {cmd::Go, &DebugCommands::OnGo},
        {cmd::Stop, &DebugCommands::OnStop},
        {cmd::Step, &DebugCommands::OnStep},
        {cmd::StepInto, &DebugCommands::OnStepInto},
        {cmd::Step2, &DebugCommands::OnStep2},
        {cmd::Step3, &DebugCommands::OnStep3},
        {cmd::Step4, &DebugCommands::OnStep4},
        {cmd::Step5, &DebugCommands::OnStep5},
        {cmd::StepOver, &DebugCommands::OnStepOver},
        {cmd::MultipleStep, &DebugCommands::OnMultipleStep},
        {cmd::StopStepping, &DebugCommands::OnStopStepping},
        {cmd::Reset, &DebugCommands::OnReset},
        {cmd::Refresh, &DebugCommands::OnRefresh},
        {cmd::MultipleStepConfiguration, &DebugCommands::OnMultipleStepConfiguration},
        {cmd::RemoveAllBreakpoints, &DebugCommands::RemoveAllBreakpoints},
        {cmd::ToggleAllBreakpoints, &DebugCommands::ToggleAllBreakpointsEnabled},
        {cmd::Breakpoints, &DebugCommands::OnBreakpoints},
        {cmd::RunToCursor, &DebugCommands::OnRunToCursor},
        {cmd::ToggleBreakpoint, &DebugCommands::OnToggleBreakpoint},
        {cmd::ToggleBreakpointEnable, &DebugCommands::OnToggleBreakpointEnable},
        {cmd::Download, &DebugCommands::OnDownload},
        {cmd::DownloadObjectFile, &DebugCommands::OpenDownloadDialog},
        {cmd::VerifyDeviceContent, &DebugCommands::OnVerifyDeviceContent},
        {cmd::EnableAutoOpen, &DebugCommands::OnEnableAutoOpen},
        {cmd::DisableAutoOpen, &DebugCommands::OnDisableAutoOpen},
        {cmd::FlashPersist, &DebugCommands::OnToggleFlashPersist},
        {cmd::SmartDownload, &DebugCommands::OnToggleSmartDownload},
        {cmd::SuspendCan0OnHalt, &DebugCommands::OnToggleCanSuspend},
        {cmd::AllowModifiedDebug, &DebugCommands::OnAllowModifiedDebug},
        {cmd::ShowStrobeOption, &DebugCommands::OnShowStrobeOption},
        {cmd::OmfLog, &DebugCommands::OnToggleOmfLog},
        {cmd::OmfTypeLog, &DebugCommands::OnToggleOmfTypeLog},
        {cmd::FillRam, &DebugCommands::OnFillRam},
        {cmd::FillCode, &DebugCommands::OnFillCode},
        {cmd::FillExternal, &DebugCommands::OnFillExternal},
        {cmd::EraseCodeSpace, &DebugCommands::OnEraseCodeSpace},
        {cmd::LoadSymbols, &DebugCommands::OnLoadSymbols},
        {cmd::UploadMemory, &DebugCommands::OnUploadMemory},
    };
    // The lambda copies the member pointer, so it does not depend on the local table after this
    // function returns.
    for (const auto &[id, member] : handlers)
        m_handlers.setHandler(id, [this, member] { (this->*member)(); });
}

// ---- Running and stepping

void DebugCommands::OnGo() { m_debug.OnGo(); }
void DebugCommands::OnStop() { m_debug.OnStop(); }
void DebugCommands::OnStep() { m_debug.OnStep(); }
void DebugCommands::OnStepInto() { m_debug.OnStepInto(); }
// The count is the number of steps asked of the session, unlike OnMultipleStep, which passes none.
void DebugCommands::OnStep2() { m_debug.OnStepN(2); }
void DebugCommands::OnStep3() { m_debug.OnStepN(3); }
void DebugCommands::OnStep4() { m_debug.OnStepN(4); }
void DebugCommands::OnStep5() { m_debug.OnStepN(5); }
void DebugCommands::OnStepOver() { m_debug.OnStepOver(); }
void DebugCommands::OnMultipleStep() { m_debug.OnMultipleStep(); }
void DebugCommands::OnStopStepping() { m_debug.OnStopStepping(); }
void DebugCommands::OnReset() { m_debug.OnReset(); }
void DebugCommands::OnRefresh() { m_debug.OnRefresh(); }

// Does nothing without a run control, and a cancelled dialog leaves the settings as they were.
void DebugCommands::OnMultipleStepConfiguration()
{
    if (!m_debug.runControl())
        return;
    const debug::MultipleStepSettings settings = m_debug.multipleStepSettings();
    Stepndlg dialog(&m_window);
    // Both value lists are positional and their orders differ: the dialog has the increment last,
    // the session has it first.
    dialog.setValues({settings.refreshAll, settings.refreshPc, settings.increment});
    if (platform::execModal(dialog, "Stepndlg") != QDialog::Accepted)
        return;
    const Stepndlg::Values v = dialog.values();
    m_debug.setMultipleStepSettings({v.increment, v.refreshAll, v.refreshPc});
}

// ---- Breakpoints

// The caret line (from 0) of the active source view, -1 without one.
int DebugCommands::activeCaretLine() const
{
    const editor::CZedView *view = m_documents.activeView();
    return view ? view->GetCaretLine() : -1;
}

// The code address of a 1-based line of the active document, -1 for none.
int32_t DebugCommands::addressOfActiveLine(int line) const
{
    // Needs both loaded symbols and an active document with a path, since the same line number can
    // occur in many files.
    std::string path;
    const objfiles::CSymFile *symbols = m_debug.symFile();
    if (!symbols || !m_documents.activeDocumentPath(path))
        return -1;
    return symbols->FindLineAddress(line, path);
}

// The breakpoint commands' look-up: the caret line and its address, or the message.
bool DebugCommands::caretLineAddress(int &caret, uint32_t &address) const
{
    caret = activeCaretLine();
    if (caret < 0)
        return false;
    const int32_t a = addressOfActiveLine(caret + 1);
    if (a < 0) {
        platform::ShowMessage("No address correlation for line number "
                              + std::to_string(caret + 1));
        return false;
    }
    // Negative values have been turned away above, so the cast keeps the address unchanged.
    address = uint32_t(a);
    return true;
}

// For callers that know an address but no line, such as the Breakpoints dialog. The callback
// fetches the symbol file when it is called, and answers -1 when there is none.
void DebugCommands::ToggleBreakpointInActiveView(uint32_t address)
{
    m_breakpoints.ToggleBreakpointInActiveView(
        address, [this](uint32_t a, std::string &file) {
            const objfiles::CSymFile *symbols = m_debug.symFile();
            return symbols ? symbols->FindSourceLine(int32_t(a), file) : -1;
        });
}

// Unlike the breakpoint commands, a line without an address is no reason to stop here: the session
// receives the 1-based line together with -1 and no message is shown from this place.
void DebugCommands::OnRunToCursor()
{
    const int caret = activeCaretLine();
    if (caret < 0)
        return;
    m_debug.OnRunToCursor(caret + 1, addressOfActiveLine(caret + 1));
}

// The breakpoint gets the 0-based caret line, the form the gutter marks use, while its address was
// found with the 1-based one.
void DebugCommands::OnToggleBreakpoint()
{
    int caret = -1;
    uint32_t address = 0;
    std::string path;
    if (caretLineAddress(caret, address) && m_documents.activeDocumentPath(path))
        m_breakpoints.ToggleBreakpoint(address, caret, path);
}

void DebugCommands::OnToggleBreakpointEnable()
{
    int caret = -1;
    uint32_t address = 0;
    if (caretLineAddress(caret, address))
        m_breakpoints.ToggleBreakpointEnable(address, caret);
}

// The host is declared before the dialog that refers to it, so it is destroyed after it. The modal
// call keeps both alive while the dialog is in use.
void DebugCommands::OnBreakpoints()
{
    SessionBreakpointDialogHost host(*this, m_debug, m_breakpoints, m_documents);
    views::CBreakpointDlg dialog(host, &m_window);
    platform::execModal(dialog, "CBreakpointDlg");
}

void DebugCommands::RemoveAllBreakpoints()
{
    m_breakpoints.RemoveAllBreakpoints();
}

void DebugCommands::ToggleAllBreakpointsEnabled()
{
    m_breakpoints.ToggleAllBreakpointsEnabled();
}

// ---- Download and verify

void DebugCommands::OnDownload()
{
    // A false result means the download could not be settled without asking, so the dialog takes
    // over.
    if (!m_debug.DownloadWithoutDialog())
        OpenDownloadDialog();
}

void DebugCommands::OpenDownloadDialog()
{
    debug::gui::CDownloadDlg::run(m_debug, &m_window);
}

void DebugCommands::OnVerifyDeviceContent()
{
    m_debug.OnVerifyDeviceContent();
}

// ---- Options and hidden switches

// Auto-open, flash persist and smart download are program settings, kept with the others.
void DebugCommands::OnEnableAutoOpen()
{
    m_settings.disassemblyAutoView = 1;
}

void DebugCommands::OnDisableAutoOpen()
{
    m_settings.disassemblyAutoView = 0;
}

void DebugCommands::OnToggleFlashPersist()
{
    m_settings.flashPersist = !m_settings.flashPersist;
}

void DebugCommands::OnToggleSmartDownload()
{
    m_settings.smartDownload = !m_settings.smartDownload;
}

void DebugCommands::OnToggleCanSuspend()
{
    m_debug.OnToggleCanSuspend();
}

void DebugCommands::OnAllowModifiedDebug()
{
    // This command turns the permission on and has no counterpart here that turns it off;
    // repeating it just shows the warning again.
    m_debug.setAllowModifiedDebug(true);
    platform::ShowMessage("Allowing debug on modified file!", platform::Icon::Warning);
}

void DebugCommands::OnShowStrobeOption()
{
    m_debug.offerStrobeOption();
}

void DebugCommands::OnToggleOmfLog()
{
    // The log text goes to the build output. The callback holds this object, so it must not be
    // called after the object is gone.
    m_debug.OnToggleOmfLog([this](const std::string &t) { m_output.appendBuildText(t); });
}

void DebugCommands::OnToggleOmfTypeLog()
{
    m_debug.OnToggleOmfTypeLog([this](const std::string &t) { m_output.appendBuildText(t); });
}

// ---- Memory tools

// A device without the memory (size 0) offers no range: the command does nothing.
static void runFillDialog(debug::DebugSession &session, QWidget &window, debug::FillSpace space)
{
    // Without a device there is no record to take the range from, so no dialog appears.
    const devices::DeviceSession *device = session.device();
    if (!device)
        return;
    const std::optional<std::uint32_t> top = debug::fillRangeTop(space, device->record());
    if (!top)
        return;
    // Declared before the dialog, which keeps working through it until the modal call ends.
    SessionMemoryFiller filler(session);
    views::CFillDlg dialog(filler, device->record(), &window);
    // The range starts at 0 and ends at the top found for this device and memory space.
    dialog.SetAddressRange(debug::fillKindText(space), 0, *top);
    // The log is of the download's file kind: Browse starts in its remembered folder.
    dialog.setFrameFolder(session.downloadFolder());
    platform::execModal(dialog, "CFillDlg");
    // The folder is remembered however the dialog ended, so browsing and then cancelling still
    // counts. An empty folder means none was chosen and the old one stays.
    if (!dialog.chosenFolder().empty())
        session.rememberDownloadFolder(dialog.chosenFolder());
}

// The source is a local adapter over the session; it has to last only for the run call.
void DebugCommands::OnUploadMemory()
{
    SessionUploadSource source(m_debug);
    debug::gui::OutFileMem::run(m_debug, source, m_tools, &m_window);
}

void DebugCommands::OnFillRam()
{
    runFillDialog(m_debug, m_window, debug::FillSpace::Ram);
}

void DebugCommands::OnFillCode()
{
    runFillDialog(m_debug, m_window, debug::FillSpace::Code);
}

void DebugCommands::OnFillExternal()
{
    runFillDialog(m_debug, m_window, debug::FillSpace::External);
}

// Watching runs the target as well as Running does: both refuse the erase.
void DebugCommands::OnEraseCodeSpace()
{
    // Without a run control nothing can be reported as running, and the request goes on to the
    // session.
    const debug::RunControl *run = m_debug.runControl();
    if (run && run->targetRunning()) {
        ShowMessageId(62118);
        return;
    }
    m_debug.EraseCodeSpace();
}

// Offers the cached symbol files; without a symbol object there is no list to show.
void DebugCommands::OnLoadSymbols()
{
    const objfiles::CSymFile *symbols = m_debug.symFile();
    if (!symbols)
        return;
    views::CLoadSymbolsDlg dialog(symbols->cachedPaths(), &m_window);
    const bool accepted = platform::execModal(dialog, "CLoadSymbolsDlg") == QDialog::Accepted;
    // Clearing the list takes effect even when the dialog is cancelled. It comes before the load,
    // so it cannot discard anything the load adds.
    if (dialog.listCleared())
        m_debug.clearSymbolCache();
    // OK with nothing selected loads nothing.
    if (accepted && !dialog.selectedPath().empty())
        m_debug.DownloadOmfFile(dialog.selectedPath());
}

// --- the project's life ---

void DebugCommands::projectOpening(const editor::ProjectOpening &opening)
{
    // The old look-up is dropped for every kind of opening, before the return below, so symbols
    // are not resolved against the project being replaced. The new one is bound at the Values
    // step.
    bindSymbolContext(false);
    // An opening that is not a full load keeps the session and its browse records.
    if (!opening.fullLoad)
        return;
    m_debug.resetSession();
    // The records belong to the project's build; the current symbol stays.
    m_debug.clearBrowseInfo();
}

// Each step does only the work whose data is ready by then; steps not named here need nothing from
// the debug commands.
void DebugCommands::projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step)
{
    switch (step) {
    case editor::LoadStep::Values: {
        // A project without a stored increment keeps the current one. The settings are copied
        // first so that the two refresh choices stay as they are.
        if (load.result.stepIncrement) {
            debug::MultipleStepSettings steps = m_debug.multipleStepSettings();
            steps.increment = *load.result.stepIncrement;
            m_debug.setMultipleStepSettings(steps);
        }
        // The session keeps the chain and hands it to every connect road it makes, the one
        // a changed debug interface starts at the next step among them.
        const toolchain::ProjectBuildConfig &record = load.record;
        // The order is positional: devices before and after the target, then instruction-register
        // bits before and after it. Swapping a pair would still compile.
        m_debug.SetMultiDeviceJtag({record.devicesBeforeTarget, record.devicesAfterTarget,
                                    record.irBitsBeforeTarget, record.irBitsAfterTarget});
        bindSymbolContext(true);
        break;
    }
    case editor::LoadStep::Tree: m_debug.UpdateConnectAndRunCommands(); break;
    case editor::LoadStep::Device: m_debug.VerifyWriteOnceDevice(); break;
    default: break;
    }
}

// The counterpart of the Values step: the increment travels with the project, the refresh choices
// do not.
void DebugCommands::projectSaving(editor_model::ProjectFrameValues &values)
{
    values.stepIncrement = m_debug.multipleStepSettings().increment;
}

// The argument is ignored, so the program counter is read and its source shown whichever value
// arrives.
void DebugCommands::projectOpened(bool)
{
    m_debug.ReadPcAndShowSource();
}

void DebugCommands::projectClosing()
{
    m_debug.closeProject();
}

// Asking for a binding while the build has no record ends as unbound too: tool chain -1 and no
// look-up.
void DebugCommands::bindSymbolContext(bool bound)
{
    const toolchain::ProjectBuildConfig *record = bound ? m_build.record() : nullptr;
    if (!record) {
        m_debug.bindSymbolProject(-1, nullptr);
        return;
    }
    // The record is read at each lookup: a save's reload replaces it.
    m_debug.bindSymbolProject(record->toolChainType, [this](const std::string &module) {
        // A record that has gone by the time of the look-up yields an empty string. The tool-chain
        // type, by contrast, is passed at binding, so a changed type takes another bind to reach
        // the session.
        const toolchain::ProjectBuildConfig *current = m_build.record();
        return current ? toolchain::FindModuleSource(*current, module) : std::string();
    });
}

} // namespace qm::app
