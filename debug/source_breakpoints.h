#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qm::objfiles {
class CSymFile;
} // namespace qm::objfiles

namespace qm::debug {

class CBPIF;
class RunControl;

// The editor side of the breakpoints: the active document and view, the project's files and
// the gutter marks. Line numbers are the view's, counted from 0.
class BreakpointViews
{
public:
    enum class Mark { Enabled, Disabled };

    virtual ~BreakpointViews() = default;
    // False and an empty path when no document is active.
    virtual bool activeDocumentPath(std::string &path) const = 0;
    // The project's file of a bare name; empty when the project has none.
    virtual std::string findProjectFile(const std::string &name) const = 0;
    // Opens the file (or brings it to the front) as the active document.
    virtual bool openSourceFile(const std::string &path) = 0;
    virtual bool hasActiveView() const = 0;
    virtual void setBreakpointMark(int line, Mark mark) = 0;
    // Takes the breakpoint mark off the line; an execution mark stays.
    virtual void removeBreakpointMark(int line) = 0;
    // Removes every breakpoint mark (enabled, disabled, and either combined with the execution
    // mark) from the active view.
    virtual void clearBreakpointMarks() = 0;
};

// The frame's breakpoint operations: toggling on a source line with its mark, enable and disable
// of one or all, removal of all, re-programming with the marks after a reset or connect, and the
// run-to-main breakpoint. The list is the session's current `CBPIF`.
class SourceBreakpoints
{
public:
    SourceBreakpoints(BreakpointViews &views, std::function<CBPIF *()> list);

    void ToggleBreakpoint(uint32_t address, int line, const std::string &file);
    void ToggleBreakpointEnable(uint32_t address, int line);
    void ToggleBreakpointEnabledAt(uint32_t address);
    // Enables or disables the breakpoint at the address; nothing when it already is so.
    void SetBreakpointEnabledAt(uint32_t address, bool enabled);
    void EnableAllBreakpoints();
    void DisableAllBreakpoints();
    void ToggleAllBreakpointsEnabled();
    void RemoveAllBreakpoints();
    void RefreshBreakpoints();
    // A record on the line of the document `path` (the active one when empty).
    bool GetBreakpointAtLine(int line, bool &enabled, const std::string &path = {}) const;
    // `lineForAddress` gives the 1-based source line and its file, -1 for none.
    void ToggleBreakpointInActiveView(
        uint32_t address, const std::function<int(uint32_t, std::string &)> &lineForAddress);
    // Places the breakpoint at "main" (or "MAIN") and tells the run commands; false when
    // there is no such symbol or it could not be set.
    bool SetBreakpointAtMain(const objfiles::CSymFile &symbols, RunControl *run);

private:
    void setAll(bool enabled);
    void mark(int line, bool enabled);

    BreakpointViews &m_views;
    std::function<CBPIF *()> m_list;
};

} // namespace qm::debug
