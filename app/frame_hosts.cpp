/*
 * Requests from the editor and the output window are handed on to the objects that Parts holds by
 * reference, so an answer reflects their state at the time of the call. FilesChangedCheck stands
 * apart: it keeps a pending flag and emits due from single-shot timers, and the flag stays set
 * until clear() is called.
 */
#include "app/frame_hosts_p.h"

#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/ide_settings.h"
#include "app/watch_commands.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "toolchain/build_manager.h"
#include "toolchain/dialog_folders.h"

#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace qm::app {

// The flag is set at once, so pending() is true before due is emitted. Unlike checkAgainLater, the
// timer here does not test the flag again, so a clear() in between does not hold the signal back.
void FilesChangedCheck::noteFocusRegained()
{
    m_pending = true;
    // The check runs once the event loop is idle again.
    QTimer::singleShot(0, this, [this] { emit due(); });
}

void FilesChangedCheck::checkAgainLater()
{
    // The target is polled while it runs; the check comes back at that pace until it stops.
    m_pending = true;
    // The flag is tested when the time is up, because clear() may have been called during the 500
    // ms. With this object as the context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(500, this, [this] {
        if (m_pending)
            emit due();
    });
}

bool FrameEditorHost::isConnected() const
{
    return m_parts.adapter.isConnected();
}

bool FrameEditorHost::symbolsLoaded() const
{
    return m_parts.debug.symbolsLoaded();
}

bool FrameEditorHost::browseLoaded() const
{
    return m_parts.debug.snapshot().browseLoaded;
}

void FrameEditorHost::postCommand(int id)
{
    m_parts.hub.post(id);
}

void FrameEditorHost::storeContextRecord(const editor::EditorContextRecord &record)
{
    m_parts.context = record;
    m_parts.watch.noteEditorRequest(record.watchWord, record.line);
}

void FrameEditorHost::showContextMenu(const editor_model::EditorContextMenuTexts &texts,
                                      int globalX, int globalY)
{
    namespace cmd = resources::cmd;
    // The texts and the popup title are set on the hub before the menu is built, so that the new
    // menu can carry them.
    CommandHub &hub = m_parts.hub;
    hub.setText(cmd::WatchDefaultType, QString::fromStdString(texts.addDefault));
    hub.setText(cmd::GoToDefinition, QString::fromStdString(texts.goToDefinition));
    hub.setText(cmd::GoToReference, QString::fromStdString(texts.goToReference));
    hub.setPopupTitle(resources::MenuId::EditorAddToWatch,
                      QString::fromStdString(texts.addToWatch), texts.addToWatchEnabled);
    // The menu is a child of the window, which would otherwise keep it until the window itself is
    // destroyed. The unique_ptr deletes it as soon as exec returns.
    const std::unique_ptr<QMenu> menu(
        hub.buildContextMenu(resources::MenuId::EditorContext, &m_parts.window));
    if (menu)
        menu->exec(QPoint(globalX, globalY));
}

std::string FrameEditorHost::dialogFolder() const
{
    // Slot 0 is used here and in rememberDialogFolder; the two must stay the same, or a remembered
    // folder is not the one offered next.
    return m_parts.build.dialogFolders().GetRememberedFolder(0);
}

void FrameEditorHost::rememberDialogFolder(const std::string &folder)
{
    m_parts.build.dialogFolders().SetRememberedFolder(folder, 0);
}

bool FrameEditorHost::makeNumberedBackup(const std::string &path)
{
    return editor::rotateNumberedBackups(path, m_parts.settings.backupCount);
}

bool FrameEditorHost::targetBusy() const
{
    return !m_parts.debug.runStateCell().idle();
}

void FrameEditorHost::checkFilesAgainLater()
{
    m_parts.filesCheck.checkAgainLater();
}

void FrameEditorHost::sourceReloaded(const std::string &path)
{
    // The target no longer holds what the file says, unless debugging a changed file is allowed.
    if (!m_parts.build.IsFileInBuild(path) || m_parts.debug.snapshot().options.allowModifiedDebug)
        return;
    m_parts.debug.clearDownloaded();
}

int FrameOutputHost::projectVendor() const
{
    return m_parts.build.projectVendor();
}

void FrameOutputHost::locateBuildError(const std::string &line, const std::string &lineAbove,
                                       const std::string &extra)
{
    m_parts.buildCommands.locateBuildError(line, lineAbove, extra);
}

void FrameOutputHost::pushNavigationEntry(bool toBack, bool clearForward)
{
    m_parts.documents.pushNavigationEntry(toBack, clearForward);
}

void FrameOutputHost::openFileFromOutput(const std::string &path)
{
    m_parts.documents.openSourceFile(path);
}

// The module name is ignored; the jump needs just the line and the file.
void FrameOutputHost::goToFileLine(int line, const std::string &, const std::string &file)
{
    m_parts.documents.goToFileLine(line, file);
}

} // namespace qm::app
