#pragma once

#include "debug/code_image.h"
#include "debug/debug_session.h"
#include "debug/download_road.h"

#include <cstdint>
#include <span>

namespace qm::debug {

// The parts a test sets up by hand, where no command or session operation reaches the state it
// needs (a symbol table loaded without a download, a record edited in place, a breakpoint in a
// slot, the image buffers and the code image model behind a download, the run-state cell a
// test drives in place of run control, a step that Connect or a halt takes). The program
// itself asks the session for operations instead.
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
    static std::span<std::uint8_t> codeBytes(DebugSession &s) { return s.codeImage(); }
    static std::span<std::uint8_t> xdataBytes(DebugSession &s) { return s.xdataImage(); }
    static std::span<std::uint8_t> regShadow(DebugSession &s) { return s.regShadow(); }
    static void releaseImages(DebugSession &s) { s.releaseImages(); }
    /// Null before the session has its download road.
    static CodeImage *codeImage(DebugSession &s)
    {
        return s.m_download ? &s.m_download->image() : nullptr;
    }
    static const DownloadFiles *downloadFiles(DebugSession &s)
    {
        return s.m_download ? &s.m_download->downloadFiles() : nullptr;
    }
    static RunStateCell &runStateCell(DebugSession &s) { return s.m_runState; }
    static adapter::AdapterStatus writeSavedSfrCE(DebugSession &s) { return s.WriteSavedSfrCE(); }
    static adapter::AdapterStatus writePendingCanSuspend(DebugSession &s)
    {
        return s.WritePendingCanSuspend();
    }
};

} // namespace qm::debug
