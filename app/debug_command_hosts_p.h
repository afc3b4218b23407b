#pragma once

#include "debug/memory_upload.h"
#include "debug/source_breakpoints.h"
#include "views/breakpoint_dialog.h"
#include "views/model/fill_request.h"

namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

// The breakpoints' view of the editor and the project: the active document, its gutter marks
// and the project's files.
class EditorBreakpointViews final : public debug::BreakpointViews
{
public:
    EditorBreakpointViews(editor::DocumentManager &documents, const toolchain::BuildManager &build)
        : m_documents(documents)
        , m_build(build)
    { }

    bool activeDocumentPath(std::string &path) const override;
    std::string findProjectFile(const std::string &name) const override;
    bool openSourceFile(const std::string &path) override;
    bool hasActiveView() const override;
    void setBreakpointMark(int line, Mark mark) override;
    void removeBreakpointMark(int line) override;
    void clearBreakpointMarks() override;

private:
    editor::DocumentManager &m_documents;
    const toolchain::BuildManager &m_build;
};

class DebugCommands;

// The Breakpoints dialog's view of the session's breakpoints and the documents.
class SessionBreakpointDialogHost final : public views::BreakpointDialogHost
{
public:
    SessionBreakpointDialogHost(DebugCommands &commands, const debug::DebugSession &debug,
                                debug::SourceBreakpoints &breakpoints,
                                editor::DocumentManager &documents)
        : m_commands(commands)
        , m_debug(debug)
        , m_breakpoints(breakpoints)
        , m_documents(documents)
    { }

    const debug::CBPIF *breakpoints() const override;
    void toggleBreakpointInActiveView(uint32_t address) override;
    void removeAllBreakpoints() override;
    void setBreakpointEnabled(uint32_t address, bool enabled) override;
    void toggleAllBreakpointsEnabled() override;
    void goToFileLine(int line, const std::string &file) override;

private:
    DebugCommands &m_commands;
    const debug::DebugSession &m_debug;
    debug::SourceBreakpoints &m_breakpoints;
    editor::DocumentManager &m_documents;
};

// The fill dialog's way to the target: the session's fill and the flash engine's results log.
class SessionMemoryFiller final : public views::MemoryFiller
{
public:
    explicit SessionMemoryFiller(debug::DebugSession &debug) : m_debug(debug) {}

    void FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                    std::uint32_t value) override;
    void OpenResultsLog(const std::string &path) override;
    void CloseResultsLog() override;

private:
    debug::DebugSession &m_debug;
};

// The upload's reads, through the session's memory spaces.
class SessionUploadSource final : public debug::UploadSource
{
public:
    explicit SessionUploadSource(debug::DebugSession &debug) : m_debug(debug) {}

    adapter::AdapterStatus readMemory(std::uint8_t *buffer, std::uint32_t address,
                                      std::uint32_t length, std::uint8_t space) override;

private:
    debug::DebugSession &m_debug;
};

} // namespace qm::app
