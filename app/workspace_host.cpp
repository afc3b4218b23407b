// The workspace manager's side of the program: the values that travel with a project, the
// device a workspace names, the link settings a load hands over, the symbol file's project
// binding, and the windows and panes a load or a close clears.

#include "app/workspace_host_p.h"

#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/connect_commands.h"
#include "app/cool_ex_dialog.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/watch_commands.h"
#include "app/window_commands.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "debug/watchpoints.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "objfiles/object_context.h"
#include "objfiles/sym_file.h"
#include "resources/command_table.h"
#include "resources/string_table.h"
#include "toolchain/build_manager.h"
#include "toolchain/dialog_folders.h"
#include "toolchain/project_record.h"
#include "views/debug_bar.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/watch_control_bar.h"

#include <QMainWindow>
#include <QToolBar>

namespace qm::app {

editor_model::ProjectFrameValues FrameWorkspaceHost::frameValues() const
{
    const adapter::AdapterSettings &link = m_parts.adapter.settings();
    editor_model::ProjectFrameValues values = m_carriedValues;
    values.identity = connectedIdentity();
    values.serialPort = link.serialPort;
    values.stepIncrement = GetStepIncrement();
    values.disassemblyAutoView = GetDisassemblyAutoView();
    for (int page = 0; page < 2; ++page) {
        values.watchLists[std::size_t(page)] = GetWatchList(page + 1);
        values.watchBase[std::size_t(page)] = GetWatchBase(page);
    }
    values.hitechPro = m_parts.build.proMode() ? 1 : 0;
    values.adapterSerial = link.rememberedSerial;
    values.version = m_parts.version;
    return values;
}

void FrameWorkspaceHost::applyProjectValues(const editor_model::ProjectLoadResult &values)
{
    if (values.serialPort && IdeSettings::validSerialPort(*values.serialPort))
        m_parts.adapter.setSerialPort(*values.serialPort);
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
    m_parts.build.setProMode(values.hitechPro != 0);
    if (values.projectBuildDefined)
        m_parts.build.setBuildDefined(*values.projectBuildDefined);
    if (const toolchain::ProjectBuildConfig *record = buildConfig()) {
        // Tools found on PATH leave no tool path in the file; the build's sources still
        // define a build, as adding them did in the session that saved the project.
        if (!record->cFiles.empty() || !record->assemblyFiles.empty())
            m_parts.build.setBuildDefined(true);
        SetMultiDeviceJtag(*record);
    }
    bindSymbolContext(true);
}

void FrameWorkspaceHost::SetStepIncrement(int increment)
{
    if (debug::RunControl *run = m_parts.debug.runControl())
        run->stepIncrement = increment;
}

int FrameWorkspaceHost::GetStepIncrement() const
{
    const debug::RunControl *run = m_parts.debug.runControl();
    return run ? run->stepIncrement : 1;
}

void FrameWorkspaceHost::SetDisassemblyAutoView(int on)
{
    m_parts.settings.disassemblyAutoView = on;
}

int FrameWorkspaceHost::GetDisassemblyAutoView() const
{
    return m_parts.settings.disassemblyAutoView;
}

void FrameWorkspaceHost::SetPendingWatchList(const std::vector<editor_model::WatchEntry> &list,
                                             int page)
{
    m_parts.windows.SetPendingWatchList(toWatchList(list), page);
}

void FrameWorkspaceHost::FlushPendingWatchLists()
{
    m_parts.windows.FlushPendingWatchLists(m_parts.debug.symbolsLoaded());
}

std::vector<editor_model::WatchEntry> FrameWorkspaceHost::GetWatchList(int page) const
{
    return toWatchEntries(m_parts.windows.GetWatchList(page));
}

void FrameWorkspaceHost::SetWatchBase(int page, int base)
{
    m_parts.windows.watchBar()->SetBase(page, base);
    m_parts.windows.watchBar()->RefreshAll();
}

int FrameWorkspaceHost::GetWatchBase(int page) const
{
    return m_parts.windows.watchBar()->GetBase(page);
}

void FrameWorkspaceHost::ClearWatchWindow()
{
    m_parts.windows.ClearWatchWindow();
}

void FrameWorkspaceHost::SetMultiDeviceJtag(const toolchain::ProjectBuildConfig &record)
{
    // The session keeps the chain and hands it to every connect road it makes.
    m_parts.debug.SetMultiDeviceJtag({record.devicesBeforeTarget, record.devicesAfterTarget,
                                 record.irBitsBeforeTarget, record.irBitsAfterTarget});
}

std::optional<editor_model::WorkspaceIdentity> FrameWorkspaceHost::connectedIdentity() const
{
    const devices::DeviceSession *device = m_parts.debug.device();
    if (!isConnected() || !device)
        return std::nullopt;
    const devices::TargetDeviceRecord &record = device->record();
    return editor_model::WorkspaceIdentity{std::string(devices::partNameOf(record)),
                                           record.familyCode, record.derivativeId};
}

bool FrameWorkspaceHost::loadDeviceFor(const editor_model::WorkspaceIdentity &identity)
{
    devices::DeviceSession *device = m_parts.debug.device();
    if (!device)
        return false;
    // A load that fails part-way (family 36 cannot count its breakpoints while disconnected)
    // would leave a mixed record: the old one comes back whole instead.
    const devices::TargetDeviceRecord record = device->record();
    const devices::DeviceState state = device->state();
    if (device->loadDeviceInfoFor(identity.familyCode, identity.derivativeId,
                                  m_parts.adapter.settings().debugInterface, nullptr)
        != 0) {
        device->record() = record;
        device->state() = state;
        return false;
    }
    devices::setPartName(device->record(), identity.partName);
    // The project's chip gets its windows and menus before any connect, as a connect would.
    m_parts.connect.IdentifyPeripherals(device->record());
    return true;
}

int FrameWorkspaceHost::adapterKind() const
{
    return m_parts.adapter.settings().adapterKind;
}

void FrameWorkspaceHost::SetUsbPowerSetting(int power)
{
    m_parts.adapter.setUsbPower(power);
}

void FrameWorkspaceHost::InitDialogFoldersFromProject()
{
    m_parts.build.dialogFolders().InitDialogFoldersFromProject(buildConfig());
}

void FrameWorkspaceHost::SetFolderSyncEnabled(bool enabled)
{
    m_parts.build.dialogFolders().SetFolderSyncEnabled(enabled);
}

void FrameWorkspaceHost::verifyWriteOnceDevice()
{
    m_parts.debug.VerifyWriteOnceDevice();
}

void FrameWorkspaceHost::bindSymbolContext(bool bound)
{
    objfiles::CSymFile *symbols = m_parts.debug.symFile();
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

std::vector<editor::ControlBar> FrameWorkspaceHost::controlBars() const
{
    std::vector<editor::ControlBar> bars;
    auto add = [&bars](int id, QWidget *bar) {
        if (bar)
            bars.push_back({id, bar, app::barStyle(bar)});
    };
    for (const resources::ToolBarRow &row : resources::toolBarTable()) {
        add(int(row.id),
            m_parts.window.findChild<QToolBar *>(QStringLiteral("toolBar%1").arg(int(row.id)),
                                  Qt::FindDirectChildrenOnly));
    }
    add(OutputControlBar::BarId, &m_parts.output);
    add(ProjectWorkspaceWnd::BarId, &m_parts.project);
    add(views::WatchControlBar::BarId, m_parts.windows.watchBar());
    for (views::DebugBar *viewer : m_parts.windows.viewers())
        add(viewer->barId(), viewer);
    return bars;
}

void FrameWorkspaceHost::applyBarStyle(QWidget *bar, std::uint32_t style)
{
    app::applyBarStyle(bar, style);
}

QWidget *FrameWorkspaceHost::mainWindow() const
{
    return &m_parts.window;
}

bool FrameWorkspaceHost::isConnected() const
{
    return m_parts.adapter.isConnected();
}

toolchain::ProjectBuildConfig *FrameWorkspaceHost::buildConfig() const
{
    return m_parts.build.record();
}

toolchain::ProjectBuildConfig &FrameWorkspaceHost::NewBuildConfig()
{
    // The workspace load fills this record over the tool chain's defaults.
    m_parts.build.setRecord(m_parts.buildCommands.newBuildConfig(true));
    return *buildConfig();
}

void FrameWorkspaceHost::FreeBuildConfig()
{
    bindSymbolContext(false);
    const std::unique_ptr<toolchain::ProjectBuildConfig> record = m_parts.build.takeRecord();
    if (!record)
        return;
    if (m_profile)
        writeToolChainDefaults(*m_profile, record->toolChainType, record->assemblerPath,
                               record->compilerPath, record->linkerPath);
    IdeSettings &settings = m_parts.settings;
    settings.vendor = record->toolChainType;
    settings.assembler = record->assemblerPath;
    settings.compiler = record->compilerPath;
    settings.linker = record->linkerPath;
}

bool FrameWorkspaceHost::QuerySaveProject()
{
    editor::ProjectCloseQuery query;
    query.buildDefined = m_parts.build.buildDefined();
    query.workspacePath = m_parts.build.workspacePath();
    query.saveSessionQuestion = resources::loadString(61950);
    query.closeProjectQuestion = resources::loadString(61968);
    return m_parts.documents.querySaveProject(query);
}

void FrameWorkspaceHost::SetProjectModified(bool modified)
{
    m_parts.documents.setProjectModified(modified);
}

bool FrameWorkspaceHost::projectModified() const
{
    return m_parts.documents.projectModified();
}

void FrameWorkspaceHost::setProjectName(const std::string &path)
{
    m_parts.settings.projectName = path;
}

bool FrameWorkspaceHost::SelectAdapter(int kind)
{
    return m_parts.connect.SelectAdapter(kind);
}

void FrameWorkspaceHost::SelectDebugInterface(int selector)
{
    m_parts.connect.SelectDebugInterface(selector);
}

void FrameWorkspaceHost::SetC2StrobeTime(int value)
{
    m_parts.connect.SetC2StrobeTime(value);
}

void FrameWorkspaceHost::UpdateConnectAndRunCommands()
{
    m_parts.debug.UpdateConnectAndRunCommands();
}

int FrameWorkspaceHost::ReadPcAndShowSource()
{
    return m_parts.debug.ReadPcAndShowSource();
}

void FrameWorkspaceHost::ResetSessionState()
{
    m_parts.build.resetSession();
    m_parts.debug.resetSession();
    // The records belong to the project's build; the current symbol stays.
    m_parts.debug.clearBrowseInfo();
    m_parts.documents.resetSession();
}

void FrameWorkspaceHost::FixLegacyTitle()
{
    QString caption = m_parts.window.windowTitle();
    if (!caption.startsWith("BRENWICK IDE"))
        return;
    caption.replace("BRENWICK IDE", "Quillmark IDE");
    m_parts.window.setWindowTitle(caption);
    SetProjectModified(true);
}

void FrameWorkspaceHost::LoadBrowseInfo()
{
    m_parts.buildCommands.loadBrowseInfo();
}

void FrameWorkspaceHost::ApplyDebugWindowFont()
{
    m_parts.windowCommands.ApplyDebugWindowFont();
}

void FrameWorkspaceHost::ClearOutput()
{
    m_parts.output.clearBuild();
}

void FrameWorkspaceHost::ClearListOutput()
{
    m_parts.output.clearList();
}

void FrameWorkspaceHost::RefreshProjectTree()
{
    m_parts.buildCommands.refreshProjectTree();
}

void FrameWorkspaceHost::ResetProjectView()
{
    m_parts.project.ClearFileView();
}

void FrameWorkspaceHost::ClearProjectTree()
{
    // Back to the placeholder root the tree shows at start-up.
    m_parts.project.ClearFileView();
    m_parts.project.ShowNewProjectRoot();
}

void FrameWorkspaceHost::ResetLineTable()
{
    if (objfiles::CSymFile *symbols = m_parts.debug.symFile())
        symbols->ClearCache();
}

void FrameWorkspaceHost::ClearExtRegWindows()
{
    m_parts.windows.clearExternalRegisters();
}

void FrameWorkspaceHost::RemoveAllBreakpoints()
{
    m_parts.debug.breakpoints()->RemoveAllBreakpoints();
}

void FrameWorkspaceHost::ClearWatchpointSlots()
{
    if (debug::WatchpointList *watchpoints = m_parts.debug.watchpoints())
        watchpoints->ClearWatchpointSlots();
}

void FrameWorkspaceHost::HideDebugWindows()
{
    m_parts.windows.hideAll();
    m_parts.deviceWindows.hideAll();
}

} // namespace qm::app
