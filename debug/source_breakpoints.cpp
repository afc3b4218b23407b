/*
 * Carries out the breakpoint commands on the list and keeps the gutter marks in step with what the
 * list reports. The list pointer is fetched anew through m_list for each operation, and a null
 * list makes it do nothing or answer false. Marks act on the active view, so toggling brings the
 * source file to the front before it touches the list. Records hold 0-based lines while symbol
 * lookups give 1-based ones, so the two entry points that start from a symbol lookup subtract one.
 */
#include "source_breakpoints.h"

#include "debug/bp_if.h"
#include "debug/run_control.h"
#include "objfiles/sym_file.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace qm::debug {

using Mark = BreakpointViews::Mark;

SourceBreakpoints::SourceBreakpoints(BreakpointViews &views, std::function<CBPIF *()> list)
    : m_views(views)
    , m_list(std::move(list))
{ }

static bool hasFolder(const std::string &file)
{
    return file.find_first_of("/\\") != std::string::npos;
}

// A negative line means that no source line is known: the breakpoint stays in the list and only
// its mark is left out.
void SourceBreakpoints::mark(int line, bool enabled)
{
    if (line >= 0 && m_views.hasActiveView())
        m_views.setBreakpointMark(line, enabled ? Mark::Enabled : Mark::Disabled);
}

void SourceBreakpoints::ToggleBreakpoint(uint32_t address, int line, const std::string &file)
{
    CBPIF *bp = m_list();
    if (!bp)
        return;
    // `name` is what a new record stores, `path` only what gets opened. "main" becomes "main.c"
    // for both the project lookup and the record. With an empty name or a project miss `path`
    // stays empty and the active document stays in front.
    std::string name = file;
    std::string path;
    if (!name.empty()) {
        if (platform::GetPathExtension(name).empty())
            name += ".c";
        // A name with a folder is taken as given (without the added extension); only a bare
        // name is looked up in the project.
        path = hasFolder(file) ? file : m_views.findProjectFile(name);
    }
    std::string active;
    m_views.activeDocumentPath(active);
    if (!path.empty() && !platform::PathsEqual(active, path))
        m_views.openSourceFile(path);
    if (bp->HasBreakpoint(address)) {
        // `file` can refer to the string inside the record being removed, as it does when
        // RemoveAllBreakpoints calls, so it must not be read after this call. A negative result
        // keeps the mark.
        if (bp->RemoveBreakpoint(address) >= 0 && line >= 0 && m_views.hasActiveView())
            m_views.removeBreakpointMark(line);
        return;
    }
    if (bp->AddBreakpoint(address, line, name) >= 0)
        mark(line, true);
}

void SourceBreakpoints::ToggleBreakpointEnable(uint32_t address, int line)
{
    CBPIF *bp = m_list();
    BreakpointRecord *r = bp ? bp->FindBreakpoint(address) : nullptr;
    if (!r)
        return;
    if (r->enabled)
        bp->DisableBreakpoint(r);
    else
        bp->EnableBreakpoint(r);
    // The mark shows what the record ended as: a failed enable is undone.
    mark(line, r->enabled);
}

void SourceBreakpoints::ToggleBreakpointEnabledAt(uint32_t address)
{
    CBPIF *bp = m_list();
    if (const BreakpointRecord *r = bp ? bp->FindBreakpoint(address) : nullptr)
        ToggleBreakpointEnable(address, r->line);
}

void SourceBreakpoints::SetBreakpointEnabledAt(uint32_t address, bool enabled)
{
    CBPIF *bp = m_list();
    if (const BreakpointRecord *r = bp ? bp->FindBreakpoint(address) : nullptr) {
        if (r->enabled != enabled)
            ToggleBreakpointEnable(address, r->line);
    }
}

void SourceBreakpoints::setAll(bool enabled)
{
    CBPIF *bp = m_list();
    if (!bp)
        return;
    for (BreakpointRecord *r = bp->GetFirst(); r; r = r->next.get()) {
        if (enabled)
            bp->EnableBreakpoint(r);
        else
            bp->DisableBreakpoint(r);
        mark(r->line, r->enabled);
    }
}

void SourceBreakpoints::EnableAllBreakpoints()
{
    setAll(true);
}

void SourceBreakpoints::DisableAllBreakpoints()
{
    setAll(false);
}

void SourceBreakpoints::ToggleAllBreakpointsEnabled()
{
    CBPIF *bp = m_list();
    if (!bp)
        return;
    // The flag is kept in the list and not worked out from the records. When it is false, this
    // call stores true and disables all; the next call stores false and enables all, whatever was
    // changed singly in between.
    const bool disable = !bp->allDisabledToggle();
    bp->setAllDisabledToggle(disable);
    setAll(!disable);
}

void SourceBreakpoints::RemoveAllBreakpoints()
{
    CBPIF *bp = m_list();
    if (!bp)
        return;
    // Each removal can bring another source file to the front, so the active document is noted
    // first and reopened after the loop.
    std::string remembered;
    m_views.activeDocumentPath(remembered);
    // Bounded by the list: each round removes its head.
    for (int rounds = bp->count(); bp->GetFirst() && rounds > 0; --rounds) {
        const BreakpointRecord &head = *bp->GetFirst();
        ToggleBreakpoint(head.address, head.line, head.file);
    }
    if (!remembered.empty())
        m_views.openSourceFile(remembered);
}

void SourceBreakpoints::RefreshBreakpoints()
{
    CBPIF *bp = m_list();
    if (!bp || !bp->GetFirst())
        return;
    // Without a view there are no marks to rebuild, so the list alone is programmed again.
    if (!m_views.hasActiveView()) {
        bp->ReprogramAll();
        return;
    }
    m_views.clearBreakpointMarks();
    for (BreakpointRecord *r = bp->GetFirst(); r; r = r->next.get()) {
        bp->SetBreakpointTarget(r);
        if (r->enabled)
            bp->EnableBreakpoint(r);
        // Comes after the enable, which can change the record's flag when it fails.
        mark(r->line, r->enabled);
    }
}

bool SourceBreakpoints::GetBreakpointAtLine(int line, bool &enabled,
                                            const std::string &path) const
{
    const CBPIF *bp = m_list();
    std::string document = path;
    if (document.empty())
        m_views.activeDocumentPath(document);
    if (!bp || document.empty())
        return false;
    // The first match decides. A record "main.c" matches the document "/src/main.c" by file name,
    // while "/lib/main.c" must equal the whole path. `enabled` is written only on a match.
    for (const BreakpointRecord *r = bp->GetFirst(); r; r = r->next.get()) {
        if (r->line != line)
            continue;
        // A record made from a bare name stands for that name in any folder.
        const bool same = hasFolder(r->file)
                              ? platform::PathsEqual(r->file, document)
                              : platform::PathsEqual(r->file, platform::GetPathFileName(document));
        if (same) {
            enabled = r->enabled;
            return true;
        }
    }
    return false;
}

void SourceBreakpoints::ToggleBreakpointInActiveView(
    uint32_t address, const std::function<int(uint32_t, std::string &)> &lineForAddress)
{
    std::string file;
    const int line = lineForAddress(address, file);
    ToggleBreakpoint(address, line - 1, file);
}

bool SourceBreakpoints::SetBreakpointAtMain(const objfiles::CSymFile &symbols, RunControl *run)
{
    CBPIF *bp = m_list();
    int32_t address = -1;
    if (!bp
        || (!symbols.FindSymbolAddress("main", address)
            && !symbols.FindSymbolAddress("MAIN", address))
        || address < 0)
        return false;
    std::string file;
    const int line = symbols.FindSourceLine(address, file);
    if (bp->AddBreakpoint(uint32_t(address), line - 1, file) < 0) {
        platform::ShowMessage("Failed setting breakpoint at line number " + std::to_string(line));
        return false;
    }
    // Reached only once the list has accepted the breakpoint, so a failed one is never announced
    // as the run-to-main stop. `run` may be null.
    if (run)
        run->setRunToMainBreakpoint(uint32_t(address));
    return true;
}

} // namespace qm::debug
