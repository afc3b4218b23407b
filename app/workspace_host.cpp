// The workspace manager's side of the program: the main window and its bars, the record, the
// device a workspace names, and the frame's own part of a project's life.

#include "app/workspace_host_p.h"

#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/connect_commands.h"
#include "app/cool_ex_dialog.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "resources/command_table.h"
#include "resources/string_table.h"
#include "toolchain/build_manager.h"
#include "views/debug_bar.h"
#include "views/debug_windows.h"
#include "views/watch_control_bar.h"

#include <QMainWindow>
#include <QToolBar>

namespace qm::app {

void FrameWorkspaceHost::projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step)
{
    // Load steps arrive one by one; the path is recorded at the Tree step alone, so it is written
    // once and not at every step.
    if (step == editor::LoadStep::Tree)
        m_parts.settings.projectName = load.path;
}

void FrameWorkspaceHost::projectSaving(editor_model::ProjectFrameValues &values)
{
    // Without a connection the identity is empty, so the save receives no device from here. The
    // version is written either way.
    values.identity = connectedIdentity();
    values.version = m_parts.version;
}

// Runs however the project was opened, since an old caption can come from any of them.
void FrameWorkspaceHost::projectOpened(bool)
{
    FixLegacyTitle();
}

std::optional<editor_model::WorkspaceIdentity> FrameWorkspaceHost::connectedIdentity() const
{
    const devices::DeviceSession *device = m_parts.debug.device();
    // Both tests are needed: the session can hold a device loaded for a project while nothing is
    // connected, and that one must not be reported as the connected chip.
    if (!isConnected() || !device)
        return std::nullopt;
    const devices::TargetDeviceRecord &record = device->record();
    return editor_model::WorkspaceIdentity{std::string(devices::partNameOf(record)),
                                           record.familyCode, record.derivativeId};
}

// On failure it returns before the peripherals are identified. On success the session must hold a
// device, because its record is read straight away.
bool FrameWorkspaceHost::loadDeviceFor(const editor_model::WorkspaceIdentity &identity)
{
    debug::DebugSession &session = m_parts.debug;
    if (!session.LoadDeviceFor(identity.familyCode, identity.derivativeId, identity.partName,
                               m_parts.adapter.settings().debugInterface))
        return false;
    // The project's chip gets its windows and menus before any connect, as a connect would.
    m_parts.connect.IdentifyPeripherals(session.device()->record());
    return true;
}

int FrameWorkspaceHost::adapterKind() const
{
    return m_parts.adapter.settings().adapterKind;
}

// The order is fixed: tool bars in table order, then output, project and watch bars, then the
// debug viewers.
std::vector<editor::ControlBar> FrameWorkspaceHost::controlBars() const
{
    std::vector<editor::ControlBar> bars;
    // Absent bars are skipped, so callers never meet a null widget, and a table row whose tool bar
    // was not created simply adds nothing.
    auto add = [&bars](int id, QWidget *bar) {
        if (bar)
            bars.push_back({id, bar, app::barStyle(bar)});
    };
    for (const resources::ToolBarRow &row : resources::toolBarTable()) {
        // Tool bars are found by object name: a row with id 500 looks for "toolBar500". Searching
        // direct children alone keeps a bar nested in another widget from matching.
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

// The build manager owns the new record. The returned reference is good until that record is
// replaced or taken by FreeBuildConfig.
toolchain::ProjectBuildConfig &FrameWorkspaceHost::NewBuildConfig()
{
    // The workspace load fills this record over the tool chain's defaults.
    m_parts.build.setRecord(m_parts.buildCommands.newBuildConfig(true));
    return *buildConfig();
}

void FrameWorkspaceHost::FreeBuildConfig()
{
    // Ownership moves to this local, so the record lives long enough to be copied below and is
    // freed on return. A second call finds no record and leaves the settings alone.
    const std::unique_ptr<toolchain::ProjectBuildConfig> record = m_parts.build.takeRecord();
    if (!record)
        return;
    // The profile is optional, but the settings below are updated in both cases, so the next
    // project in this run still starts from this tool choice.
    if (m_profile)
        writeToolChainDefaults(*m_profile, record->toolChainType, record->assemblerPath,
                               record->compilerPath, record->linkerPath);
    IdeSettings &settings = m_parts.settings;
    settings.vendor = record->toolChainType;
    settings.assembler = record->assemblerPath;
    settings.compiler = record->compilerPath;
    settings.linker = record->linkerPath;
}

// The build manager supplies the state and the string table the two questions; the document
// manager does the asking and its answer is returned unchanged.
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

void FrameWorkspaceHost::FixLegacyTitle()
{
    QString caption = m_parts.window.windowTitle();
    // Only a caption that begins with the old name is touched. After the change this test fails,
    // so a repeated call does not mark the project modified again.
    if (!caption.startsWith("BRENWICK IDE"))
        return;
    caption.replace("BRENWICK IDE", "Quillmark IDE");
    m_parts.window.setWindowTitle(caption);
    // Marking the project modified lets the corrected title be offered for saving on close.
    SetProjectModified(true);
}

} // namespace qm::app
