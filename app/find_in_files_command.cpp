/*
 * Opens the search dialog and starts the worker, or stops the worker when a search is already
 * running. The kept settings are copied into the dialog and, once it is accepted, back again; the
 * worker then gets them together with this object as its sink. The text it reports comes in
 * through the sink's two calls on the worker's thread and goes on to the output bar. The menu text
 * follows the state of the search, so the worker's end is posted to the interface thread before
 * that text is changed.
 */
#include "find_in_files_command.h"

#include "app/command_hub.h"
#include "app/find_in_files_dialog.h"
#include "app/output_control_bar.h"
#include "platform/gui/modal_dialog.h"
#include "platform/paths.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace qm::app {

namespace cmd = resources::cmd;

FindInFilesCommand::FindInFilesCommand(Parts parts)
    : m_parts(parts)
{
    m_settings.fileTypes = "*.c;*.asm;*.a51;*.src;*.h;*.inc;*.txt";
}

FindInFilesCommand::~FindInFilesCommand()
{
    // The worker calls back into this object, so it has to be joined while the object is still
    // whole.
    stopAndWait();
}

void FindInFilesCommand::stopAndWait()
{
    m_worker.stopAndWait();
}

void FindInFilesCommand::clear()
{
    m_parts.output.clearFind();
}

void FindInFilesCommand::append(const std::string &text)
{
    m_parts.output.appendFindText(text);
}

void FindInFilesCommand::showIdleText()
{
    m_parts.hub.setText(cmd::FindInFiles, QString::fromLatin1(kIdleText));
}

std::string FindInFilesCommand::textFromActiveView() const
{
    // Without an active plain text view the last search text is offered again.
    QMdiSubWindow *active = m_parts.documents.currentSubWindow();
    auto *view = active ? qobject_cast<QPlainTextEdit *>(active->widget()) : nullptr;
    if (!view)
        return m_settings.findText;
    QTextCursor cursor = view->textCursor();
    // The cursor is a copy, so selecting the word here leaves the view's own selection as it was.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    // A selection over several lines holds paragraph separators; the search is line by line.
    return cursor.selectedText().section(QChar::ParagraphSeparator, 0, 0).toStdString();
}

void FindInFilesCommand::OnFindInFiles()
{
    // The project's folder is only added to the history, at the end; the folder of the last search
    // stays the one offered.
    if (const std::string *workspace = m_parts.build.workspacePath()) {
        std::string folder = platform::GetPathFolder(*workspace);
        // "/work/" is kept as "/work", so that both spellings count as one entry; "/" becomes
        // empty and is not added.
        if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        if (!folder.empty()
            && std::find(m_folderHistory.begin(), m_folderHistory.end(), folder)
                   == m_folderHistory.end())
            m_folderHistory.push_back(folder);
    }
    // A running search is stopped: its worker writes "Cancelled" and ends.
    if (m_worker.isRunning()) {
        m_worker.stop();
        // Stopping clears the running flag at once, so the menu can offer a new search while the
        // old worker is still ending.
        showIdleText();
        return;
    }
    CFindInFilesDlg dialog(&m_parts.window);
    dialog.findText = textFromActiveView();
    dialog.findHistory = m_findHistory;
    dialog.fileTypes = m_settings.fileTypes;
    dialog.folder = m_settings.folder;
    dialog.folderHistory = m_folderHistory;
    dialog.wholeWord = m_settings.wholeWord;
    dialog.matchCase = m_settings.matchCase;
    dialog.subfolders = m_settings.subfolders;
    if (platform::execModal(dialog, "FindInFilesDialog") != QDialog::Accepted)
        return;
    // A cancelled dialog never gets here, so the settings and the search history stay those of the
    // last accepted one.
    m_settings.findText = dialog.findText;
    m_findHistory = dialog.findHistory;
    m_settings.fileTypes = dialog.fileTypes;
    m_settings.folder = dialog.folder;
    m_folderHistory = dialog.folderHistory;
    m_settings.wholeWord = dialog.wholeWord;
    m_settings.matchCase = dialog.matchCase;
    m_settings.subfolders = dialog.subfolders;

    m_parts.hub.setText(cmd::FindInFiles, QString::fromLatin1(kRunningText));
    m_parts.output.activateFindTab();
    // The worker's end is told on the interface thread; by then a newer search may run, whose
    // menu text stays.
    auto finished = [this] {
        QMetaObject::invokeMethod(
            &m_parts.window,
            [this] {
                if (!m_worker.isRunning())
                    showIdleText();
            },
            Qt::QueuedConnection);
    };
    // Starting first waits for a worker that is still ending, so its "Cancelled" comes before any
    // text of the new search.
    if (!m_worker.start(m_settings, *this, finished)) {
        showIdleText();
        platform::ShowMessage("Could not perform Find In Files operation.");
    }
}

} // namespace qm::app
