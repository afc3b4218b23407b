#pragma once

#include "app/command_hub.h"
#include "editor/workspace_host.h"

#include <cstdint>
#include <memory>

class QWidget;

namespace qm::adapter {
class ToolHost;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
class SourceBreakpoints;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor

namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class EditorBreakpointViews;
class OutputControlBar;
struct IdeSettings;

// The debug commands: running and stepping, the breakpoints, the download and verify, the
// memory tools, and the debug options and hidden switches. They reach the debug session, the
// documents for the caret line and the gutter marks, the program settings some options live in,
// and the Build pane for the object-file logs. User-interface thread only.
class DebugCommands final : private editor::WorkspaceObserver
{
public:
    /// The breakpoints take their marks from the documents, and their files from the project,
    /// from here on.
    DebugCommands(QWidget &window, debug::DebugSession &debug,
                  editor::DocumentManager &documents, const toolchain::BuildManager &build,
                  IdeSettings &settings, OutputControlBar &output, adapter::ToolHost &tools);
    ~DebugCommands() override;

    /// Also follows the project's life: the session's part of a load and a close.
    void registerWith(CommandHub &hub);

    // Running and stepping.
    void OnGo();
    void OnStop();
    void OnStep();
    void OnStepInto();
    void OnStep2();
    void OnStep3();
    void OnStep4();
    void OnStep5();
    void OnStepOver();
    void OnMultipleStep();
    void OnStopStepping();
    void OnReset();
    void OnRefresh();
    void OnMultipleStepConfiguration();

    // Breakpoints.
    void OnBreakpoints();
    void OnRunToCursor();
    void OnToggleBreakpoint();
    void OnToggleBreakpointEnable();
    void RemoveAllBreakpoints();
    void ToggleAllBreakpointsEnabled();
    void ToggleBreakpointInActiveView(uint32_t address);

    // Download and verify.
    void OnDownload();
    void OpenDownloadDialog();
    void OnVerifyDeviceContent();

    // Memory tools.
    void OnFillRam();
    void OnFillCode();
    void OnFillExternal();
    void OnEraseCodeSpace();
    void OnLoadSymbols();
    void OnUploadMemory();

    // Options and hidden switches.
    void OnEnableAutoOpen();
    void OnDisableAutoOpen();
    void OnToggleFlashPersist();
    void OnToggleSmartDownload();
    void OnToggleCanSuspend();
    void OnAllowModifiedDebug();
    void OnShowStrobeOption();
    void OnToggleOmfLog();
    void OnToggleOmfTypeLog();

private:
    void projectOpening(const editor::ProjectOpening &opening) override;
    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override;
    void projectSaving(editor_model::ProjectFrameValues &values) override;
    void projectOpened(bool fromDialog) override;
    void projectClosing() override;
    /// The symbol file's vendor and source search follow the open project; false unbinds.
    void bindSymbolContext(bool bound);

    int activeCaretLine() const;
    int32_t addressOfActiveLine(int line) const;
    bool caretLineAddress(int &caret, uint32_t &address) const;

    QWidget &m_window;
    debug::DebugSession &m_debug;
    editor::DocumentManager &m_documents;
    const toolchain::BuildManager &m_build;
    IdeSettings &m_settings;
    OutputControlBar &m_output;
    adapter::ToolHost &m_tools;
    std::unique_ptr<EditorBreakpointViews> m_breakpointViews;
    debug::SourceBreakpoints &m_breakpoints;
    HandlerToken m_handlers;
};

} // namespace qm::app
