/*
 * Passes each request a running download makes to the part of the program that handles it, through
 * the references in m_parts. One object stands behind all three interfaces that services() hands
 * out, so progress, windows and project record share those references. Options, active document
 * and output file are looked up at every call, not copied, so a change made between two calls
 * shows at the next one.
 */
#include "download_environment.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_ram.h"
#include "app/build_commands.h"
#include "app/connect_commands.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "debug/debug_session.h"
#include "debug/gui/dl_progress.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/busy_pump.h"
#include "toolchain/build_manager.h"
#include "views/debug_windows.h"

namespace qm::app {

std::unique_ptr<debug::DownloadProgress>
DownloadEnvironment::createProgress(const std::string &title)
{
    // The dialog's callback captures this, so the dialog must not outlive this object.
    return std::make_unique<debug::gui::CDLprogress>(title, &m_parts.window,
                                                     [this] { m_parts.pump.PumpMessages(); });
}

void DownloadEnvironment::buildLine(const std::string &text)
{
    m_parts.output.appendBuildText(text);
}

void DownloadEnvironment::waitTicks(std::uint32_t ms)
{
    m_parts.pump.WaitTicks(int(ms));
}

// The busy state lasts as long as some copy of the returned pointer does; a caller that drops the
// result ends it at once. The shared_ptr<void> still destroys a proper Scope.
std::shared_ptr<void> DownloadEnvironment::holdBusy()
{
    return std::make_shared<platform::BusyPump::Scope>(m_parts.pump);
}

bool DownloadEnvironment::flashPersist() const
{
    return m_parts.settings.flashPersist != 0;
}

bool DownloadEnvironment::smartDownload() const
{
    return m_parts.settings.smartDownload != 0;
}

// The flash engine's reconnect after an erase is the Connect command's.
void DownloadEnvironment::disconnect()
{
    m_parts.connect.OnDisconnect();
}

void DownloadEnvironment::toggleConnect()
{
    m_parts.connect.ToggleConnect();
}

int DownloadEnvironment::askHardwareReset()
{
    return m_parts.connect.AskHardwareReset();
}

void DownloadEnvironment::rebuildSymbolViews()
{
    const debug::DebugSession &session = m_parts.debug;
    // Without a symbol file the symbol view is left as it was, but the watch window is rebuilt
    // either way.
    if (const objfiles::CSymFile *symbols = session.symFile())
        m_parts.windows.UpdateSymbolView(session.downloadFilePath(), *symbols);
    m_parts.windows.RebuildWatchWindow();
}

void DownloadEnvironment::resetMemoryCaches()
{
    m_parts.windows.resetCaches();
    if (adapter::TargetRam *ram = m_parts.adapter.ram())
        ram->discardRamEdits();
}

void DownloadEnvironment::refreshMemoryWindow(int kind)
{
    m_parts.windows.refreshMemoryWindow(kind);
}

void DownloadEnvironment::refreshCodeWindows()
{
    m_parts.windows.RefreshCodeMemoryWindows();
}

std::string DownloadEnvironment::activeDocumentPath() const
{
    std::string path;
    // The bool decides, not the string: on false an empty path is returned whatever was written to
    // it.
    return m_parts.documents.activeDocumentPath(path) ? path : std::string();
}

void DownloadEnvironment::clearActiveViewMarks()
{
    if (editor::CZedView *view = m_parts.documents.activeView())
        view->ClearAllMarks();
}

bool DownloadEnvironment::definesBuild() const
{
    return m_parts.build.buildDefined();
}

std::string DownloadEnvironment::outputFile() const
{
    const toolchain::ProjectBuildConfig *record = m_parts.build.record();
    // Empty stands both for no build record and for a record that names no output file.
    return record ? record->outputFile : std::string();
}

void DownloadEnvironment::setOutputFile(const std::string &path)
{
    m_parts.buildCommands.buildConfig().outputFile = path;
}

// Download's folder is kind 2 of the remembered dialog folders.
std::string DownloadEnvironment::downloadFolder() const
{
    return m_parts.build.dialogFolders().GetRememberedFolder(2);
}

void DownloadEnvironment::rememberDownloadFolder(const std::string &folder)
{
    m_parts.build.dialogFolders().SetRememberedFolder(folder, 2);
}

} // namespace qm::app
