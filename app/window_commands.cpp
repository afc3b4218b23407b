#include "window_commands.h"

#include "adapter/adapter_connection.h"
#include "app/cool_ex_dialog.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/string_messages.h"
#include "app/toolbar_dialogs.h"
#include "app/update_check.h"
#include "debug/debug_session.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"

#include <QDesktopServices>
#include <QFile>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace qm::app {

namespace cmd = resources::cmd;

static constexpr std::pair<int, int> MemoryWindowCommands[] = {
    {cmd::CodeMemory, 61871},     {cmd::Ram, 61875},         {cmd::ExternalMemory, 61956},
    {cmd::ScratchPad, 62014},     {cmd::Disassembly, 61905},
};

std::span<const std::pair<int, int>> memoryWindowCommands()
{
    return MemoryWindowCommands;
}

bool openHelp(const std::string &file, const std::string &topic)
{
    QFile probe(QString::fromStdString(file));
    if (!probe.open(QIODevice::ReadOnly)) {
        platform::ShowMessage("Help File Not Found: " + file, platform::Icon::None,
                              platform::Buttons::Ok);
        return false;
    }
    probe.close();
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    if (!topic.empty())
        url.setFragment(QString::fromStdString(topic));
    if (!QDesktopServices::openUrl(url)) {
        ShowMessageId(62037);
        return false;
    }
    return true;
}

WindowCommands::WindowCommands(Windows windows, const adapter::AdapterConnection &adapter,
                               const debug::DebugSession &debug, const std::string &helpFile,
                               const IdeSettings &settings, const std::string &version)
    : m_windows(windows)
    , m_adapter(adapter)
    , m_debug(debug)
    , m_helpFile(helpFile)
    , m_settings(settings)
    , m_version(version)
{ }

WindowCommands::~WindowCommands() = default;

namespace {

// The desktop's proxy set-up, for this manager only.
class SystemProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

} // namespace

void WindowCommands::registerWith(CommandHub &hub)
{
    m_handlers = hub.handlerToken(&m_windows.window);
    m_handlers.setHandler(cmd::Registers, [this] {
        m_windows.debugWindows.toggleRegisterWindow(targetHalted());
    });
    for (const auto &[command, barId] : MemoryWindowCommands) {
        m_handlers.setHandler(command, [this, barId = barId] {
            m_windows.debugWindows.toggleMemoryWindow(barId, targetHalted());
        });
    }
    m_handlers.setHandler(cmd::OutputWindow, [this] { OnViewOutput(); });
    m_handlers.setHandler(cmd::ProjectWindow, [this] { OnViewProject(); });
    m_handlers.setHandler(cmd::Toolbars, [this] { OnToolbars(); });
    m_handlers.setHandler(cmd::ToolbarConfiguration, [this] { OnToolbarConfiguration(); });
    m_handlers.setHandler(cmd::ToolbarExtendedStyles, [this] { OnToolbarExtendedStyles(); });
    m_handlers.setHandler(cmd::ClearWindow, [this] { m_windows.output.clearBuild(); });
    for (int id : {cmd::HelpIndex, cmd::ContextHelp, cmd::Help, cmd::DefaultHelp, cmd::IdeHelp})
        m_handlers.setHandler(id, [this] { OnHelp(); });
    m_handlers.setHandler(cmd::CheckForUpdates, [this] { CheckForUpdates(); });
}

bool WindowCommands::targetHalted() const
{
    return m_adapter.isConnected() && !m_debug.snapshot().running;
}

void WindowCommands::OnViewOutput()
{
    m_windows.output.setVisible(!m_windows.output.isVisible());
}

void WindowCommands::OnViewProject()
{
    m_windows.project.setVisible(!m_windows.project.isVisible());
}

void WindowCommands::OnToolbars()
{
    ToolbarsDialog dialog(m_windows.toolBars, &m_windows.window);
    if (platform::execModal(dialog, "ToolbarsDialog") == ToolbarsDialog::CustomizeResult)
        OnToolbarConfiguration();
}

void WindowCommands::OnToolbarConfiguration()
{
    ToolbarConfigurationSheet sheet(m_windows.toolBars, &m_windows.window);
    platform::execModal(sheet, "ToolbarConfigurationSheet");
}

void WindowCommands::OnToolbarExtendedStyles()
{
    editBarStyles(m_windows.window, m_windows.toolBars);
}

void WindowCommands::OnHelp()
{
    openHelp(m_helpFile, {});
}

void WindowCommands::CheckForUpdates()
{
    if (!m_updateCheck) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setProxyFactory(new SystemProxyFactory);
        m_updateCheck = std::make_unique<UpdateCheck>(*m_network, kUpdateTimeoutMs);
    }
    m_updateCheck->start(
        {m_settings.updateSite, m_settings.updateVersionFile, m_settings.updateDownloadsPage},
        m_version);
}

bool WindowCommands::updateCheckRunning() const
{
    return m_updateCheck && m_updateCheck->running();
}

void WindowCommands::setUpdateCheck(std::unique_ptr<UpdateCheck> check)
{
    m_updateCheck = std::move(check);
}

} // namespace qm::app
