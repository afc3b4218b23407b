#pragma once

#include "editor/editor_host.h"
#include "editor/workspace_host.h"
#include "editor/workspace_manager.h"

#include <QMetaObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QMdiArea;
class QWidget;

namespace qm::editor_model {
class LanguageRegistry;
}
namespace qm::platform {
class ProfileStore;
}

namespace qm::editor {

class CZedDoc;
class CZedView;
class SourceDocTemplate;

// What the command rules read of the documents.
struct DocumentSnapshot
{
    int openDocuments = 0;
    bool canGoBack = false;
    bool canGoForward = false;
    bool projectModified = false;
    int recentProjectCount = 0;
    int currentRecentProject = -1; ///< entry of the open workspace in the recent list
};

// What the close's save question needs of the project, and its two question texts.
struct ProjectCloseQuery
{
    bool buildDefined = false;
    const std::string *workspacePath = nullptr; ///< null without a project record
    std::string saveSessionQuestion; ///< asked for an unnamed project or loose documents
    std::string closeProjectQuestion; ///< asked for a named project with changes
};

// The open documents in the frame's document area, their languages, the places visited by
// jumps and the workspace manager.
class DocumentManager final : private WorkspaceObserver
{
public:
    /// `area`, `dialogParent` and the hosts belong to the frame and outlive the manager;
    /// without hosts the documents see a frame that is not connected, and the project record
    /// is kept here.
    DocumentManager(QMdiArea &area, QWidget *dialogParent, EditorHost *host = nullptr,
                    WorkspaceHost *workspaceHost = nullptr);
    ~DocumentManager() override;
    DocumentManager(const DocumentManager &) = delete;
    /// Hosts that need parts made after the manager: attached before any document opens, in
    /// place of those given at construction. Both outlive the manager.
    void attachHosts(EditorHost &host, WorkspaceHost &workspaceHost);
    DocumentManager &operator=(const DocumentManager &) = delete;

    /// Called with the caret's line and column, both counted from 1, when it moves.
    void setCaretSink(std::function<void(int line, int column)> sink) { m_caret = std::move(sink); }

    // Activates the open view of `path`, or opens it; false after a message when it cannot.
    bool openSourceFile(const std::string &path);
    bool activeDocumentPath(std::string &path) const;
    // Saves every changed document, going on past one that fails; the user is told which
    // failed. True when all were saved.
    bool saveAll();

    // Run when the program regains the focus: each document whose file changed on disk since
    // its open or save is offered for reload, once per change. Put off while the target runs.
    void checkFilesChangedOutside();
    static constexpr const char *kChangedOutsideQuestion
        = "\nhas been changed outside the source editor.\nDo you want to reload it?";

    /// Called for every new source view: the frame gives it its commands.
    void setViewListener(std::function<void(CZedView &)> listener);

    /// Registers "C" and "Assembly" from the language files in `folder`, with the user's values
    /// in `store` over them when given (the store outlives the manager).
    void registerLanguages(const std::string &folder, platform::ProfileStore *store);
    /// Writes the languages' user values back (at exit).
    void saveLanguages();
    editor_model::LanguageRegistry &languages() const { return *m_languages; }
    // A language's tab width (4 for one not registered) and tabs-as-spaces option. The setters
    // show the change in every open view of the language and store it with the user's values.
    int GetLanguageTabWidth(const std::string &language) const;
    bool GetLanguageTabsAsSpaces(const std::string &language) const;
    bool SetLanguageTabWidth(const std::string &language, int width);
    void SetLanguageTabsAsSpaces(const std::string &language, bool spaces);
    SourceDocTemplate &sourceDocuments() const { return *m_template; }
    CZedView *activeView() const;
    CZedDoc *activeDocument() const;

    // Navigation history: a jump remembers where it came from.
    void pushNavigationEntry(bool toBack, bool clearForward);
    /// The active view's line as a history entry takes it (where a selection starts, else the
    /// caret's), from 0; -1 without a view.
    int activePlaceLine() const;
    // Opens `file` when given (found through the path resolver, a missing one is said), then
    // selects line `line` (from 0) with ten lines below it in view.
    void goToFileLine(int line, const std::string &file, const std::string &folderHint = {});
    // A build message's jump: opens `file` when given, as above, gives its view the focus and
    // marks line `line` (from 0) as the error line with the caret at its start.
    void markErrorLine(int line, const std::string &file);
    // Back: the current place goes on the forward list, the last back entry is shown (and taken
    // off, also when its file cannot be found). Forward is the mirror image.
    void NavigateBack();
    void NavigateForward();
    void ClearNavigationHistory();
    /// Finds a file named by the line table or an entry (folder hint, name); false when none.
    using PathResolver
        = std::function<bool(const std::string &hint, const std::string &name, std::string &out)>;
    void setPathResolver(PathResolver resolver) { m_resolvePath = std::move(resolver); }

    // The close's question whether to save the project; false when the user cancelled or the
    // save failed, so nothing is lost.
    bool querySaveProject(const ProjectCloseQuery &query);
    // False after a message when the workspace cannot be opened.
    bool openWorkspace(const std::string &path);
    void openLastWorkspace(const std::string &path);
    CCustomWrkspcEx &workspaceManager() { return *m_workspaceMgr; }
    /// Where the recent projects are kept (the store outlives the manager); none: not kept.
    void setRecentStore(platform::ProfileStore *store);

    void setProjectModified(bool modified) { m_projectModified = modified; }
    bool projectModified() const { return m_projectModified; }
    // A new project's session: the project is unchanged and the history empty.
    void resetSession();

    DocumentSnapshot snapshot() const;

private:
    // A project opened in full or closed takes the session along.
    void projectOpening(const ProjectOpening &opening) override;
    void projectClosing() override;
    bool saveWorkspace(bool toPath, const std::string *path);
    // The active view after `file` (when given) is found and opened; null after a message.
    CZedView *viewForJump(const std::string &file, const std::string &folderHint);
    void navigate(bool back);

    struct NavigationEntry
    {
        int line;
        std::string path;
    };
    // Each list keeps at most this many entries.
    static constexpr size_t MaxNavigationEntries = 50;

    QMdiArea &m_area;
    QWidget *m_dialogParent;
    std::function<void(int, int)> m_caret;
    QMetaObject::Connection m_activation;
    PlainEditorHost m_plainHost;
    EditorHost *m_host;
    std::unique_ptr<editor_model::LanguageRegistry> m_languages;
    std::unique_ptr<SourceDocTemplate> m_template;
    std::unique_ptr<WorkspaceHost> m_plainWorkspaceHost;
    WorkspaceHost *m_workspaceHost;
    std::deque<NavigationEntry> m_back, m_forward;
    PathResolver m_resolvePath;
    std::unique_ptr<CCustomWrkspcEx> m_workspaceMgr;
    bool m_projectModified = false;
};

} // namespace qm::editor
