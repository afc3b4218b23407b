/*
 * Connects the editor and project commands to the document manager and its workspace manager.
 * registerWith() must run first: it stores the hub, sets the handlers and fills the Recent
 * Projects items, and until then refreshRecentProjects() does nothing. From then on each project
 * command runs its workspace action and rebuilds those items from the workspace's list.
 */
#include "editor_commands.h"

#include "app/find_in_files_command.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/tabs_dialog.h"
#include "editor/workspace_manager.h"
#include "editor/zed_doc.h"
#include "resources/command_ids.h"

#include <QDir>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

namespace qm::app {

namespace cmd = resources::cmd;

// The folder is held by reference, so the caller's string must outlive this object; a temporary
// would leave the reference dangling.
EditorCommands::EditorCommands(QWidget &window, editor::DocumentManager &documents,
                               FindInFilesCommand &findInFiles, const std::string &programFolder)
    : m_window(window)
    , m_documents(documents)
    , m_findInFiles(findInFiles)
    , m_programFolder(programFolder)
{ }

void EditorCommands::registerWith(CommandHub &hub)
{
    // Stored before anything else because the refresh at the end of this method returns early
    // while the hub is null.
    m_hub = &hub;
    m_handlers = hub.handlerToken(&m_window);
    m_handlers.setHandler(cmd::SaveAll, [this] { OnSaveAll(); });
    m_handlers.setHandler(cmd::CloseAll, [this] { OnCloseAll(); });
    // The active document's own Save comes first in the route; this one does nothing.
    m_handlers.setHandler(cmd::Save, [] {});
    m_handlers.setHandler(cmd::GoBack, [this] { OnGoBack(); });
    m_handlers.setHandler(cmd::GoForward, [this] { OnGoForward(); });
    m_handlers.setHandler(cmd::FindInFiles, [this] { OnFindInFiles(); });
    m_handlers.setHandler(cmd::ReleaseNotes, [this] { OnReleaseNotes(); });
    // The handlers below keep this reference and the this pointer, so both objects must live as
    // long as the handlers can be called.
    editor::CCustomWrkspcEx &workspace = m_documents.workspaceManager();
    const std::pair<int, std::function<void()>> projectCommands[] = {
        {cmd::OpenProject, [&workspace] { workspace.OnOpenProject(); }},
        {cmd::SaveProject, [&workspace] { workspace.OnSaveProject(); }},
        {cmd::SaveProjectAs, [&workspace] { workspace.OnSaveProjectAs(); }},
        {cmd::CloseProject, [&workspace] { workspace.OnCloseProject(); }},
    };
    for (const auto &[id, run] : projectCommands) {
        // Capturing run copies the function, so the handler stays valid after the local table is
        // gone. The refresh follows every run, even a cancelled one, as run() reports no result.
        m_handlers.setHandler(id, [this, run] {
            run();
            refreshRecentProjects();
        });
    }
    m_handlers.setHandler(cmd::PrintSetup,
                          [this] { m_documents.sourceDocuments().printing().OnFilePrintSetup(); });
    m_handlers.setHandler(cmd::TabConfiguration,
                          [this] { editor::CTabsDlg(m_documents, &m_window).DoModal(); });
    m_handlers.setRangeHandler(cmd::RecentProject, [this, &workspace](int index) {
        workspace.OnOpenRecentProject(index);
        refreshRecentProjects();
    });
    refreshRecentProjects();
}

void EditorCommands::refreshRecentProjects()
{
    if (!m_hub)
        return;
    QStringList texts;
    // Entries that are not enabled are left out and the rest keep their order. If none is enabled,
    // the hub still gets the empty list.
    for (const auto &item : m_documents.workspaceManager().recentMenu()) {
        if (item.enabled)
            texts.append(QString::fromStdString(item.text));
    }
    m_hub->setRangeItems(cmd::RecentProject, texts);
}

void EditorCommands::OnSaveAll()
{
    m_documents.saveAll();
}

// Each modified document is asked about; one whose question is cancelled stays open.
void EditorCommands::OnCloseAll()
{
    editor::SourceDocTemplate &documents = m_documents.sourceDocuments();
    // A refused document is only skipped: with three open and the second one cancelled, the first
    // and third are still closed.
    for (editor::CZedDoc *document : documents.documents()) {
        if (document->SaveModified())
            documents.closeDocument(*document);
    }
}

void EditorCommands::OnGoBack()
{
    m_documents.NavigateBack();
}

void EditorCommands::OnGoForward()
{
    m_documents.NavigateForward();
}

void EditorCommands::OnFindInFiles()
{
    m_findInFiles.OnFindInFiles();
}

void EditorCommands::OnReleaseNotes()
{
    // The path is built anew at each call, so it follows a changed program folder.
    m_documents.openSourceFile(
        QDir(QString::fromStdString(m_programFolder)).filePath("ReleaseNotes.txt").toStdString());
}

} // namespace qm::app
