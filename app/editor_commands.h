#pragma once

#include "app/command_hub.h"

#include <string>

class QWidget;

namespace qm::editor {
class DocumentManager;
} // namespace qm::editor

namespace qm::app {

class FindInFilesCommand;

// The editor and workspace commands: Save All and Close All, Go Back and Go Forward, the
// project's open, save and close with the Recent Projects items, print setup, the tab
// configuration, Find in Files and the release notes. User-interface thread only.
class EditorCommands
{
public:
    /// programFolder is read at each use: it may change after the set is made.
    EditorCommands(QWidget &window, editor::DocumentManager &documents,
                   FindInFilesCommand &findInFiles, const std::string &programFolder);

    void registerWith(CommandHub &hub);

    void OnSaveAll();
    void OnCloseAll();
    void OnGoBack();
    void OnGoForward();
    void OnFindInFiles();
    void OnReleaseNotes();
    /// The Recent Projects items from the stored list.
    void refreshRecentProjects();

private:
    QWidget &m_window;
    editor::DocumentManager &m_documents;
    FindInFilesCommand &m_findInFiles;
    const std::string &m_programFolder;
    CommandHub *m_hub = nullptr;
    HandlerToken m_handlers;
};

} // namespace qm::app
