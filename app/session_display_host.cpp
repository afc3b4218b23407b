// The frame's side of the debug session's display: the status panes, the run-state cell's
// command swaps, the Build pane and the PC line in the documents.

#include "app/session_display_host_p.h"

#include "app/command_hub.h"
#include "app/output_control_bar.h"
#include "debug/run_state.h"
#include "editor/child_frame.h"
#include "editor/document_manager.h"
#include "editor/model/editor_rules.h"
#include "editor/source_doc_template.h"
#include "editor/zed_view.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"

#include <QLabel>

namespace qm::app {

namespace cmd = resources::cmd;

void SessionDisplayHost::setStatusPane(int index, const std::string &text)
{
    if (index >= 0 && std::size_t(index) < m_parts.panes.size() && m_parts.panes[index])
        m_parts.panes[index]->setText(QString::fromStdString(text));
}

// The commands' own rows give the texts: Stop takes Go's place in the bars and the Debug menu,
// Stop Stepping takes Multiple Step's on the bars.
void SessionDisplayHost::runStateChanged(const debug::RunStateCell &cell)
{
    if (cell.offersStop() != m_stopShown) {
        m_stopShown = cell.offersStop();
        m_parts.hub.showOneOf(cmd::Go, cmd::Stop, m_stopShown);
    }
    if (cell.offersStopStepping() != m_stopSteppingShown) {
        m_stopSteppingShown = cell.offersStopStepping();
        m_parts.hub.showOneOf(cmd::MultipleStep, cmd::StopStepping, m_stopSteppingShown,
                              CommandHub::SwapIn::ToolBars);
    }
}

void SessionDisplayHost::showDisconnectCommand(bool shown)
{
    m_parts.hub.showOneOf(cmd::Connect, cmd::Disconnect, shown);
}

void SessionDisplayHost::appendBuildOutput(const std::string &text)
{
    m_parts.output.appendBuildText(text);
}

static void clearPcMarks(editor::CZedView &view)
{
    for (int line = 0; line < view.lines(); ++line) {
        const editor_model::LineMarks marks = view.marksAt(line);
        if (editor_model::withoutPcLineMark(marks) != marks)
            view.ClearPcLineMark(line);
    }
}

void clearPcMarks(editor::DocumentManager &documents)
{
    editor::SourceDocTemplate &docs = documents.sourceDocuments();
    for (editor::CZedDoc *doc : docs.documents()) {
        // The marks are the document's: its first view edits them for all.
        const std::vector<editor::CChildFrame *> frames = docs.framesOf(*doc);
        if (!frames.empty())
            clearPcMarks(*frames.front()->view());
    }
}

void SessionDisplayHost::showPcLine(const std::string &file, int line)
{
    clearPcMarks(m_parts.documents);
    // The line table counts from 1, the editor from 0.
    m_parts.documents.goToFileLine(line - 1, file);
    editor::CZedView *view = m_parts.documents.activeView();
    if (!view)
        return;
    // The jump selects the PC's line; the mark goes where the selection starts.
    int from = -1, fromIndex = 0, to = 0, toIndex = 0;
    view->getSelection(&from, &fromIndex, &to, &toIndex);
    clearPcMarks(*view);
    if (from >= 0)
        view->SetPcLineMark(from);
}

void SessionDisplayHost::clearPcMark()
{
    clearPcMarks(m_parts.documents);
}

void SessionDisplayHost::showTargetLost()
{
    m_parts.windows.showTargetLost();
}

} // namespace qm::app
