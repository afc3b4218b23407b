/*
 * Runs the frame's build and project commands on its BuildManager and passes the build's requests
 * for output, tool-bar changes and document saves on to the frame. A build command goes through
 * runCommand, which puts the project record in place, runs the command and then refreshes the
 * tree. A close asked for in the meantime is only noted, and runCommand posts it afterwards. Edits
 * to the project go through the manager, flag the project as modified and redraw the tree. The
 * remembered tools live in the frame's settings and are copied out and back around the making of a
 * record.
 */
#include "build_wiring.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/project_workspace_wnd.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/gui/assemble_dialog.h"
#include "toolchain/gui/backup_count_dialog.h"
#include "toolchain/gui/project_groups_dialog.h"

#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <limits>

namespace qm::app {

namespace cmd = resources::cmd;
using resources::ToolBarId;

// The frame is kept by reference and asked for its parts on each call, so it must outlive this
// object.
BuildWiring::BuildWiring(CMainFrame &frame)
    : m_frame(frame)
{ }

// The common path of the build commands. A command that arrives while another build runs is
// dropped without a message, since the manager and the record are in use.
void BuildWiring::runCommand(const std::function<void()> &command)
{
    toolchain::BuildManager &build = m_frame.buildManager();
    if (build.isBuilding())
        return;
    // The record must exist before the command reads it; the returned reference is not needed
    // here.
    buildConfig();
    // Debugging a modified file is allowed until the next build or Connect.
    m_frame.debugSession().options().allowModifiedDebug = false;
    // The cast undoes the signed storage: a stored -1 reaches the build as 4294967295.
    build.setBackupCount(static_cast<uint32_t>(m_frame.settings().backupCount));
    command();
    // A one-file project, a default output name or a moved main module changed the record.
    refreshProjectTree();
    if (m_closeAfterBuild) {
        // Cleared before the close is posted, so a close the user then cancels does not come back
        // after the next build.
        m_closeAfterBuild = false;
        // The zero delay lets this call and its callers unwind before the window closes. With the
        // frame as the timer's context, the close is dropped if the frame is destroyed first.
        QTimer::singleShot(0, &m_frame, [frame = &m_frame] { frame->close(); });
    }
}

void BuildWiring::buildMake()
{
    runCommand([this] { m_frame.buildManager().BuildMake(); });
}

void BuildWiring::rebuild()
{
    runCommand([this] { m_frame.buildManager().Rebuild(); });
}

// Chooses the file to assemble: the active document's path, or one asked for in a dialog when no
// document is active. A document that has no path yet, and a cancelled dialog, abort the request
// before any tool is started.
void BuildWiring::assembleCompile()
{
    runCommand([this] {
        toolchain::BuildManager &build = m_frame.buildManager();
        const std::optional<std::string> active = activeDocumentPath();
        // An empty path means a document that was never named, while a missing value means there
        // is no document; the two must not be merged.
        if (active && active->empty()) {
            build.RequestBuildAbort();
            platform::ShowMessage(
                "File must be named before assembling.\nUse the save file function.");
            return;
        }
        std::string path = active.value_or(std::string());
        if (!active) {
            toolchain::CAssembleDlg dialog(build.dialogFolders(), &m_frame);
            if (platform::execModal(dialog, "AssembleDialog") != QDialog::Accepted) {
                build.RequestBuildAbort();
                return;
            }
            path = dialog.fileName;
        }
        build.AssembleCompile(path);
    });
}

// Only requests the stop. The button takes its pending form at once and keeps it until
// restoreCompileButton puts the compile command back.
void BuildWiring::stopBuild()
{
    m_frame.buildManager().RequestBuildAbort();
    if (CommandHub *hub = m_frame.hub())
        hub->swapToolBarButton(ToolBarId::Build, cmd::StopBuild, cmd::StopBuildPending);
}

void BuildWiring::fileBackupSetting()
{
    // The profile stores the count as a signed number; its bits carry the whole unsigned range.
    int &stored = m_frame.settings().backupCount;
    toolchain::CBackupNum dialog(static_cast<uint32_t>(stored), &m_frame);
    if (platform::execModal(dialog, "BackupCountDialog") == QDialog::Accepted)
        stored = static_cast<int>(dialog.backupCount);
}

// Nothing changes when the file dialog returns no files: no record is made and the project is not
// flagged. Otherwise the record is made before the first file is added, and the tree is redrawn
// once after the last.
void BuildWiring::addFilesToProject(const std::string &group)
{
    toolchain::DialogFolders &folders = m_frame.buildManager().dialogFolders();
    const std::vector<std::string> chosen = platform::getOpenFileNames(
        "Add File to project...", folders.GetRememberedFolder(0),
        platform::filterFromPipes(
            "Project Files (*.c; *.asm; *.a51; *.src; *.h; *.inc)|*.c;*.asm;*.a51;*.src;*.h;*.inc|"
            "Source Files (*.c; *.asm; *.a51; *.src)|*.c;*.asm;*.a51;*.src|"
            "Include Files (*.h; *.inc)|*.h;*.inc|All Files (*.*)|*.*||"));
    if (chosen.empty())
        return;
    folders.RememberDialogFolder(0, chosen);
    buildConfig();
    for (const std::string &file : chosen)
        m_frame.buildManager().AddFileToGroup(group, file, 0);
    markProjectModified();
    refreshProjectTree();
}

// The dialog works on the project through these callbacks. They capture this object and the
// manager by reference, which holds because execModal returns before either goes out of scope.
void BuildWiring::showProjectGroupsDialog()
{
    toolchain::BuildManager &build = m_frame.buildManager();
    toolchain::ProjectGroupsActions actions;
    actions.groups = [this, &build] {
        buildConfig();
        std::vector<std::string> names;
        // The groups form a linked list in which each one owns the next, so the walk only borrows
        // the pointers and copies the names out.
        for (const toolchain::ProjectGroup *g = build.GetProjectGroups(); g; g = g->next.get())
            names.push_back(g->name);
        return names;
    };
    actions.addGroup = [this, &build](const std::string &name) {
        buildConfig();
        // An empty file path with a group name adds the group itself, without a file.
        build.AddFileToGroup(name, {}, 0);
    };
    actions.removeGroup = [&build](const std::string &name) {
        return build.RemoveProjectGroup(name);
    };
    actions.changed = [this] {
        refreshProjectTree();
        markProjectModified();
    };
    toolchain::CFolderDlg dialog(std::move(actions), &m_frame);
    platform::execModal(dialog, "ProjectGroupsDialog");
}

void BuildWiring::locateBuildError(const std::string &line, const std::string &above,
                                   const std::string &upwardFile)
{
    std::string active;
    // The result is not checked: with no active document the path is simply passed on as it
    // stands.
    m_frame.GetActiveDocumentPath(active);
    const toolchain::LocateResult where
        = m_frame.buildManager().locateBuildError(active, line, above, upwardFile);
    // The tools count lines from 1, the views from 0.
    const int viewLine = static_cast<int>(std::clamp<long long>(where.line - 1, 0, std::numeric_limits<int>::max()));
    switch (where.action) {
    case toolchain::LocateResult::Action::Nothing: return;
    case toolchain::LocateResult::Action::Open:
        // The navigation entry is pushed before the move, while the view is still at the place the
        // user is leaving.
        m_frame.pushNavigationEntry(true, true);
        m_frame.goToFileLine(viewLine, {}, where.path);
        return;
    case toolchain::LocateResult::Action::MarkActive:
        m_frame.goToFileLine(viewLine, {}, {});
        return;
    case toolchain::LocateResult::Action::ScanFailed:
        platform::ShowMessage(toolchain::kErrorScanFailedText);
        return;
    }
}

// Does nothing without a project bar or a record. It uses the frame's record as it stands and does
// not make one, so it can be called at any time.
void BuildWiring::refreshProjectTree()
{
    ProjectWorkspaceWnd *bar = m_frame.projectBar();
    if (bar && m_frame.buildConfig())
        bar->refresh(*m_frame.buildConfig());
}

// The settings are narrowed to one byte each, so a value must lie within 0 to 255 to arrive
// unchanged.
toolchain::FrameSettings BuildWiring::frameSettings() const
{
    const IdeSettings &settings = m_frame.settings();
    toolchain::FrameSettings f;
    f.debugInterface = static_cast<uint8_t>(settings.debugInterface);
    f.adapterKind = static_cast<uint8_t>(settings.adapterKind);
    f.usbAdapterPower = static_cast<uint8_t>(settings.usbPowerSetting);
    return f;
}

toolchain::RememberedTools BuildWiring::rememberedTools() const
{
    const IdeSettings &settings = m_frame.settings();
    // Filled by position, so the order here must match the fields of RememberedTools.
    return {settings.vendor, settings.assembler, settings.compiler, settings.linker};
}

void BuildWiring::keepRememberedTools(const toolchain::RememberedTools &tools)
{
    IdeSettings &settings = m_frame.settings();
    settings.vendor = tools.vendor;
    settings.assembler = tools.assembler;
    settings.compiler = tools.compiler;
    settings.linker = tools.linker;
}

// Hands the manager a copy of the remembered tools and stores that copy again afterwards, so that
// a tool chosen while the record is made is remembered in the settings.
toolchain::ProjectBuildConfig &BuildWiring::buildConfig()
{
    toolchain::RememberedTools tools = rememberedTools();
    toolchain::ProjectBuildConfig &record
        = m_frame.buildManager().GetBuildConfig(frameSettings(), tools);
    keepRememberedTools(tools);
    return record;
}

// Makes a record apart from the manager's current one and hands its ownership to the caller. The
// tools go out and back as in buildConfig.
std::unique_ptr<toolchain::ProjectBuildConfig> BuildWiring::newBuildConfig(bool withDefaults)
{
    toolchain::RememberedTools tools = rememberedTools();
    auto record = toolchain::NewBuildConfig(withDefaults, frameSettings(), tools);
    keepRememberedTools(tools);
    return record;
}

// Returns 1 only when the manager reports 1; with another result the tree and the modified flag
// stay as they were.
int BuildWiring::addFileToBuild(const std::string &path, bool refresh)
{
    buildConfig();
    if (m_frame.buildManager().AddFileToBuild(path) != 1)
        return 0;
    if (refresh)
        refreshProjectTree();
    markProjectModified();
    return 1;
}

void BuildWiring::removeFileFromBuild(const std::string &path, bool refresh)
{
    if (m_frame.buildManager().RemoveFileFromBuild(path))
        markProjectModified();
    // The tree is redrawn on request even when nothing was removed; the modified flag needs an
    // actual removal.
    if (refresh)
        refreshProjectTree();
}

int BuildWiring::removeFileFromProject(const std::string &path, bool refresh)
{
    if (m_frame.buildManager().RemoveFileFromProject(path)) {
        if (refresh)
            refreshProjectTree();
        markProjectModified();
    }
    return 0;
}

// True tells the caller to drop its close for now. The running tool is terminated, and the flag
// makes runCommand ask for the close again once the command has returned.
bool BuildWiring::deferCloseWhileBuilding()
{
    toolchain::BuildManager &build = m_frame.buildManager();
    if (!build.isBuilding())
        return false;
    build.terminateRunningTool();
    m_closeAfterBuild = true;
    return true;
}

// --- BuildHost ---

void BuildWiring::appendBuildOutput(const std::string &text)
{
    m_frame.AppendOutput(text);
}

void BuildWiring::clearBuildOutput()
{
    m_frame.ClearOutput();
}

void BuildWiring::clearListOutput()
{
    m_frame.ClearListOutput();
}

void BuildWiring::loadListOutput(const std::string &path)
{
    m_frame.LoadListOutput(path);
}

void BuildWiring::appendToolOutput(const std::string &text)
{
    m_frame.AppendToolOutput(text);
}

void BuildWiring::clearToolOutput()
{
    m_frame.ClearToolOutput();
}

void BuildWiring::showToolOutput(int line)
{
    m_frame.ShowToolOutput(line);
}

bool BuildWiring::saveOpenDocumentsForBuild()
{
    return m_frame.documents().saveAll();
}

void BuildWiring::downloadProjectFile()
{
    m_frame.buildManager().DownloadProjectFile();
}

void BuildWiring::showStopBuildButton()
{
    if (CommandHub *hub = m_frame.hub())
        hub->swapToolBarButton(ToolBarId::Build, cmd::AssembleCompile, cmd::StopBuild);
}

void BuildWiring::restoreCompileButton()
{
    // Stop Build leaves its pending form on the button; either gives the place back.
    if (CommandHub *hub = m_frame.hub()) {
        // Only one of the two stop forms can be on the bar, and a swap whose old button is absent
        // changes nothing, so both are tried without asking which is shown.
        hub->swapToolBarButton(ToolBarId::Build, cmd::StopBuild, cmd::AssembleCompile);
        hub->swapToolBarButton(ToolBarId::Build, cmd::StopBuildPending, cmd::AssembleCompile);
    }
}

void BuildWiring::markProjectModified()
{
    m_frame.SetProjectModified(true);
}

void BuildWiring::markBuildDefined()
{
    m_frame.SetProjectBuildDefined(true);
}

// Keeps two cases apart for assembleCompile: no value without an active document, and an empty
// string for a document that has no path.
std::optional<std::string> BuildWiring::activeDocumentPath()
{
    std::string path;
    if (!m_frame.GetActiveDocumentPath(path))
        return std::nullopt;
    return path;
}

// Empty unless the frame is connected and also has a device to read the record from.
std::string BuildWiring::connectedPartName()
{
    if (!m_frame.isConnected() || !m_frame.device())
        return {};
    return std::string(devices::partNameOf(m_frame.device()->record()));
}

void BuildWiring::loadBrowseInfo()
{
    m_frame.LoadBrowseInfo();
}

void BuildWiring::pumpMessages()
{
    m_frame.PumpMessages();
}

} // namespace qm::app
