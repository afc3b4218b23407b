/*
 * Carries out the IDE's build and project commands: a handler typically opens a dialog or calls
 * the BuildManager, then marks the project modified and redraws the project tree. The same object
 * is the manager's host, so output text, the wait dialog, the toolbar button and the saving of
 * documents come back here during a build. It also subscribes to the workspace manager and follows
 * a project as it opens, loads, saves and closes. buildConfig() is the usual way to the project
 * record and is called before anything is added to it. registerWith supplies m_connect, which
 * creating and importing a project dereference, so it has to run first.
 */
#include "build_commands.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/progress_dlg.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "app/project_import_host_p.h"
#include "app/project_workspace_wnd.h"
#include "app/window_commands.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/model/editor_rules.h"
#include "editor/model/project_nodes.h"
#include "editor/source_doc_template.h"
#include "editor/workspace_manager.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "platform/busy_pump.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "toolchain/build_config_values.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/assemble_dialog.h"
#include "toolchain/gui/backup_count_dialog.h"
#include "toolchain/gui/build_config_dialog.h"
#include "toolchain/gui/build_dialog.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/new_file_dialog.h"
#include "toolchain/gui/project_groups_dialog.h"
#include "toolchain/gui/user_tool_dialog.h"
#include "toolchain/new_project.h"
#include "toolchain/project_tree_layout.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/toolchain_integration.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace qm::app {

namespace cmd = resources::cmd;
using resources::ToolBarId;

BuildCommands::BuildCommands(Parts parts)
    : m_parts(parts)
    , m_build(std::make_unique<toolchain::BuildManager>(*this))
{ }

BuildCommands::~BuildCommands() = default;

// Keeps only a pointer to connect, so that object must live as long as projects can be created or
// imported here. The user tools are loaded last, once their range handler and host are in place,
// and then shown in the menu.
void BuildCommands::registerWith(CommandHub &hub, ConnectCommands &connect)
{
    m_connect = &connect;
    m_parts.documents.workspaceManager().subscribe(editor::WorkspaceRole::Build, *this);
    m_handlers = hub.handlerToken(&m_parts.window);
    m_handlers.setHandler(cmd::BuildMake, [this] { OnBuildMake(); });
    m_handlers.setHandler(cmd::RebuildProject, [this] { OnRebuildAll(); });
    m_handlers.setHandler(cmd::AssembleCompile, [this] { OnAssembleCompile(); });
    m_handlers.setHandler(cmd::StopBuild, [this] { OnStopBuild(); });
    m_handlers.setHandler(cmd::FileBackupSetting, [this] { OnFileBackupSetting(); });
    m_handlers.setHandler(cmd::AddFilesToProject, [this] { OnAddFilesToProject(); });
    m_handlers.setHandler(cmd::AddGroupsToProject, [this] { OnAddGroupsToProject(); });
    m_handlers.setHandler(cmd::NewFile, [this] { NewFileOrProject(false); });
    m_handlers.setHandler(cmd::NewProject, [this] { OnNewProject(); });
    m_handlers.setHandler(cmd::ResetProject, [this] { CloseProject(); });
    m_handlers.setHandler(cmd::TargetBuildConfiguration,
                          [this] { OnTargetBuildConfiguration(); });
    m_handlers.setHandler(cmd::FileBuildConfiguration, [this] { OnFileBuildConfiguration(); });
    m_handlers.setHandler(cmd::ToolChainIntegration, [this] { toolChainIntegration(); });
    m_handlers.setHandler(cmd::EditUserTools, [this] { editUserTools(); });
    hub.setRangeHandler(cmd::UserTool, &m_parts.window, [this](int index) { runUserTool(index); });

    toolchain::BuildManager &build = *m_build;
    build.setUserToolHost(*this);
    // load() returns a text only when something is wrong with the stored tools. The warning
    // doesn't stop registration; the menu then shows whatever the list holds.
    if (const std::optional<std::string> damaged = build.userTools().load())
        platform::ShowMessage(*damaged, platform::Icon::Warning);
    showUserToolsInMenu();
}

void BuildCommands::showUserToolsInMenu()
{
    QStringList texts;
    // runUserTool finds a tool by its position in this same vector, so the texts keep its order
    // and leave no tool out.
    for (const toolchain::UserTool &tool : m_build->userTools().tools())
        texts << QString::fromStdString(tool.menuText);
    m_parts.hub.setRangeItems(cmd::UserTool, texts);
}

void BuildCommands::toolChainIntegration()
{
    toolchain::BuildManager &build = *m_build;
    toolchain::ProjectBuildConfig &record = buildConfig();
    // Taken before the dialog because setProMode below overwrites the manager's value, while
    // applyToolChainIntegration still needs the mode that was in force before the change.
    const bool oldPro = build.proMode();
    toolchain::CComIntegrate dialog(toolchain::integrationValuesOf(record, oldPro),
                                    build.dialogFolders(), toolchain::presetsFilePath(),
                                    &m_parts.window);
    dialog.open({[this] { return m_parts.adapter.snapshot().connected; },
                 [this] { return connectedPartName(); },
                 [this](const std::string &topic) { openHelp(m_parts.helpFile, topic); }});
    // Cancel leaves here before the record, the pro mode or the modified mark has been touched.
    if (platform::execModal(dialog, "ToolChainIntegrationDialog") != QDialog::Accepted)
        return;
    build.setBuildDefined(true);
    markProjectModified();
    m_parts.debug.clearBrowseInfo();
    const bool pro = dialog.values.definition.proMode != 0;
    build.setProMode(pro);
    toolchain::applyToolChainIntegration(record, dialog.values, oldPro);
    refreshProjectTree();
}

void BuildCommands::editUserTools()
{
    toolchain::UserToolList &list = m_build->userTools();
    toolchain::CUserToolDlg dialog(list.tools(), &m_parts.window);
    dialog.showHelp = [this] { m_parts.hub.execute(cmd::IdeHelp); };
    if (platform::execModal(dialog, "UserToolDialog") != QDialog::Accepted)
        return;
    if (const std::optional<std::string> failure = list.store(dialog.tools()))
        platform::ShowMessage(*failure, platform::Icon::Warning);
    // Runs after a failed store too, so the menu follows the list as it stands now.
    showUserToolsInMenu();
}

void BuildCommands::runUserTool(int index)
{
    toolchain::BuildManager &build = *m_build;
    const std::vector<toolchain::UserTool> &tools = build.userTools().tools();
    toolchain::UserToolRunner *runner = build.userToolRunner();
    // The index comes from a menu item and is checked against the current list: with three tools,
    // 0 to 2 start one, while -1 or 3 does nothing.
    if (!runner || index < 0 || index >= static_cast<int>(tools.size()))
        return;
    const toolchain::ProjectBuildConfig *record = build.record();
    // The tool is given the folder of the project's workspace file, or an empty string when there
    // is no record or the project has no path yet.
    const std::string project = record && !record->workspacePath.empty()
                                    ? platform::GetDirectoryPart(record->workspacePath)
                                    : std::string();
    if (const std::optional<std::string> failure
        = runner->start(tools[static_cast<std::size_t>(index)], project))
        platform::ShowMessage(*failure, platform::Icon::Warning);
    showToolOutput(0);
}

void BuildCommands::userToolEnded()
{
    m_parts.hub.refresh();
}

// The common frame of Make, Rebuild and Assemble. It refuses to nest, because pumpMessages can
// deliver another build command while the first is still on the stack. The record is made ready
// and the backup count handed over before the command runs; the tree refresh and a postponed
// window close wait until it has returned.
void BuildCommands::runCommand(const std::function<void()> &command)
{
    toolchain::BuildManager &build = *m_build;
    if (build.isBuilding())
        return;
    buildConfig();
    // Debugging a modified file is allowed until the next build or Connect.
    m_parts.debug.setAllowModifiedDebug(false);
    build.setBackupCount(static_cast<uint32_t>(m_parts.settings.backupCount));
    command();
    // A one-file project, a default output name or a moved main module changed the record.
    refreshProjectTree();
    // deferCloseWhileBuilding sets this flag when the window should close during a build. It is
    // cleared first, so a close that the user then cancels isn't repeated after the next build.
    // The zero timer lets this call unwind before the window closes, and having the window as
    // context drops the timer if the window is gone by then.
    if (m_closeAfterBuild) {
        m_closeAfterBuild = false;
        QTimer::singleShot(0, &m_parts.window, [window = &m_parts.window] { window->close(); });
    }
}

void BuildCommands::OnBuildMake()
{
    runCommand([this] { m_build->BuildMake(); });
}

void BuildCommands::OnRebuildAll()
{
    runCommand([this] { m_build->Rebuild(); });
}

void BuildCommands::OnAssembleCompile()
{
    runCommand([this] {
        toolchain::BuildManager &build = *m_build;
        // Three cases follow: no active document (nullopt) asks for a file, an active document
        // without a name (empty string) is refused, and a named one is assembled directly.
        const std::optional<std::string> active = activeDocumentPath();
        if (active && active->empty()) {
            build.RequestBuildAbort();
            platform::ShowMessage(
                "File must be named before assembling.\nUse the save file function.");
            return;
        }
        std::string path = active.value_or(std::string());
        if (!active) {
            toolchain::CAssembleDlg dialog(build.dialogFolders(), &m_parts.window);
            if (platform::execModal(dialog, "AssembleDialog") != QDialog::Accepted) {
                build.RequestBuildAbort();
                return;
            }
            path = dialog.fileName;
        }
        build.AssembleCompile(path);
    });
}

void BuildCommands::OnStopBuild()
{
    // This only asks for the stop. The button keeps its pending form until restoreCompileButton
    // puts the assemble command back.
    m_build->RequestBuildAbort();
    m_parts.hub.swapToolBarButton(ToolBarId::Build, cmd::StopBuild, cmd::StopBuildPending);
}

void BuildCommands::OnFileBackupSetting()
{
    // The profile stores the count as a signed number; its bits carry the whole unsigned range.
    int &stored = m_parts.settings.backupCount;
    // A stored -1 opens the dialog as 4294967295, and accepting that number writes -1 back, so the
    // value survives the round trip.
    toolchain::CBackupNum dialog(static_cast<uint32_t>(stored), &m_parts.window);
    if (platform::execModal(dialog, "BackupCountDialog") == QDialog::Accepted)
        stored = static_cast<int>(dialog.backupCount);
}

// defineBuildFiles passes an empty group name, which goes on to AddFileToGroup unchanged.
// Cancelling the file dialog leaves the project, its modified mark and the remembered folder
// alone.
void BuildCommands::AddFilesToProjectDialog(const std::string &group)
{
    toolchain::DialogFolders &folders = m_build->dialogFolders();
    const std::vector<std::string> chosen = platform::getOpenFileNames(
        "Add File to project...", folders.GetRememberedFolder(0),
        platform::filterFromPipes(
            "Project Files (*.c; *.asm; *.a51; *.src; *.h; *.inc)|*.c;*.asm;*.a51;*.src;*.h;*.inc|"
            "Source Files (*.c; *.asm; *.a51; *.src)|*.c;*.asm;*.a51;*.src|"
            "Include Files (*.h; *.inc)|*.h;*.inc|All Files (*.*)|*.*||"));
    if (chosen.empty())
        return;
    folders.RememberDialogFolder(0, chosen);
    // Called for its effect: it makes sure the manager has a record before the files are added to
    // it.
    buildConfig();
    for (const std::string &file : chosen)
        m_build->AddFileToGroup(group, file, 0);
    markProjectModified();
    refreshProjectTree();
}

void BuildCommands::OnAddGroupsToProject()
{
    toolchain::BuildManager &build = *m_build;
    // The dialog does its work through these callbacks as the user clicks, so changes take effect
    // at once and closing the dialog undoes nothing. The callbacks capture references to locals
    // and to the manager, which holds because the dialog is modal and ends before this function
    // does.
    toolchain::ProjectGroupsActions actions;
    actions.groups = [this, &build] {
        buildConfig();
        std::vector<std::string> names;
        for (const toolchain::ProjectGroup *g = build.GetProjectGroups(); g; g = g->next.get())
            names.push_back(g->name);
        return names;
    };
    actions.addGroup = [this, &build](const std::string &name) {
        const toolchain::ProjectBuildConfig &record = buildConfig();
        // A new group must be one the workspace can carry, or its files would be lost there.
        bool exists = false;
        // Names are compared without regard to ASCII case, so "source files" counts as the
        // existing "Source Files" and skips the name check; only a name new to the project has to
        // pass it.
        for (const toolchain::ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get())
            exists = exists || platform::lowerAscii(g->name) == platform::lowerAscii(name);
        if (!exists) {
            if (const auto usable = editor_model::checkProjectGroupName(name, record);
                !usable) {
                platform::ShowMessage(usable.error(), platform::Icon::Warning);
                return;
            }
        }
        // The empty path means that there is no file to add, only the group itself.
        build.AddFileToGroup(name, {}, 0);
    };
    actions.removeGroup = [&build](const std::string &name) {
        return build.RemoveProjectGroup(name);
    };
    actions.changed = [this] {
        refreshProjectTree();
        markProjectModified();
    };
    toolchain::CFolderDlg dialog(std::move(actions), &m_parts.window);
    platform::execModal(dialog, "ProjectGroupsDialog");
}

void BuildCommands::OnTargetBuildConfiguration()
{
    toolchain::ProjectBuildConfig &record = buildConfig();
    debug::DebugSession &session = m_parts.debug;
    const toolchain::BuildConfigValues shown
        = toolchain::prepareBuildConfigValues(record, session.snapshot().options.runToMain);
    // The record's file lists are looked at when the dialog asks, not now, because customize can
    // open the build dialog on top of this one and change them in the meantime.
    toolchain::CBuildConfigDlg dialog(
        shown, m_build->dialogFolders(),
        [&record] {
            return record.assemblyFiles.empty() && record.cFiles.empty()
                   && record.libraryFiles.empty();
        },
        &m_parts.window);
    dialog.customize = [this] { defineBuildFiles(true); };
    dialog.showHelpTopic
        = [this](const std::string &topic) { openHelp(m_parts.helpFile, topic); };
    // Everything below writes to the record, the build state or the debug session, so a cancelled
    // dialog has to leave before it. What the nested build dialog has already done stays.
    if (platform::execModal(dialog, "BuildConfigDialog") != QDialog::Accepted)
        return;
    markBuildDefined();
    markProjectModified();
    // One option: the download and the run commands read it from the debug session.
    bool runToMain = session.snapshot().options.runToMain;
    toolchain::storeBuildConfigValues(record, dialog.values, runToMain);
    session.setRunToMainOption(runToMain);
}

bool BuildCommands::runToMainOption() const
{
    return m_parts.debug.snapshot().options.runToMain;
}

// Returns true only for OK. fromConfiguration tells whether the dialog was opened from the build
// configuration dialog, which decides if the tree is redrawn after a cancel.
bool BuildCommands::defineBuildFiles(bool fromConfiguration)
{
    toolchain::BuildManager &build = *m_build;
    toolchain::CBuildDlg dialog(buildConfig(), fromConfiguration, build.proMode(),
                                build.dialogFolders(), &m_parts.window);
    dialog.addFilesToProject = [this] { AddFilesToProjectDialog({}); };
    const bool accepted = platform::execModal(dialog, "BuildDialog") == QDialog::Accepted;
    if (accepted)
        markProjectModified();
    // From the configuration only an OK changed what the tree shows.
    if (accepted || !fromConfiguration)
        refreshProjectTree();
    return accepted;
}

// Returns false when the user cancels or a save fails, and callers must then give up what they
// were about to do. In that case the project and its documents are all still open, although some
// of them may already have been saved. The questions come first, the project's before the
// documents', and the closing last.
bool BuildCommands::CloseProject()
{
    const toolchain::ProjectBuildConfig *record = m_build->record();
    const std::string workspace = record ? record->workspacePath : std::string();
    editor::CCustomWrkspcEx &manager = m_parts.documents.workspaceManager();
    if (m_parts.documents.projectModified()) {
        // A project counts as unnamed when it has no path or still carries the default new-project
        // name. It then gets the other question text and goes through saveAs() instead of save(),
        // so that the user can pick a name.
        const bool unnamed = workspace.empty()
                             || platform::PathsEqual(workspace, toolchain::kNewProjectName);
        const platform::Answer answer
            = platform::ShowMessage(resources::loadString(unnamed ? 61950 : 61968),
                                    platform::Icon::Question, platform::Buttons::YesNoCancel);
        if (answer == platform::Answer::Cancel)
            return false;
        if (answer == platform::Answer::Yes) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool saved = unnamed ? manager.saveAs() : manager.save();
            QApplication::restoreOverrideCursor();
            // A failed or abandoned save ends the close here; going on would clear a project whose
            // changes are not on disk.
            if (!saved)
                return false;
        }
    }
    // Every changed document is asked about before anything closes, so Cancel loses nothing.
    editor::SourceDocTemplate &documents = m_parts.documents.sourceDocuments();
    for (editor::CZedDoc *document : documents.documents()) {
        if (!document->SaveModified())
            return false;
    }
    // Reached only after SaveModified has returned true for each open document, so nothing below
    // asks again or can stop the close.
    manager.clearProject();
    documents.closeAllDocuments();
    return true;
}

// Closing comes first, so a cancel means that the dialog isn't shown at all. NewFileOrProject
// closes once more after the dialog, which matters when it was started from New File with a
// project still open.
void BuildCommands::OnNewProject()
{
    if (CloseProject())
        NewFileOrProject(true);
}

static void removeIfEmpty(const std::string &path)
{
    std::error_code ec;
    // On an error file_size returns the largest value of its type, not 0, so a file whose size
    // can't be read is kept. Folders and files with content are kept as well, and a failed removal
    // is ignored.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0
        && !ec)
        std::filesystem::remove(path, ec);
}

// The accepted dialog has three outcomes: a new project, a single new file that may join the
// current project, or neither, which opens a fresh unnamed document. startOnProjectTab only picks
// the tab shown first; what the dialog reports afterwards decides the path taken.
void BuildCommands::NewFileOrProject(bool startOnProjectTab)
{
    toolchain::DialogFolders &folders = m_build->dialogFolders();
    toolchain::CNewFileDialog dialog(
        startOnProjectTab, toolchain::exampleFamilies(m_parts.programFolder), &m_parts.window);
    std::string location = folders.GetRememberedFolder(0);
    // With no remembered folder yet, the dialog starts in the user's home folder.
    if (location.empty())
        location = QDir::homePath().toStdString();
    dialog.SetLocation(location);
    if (platform::execModal(dialog, "NewFileDialog") != QDialog::Accepted)
        return;
    toolchain::BuildManager &build = *m_build;
    if (dialog.projectCreated()) {
        const std::string path = dialog.GetProjectPath();
        if (!CloseProject()) {
            // The dialog made these files a moment ago, empty; a cancelled close leaves none
            // behind, or the next New Project of that name would be refused.
            removeIfEmpty(path);
            if (dialog.fileCreated())
                removeIfEmpty(dialog.GetFilePath());
            return;
        }
        // Fetched only after the close, because projectClosing resets the manager's session; a
        // record taken earlier would have belonged to the old project.
        toolchain::ProjectBuildConfig &record = buildConfig();
        record.workspacePath = path;
        // Both groups are created even for a blank project, which gets nothing else. They come
        // before the headers and the source file that are put into them below.
        build.AddFileToGroup("Source Files", {}, 0);
        build.AddFileToGroup("Header Files", {}, 0);
        if (!dialog.blankProject()) {
            const std::string source = platform::toNativePath(
                m_parts.programFolder + "/Examples/" + dialog.GetSelectedFamily()
                + "/Header_Files/");
            // An assembler project takes the family's *.INC files and a C project its *_defs.h
            // files. CopyExampleHeader is given the project's folder as the target, and each path
            // it returns joins the header group.
            for (const std::string &header : toolchain::CopyExampleHeader(
                     source, dialog.IsAsmProject() ? "*.INC" : "*_defs.h",
                     dialog.GetLocationNoSlash()))
                build.AddFileToGroup("Header Files", header, 0);
            if (dialog.fileCreated() && dialog.addToProject()) {
                build.AddFileToGroup("Source Files", dialog.GetFilePath(), 0);
                if (dialog.addToBuild())
                    addFileToBuild(dialog.GetFilePath(), true);
            }
        }
        // A new project starts on JTAG; a live connection keeps its interface until it ends.
        record.debugInterface = 0;
        if (!m_parts.adapter.isConnected())
            m_connect->SelectDebugInterface(0);
        refreshProjectTree();
        markProjectModified();
        // The save reads back what it wrote into a new record.
        m_parts.documents.workspaceManager().saveToPath(path);
        // The record is asked for again instead of using the local reference, which may no longer
        // name the current record after the read-back in saveToPath. The folders come last so that
        // they follow the saved project.
        folders.InitDialogFoldersFromProject(m_build->record());
        return;
    }
    if (dialog.fileCreated()) {
        const std::string path = dialog.GetFilePath();
        m_parts.documents.openSourceFile(path);
        if (dialog.addToProject()) {
            // The file may be the first thing in the session, so a record is made sure of before
            // the file is added.
            buildConfig();
            build.AddFileToGroup("Source Files", path, 0);
            // No refresh is requested here, since the tree is redrawn once below, after the file
            // is in both the group and the build.
            if (dialog.addToBuild())
                addFileToBuild(path, false);
            markProjectModified();
            refreshProjectTree();
        }
        folders.SetRememberedFolder(dialog.GetLocationNoSlash(), 0);
        return;
    }
    m_parts.documents.sourceDocuments().NewDocument();
}

// Closes the documents that show this file. One whose save question is cancelled stays open, even
// though the file has already left the project.
void BuildCommands::closeDocumentsOfFile(const std::string &path)
{
    editor::SourceDocTemplate &documents = m_parts.documents.sourceDocuments();
    for (editor::CZedDoc *document : documents.documents()) {
        if (platform::PathsEqual(document->pathName(), path) && document->SaveModified())
            documents.closeDocument(*document);
    }
}

// path is written only when a file was chosen; on cancel it keeps its old value and the result is
// false.
bool BuildCommands::browseOutputFile(std::string &path)
{
    toolchain::DialogFolders &folders = m_build->dialogFolders();
    const std::optional<std::string> chosen = platform::getSaveFileName(
        "Output filename required...", folders.GetRememberedFolder(0),
        platform::filterFromPipes("Absolute OMF-51 (*.*; *.omf)|*.*;*.omf|All Files (*.*)|*.*||"));
    if (!chosen)
        return false;
    path = *chosen;
    folders.RememberDialogFolder(0, {*chosen});
    return true;
}

// Jumps from a line of tool output to the source it names. The manager does the parsing, given the
// clicked line, the text above it, a file found further up and the active document's path, which
// stays empty when no document is active. It answers with an action, a path and a line.
void BuildCommands::locateBuildError(const std::string &line, const std::string &above,
                                   const std::string &upwardFile)
{
    std::string active;
    m_parts.documents.activeDocumentPath(active);
    const toolchain::LocateResult where
        = m_build->locateBuildError(active, line, above, upwardFile);
    // The tools count lines from 1, the views from 0.
    const int viewLine = static_cast<int>(
        std::clamp<long long>(where.line - 1, 0, std::numeric_limits<int>::max()));
    switch (where.action) {
    case toolchain::LocateResult::Action::Nothing: return;
    case toolchain::LocateResult::Action::Open:
        // The navigation entry is pushed before the jump, while the view is still at the place the
        // user is leaving.
        m_parts.documents.pushNavigationEntry(true, true);
        m_parts.documents.markErrorLine(viewLine, where.path);
        return;
    case toolchain::LocateResult::Action::MarkActive:
        m_parts.documents.pushNavigationEntry(true, true);
        m_parts.documents.markErrorLine(viewLine, {});
        return;
    case toolchain::LocateResult::Action::ScanFailed:
        platform::ShowMessage(toolchain::kErrorScanFailedText);
        return;
    }
}

void BuildCommands::refreshProjectTree()
{
    // Without a record there is nothing to draw, so the tree keeps what it shows, such as the
    // placeholder root set by projectClosing.
    if (m_build->record())
        m_parts.project.refresh(m_build->projectTree());
}

// Takes the adapter's current settings as defaults for a build record. Each value is narrowed to
// one byte, so it has to lie within 0 to 255.
toolchain::FrameSettings BuildCommands::frameSettings() const
{
    const adapter::AdapterSettings &settings = m_parts.adapter.settings();
    toolchain::FrameSettings f;
    f.debugInterface = static_cast<uint8_t>(settings.debugInterface);
    f.adapterKind = static_cast<uint8_t>(settings.adapterKind);
    f.usbAdapterPower = static_cast<uint8_t>(settings.usbPower);
    return f;
}

// The result is filled by position, so this order must match the order of the fields in
// RememberedTools.
toolchain::RememberedTools BuildCommands::rememberedTools() const
{
    const IdeSettings &settings = m_parts.settings;
    return {settings.vendor, settings.assembler, settings.compiler, settings.linker};
}

void BuildCommands::keepRememberedTools(const toolchain::RememberedTools &tools)
{
    IdeSettings &settings = m_parts.settings;
    settings.vendor = tools.vendor;
    settings.assembler = tools.assembler;
    settings.compiler = tools.compiler;
    settings.linker = tools.linker;
}

// Returns the manager's current record through GetBuildConfig, which is given the frame settings
// and the remembered tools to work with. The tools go in as a local copy and are written back to
// the settings afterwards, so a choice made inside the call is kept. Several callers ignore the
// result and call this only to have a record in place. Don't hold the reference across a project
// close or load, since these reset the session.
toolchain::ProjectBuildConfig &BuildCommands::buildConfig()
{
    toolchain::RememberedTools tools = rememberedTools();
    toolchain::ProjectBuildConfig &record = m_build->GetBuildConfig(frameSettings(), tools);
    keepRememberedTools(tools);
    return record;
}

// Does the same round trip with the remembered tools as buildConfig(), but hands the caller a
// record of its own and leaves the manager's current one alone.
std::unique_ptr<toolchain::ProjectBuildConfig> BuildCommands::newBuildConfig(bool withDefaults)
{
    toolchain::RememberedTools tools = rememberedTools();
    auto record = toolchain::NewBuildConfig(withDefaults, frameSettings(), tools);
    keepRememberedTools(tools);
    return record;
}

int BuildCommands::addFileToGroup(const std::string &group, const std::string &path,
                                  std::uint32_t flags)
{
    buildConfig();
    return m_build->AddFileToGroup(group, path, flags);
}

// Only a result of 1 from AddFileToBuild counts as added. Any other value returns 0 without
// marking the project modified or redrawing the tree.
int BuildCommands::addFileToBuild(const std::string &path, bool refresh)
{
    buildConfig();
    if (m_build->AddFileToBuild(path) != 1)
        return 0;
    if (refresh)
        refreshProjectTree();
    markProjectModified();
    return 1;
}

// The project is marked modified only if something was removed, but a requested refresh happens
// either way.
void BuildCommands::removeFileFromBuild(const std::string &path, bool refresh)
{
    if (m_build->RemoveFileFromBuild(path))
        markProjectModified();
    if (refresh)
        refreshProjectTree();
}

int BuildCommands::removeFileFromProject(const std::string &path, bool refresh)
{
    if (m_build->RemoveFileFromProject(path)) {
        // The file has left the record by now, so the tree is redrawn without it before
        // closeDocumentsOfFile can stop at a save question.
        if (refresh)
            refreshProjectTree();
        closeDocumentsOfFile(path);
        markProjectModified();
    }
    return 0;
}

// Returns true when the caller has to hold back the close. The running tool is ended, and
// runCommand closes the window once the build command has returned; closing earlier would pull the
// window away from under a build still on the stack.
bool BuildCommands::deferCloseWhileBuilding()
{
    toolchain::BuildManager &build = *m_build;
    if (!build.isBuilding())
        return false;
    build.terminateRunningTool();
    m_closeAfterBuild = true;
    return true;
}

// --- BuildHost ---

void BuildCommands::appendBuildOutput(const std::string &text)
{
    m_parts.output.appendBuildText(text);
}

void BuildCommands::clearBuildOutput()
{
    m_parts.output.clearBuild();
}

void BuildCommands::clearListOutput()
{
    m_parts.output.clearList();
}

void BuildCommands::loadListOutput(const std::string &path)
{
    m_parts.output.loadListFile(path);
}

void BuildCommands::appendToolOutput(const std::string &text)
{
    m_parts.output.appendToolText(text);
}

void BuildCommands::clearToolOutput()
{
    m_parts.output.clearTool();
}

void BuildCommands::showToolOutput(int line)
{
    m_parts.output.showToolAt(line);
}

bool BuildCommands::saveOpenDocumentsForBuild()
{
    // The result is kept rather than acted on, so the view is tidied and focused even when a save
    // failed. The caller learns of the failure from the return value.
    const bool saved = m_parts.documents.saveAll();
    // The build starts from a key or a button anywhere; the source being built gets the keys
    // back, without the marks of an earlier build's error jump.
    if (editor::CZedView *view = m_parts.documents.activeView()) {
        view->ClearMarkOnAllLines(editor_model::kMarkGoTo);
        view->setFocus();
    }
    return saved;
}

void BuildCommands::downloadProjectFile()
{
    m_parts.debug.DownloadProjectFile();
}

void BuildCommands::showStopBuildButton()
{
    m_parts.hub.swapToolBarButton(ToolBarId::Build, cmd::AssembleCompile, cmd::StopBuild);
}

// The first call creates the modeless dialog; later calls reuse it and change only its title and
// message. Its callback asks the manager to abort the build, the same request that OnStopBuild
// makes.
void BuildCommands::showWaitDialog(const std::string &title, const std::string &text)
{
    if (!m_waitDialog) {
        m_waitDialog = std::make_unique<adapter::CResetDlg>(
            title, [build = m_build.get()] { build->RequestBuildAbort(); });
        m_waitDialog->CreateModeless(&m_parts.window);
    } else {
        m_waitDialog->setWindowTitle(QString::fromStdString(title));
    }
    m_waitDialog->SetMessageText(text);
}

void BuildCommands::closeWaitDialog()
{
    // Does nothing when no dialog is open. The window is destroyed before the object is released,
    // and the empty pointer makes the next showWaitDialog create a new one.
    if (m_waitDialog)
        m_waitDialog->DestroyWindow();
    m_waitDialog.reset();
}

void BuildCommands::restoreCompileButton()
{
    // Stop Build leaves its pending form on the button; either gives the place back.
    m_parts.hub.swapToolBarButton(ToolBarId::Build, cmd::StopBuild, cmd::AssembleCompile);
    m_parts.hub.swapToolBarButton(ToolBarId::Build, cmd::StopBuildPending, cmd::AssembleCompile);
}

void BuildCommands::markProjectModified()
{
    m_parts.documents.setProjectModified(true);
}

void BuildCommands::markBuildDefined()
{
    m_build->setBuildDefined(true);
}

// The code the tool writes no longer matches the target's.
void BuildCommands::toolStepStarted()
{
    debug::DebugSession &session = m_parts.debug;
    session.clearDownloaded();
    session.setAllowModifiedDebug(false);
}

// Keeps two cases apart that OnAssembleCompile treats differently: nullopt means that no document
// is active, an empty string that the active one has no name yet.
std::optional<std::string> BuildCommands::activeDocumentPath()
{
    std::string path;
    if (!m_parts.documents.activeDocumentPath(path))
        return std::nullopt;
    return path;
}

// Empty without a connection. When connected, the name from the device record wins, and
// m_partNumberText stands in when there is no device or its record has no name.
std::string BuildCommands::connectedPartName()
{
    if (!m_parts.adapter.isConnected())
        return {};
    const devices::DeviceSession *device = m_parts.debug.device();
    const std::string_view name
        = device ? devices::partNameOf(device->record()) : std::string_view();
    return name.empty() ? m_partNumberText : std::string(name);
}

int BuildCommands::ImportProjectXml(const std::string &path)
{
    FrameProjectImportHost host(
        {*this, *m_build, *m_connect, m_parts.settings, m_parts.adapter, m_parts.documents});
    // The app:: qualifier selects the free function; the bare name would find this member instead.
    return app::ImportProjectXml(path, host, IdeSettings::SerialNumberMax);
}

void BuildCommands::loadBrowseInfo()
{
    if (const std::optional<std::string> source = m_build->browseSource())
        m_parts.debug.loadBrowseInfo(*source);
}

void BuildCommands::pumpMessages()
{
    // Lets the user interface react while a build runs, which is how Stop Build gets through.
    // Other commands can arrive here too, hence the isBuilding() check in runCommand.
    m_parts.pump.PumpMessages();
}

// --- the project's life ---

void BuildCommands::projectOpening(const editor::ProjectOpening &opening)
{
    // A load that isn't full keeps the manager's session and the build state in it.
    if (opening.fullLoad)
        m_build->resetSession();
}

// Called once for each step of a load, and each step handles only its own part: values first set
// the build flags, folders the dialog folders, and the tree step the display. Steps not listed are
// ignored.
void BuildCommands::projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step)
{
    switch (step) {
    case editor::LoadStep::Values:
        m_build->setProMode(load.result.hitechPro != 0);
        // A file without this value leaves the flag as it was. The test on sources below can only
        // turn the flag on, so a stored false with one C file in the build still ends as true.
        if (load.result.projectBuildDefined)
            m_build->setBuildDefined(*load.result.projectBuildDefined);
        // Tools found on PATH leave no tool path in the file; the build's sources still
        // define a build, as adding them did in the session that saved the project.
        if (!load.record.cFiles.empty() || !load.record.assemblyFiles.empty())
            m_build->setBuildDefined(true);
        break;
    case editor::LoadStep::Folders:
        // A save reading back its own file leaves the remembered folders as they were.
        m_build->dialogFolders().SetFolderSyncEnabled(!load.reload);
        m_build->dialogFolders().InitDialogFoldersFromProject(&load.record);
        m_build->dialogFolders().SetFolderSyncEnabled(true);
        break;
    case editor::LoadStep::Tree:
        // The build and list output belong to what was loaded before, so they are cleared along
        // with the redraw.
        refreshProjectTree();
        m_parts.output.clearBuild();
        m_parts.output.clearList();
        break;
    default: break;
    }
}

void BuildCommands::projectSaving(editor_model::ProjectFrameValues &values)
{
    // Written as 1 or 0, the counterpart of the values step in projectLoaded, which reads anything
    // but 0 as pro mode.
    values.hitechPro = m_build->proMode() ? 1 : 0;
}

void BuildCommands::projectOpened(bool)
{
    loadBrowseInfo();
}

void BuildCommands::projectClosing()
{
    m_parts.output.clearBuild();
    m_parts.output.clearList();
    // Back to the placeholder root the tree shows at start-up.
    m_parts.project.ClearFileView();
    m_parts.project.ShowNewProjectRoot();
    // Without the reset, the closed project's record and build state would carry over into
    // whatever is opened or created next.
    m_build->resetSession();
}

} // namespace qm::app
