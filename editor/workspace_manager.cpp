/*
 * Opens, saves and closes workspaces, whose tree holds the window layout, the open documents and
 * the project data. An open checks the tree, closes the old documents, then restores frames,
 * docking and project data. A save builds the tree, writes it and runs the same LoadProjectData()
 * again, with m_saving telling observers which of the two it is. The host keeps the project
 * record, which is freed and made anew by each load. m_workspacePath is the base for relative file
 * names, so it must be set before frames are captured or restored.
 */
#include "workspace_manager.h"

#include "editor/child_frame.h"
#include "editor/dock_layout.h"
#include "editor/editor_host.h"
#include "editor/model/frames_nodes.h"
#include "editor/model/persistent_tree.h"
#include "editor/model/recent_projects.h"
#include "editor/model/workspace_file.h"
#include "editor/source_doc_template.h"
#include "editor/workspace_host.h"
#include "editor/zed_doc.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "toolchain/project_build_config.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include <filesystem>

namespace qm::editor {

using namespace editor_model;

namespace {

// The wait cursor for the length of a scope.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each one set needs one restore; the destructor
    // gives it on every way out of the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The show command is 1 for normal, 2 for minimized and 3 for maximized. The rectangle of a
// maximized or minimized window is its normal one, so the size it would return to is what gets
// stored.
WindowPlacement placementOf(const QWidget &w)
{
    WindowPlacement p;
    const QRect r = w.isMaximized() || w.isMinimized() ? w.normalGeometry() : w.geometry();
    p.showCommand = w.isMaximized() ? 3 : w.isMinimized() ? 2 : 1;
    p.left = r.left();
    p.top = r.top();
    // Right and bottom lie one past the last pixel, so that right minus left is the width: left
    // 100 and width 800 give 900, where QRect::right() would give 899.
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    return p;
}

// Turns a stored placement back into geometry, at least 1 by 1 even if the stored edges are equal
// or reversed. Only a top-level window is fitted to a screen, as a child frame's coordinates are
// relative to its document area. A child frame stored as minimized comes back at its normal size.
void applyPlacement(QWidget &w, const WindowPlacement &p, bool topLevel)
{
    QRect r(p.left, p.top, std::max(1, p.right - p.left), std::max(1, p.bottom - p.top));
    if (topLevel) {
        // A window stored for a screen that is not there comes back on the primary one.
        const QScreen *screen = QGuiApplication::screenAt(r.center());
        if (!screen && (screen = QGuiApplication::primaryScreen()))
            r.moveTopLeft(screen->availableGeometry().topLeft());
        if (screen) {
            // A workspace saved on a larger screen fits this one, status bar and all; a
            // maximized window fills it even where nothing can maximize it (no window manager).
            const QRect area = screen->availableGeometry();
            if (p.showCommand == 3)
                r = area;
            // The size is cut before the position is clamped: a window wider than the area would
            // put the upper bound below the lower one, which std::clamp does not allow. With an
            // area from 0 to 1919 and a width of 800, the left edge is held between 0 and 1919 -
            // 800 + 1 = 1120.
            r.setSize(r.size().boundedTo(area.size()));
            r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
            r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
        }
    }
    w.setGeometry(r);
    if (p.showCommand == 3)
        w.showMaximized();
    else if (p.showCommand == 2 && topLevel)
        w.showMinimized();
}

} // namespace

// `recent` may be null; the recent list then reads as empty, and adding or removing a path does
// nothing.
CCustomWrkspcEx::CCustomWrkspcEx(WorkspaceHost &host, EditorHost &editorHost,
                                 SourceDocTemplate &documents, platform::ProfileStore *recent)
    : m_host(&host)
    , m_editorHost(&editorHost)
    , m_documents(documents)
    , m_recentStore(recent)
{ }

CCustomWrkspcEx::~CCustomWrkspcEx() = default;

void CCustomWrkspcEx::setHosts(WorkspaceHost &host, EditorHost &editorHost)
{
    m_host = &host;
    m_editorHost = &editorHost;
}

// Each role has one slot, so a second observer with the same role replaces the first. The role's
// value is the index, which gives notify() its fixed order.
void CCustomWrkspcEx::subscribe(WorkspaceRole role, WorkspaceObserver &observer)
{
    m_observers[std::size_t(role)] = &observer;
}

// Calls the observers one after another in slot order and skips roles nobody took. The call has
// finished when this returns, so the lambdas passed in may capture locals by reference.
template<typename Call>
void CCustomWrkspcEx::notify(Call call)
{
    for (WorkspaceObserver *observer : m_observers) {
        if (observer)
            call(*observer);
    }
}

std::vector<std::string> CCustomWrkspcEx::recentProjects() const
{
    return m_recentStore ? RecentProjectList(*m_recentStore).read() : std::vector<std::string>{};
}

std::vector<RecentMenuItem> CCustomWrkspcEx::recentMenu() const
{
    return recentProjectsMenu(recentProjects(), m_currentName);
}

void CCustomWrkspcEx::addRecent(const std::string &path)
{
    if (m_recentStore)
        RecentProjectList(*m_recentStore).add(path);
}

void CCustomWrkspcEx::removeRecent(const std::string &path)
{
    if (m_recentStore)
        RecentProjectList(*m_recentStore).remove(path);
}

// `name` and the remembered folder change only when a file was chosen, so a cancelled dialog
// leaves both as they were.
bool CCustomWrkspcEx::PromptWorkspaceFile(bool save, std::string &name)
{
    platform::FileDialogRequest request;
    request.kind = save ? platform::FileDialogKind::Save : platform::FileDialogKind::Open;
    request.caption = save ? "Save Workspace" : "Open Workspace";
    request.folder = m_editorHost->dialogFolder();
    request.filter = platform::filterFromPipes("Workspaces (*.wsp)|*.wsp|All Files (*.*)|*.*||");
    request.defaultExtension = "wsp";
    const platform::FileDialogResult result = platform::runFileDialog(request);
    if (!result.accepted || result.paths.empty())
        return false;
    name = save ? platform::withDefaultExtension(result.paths.front(), "wsp")
                : result.paths.front();
    m_editorHost->rememberDialogFolder(platform::GetDirectoryPart(name));
    return true;
}

// Compares the device named in the file with the connected one and loads nothing. A file that
// cannot be read and one without an identity give the same code. While disconnected there is
// nothing to compare, and the answer is 0.
std::uint32_t CCustomWrkspcEx::CheckWorkspaceDevice(const std::string &path)
{
    auto tree = readWorkspaceTree(path);
    if (!tree)
        return kIdentityUnreadable;
    const std::optional<WorkspaceIdentity> identity = workspaceIdentity(**tree);
    if (!identity)
        return kIdentityUnreadable;
    if (m_host->isConnected())
        return checkWorkspaceIdentity(**tree, m_host->connectedIdentity());
    // The device is loaded by the open itself, once the file has passed every check and the
    // old documents are closed, so a refused open leaves the device record as it was.
    return 0;
}

// Asks about all the documents before it closes the first: a cancel at the third of three leaves
// all three open, and the workspace name is kept too.
bool CCustomWrkspcEx::closeAllDocuments()
{
    for (CZedDoc *doc : m_documents.documents()) {
        if (!doc->SaveModified())
            return false;
    }
    m_documents.closeAllDocuments();
    m_currentName.clear();
    m_open = false;
    return true;
}

// Returns 1 when the workspace was opened and 0 when not; an empty name asks for the file. `quiet`
// silences the two messages about a bad file, but not the questions about missing files or the
// adapter that come later. Each check that can refuse the open stands before the restoring starts,
// so once the documents are closed the method runs through to 1.
int CCustomWrkspcEx::OpenWorkspaceFile(const std::string &name, bool quiet)
{
    std::string path = name;
    if (path.empty() && !PromptWorkspaceFile(false, path))
        return 0;
    // From here on the workspace is named by its full path, whatever road opened it: its
    // files are saved relative to its folder, and the recent list and the last project must
    // find it again from any other folder.
    path = platform::GetFullPath(path);
    // The whole file is read and checked before anything of the open project changes.
    auto tree = readWorkspaceTree(path);
    if (!tree) {
        if (!quiet)
            platform::ShowMessage(std::string(kInvalidWorkspaceText) + "\n" + tree.error(),
                                  platform::Icon::Warning, platform::Buttons::Ok);
        // The list may hold the name as the caller gave it or as a full path, so both spellings
        // are removed. A file that can be read but lacks its frames record stays in the list.
        removeRecent(name);
        removeRecent(path);
        return 0;
    }
    const std::optional<FramesRecord> frames = loadFramesNode(**tree);
    if (!frames) {
        if (!quiet)
            platform::ShowMessage(std::string(kProjectDataMissing) + "\n" + path,
                                  platform::Icon::None, platform::Buttons::Ok);
        return 0;
    }
    if (!closeAllDocuments())
        return 0;
    // Has to come before restoreFrames(), which resolves the stored document names against this
    // path's folder. The identity is kept for a later save made while disconnected.
    m_workspacePath = path;
    m_fileIdentity = workspaceIdentity(**tree);
    restoreFrames(*frames);
    LoadDockLayout(**tree);
    LoadProjectData(**tree, path);
    // Set after closeAllDocuments(), which has just cleared both for the old workspace.
    m_open = true;
    m_currentName = path;
    addRecent(path);
    return 1;
}

// Adds the docking state and the tool bar settings under `root`, both taken from the same list of
// bars. If the host's window is null or not a QMainWindow, neither is written and the save goes on
// without them; LoadDockLayout() makes the same test.
void CCustomWrkspcEx::SaveDockLayout(SECPTNFactory &factory, SECPersistentTreeNode *root)
{
    const auto *main = qobject_cast<const QMainWindow *>(m_host->mainWindow());
    if (!main)
        return;
    const std::vector<ControlBar> bars = m_host->controlBars();
    CCustomSECDockState dock;
    dock.CaptureBarStates(*main, bars);
    dock.tidy();
    dock.saveTo(factory, root);
    saveToolBarManager(factory, root, captureToolBarManager(*main, bars));
}

void CCustomWrkspcEx::LoadDockLayout(const SECPersistentTreeNode &root)
{
    auto *main = qobject_cast<QMainWindow *>(m_host->mainWindow());
    if (!main)
        return;
    const std::vector<ControlBar> bars = m_host->controlBars();
    // The present size of the primary screen is handed over together with the stored layout;
    // without a screen it keeps its default value.
    ScreenSize current;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        current = {primary->size().width(), primary->size().height()};
    CCustomSECDockState dock;
    // The two records are read independently, so tool bar settings are applied even when the
    // docking state cannot be loaded.
    if (dock.loadFrom(root, current))
        dock.apply(*main, bars, [this](QWidget *bar, std::uint32_t style) {
            m_host->applyBarStyle(bar, style);
        });
    if (const std::optional<ToolBarManagerState> settings = loadToolBarManager(root))
        applyToolBarManager(*main, bars, *settings);
}

// The first usable record of a document opens its file, and the later ones add frames to it. A
// record that is skipped leaves `doc` null, so the next one tries again: if the first of three
// names a missing file, the second may open the document and the third then adds a frame. The
// active frame is just noted in the loop and brought forward once the last frame has been made.
void CCustomWrkspcEx::restoreFrames(const FramesRecord &frames)
{
    if (QWidget *main = m_host->mainWindow()) {
        if (frames.mainPlacement)
            applyPlacement(*main, *frames.mainPlacement, true);
        if (!frames.title.empty())
            main->setWindowTitle(QString::fromStdString(frames.title));
    }
    const std::string folder = workspaceFolder(m_workspacePath);
    CChildFrame *active = nullptr;
    for (const DocumentFramesRecord &document : frames.documents) {
        CZedDoc *doc = nullptr;
        for (const ViewFrameRecord &record : document.frames) {
            // A record without a template index counts as index 0.
            if (record.documentString != kSourceDocumentString
                || record.docTemplateIndex.value_or(0) != 0)
                continue;
            CChildFrame *frame = nullptr;
            if (!doc) {
                const std::string path = ResolveWorkspacePath(record.docPathName, folder);
                std::error_code ec;
                // The form with an error code returns false where the other would throw, for
                // instance on a drive that cannot be reached. A missing file is skipped here,
                // before OpenDocumentFile() could show its message for it.
                if (!std::filesystem::is_regular_file(path, ec))
                    continue;
                doc = m_documents.OpenDocumentFile(path);
                if (!doc)
                    continue;
                // OpenDocumentFile() returns the document, not the frame, so the last frame listed
                // for the document is taken for this record.
                const auto open = m_documents.framesOf(*doc);
                frame = open.empty() ? nullptr : open.back();
            } else {
                frame = m_documents.addFrame(*doc);
            }
            if (!frame)
                continue;
            // A tab has no place of its own: a placement would take the document out of
            // the tabs as a small window of its own.
            const bool tabbed
                = frame->mdiArea() && frame->mdiArea()->viewMode() == QMdiArea::TabbedView;
            if (record.placement && !tabbed)
                applyPlacement(*frame, *record.placement, false);
            if (record.active)
                active = frame;
        }
    }
    // If several records are marked active, the last one wins.
    if (active && active->mdiArea())
        active->mdiArea()->setActiveSubWindow(active);
}

// Does more than read the state: it may save documents and so change files. Document names are
// stored relative to the folder of m_workspacePath, which SaveWorkspaceFile() has set to the new
// path by then.
FramesRecord CCustomWrkspcEx::captureFrames()
{
    FramesRecord frames;
    if (QWidget *main = m_host->mainWindow()) {
        frames.mainPlacement = placementOf(*main);
        frames.title = main->windowTitle().toStdString();
    }
    const std::string folder = workspaceFolder(m_workspacePath);
    // The current frame is picked before the loop saves anything and made active again after it,
    // so a change of focus during those saves does not alter which frame is recorded as active.
    CChildFrame *current = nullptr;
    if (CZedDoc *activeDoc = m_documents.activeDocument()) {
        for (CChildFrame *f : m_documents.framesOf(*activeDoc)) {
            if (f->mdiArea() && f->mdiArea()->currentSubWindow() == f)
                current = f;
        }
    }
    for (CZedDoc *doc : m_documents.documents()) {
        // A changed or untitled document is saved first; one still without a name stays out.
        if (doc->IsModified() || doc->pathName().empty())
            doc->OnFileSave();
        if (doc->pathName().empty())
            continue;
        DocumentFramesRecord document;
        for (CChildFrame *frame : m_documents.framesOf(*doc)) {
            ViewFrameRecord record;
            record.docPathName = MakeWorkspaceRelative(doc->pathName(), folder);
            record.placement = placementOf(*frame);
            record.active = frame == current;
            // Counts the panes beyond the first: an unsplit frame stores 0, one with two panes
            // stores 1.
            record.additionalViews = frame->paneCount() - 1;
            document.frames.push_back(record);
        }
        frames.documents.push_back(std::move(document));
    }
    if (current && current->mdiArea())
        current->mdiArea()->setActiveSubWindow(current);
    return frames;
}

// Returns 1 when saved and 0 when not. Layout, frames and project nodes are all built in memory
// first, so a failure in any of them comes before writeWorkspaceTree() is called. After the write
// the project data is loaded back from that same tree, not from the file.
int CCustomWrkspcEx::SaveWorkspaceFile(const std::string &name)
{
    std::string path = name;
    if (path.empty() && !PromptWorkspaceFile(true, path))
        return 0;
    m_workspacePath = path;
    SECPTNFactory factory;
    SECPersistentTreeNode *root = factory.CreateNode(kWorkspaceRoot);
    // OnSaveProject() and OnSaveProjectAs() clear the modified flag before they come here, so a
    // failure has to set it again. The 0 it returns is the result of the whole save.
    auto fail = [&](const std::string &message) {
        platform::ShowMessage(message, platform::Icon::Warning, platform::Buttons::Ok);
        m_host->SetProjectModified(true);
        return 0;
    };
    if (root)
        SaveDockLayout(factory, root);
    if (!root || !saveFramesNode(factory, root, captureFrames()))
        return fail("The workspace could not be saved: " + path + ": the window layout");
    // A session without a project record saves as a new project.
    toolchain::ProjectBuildConfig *config = m_host->buildConfig();
    if (!config) {
        config = &m_host->NewBuildConfig();
        config->workspacePath = path;
    }
    ProjectFrameValues values;
    // The observers fill in `values` before saveProjectNodes() reads it; what they leave unset can
    // still be completed below.
    notify([&values](WorkspaceObserver &o) { o.projectSaving(values); });
    // Saved while disconnected, the project keeps the device its file named.
    if (!values.identity)
        values.identity = m_fileIdentity;
    const Status nodes = saveProjectNodes(factory, root, path, *config, values);
    if (!nodes)
        return fail(nodes.error());
    const Status written = writeWorkspaceTree(*root, path);
    if (!written)
        return fail(written.error());
    // LoadProjectData() passes this flag to the observers as `reload`; it must be false again
    // before the next open. The load also frees the record `config` points to, so that pointer
    // must not be used past this point.
    m_saving = true;
    LoadProjectData(*root, path);
    m_saving = false;
    notify([](WorkspaceObserver &o) { o.projectSaved(); });
    // Saving under the same name again does not add the path to the recent list a second time.
    if (path != m_currentName) {
        m_currentName = path;
        addRecent(path);
    }
    m_open = true;
    return 1;
}

// Saves with m_fullLoad off, so observers learn that the load after the write is not a full one.
// It does not clear the modified flag first, as OnSaveProject() does.
bool CCustomWrkspcEx::saveToPath(const std::string &path)
{
    WaitCursor wait;
    m_fullLoad = false;
    const int saved = SaveWorkspaceFile(path);
    m_fullLoad = true;
    return saved == 1;
}

// Replaces the project record with the one in the tree, for an open as well as for the load after
// a save. Observers hear projectOpening() while the old record still exists; then it is freed, a
// new one is filled, and the steps run with the work each depends on done just before it.
void CCustomWrkspcEx::LoadProjectData(const SECPersistentTreeNode &root, const std::string &path)
{
    const bool reload = m_saving;
    notify([&](WorkspaceObserver &o) { o.projectOpening({path, m_fullLoad, reload}); });
    m_host->FreeBuildConfig();
    m_workspacePath = path;
    const std::optional<WorkspaceIdentity> identity = workspaceIdentity(root);
    // A connected device is not replaced by the one the file names.
    if (identity && !m_host->isConnected())
        m_host->loadDeviceFor(*identity);
    toolchain::ProjectBuildConfig &config = m_host->NewBuildConfig();
    config.workspacePath = path;
    const ProjectLoadResult result = loadProjectNodes(root, path, config);
    // Holds references to the path, the new record and the local result, so an observer must copy
    // what it needs after the call. All steps get this same object, which is how the adapter
    // choice made between two of them reaches the later ones.
    ProjectLoad load{path, config, result, reload, std::nullopt};
    auto step = [&](LoadStep s) {
        notify([&](WorkspaceObserver &o) { o.projectLoaded(load, s); });
    };
    // The values and the JTAG chain first: a new debug interface reconnects with them.
    step(LoadStep::Values);
    step(LoadStep::Link);
    // Asked after the Link step because that one may reconnect, and the answer depends on whether
    // a device is connected. It can also change the record, so it has to precede the Adapter step.
    load.selectAdapter = chooseAdapter(config);
    step(LoadStep::Adapter);
    step(LoadStep::Folders);
    // A file that is not found stays in the project as stored: a drive that is not mounted
    // must not cost the project its files.
    for (auto *list : {&config.projectFiles, &config.assemblyFiles, &config.cFiles}) {
        // Entries are taken by reference because LocateProjectFile() corrects a path in place.
        // This runs before the Tree step, so observers find the corrected paths there.
        for (std::string &file : *list)
            LocateProjectFile(file);
    }
    // The groups form a linked list and hold their own path strings, so a path corrected in the
    // lists above has to be located here again.
    for (toolchain::ProjectGroup *group = config.firstGroup.get(); group;
         group = group->next.get()) {
        for (std::string &file : group->files)
            LocateProjectFile(file);
    }
    // A tree without an identity leaves the one already known in place.
    if (result.identity)
        m_fileIdentity = result.identity;
    step(LoadStep::Tree);
    if (result.modified)
        m_host->SetProjectModified(true);
    step(LoadStep::Device);
}

// The question comes up only if the kinds differ, and Yes puts the current kind into the record.
// With 2 selected and 3 in the file, Yes makes the record 2 and No leaves it at 3; that value is
// returned for the Adapter step. While connected the record may still change, but nothing is
// returned, so no adapter is selected.
std::optional<int> CCustomWrkspcEx::chooseAdapter(toolchain::ProjectBuildConfig &config)
{
    const int current = m_host->adapterKind();
    if (config.adapterKind != current
        && platform::ShowMessage(kAdapterMismatch, platform::Icon::Question,
                                 platform::Buttons::YesNo)
               == platform::Answer::Yes)
        config.adapterKind = static_cast<std::uint8_t>(current);
    if (m_host->isConnected())
        return std::nullopt;
    return config.adapterKind;
}

// False means the file is still missing and its path is unchanged. A file found beside the
// workspace or picked by the user marks the project modified, so that the new location gets saved;
// one found where it was stored does not. Whatever file the user picks is taken, even under
// another name.
bool CCustomWrkspcEx::LocateProjectFile(std::string &path)
{
    switch (locateProjectFileWithoutAsking(path, m_workspacePath)) {
    case LocateResult::Found: return true;
    case LocateResult::FoundBesideWorkspace: m_host->SetProjectModified(true); return true;
    case LocateResult::Missing: break;
    }
    if (platform::ShowMessage("Project file not found: '" + path
                                  + "'!\r\nDo you want to browse to locate the file.",
                              platform::Icon::Question, platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return false;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.caption = "Browse for project file " + path + "...";
    request.folder = m_editorHost->dialogFolder();
    request.filter = platform::filterFromPipes(CZedDoc::kFileFilter);
    const platform::FileDialogResult chosen = platform::runFileDialog(request);
    if (!chosen.accepted || chosen.paths.empty())
        return false;
    path = chosen.paths.front();
    m_editorHost->rememberDialogFolder(platform::GetDirectoryPart(path));
    m_host->SetProjectModified(true);
    return true;
}

// True lets the save go on, but with `saveAs` set the caller must ask for a new name instead of
// writing to `path`. False stops the save: the dialog was cancelled, or the read-only attribute
// could not be removed. Overwrite removes that attribute here, before anything is written.
bool CCustomWrkspcEx::readOnlyCheck(const std::string &path, bool &saveAs)
{
    saveAs = false;
    if (!platform::IsFileReadOnly(path))
        return true;
    switch (platform::CSaveAsOverwriteDlg(path, m_host->mainWindow()).DoModal()) {
    case platform::CSaveAsOverwriteDlg::kSaveAs: saveAs = true; return true;
    case platform::CSaveAsOverwriteDlg::kOverwrite:
        if (platform::SetFileReadOnly(path, false))
            return true;
        platform::ShowMessage("Could not overwrite file.", platform::Icon::Warning);
        return false;
    default: return false;
    }
}

bool CCustomWrkspcEx::OnSaveProject()
{
    const toolchain::ProjectBuildConfig *config = m_host->buildConfig();
    // The path in the record comes before m_currentName. It is copied because the record is freed
    // during the save.
    const std::string path = config && !config->workspacePath.empty() ? config->workspacePath
                                                                       : m_currentName;
    if (path.empty())
        return OnSaveProjectAs();
    bool saveAs = false;
    if (!readOnlyCheck(path, saveAs))
        return false;
    if (saveAs)
        return OnSaveProjectAs();
    WaitCursor wait;
    // Cleared before the save, not after it, because the save may set it again: on a failure, or
    // when the data loaded back reports a change.
    m_host->SetProjectModified(false);
    m_fullLoad = false;
    const int saved = SaveWorkspaceFile(path);
    m_fullLoad = true;
    return saved == 1;
}

bool CCustomWrkspcEx::OnSaveProjectAs()
{
    const bool wasModified = m_host->projectModified();
    std::string path;
    // Save As always asks for a name; a cancelled dialog leaves the project as it was.
    if (!PromptWorkspaceFile(true, path))
        return false;
    // Starts after the file dialog has been answered, so the wait cursor does not show over it.
    WaitCursor wait;
    m_host->SetProjectModified(false);
    m_fullLoad = false;
    const int saved = SaveWorkspaceFile(path);
    m_fullLoad = true;
    if (!saved && wasModified)
        m_host->SetProjectModified(true);
    return saved == 1;
}

// Yes saves first, and a save that fails or is cancelled stops the close with the project still
// open. No goes on without saving, and any other answer changes nothing.
bool CCustomWrkspcEx::OnCloseProject()
{
    switch (platform::ShowMessage(kCloseQuestion, platform::Icon::Question,
                                  platform::Buttons::YesNoCancel)) {
    case platform::Answer::Yes: {
        const toolchain::ProjectBuildConfig *config = m_host->buildConfig();
        const std::string path = config && !config->workspacePath.empty()
            ? config->workspacePath
            : m_currentName;
        // Without a known path this starts as true and the read-only check is skipped; with one,
        // the check may still turn it on.
        bool saveAs = path.empty();
        if (!saveAs && !readOnlyCheck(path, saveAs))
            return false;
        if (saveAs ? !OnSaveProjectAs() : !saveToPath(path))
            return false;
        break;
    }
    case platform::Answer::No: break;
    default: return false;
    }
    clearProject();
    if (!closeAllDocuments())
        return false;
    // Forgotten here so that a project saved later while disconnected does not take over this
    // one's device.
    m_fileIdentity.reset();
    return true;
}

// Asks nothing and saves nothing, so the caller must have settled that before.
void CCustomWrkspcEx::clearProject()
{
    notify([](WorkspaceObserver &o) { o.projectClosing(); });
    m_host->FreeBuildConfig();
    notify([](WorkspaceObserver &o) { o.projectClosed(); });
}

// A cancel at the save question ends it before any connection is tried. Connecting comes before
// the file is chosen, so that openChecked() can compare the file with the connected device; if
// there is still no connection, the open goes on without one.
void CCustomWrkspcEx::OnOpenProject()
{
    if (!m_host->QuerySaveProject())
        return;
    if (!m_host->isConnected() && m_connectHost)
        m_connectHost->connectBeforeOpening();
    std::string path;
    if (PromptWorkspaceFile(false, path))
        openChecked(path, true);
}

// The index counts from 0: in a list of four, both 4 and -1 pass an empty path, and
// OpenWorkspaceFile() then asks for the file. Observers are told `fromDialog` false in that case
// as well.
void CCustomWrkspcEx::OnOpenRecentProject(int index)
{
    if (!m_host->QuerySaveProject())
        return;
    if (!m_host->isConnected() && m_connectHost)
        m_connectHost->connectBeforeOpening();
    const std::vector<std::string> list = recentProjects();
    // An entry beyond the list asks for the file instead.
    openChecked(index >= 0 && index < static_cast<int>(list.size()) ? list[size_t(index)] : "",
                false);
}

void CCustomWrkspcEx::openChecked(const std::string &path, bool fromDialog)
{
    // An empty path cannot be checked, as the file is chosen later. An unreadable file is not
    // reported here: the open below refuses it and shows the message.
    const std::uint32_t device = path.empty() ? 0 : CheckWorkspaceDevice(path);
    int opened = 0;
    {
        // The inner scope gives the cursor back before the observers hear projectOpened().
        WaitCursor wait;
        opened = OpenWorkspaceFile(path, false);
    }
    if (!opened)
        return;
    // Saved again, the project then names the connected device.
    if (device == kIdentityOtherDevice)
        m_host->SetProjectModified(true);
    notify([fromDialog](WorkspaceObserver &o) { o.projectOpened(fromDialog); });
}

} // namespace qm::editor
