#include "app/main_frame.h"

#include "app/command_hub.h"
#include "app/project_workspace_wnd.h"
#include "debug/debug_session.h"
#include "objfiles/sym_file.h"
#include "resources/command_table.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/session_passes.h"
#include "views/symbol_view.h"

#include <QMenu>

namespace qm::app {

void CMainFrame::bindDebugWindowPasses()
{
    views::bindSessionPasses(*m_windows, [this] { return m_deviceWindows.get(); }, *m_debug);

    // The Symbol View follows each download and verify; a right click on one of its rows
    // keeps the symbol for the watch commands and offers them.
    if (m_wndProject) {
        views::SymbolView *symbols = m_wndProject->symbolView();
        m_windows->setSymbolView(symbols);
        symbols->setCandidateHandler(
            [this](const views::WatchCandidate &candidate, const QPoint &globalPos) {
                m_windows->setWatchCandidate(candidate);
                QMenu *menu = m_hub->buildContextMenu(resources::MenuId::SymbolContext, this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(globalPos);
            });
    }
}

std::int32_t CMainFrame::RefreshAllDebugWindows()
{
    return m_debug->windowPass().RefreshAllDebugWindows();
}

void CMainFrame::UpdateSymbolView(const std::string &rootText)
{
    if (const objfiles::CSymFile *symbols = m_debug->symFile())
        m_windows->UpdateSymbolView(rootText, *symbols);
}

} // namespace qm::app
