#pragma once

#include "debug/debug_session.h"

namespace qm::debug {

// The parts a test sets up by hand, where no command or session operation reaches the state it
// needs (a symbol table loaded without a download, a record edited in place, a breakpoint in a
// slot). The program itself asks the session for operations instead.
struct DebugSessionTestAccess
{
    static objfiles::CSymFile &symFile(DebugSession &s) { return *s.m_symFile; }
    static devices::DeviceSession &device(DebugSession &s) { return *s.m_device; }
    static CBPIF &bpif(DebugSession &s) { return *s.m_bpif; }
    /// After attachRunControl.
    static RunControl &runControl(DebugSession &s) { return *s.m_run; }
    static WatchpointList &watchpoints(DebugSession &s) { return *s.m_watchpoints; }
    /// After attachViews.
    static SourceBreakpoints &breakpoints(DebugSession &s) { return *s.m_sourceBreakpoints; }
};

} // namespace qm::debug
