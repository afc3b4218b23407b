// The frame's side of the workspace and the documents: the values that travel with a project,
// the device a workspace names, the link settings a load hands over, the symbol file's project
// binding and the check for files changed outside.

#include "main_frame.h"

#include "adapter/adapter_connection.h"
#include "adapter/connect_road.h"
#include "app/connect_commands.h"
#include "app/cool_ex_dialog.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/watch_commands.h"
#include "debug/code_image.h"
#include "debug/debug_session.h"
#include "debug/memory_spaces.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "objfiles/object_context.h"
#include "objfiles/sym_file.h"
#include "platform/paths.h"
#include "resources/command_table.h"
#include "toolchain/build_manager.h"
#include "toolchain/dialog_folders.h"
#include "toolchain/project_record.h"
#include "views/debug_bar.h"
#include "views/debug_bars.h"
#include "views/watch_control_bar.h"
#include "views/debug_windows.h"

#include <QTimer>
#include <QToolBar>

namespace qm::app {

editor_model::ProjectFrameValues CMainFrame::frameValues() const
{
    editor_model::ProjectFrameValues values = m_carriedValues;
    values.identity = connectedIdentity();
    values.serialPort = m_adapter->settings().serialPort;
    values.stepIncrement = GetStepIncrement();
    values.disassemblyAutoView = GetDisassemblyAutoView();
    for (int page = 0; page < 2; ++page) {
        values.watchLists[std::size_t(page)] = GetWatchList(page + 1);
        values.watchBase[std::size_t(page)] = GetWatchBase(page);
    }
    values.hitechPro = m_build->proMode() ? 1 : 0;
    values.adapterSerial = m_adapter->settings().rememberedSerial;
    values.version = m_strVersion;
    return values;
}

void CMainFrame::applyProjectValues(const editor_model::ProjectLoadResult &values)
{
    if (values.serialPort && IdeSettings::validSerialPort(*values.serialPort))
        m_adapter->setSerialPort(*values.serialPort);
    if (values.stepIncrement)
        SetStepIncrement(*values.stepIncrement);
    if (values.disassemblyAutoView)
        SetDisassemblyAutoView(*values.disassemblyAutoView);
    for (int page = 0; page < 2; ++page) {
        if (values.watchBase[page])
            SetWatchBase(page, *values.watchBase[page]);
        if (!values.watchLists[page].empty())
            SetPendingWatchList(values.watchLists[page], page + 1);
    }
    m_build->setProMode(values.hitechPro != 0);
    if (values.projectBuildDefined)
        m_build->setBuildDefined(*values.projectBuildDefined);
    if (const toolchain::ProjectBuildConfig *record = buildConfig()) {
        // Tools found on PATH leave no tool path in the file; the build's sources still
        // define a build, as adding them did in the session that saved the project.
        if (!record->cFiles.empty() || !record->assemblyFiles.empty())
            m_build->setBuildDefined(true);
        SetMultiDeviceJtag(*record);
    }
    bindSymbolContext(true);
}

void CMainFrame::SetStepIncrement(int increment)
{
    if (debug::RunControl *run = m_debug->runControl())
        run->stepIncrement = increment;
}

int CMainFrame::GetStepIncrement() const
{
    const debug::RunControl *run = m_debug->runControl();
    return run ? run->stepIncrement : 1;
}

void CMainFrame::SetDisassemblyAutoView(int on)
{
    m_settings.disassemblyAutoView = on;
}

int CMainFrame::GetDisassemblyAutoView() const
{
    return m_settings.disassemblyAutoView;
}

void CMainFrame::SetPendingWatchList(const std::vector<editor_model::WatchEntry> &list, int page)
{
    m_windows->SetPendingWatchList(toWatchList(list), page);
}

void CMainFrame::FlushPendingWatchLists()
{
    m_windows->FlushPendingWatchLists(symbolsLoaded());
}

std::vector<editor_model::WatchEntry> CMainFrame::GetWatchList(int page) const
{
    return toWatchEntries(m_windows->GetWatchList(page));
}

void CMainFrame::SetWatchBase(int page, int base)
{
    m_windows->watchBar()->SetBase(page, base);
    m_windows->watchBar()->RefreshAll();
}

int CMainFrame::GetWatchBase(int page) const
{
    return m_windows->watchBar()->GetBase(page);
}

void CMainFrame::ClearWatchWindow()
{
    m_windows->ClearWatchWindow();
}

void CMainFrame::SetMultiDeviceJtag(const toolchain::ProjectBuildConfig &record)
{
    // The session keeps the chain and hands it to every connect road it makes.
    m_debug->SetMultiDeviceJtag({record.devicesBeforeTarget, record.devicesAfterTarget,
                                 record.irBitsBeforeTarget, record.irBitsAfterTarget});
}

std::optional<editor_model::WorkspaceIdentity> CMainFrame::connectedIdentity() const
{
    const devices::DeviceSession *device = m_debug->device();
    if (!isConnected() || !device)
        return std::nullopt;
    const devices::TargetDeviceRecord &record = device->record();
    return editor_model::WorkspaceIdentity{std::string(devices::partNameOf(record)),
                                           record.familyCode, record.derivativeId};
}

bool CMainFrame::loadDeviceFor(const editor_model::WorkspaceIdentity &identity)
{
    devices::DeviceSession *device = m_debug->device();
    if (!device)
        return false;
    // A load that fails part-way (family 36 cannot count its breakpoints while disconnected)
    // would leave a mixed record: the old one comes back whole instead.
    const devices::TargetDeviceRecord record = device->record();
    const devices::DeviceState state = device->state();
    if (device->loadDeviceInfoFor(identity.familyCode, identity.derivativeId,
                                  m_adapter->settings().debugInterface, nullptr)
        != 0) {
        device->record() = record;
        device->state() = state;
        return false;
    }
    devices::setPartName(device->record(), identity.partName);
    // The project's chip gets its windows and menus before any connect, as a connect would.
    m_connectCommands->IdentifyPeripherals(device->record());
    return true;
}

int CMainFrame::adapterKind() const
{
    return m_adapter->settings().adapterKind;
}

void CMainFrame::SetUsbPowerSetting(int power)
{
    m_adapter->setUsbPower(power);
}

void CMainFrame::InitDialogFoldersFromProject()
{
    m_build->dialogFolders().InitDialogFoldersFromProject(buildConfig());
}

void CMainFrame::SetFolderSyncEnabled(bool enabled)
{
    m_build->dialogFolders().SetFolderSyncEnabled(enabled);
}

void CMainFrame::verifyWriteOnceDevice()
{
    if (!m_debug->snapshot().writeOnce)
        return;
    if (isConnected())
        m_debug->VerifyFlash();
    // A write-once part holds its program already: it counts as downloaded, with the debug
    // information of the project's object file.
    if (debug::CodeImage *image = m_debug->codeImageModel()) {
        image->flags().downloaded = true;
        image->flags().symbolsLoaded = true;
        image->flags().hexLoaded = false;
    }
}

void CMainFrame::bindSymbolContext(bool bound)
{
    objfiles::CSymFile *symbols = m_debug->symFile();
    if (!symbols)
        return;
    objfiles::ObjectContext context = symbols->context();
    const toolchain::ProjectBuildConfig *record = bound ? buildConfig() : nullptr;
    context.vendorCode = record ? record->toolChainType : -1;
    if (!record) {
        context.findSourceFile = nullptr;
        symbols->setContext(std::move(context));
        return;
    }
    // The record is read at each lookup: a save's reload replaces it.
    context.findSourceFile = [this](const std::string &module) -> std::string {
        const toolchain::ProjectBuildConfig *current = buildConfig();
        return current ? toolchain::FindModuleSource(*current, module) : std::string();
    };
    symbols->setContext(std::move(context));
}

std::vector<editor::ControlBar> CMainFrame::controlBars() const
{
    std::vector<editor::ControlBar> bars;
    auto add = [&bars](int id, QWidget *bar) {
        if (bar)
            bars.push_back({id, bar, app::barStyle(bar)});
    };
    for (const resources::ToolBarRow &row : resources::toolBarTable()) {
        add(int(row.id),
            findChild<QToolBar *>(QStringLiteral("toolBar%1").arg(int(row.id)),
                                  Qt::FindDirectChildrenOnly));
    }
    add(OutputControlBar::BarId, m_wndOutput);
    add(ProjectWorkspaceWnd::BarId, m_wndProject);
    add(views::WatchControlBar::BarId, m_windows->watchBar());
    for (views::DebugBar *viewer : m_windows->viewers())
        add(viewer->barId(), viewer);
    return bars;
}

void CMainFrame::applyBarStyle(QWidget *bar, std::uint32_t style)
{
    app::applyBarStyle(bar, style);
}

bool CMainFrame::targetBusy() const
{
    const debug::DebugSnapshot s = m_debug->snapshot();
    return s.running || s.stepping != 0;
}

void CMainFrame::checkFilesAgainLater()
{
    // The target is polled while it runs; the check comes back at that pace until it stops.
    m_bFocusRegained = true;
    QTimer::singleShot(500, this, [this] {
        if (m_bFocusRegained)
            emit idleAfterFocusRegained();
    });
}

void CMainFrame::sourceReloaded(const std::string &path)
{
    // The target no longer holds what the file says, unless debugging a changed file is allowed.
    if (!m_build->IsFileInBuild(path) || m_debug->snapshot().options.allowModifiedDebug)
        return;
    if (debug::CodeImage *image = m_debug->codeImageModel())
        image->flags().downloaded = false;
}

} // namespace qm::app
