#pragma once

#include "editor/model/editor_rules.h"

#include <optional>
#include <string>

namespace qm::editor {

// What the editor's context menu leaves in the frame before the chosen command runs.
struct EditorContextRecord
{
    std::string watchWord;
    int line = -1;
    std::string path;
    int caretLine = 0, caretColumn = 0;
    std::string lineText;
    std::string browseWord;
};

// The frame as the documents and views see it. Implemented by the main frame; editor tests use
// a recording fake. Every call comes on the user-interface thread.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    virtual bool isConnected() const = 0;
    virtual bool symbolsLoaded() const = 0;
    virtual bool browseLoaded() const = 0;
    /// Runs the command from the event loop, as a posted command message does.
    virtual void postCommand(int id) = 0;
    /// Stored before the context menu opens, since the chosen command runs inside it.
    virtual void storeContextRecord(const EditorContextRecord &record) = 0;
    /// Shows the editor's context menu at a screen position with these item texts; returns
    /// when the menu has closed and its command has run.
    virtual void showContextMenu(const editor_model::EditorContextMenuTexts &texts, int globalX,
                                 int globalY) = 0;
    /// The remembered folder of source dialogs (file kind 0), and its update after OK.
    virtual std::string dialogFolder() const = 0;
    virtual void rememberDialogFolder(const std::string &folder) = 0;
    /// Moves the existing file to its first numbered backup (older ones move up); false when
    /// the file could not be moved. Called by a document save right before the new file
    /// replaces it.
    virtual bool makeNumberedBackup(const std::string &path) = 0;

    // The check for files changed outside the editor.
    /// True while the target runs or a step is in progress: nothing is offered for reload then.
    virtual bool targetBusy() const = 0;
    /// The check met a busy target: it runs again at a later idle moment.
    virtual void checkFilesAgainLater() = 0;
    /// A document was reloaded from its file changed outside.
    virtual void sourceReloaded(const std::string &path) = 0;
};

// A host that answers "not connected" and keeps the dialog folder itself: documents opened
// before the frame exists, and tests that need nothing more.
class PlainEditorHost : public EditorHost
{
public:
    bool isConnected() const override { return false; }
    bool symbolsLoaded() const override { return false; }
    bool browseLoaded() const override { return false; }
    void postCommand(int) override { }
    void storeContextRecord(const EditorContextRecord &record) override { m_record = record; }
    void showContextMenu(const editor_model::EditorContextMenuTexts &texts, int, int) override
    {
        m_menu = texts;
    }
    std::string dialogFolder() const override { return m_folder; }
    void rememberDialogFolder(const std::string &folder) override { m_folder = folder; }
    bool makeNumberedBackup(const std::string &path) override;
    // No target to wait for, and nothing to refresh after a reload.
    bool targetBusy() const override { return false; }
    void checkFilesAgainLater() override { }
    void sourceReloaded(const std::string &) override { }

    const EditorContextRecord &record() const { return m_record; }
    const editor_model::EditorContextMenuTexts &menu() const { return m_menu; }
    void setBackupCount(int count) { m_backupCount = count; }

private:
    EditorContextRecord m_record;
    editor_model::EditorContextMenuTexts m_menu;
    std::string m_folder;
    int m_backupCount = 1;
};

/// "dir/main.#n" for "dir/main.c": the folder and name without the extension, then ".#n".
std::string numberedBackupName(const std::string &path, int number);
/// Backup n-1 moves to n, down to 1, then the file becomes backup 1. A missing file is no
/// failure; false when the file itself could not be moved.
bool rotateNumberedBackups(const std::string &path, int count);

} // namespace qm::editor
