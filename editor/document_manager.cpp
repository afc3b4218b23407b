#include "document_manager.h"

#include "editor/model/lang_config.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "toolchain/project_build_config.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace qm::editor {

namespace {

// The project record and its modified flag without a frame.
class PlainWorkspaceHost : public WorkspaceHost
{
public:
    // Holds a reference to the manager's own flag, so a change made through this host is at once
    // visible to querySaveProject and snapshot.
    explicit PlainWorkspaceHost(bool &modified) : m_modified(modified) {}
    toolchain::ProjectBuildConfig *buildConfig() const override { return m_record.get(); }
    toolchain::ProjectBuildConfig &NewBuildConfig() override
    {
        // Destroys the previous record, so a reference returned by an earlier call must not be
        // used any more.
        m_record = std::make_unique<toolchain::ProjectBuildConfig>();
        return *m_record;
    }
    // buildConfig() returns null from here until the next NewBuildConfig().
    void FreeBuildConfig() override { m_record.reset(); }
    void SetProjectModified(bool modified) override { m_modified = modified; }
    bool projectModified() const override { return m_modified; }

    // No frame: no window to place, no device.
    QWidget *mainWindow() const override { return nullptr; }
    std::vector<ControlBar> controlBars() const override { return {}; }
    void applyBarStyle(QWidget *, std::uint32_t) override { }
    bool QuerySaveProject() override { return true; }
    bool isConnected() const override { return false; }
    std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const override
    {
        return std::nullopt;
    }
    bool loadDeviceFor(const editor_model::WorkspaceIdentity &) override { return true; }
    int adapterKind() const override { return 3; }

private:
    std::unique_ptr<toolchain::ProjectBuildConfig> m_record;
    bool &m_modified;
};

} // namespace

// Initialisation builds on itself: the template needs the chosen host and the languages, and the
// workspace manager needs both hosts and the template. A null host argument selects the plain one.
DocumentManager::DocumentManager(QMdiArea &area, QWidget *dialogParent, EditorHost *host,
                                 WorkspaceHost *workspaceHost)
    : m_area(area)
    , m_dialogParent(dialogParent)
    , m_host(host ? host : &m_plainHost)
    , m_languages(std::make_unique<editor_model::LanguageRegistry>())
    , m_template(std::make_unique<SourceDocTemplate>(area, *m_host, *m_languages))
    , m_plainWorkspaceHost(std::make_unique<PlainWorkspaceHost>(m_projectModified))
    , m_workspaceHost(workspaceHost ? workspaceHost : m_plainWorkspaceHost.get())
    , m_workspaceMgr(
          std::make_unique<CCustomWrkspcEx>(*m_workspaceHost, *m_host, *m_template, nullptr))
{
    // The status bar names the active view's caret, counted from 1 as editors show it: a
    // caret moved in another view, or a tab switch, does not leave it behind.
    m_template->setCaretListener([this](CZedView &view, int line, int column) {
        // Views count lines and columns from 0. A view that is not active may also report, as when
        // another pane moves, and is ignored.
        if (m_caret && &view == activeView())
            m_caret(line + 1, column + 1);
    });
    // The context object is the area, not this manager, so Qt would keep the connection after the
    // manager is gone. It is stored so that the destructor can cut it.
    m_activation = QObject::connect(&m_area, &QMdiArea::subWindowActivated, &m_area, [this] {
        if (CZedView *view = activeView())
            view->reportCaret();
    });
    m_languages->setChangeListener(
        [this](const std::string &language) { m_template->refreshLanguage(language); });
    // From here on the workspace manager can call projectOpening and projectClosing on this
    // object.
    m_workspaceMgr->subscribe(WorkspaceRole::Documents, *this);
}

void DocumentManager::projectOpening(const ProjectOpening &opening)
{
    // A partial load keeps the history and the modified flag.
    if (opening.fullLoad)
        resetSession();
}

void DocumentManager::projectClosing()
{
    resetSession();
}

// The template and the workspace manager were given the earlier hosts at construction, so they
// must change together with the two pointers here; otherwise parts of the editor would go on
// talking to the plain hosts. Both hosts are held by address and must outlive their use here.
void DocumentManager::attachHosts(EditorHost &host, WorkspaceHost &workspaceHost)
{
    m_host = &host;
    m_workspaceHost = &workspaceHost;
    m_template->setHost(host);
    m_workspaceMgr->setHosts(workspaceHost, host);
}

DocumentManager::~DocumentManager()
{
    // Closing the documents activates the others in turn.
    QObject::disconnect(m_activation);
    // The workspace manager goes first because it was built on the template. The languages and
    // plain hosts are members, so they still exist while the template is torn down.
    m_workspaceMgr.reset();
    m_template.reset();
}

void DocumentManager::setRecentStore(platform::ProfileStore *store)
{
    m_workspaceMgr->setRecentStore(store);
}

void DocumentManager::registerLanguages(const std::string &folder, platform::ProfileStore *store)
{
    const std::pair<const char *, const char *> files[] = {{"C", "csource.ini"},
                                                           {"Assembly", "assembly.ini"}};
    for (const auto &[name, file] : files) {
        const std::string path = folder + "/" + file;
        // With a store, the settings come from the file and the store together, and a writer is
        // registered for saving. Without one, only the INI file is read and no writer is given.
        if (store) {
            auto writer = std::make_shared<editor_model::LangProfileWriter>(*store);
            m_languages->RegisterLanguage(name, editor_model::CreateLangConfigSource(path, *store),
                                          std::move(writer));
        } else {
            m_languages->RegisterLanguage(name, editor_model::makeIniLangSource(path));
        }
    }
    m_template->refreshLanguage({});
}

void DocumentManager::setViewListener(std::function<void(CZedView &)> listener)
{
    m_template->setViewListener(std::move(listener));
}

int DocumentManager::GetLanguageTabWidth(const std::string &language) const
{
    const editor_model::SECEditLangConfig *config = m_languages->FindLanguage(language);
    // An unknown language gets a width of 4, and GetLanguageTabsAsSpaces answers false for it.
    return config ? config->tabSize() : 4;
}

bool DocumentManager::GetLanguageTabsAsSpaces(const std::string &language) const
{
    const editor_model::SECEditLangConfig *config = m_languages->FindLanguage(language);
    return config && config->replaceTabs() != 0;
}

bool DocumentManager::SetLanguageTabWidth(const std::string &language, int width)
{
    editor_model::SECEditLangConfig *config = m_languages->FindLanguage(language);
    // A width the configuration refuses is neither saved nor announced, and the caller sees false.
    if (!config || !config->setTabWidth(width))
        return false;
    m_languages->SaveLanguages(language);
    // Announced after the new value is set, so that listeners who read the configuration again
    // find it.
    m_languages->notifyChanged(language);
    return true;
}

void DocumentManager::SetLanguageTabsAsSpaces(const std::string &language, bool spaces)
{
    editor_model::SECEditLangConfig *config = m_languages->FindLanguage(language);
    if (!config)
        return;
    config->setReplaceTabs(spaces ? 1 : 0);
    m_languages->SaveLanguages(language);
    m_languages->notifyChanged(language);
}

void DocumentManager::saveLanguages()
{
    m_languages->SaveLanguages();
}

CZedView *DocumentManager::activeView() const
{
    return m_template->activeView();
}

CZedDoc *DocumentManager::activeDocument() const
{
    return m_template->activeDocument();
}

bool DocumentManager::openSourceFile(const std::string &path)
{
    return m_template->OpenDocumentFile(path) != nullptr;
}

bool DocumentManager::activeDocumentPath(std::string &path) const
{
    // Cleared first, so the caller never keeps an old path. True means only that a document is
    // active; its path can still be empty, which callers here test for separately.
    path.clear();
    CZedDoc *doc = m_template->activeDocument();
    if (!doc)
        return false;
    path = doc->pathName();
    return true;
}

static bool isReadableRegularFile(const std::string &path)
{
    struct stat st{};
    // Follows links, so a link to a regular file passes.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::access(path.c_str(), R_OK) == 0;
}

// Compares each document's stored file time with the one on disk and offers to reload those that
// differ. Any difference counts, an older time included, so a file replaced by an earlier copy is
// noticed too.
void DocumentManager::checkFilesChangedOutside()
{
    for (CZedDoc *doc : m_template->documents()) {
        const std::int64_t stored = doc->fileTime();
        const std::string path = doc->pathName();
        // Without a stored time or a path there is nothing to compare.
        if (stored == 0 || path.empty())
            continue;
        // A file that cannot be read now is left for a later check. Only status calls: an
        // open of a FIFO in the document's place would block the interface.
        if (!isReadableRegularFile(path))
            continue;
        const std::int64_t now = CZedDoc::readFileTime(path);
        if (now == 0 || now == stored)
            continue;
        // Leaves before the new time is stored, so the later check finds the same change again and
        // can still ask.
        if (m_host->targetBusy()) {
            m_host->checkFilesAgainLater();
            return;
        }
        // Either answer takes the new time, so this change is not offered again.
        doc->setFileTime(now);
        if (platform::ShowMessage(path + kChangedOutsideQuestion, platform::Icon::Question,
                                  platform::Buttons::YesNo)
            != platform::Answer::Yes)
            continue;
        if (doc->OnOpenDocument(path)) {
            doc->UpdateModifiedTitle();
            m_host->sourceReloaded(path);
        }
        // Puts back the time seen before the reload, whatever the load stored. If the file was
        // written again in between, its time differs from this one and the next check asks again.
        doc->setFileTime(now);
    }
}

bool DocumentManager::saveAll()
{
    // Pairs of path and reason, filled by the template for the message below.
    std::vector<std::pair<std::string, std::string>> failed;
    if (m_template->saveAll(failed))
        return true;
    std::string list;
    for (const auto &[path, reason] : failed)
        list += "\n" + path + " (" + reason + ")";
    platform::ShowMessage("These files could not be saved:\n" + list, platform::Icon::Warning,
                          platform::Buttons::Ok);
    return false;
}

// The line a place stands for: where a selection starts, else the caret's. A selected whole
// line leaves the caret at the start of the next one, and a walk through the history would
// move down a line at every step.
static int placeLine(const CZedView &view)
{
    // Starts at -1, the value read below as "no selection".
    int fromLine = -1, fromIndex = 0, toLine = 0, toIndex = 0;
    view.getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    return fromLine >= 0 ? fromLine : view.GetCaretLine();
}

// Counted from 0; -1 when no view is active.
int DocumentManager::activePlaceLine() const
{
    const CZedView *view = m_template->activeView();
    return view ? placeLine(*view) : -1;
}

// Records the current place on one of the lists, newest at the back. Nothing is stored without a
// view or a path, or when the place equals the newest entry; older entries are not compared. A
// full list loses its oldest entry.
void DocumentManager::pushNavigationEntry(bool toBack, bool clearForward)
{
    std::string path;
    activeDocumentPath(path);
    CZedView *view = m_template->activeView();
    const int line = view ? placeLine(*view) : -1;
    auto &list = toBack ? m_back : m_forward;
    const bool duplicate = !list.empty() && list.back().line == line && list.back().path == path;
    if (line != -1 && !path.empty() && !duplicate) {
        if (list.size() >= MaxNavigationEntries)
            list.pop_front();
        list.push_back({line, path});
    }
    // Happens even when no entry was stored: a new jump makes the old forward places meaningless.
    if (toBack && clearForward)
        m_forward.clear();
}

// Finds the view a jump should act on. An empty file name means the active view; otherwise the
// file is located, opened, and the view active afterwards is returned. Null means the jump must be
// dropped: a file that is not found is reported here, a failed opening is not.
CZedView *DocumentManager::viewForJump(const std::string &file, const std::string &folderHint)
{
    if (!file.empty()) {
        std::string path;
        // Without a resolver the folder hint is unused and the name must exist as given.
        const bool found = m_resolvePath ? m_resolvePath(folderHint, file, path)
                                         : QFileInfo::exists(QString::fromStdString(file));
        if (!found) {
            platform::ShowMessage("Filename \"" + file + "\" not found! ", platform::Icon::None,
                                  platform::Buttons::Ok);
            return nullptr;
        }
        if (!openSourceFile(m_resolvePath ? path : file))
            return nullptr;
    }
    return m_template->activeView();
}

// Through line 0 and ten lines past the target, so the line shows near the top.
static void placeWithContext(CZedView &view, int line)
{
    constexpr int LinesBelow = 10;
    // A view already at the line is not scrolled, so repeated jumps to one place leave it still.
    if (line >= 0 && placeLine(view) != line) {
        view.GoToLine(0);
        view.GoToLine(std::min(line + LinesBelow, std::max(0, view.lines() - 1)));
        view.GoToLine(line);
    }
}

void DocumentManager::goToFileLine(int line, const std::string &file,
                                   const std::string &folderHint)
{
    CZedView *view = viewForJump(file, folderHint);
    if (!view)
        return;
    placeWithContext(*view, line);
    view->SelectLine(std::max(0, line));
}

void DocumentManager::markErrorLine(int line, const std::string &file)
{
    CZedView *view = viewForJump(file, {});
    if (!view)
        return;
    placeWithContext(*view, line);
    // The caret stays on the marked line, so typing there edits it instead of replacing it.
    view->setFocus();
    view->MarkErrorLine(std::max(0, line));
}

void DocumentManager::NavigateBack()
{
    navigate(true);
}

void DocumentManager::NavigateForward()
{
    navigate(false);
}

// The current place goes on the other list; a walk forward keeps the forward list.
void DocumentManager::navigate(bool back)
{
    // With places A and B on the back list and the caret at C, going back puts C on the forward
    // list, takes B off the back list and jumps there. Going forward then puts B back and returns
    // to C. Clearing the forward list here would destroy the rest of that walk.
    pushNavigationEntry(!back, false);
    std::deque<NavigationEntry> &list = back ? m_back : m_forward;
    if (list.empty())
        return;
    // Copied, because pop_back() destroys the entry before the jump uses it.
    const NavigationEntry entry = list.back();
    list.pop_back();
    goToFileLine(entry.line, entry.path);
}

void DocumentManager::ClearNavigationHistory()
{
    m_back.clear();
    m_forward.clear();
}

bool DocumentManager::saveWorkspace(bool toPath, const std::string *path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without a path this is a plain save, even when toPath is set. The result is kept so that the
    // cursor is restored before returning; Qt stacks override cursors, and a missing restore would
    // leave the wait cursor on.
    const bool ok = toPath && path ? m_workspaceMgr->saveToPath(*path) : m_workspaceMgr->save();
    QApplication::restoreOverrideCursor();
    return ok;
}

// Decides whether a project may close: true lets it go on, false stops it. A chosen save passes
// its own result on, so a failed save also stops the close.
bool DocumentManager::querySaveProject(const ProjectCloseQuery &query)
{
    auto askSaveSession = [&] {
        switch (platform::ShowMessage(query.saveSessionQuestion, platform::Icon::Question,
                                      platform::Buttons::YesNoCancel)) {
        case platform::Answer::Yes: return saveWorkspace(false, nullptr);
        case platform::Answer::No: return true;
        default: return false;
        }
    };
    std::string activePath;
    activeDocumentPath(activePath);
    // A source file open without a build is treated as a loose session, and its question comes
    // even when the project is unmodified.
    if (!activePath.empty() && !query.buildDefined)
        return askSaveSession();
    if (!m_projectModified || !query.workspacePath)
        return true;
    const std::string &path = *query.workspacePath;
    // This name, in any letter case, gets the session question and a save without a path instead
    // of a save to the name itself.
    if (QString::fromStdString(path).compare("New_Project", Qt::CaseInsensitive) == 0)
        return askSaveSession();
    switch (platform::ShowMessage(query.closeProjectQuestion, platform::Icon::Question,
                                  platform::Buttons::YesNoCancel)) {
    case platform::Answer::No: return true;
    case platform::Answer::Yes: break;
    default: return false;
    }
    // Checked before saving, so the user can choose between another file and lifting the write
    // protection.
    if (platform::IsFileReadOnly(path)) {
        switch (platform::CSaveAsOverwriteDlg(path, m_dialogParent).DoModal()) {
        case platform::CSaveAsOverwriteDlg::kSaveAs:
            // Save As must really save: cancelled or failed, the close stops and nothing is lost.
            return m_workspaceMgr->saveAs();
        case platform::CSaveAsOverwriteDlg::kOverwrite:
            // Must succeed before the save below, which writes to this same path.
            if (!platform::SetFileReadOnly(path, false)) {
                platform::ShowMessage("Could not overwrite file.", platform::Icon::Warning);
                return false;
            }
            break;
        default: return false;
        }
    }
    return saveWorkspace(true, &path);
}

bool DocumentManager::openWorkspace(const std::string &path)
{
    // Only a result of 1 counts as opened.
    return m_workspaceMgr->OpenWorkspaceFile(path, false) == 1;
}

void DocumentManager::openLastWorkspace(const std::string &path)
{
    // At start-up a last project that is gone is passed over without a word.
    if (!path.empty())
        m_workspaceMgr->OpenWorkspaceFile(path, true);
}

void DocumentManager::resetSession()
{
    // The plain workspace host refers to this same flag, so it reports an unmodified project too.
    m_projectModified = false;
    m_back.clear();
    m_forward.clear();
}

DocumentSnapshot DocumentManager::snapshot() const
{
    DocumentSnapshot s;
    s.openDocuments = static_cast<int>(m_template->documents().size());
    s.canGoBack = !m_back.empty();
    s.canGoForward = !m_forward.empty();
    s.projectModified = m_projectModified;
    const std::vector<std::string> recent = m_workspaceMgr->recentProjects();
    s.recentProjectCount = static_cast<int>(recent.size());
    for (size_t i = 0; i < recent.size(); ++i) {
        // An unnamed workspace matches no recent entry, and the index then keeps its default.
        if (!m_workspaceMgr->currentName().empty() && recent[i] == m_workspaceMgr->currentName())
            s.currentRecentProject = static_cast<int>(i);
    }
    return s;
}

} // namespace qm::editor
