#include "download_environment.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_ram.h"
#include "app/build_commands.h"
#include "app/connect_commands.h"
#include "app/main_frame.h"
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

DownloadEnvironment::DownloadEnvironment(CMainFrame &frame)
    : m_frame(frame)
{ }

std::unique_ptr<debug::DownloadProgress>
DownloadEnvironment::createProgress(const std::string &title)
{
    return std::make_unique<debug::gui::CDLprogress>(title, &m_frame,
                                                     [this] { m_frame.PumpMessages(); });
}

void DownloadEnvironment::buildLine(const std::string &text)
{
    if (OutputControlBar *output = m_frame.outputBar())
        output->appendBuildText(text);
}

void DownloadEnvironment::waitTicks(std::uint32_t ms)
{
    m_frame.WaitTicks(int(ms));
}

std::shared_ptr<void> DownloadEnvironment::holdBusy()
{
    return std::make_shared<platform::BusyPump::Scope>(m_frame.busyPump());
}

bool DownloadEnvironment::flashPersist() const
{
    return m_frame.settings().flashPersist != 0;
}

bool DownloadEnvironment::smartDownload() const
{
    return m_frame.settings().smartDownload != 0;
}

// The flash engine's reconnect after an erase is the Connect command's.
void DownloadEnvironment::disconnect()
{
    m_frame.connectCommands().OnDisconnect();
}

void DownloadEnvironment::toggleConnect()
{
    m_frame.connectCommands().ToggleConnect();
}

int DownloadEnvironment::askHardwareReset()
{
    return m_frame.connectCommands().AskHardwareReset();
}

void DownloadEnvironment::rebuildSymbolViews()
{
    const debug::DebugSession &session = m_frame.debugSession();
    if (const objfiles::CSymFile *symbols = session.symFile())
        m_frame.debugWindows().UpdateSymbolView(session.downloadFilePath(), *symbols);
    m_frame.debugWindows().RebuildWatchWindow();
}

void DownloadEnvironment::resetMemoryCaches()
{
    m_frame.debugWindows().resetCaches();
    if (adapter::TargetRam *ram = m_frame.adapterConnection().ram())
        ram->discardRamEdits();
}

void DownloadEnvironment::refreshMemoryWindow(int kind)
{
    m_frame.debugWindows().refreshMemoryWindow(kind);
}

void DownloadEnvironment::refreshCodeWindows()
{
    m_frame.debugWindows().RefreshCodeMemoryWindows();
}

std::string DownloadEnvironment::activeDocumentPath() const
{
    std::string path;
    return m_frame.documents().activeDocumentPath(path) ? path : std::string();
}

void DownloadEnvironment::clearActiveViewMarks()
{
    if (editor::CZedView *view = m_frame.documents().activeView())
        view->ClearAllMarks();
}

bool DownloadEnvironment::definesBuild() const
{
    return m_frame.buildManager().buildDefined();
}

std::string DownloadEnvironment::outputFile() const
{
    const toolchain::ProjectBuildConfig *record = m_frame.buildManager().record();
    return record ? record->outputFile : std::string();
}

void DownloadEnvironment::setOutputFile(const std::string &path)
{
    m_frame.buildCommands().buildConfig().outputFile = path;
}

// Download's folder is kind 2 of the remembered dialog folders.
std::string DownloadEnvironment::downloadFolder() const
{
    return m_frame.buildManager().dialogFolders().GetRememberedFolder(2);
}

void DownloadEnvironment::rememberDownloadFolder(const std::string &folder)
{
    m_frame.buildManager().dialogFolders().SetRememberedFolder(folder, 2);
}

} // namespace qm::app
