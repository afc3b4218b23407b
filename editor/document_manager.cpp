#include "document_manager.h"

#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

namespace qm::editor {

namespace {

// A source document until the editor exists: plain text, one per path.
class PlainSourceView : public QPlainTextEdit
{
public:
    PlainSourceView(const QString &path, const QString &text)
        : m_path(path)
    {
        setPlainText(text);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont font("Courier");
        font.setStyleHint(QFont::Monospace);
        setFont(font);
        setWindowTitle(QFileInfo(path).fileName());
    }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

PlainSourceView *sourceViewOf(QMdiSubWindow *w)
{
    return w ? dynamic_cast<PlainSourceView *>(w->widget()) : nullptr;
}

} // namespace

DocumentManager::DocumentManager(QMdiArea &area, QWidget *dialogParent)
    : m_area(area)
    , m_dialogParent(dialogParent)
    , m_connections(std::make_unique<QObject>())
    , m_workspaceMgr(std::make_unique<CCustomWrkspcEx>("Software\\Quillmark\\IDE"))
{ }

DocumentManager::~DocumentManager() = default;

QMdiSubWindow *DocumentManager::findDocument(const std::string &path) const
{
    const QString wanted = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    for (QMdiSubWindow *w : m_area.subWindowList()) {
        PlainSourceView *view = sourceViewOf(w);
        if (view && QFileInfo(view->path()).absoluteFilePath() == wanted)
            return w;
    }
    return nullptr;
}

bool DocumentManager::openSourceFile(const std::string &path)
{
    if (QMdiSubWindow *open = findDocument(path)) {
        m_area.setActiveSubWindow(open);
        return true;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::ShowMessage("Cannot open file " + path + ".", platform::Icon::Warning,
                              platform::Buttons::Ok);
        return false;
    }
    auto *view = new PlainSourceView(file.fileName(), QString::fromLocal8Bit(file.readAll()));
    QMdiSubWindow *sub = m_area.addSubWindow(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(view->windowTitle());
    QObject::connect(view, &QPlainTextEdit::cursorPositionChanged, m_connections.get(),
                     [this, view] {
                         const QTextCursor c = view->textCursor();
                         // Counted from 1, as editors show it.
                         if (m_caret)
                             m_caret(c.blockNumber() + 1, c.positionInBlock() + 1);
                     });
    view->show();
    m_area.setActiveSubWindow(sub);
    return true;
}

bool DocumentManager::activeDocumentPath(std::string &path) const
{
    path.clear();
    QMdiSubWindow *active = m_area.activeSubWindow();
    if (!active && !m_area.subWindowList().isEmpty())
        active = m_area.currentSubWindow();
    PlainSourceView *view = sourceViewOf(active);
    if (!view)
        return false;
    path = view->path().toStdString();
    return true;
}

bool DocumentManager::saveAll()
{
    std::string failed;
    for (QMdiSubWindow *w : m_area.subWindowList()) {
        PlainSourceView *view = sourceViewOf(w);
        if (!view || !view->document()->isModified())
            continue;
        QFile file(view->path());
        const QByteArray bytes = view->toPlainText().toLocal8Bit();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size() || !file.flush()) {
            failed += "\n" + view->path().toStdString() + " (" + file.errorString().toStdString()
                + ")";
            continue;
        }
        view->document()->setModified(false);
    }
    if (failed.empty())
        return true;
    platform::ShowMessage("These files could not be saved:\n" + failed, platform::Icon::Warning,
                          platform::Buttons::Ok);
    return false;
}

void DocumentManager::pushNavigationEntry(bool toBack, bool clearForward)
{
    std::string path;
    activeDocumentPath(path);
    int line = -1;
    if (QMdiSubWindow *active = m_area.currentSubWindow()) {
        if (auto *view = qobject_cast<QPlainTextEdit *>(active->widget()))
            line = view->textCursor().blockNumber();
    }
    auto &list = toBack ? m_back : m_forward;
    const bool duplicate = !list.empty() && list.back().line == line && list.back().path == path;
    if (line != -1 && !path.empty() && !duplicate) {
        if (list.size() >= MaxNavigationEntries)
            list.pop_front();
        list.push_back({line, path});
    }
    if (toBack && clearForward)
        m_forward.clear();
}

void DocumentManager::goToFileLine(int line, const std::string &file)
{
    if (!file.empty()) {
        if (!QFileInfo::exists(QString::fromStdString(file))) {
            platform::ShowMessage("Filename \"" + file + "\" not found! ", platform::Icon::None,
                                  platform::Buttons::Ok);
            return;
        }
        if (!openSourceFile(file))
            return;
    }
    QMdiSubWindow *active = m_area.currentSubWindow();
    auto *view = active ? qobject_cast<QPlainTextEdit *>(active->widget()) : nullptr;
    if (!view)
        return;
    const QTextBlock block = view->document()->findBlockByNumber(std::max(0, line));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->centerCursor();
}

bool DocumentManager::saveWorkspace(bool toPath, const std::string *path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = toPath && path ? m_workspaceMgr->saveToPath(*path) : m_workspaceMgr->save();
    QApplication::restoreOverrideCursor();
    return ok;
}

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
    if (!activePath.empty() && !query.buildDefined)
        return askSaveSession();
    if (!m_projectModified || !query.workspacePath)
        return true;
    const std::string &path = *query.workspacePath;
    if (QString::fromStdString(path).compare("New_Project", Qt::CaseInsensitive) == 0)
        return askSaveSession();
    switch (platform::ShowMessage(query.closeProjectQuestion, platform::Icon::Question,
                                  platform::Buttons::YesNoCancel)) {
    case platform::Answer::No: return true;
    case platform::Answer::Yes: break;
    default: return false;
    }
    if (platform::IsFileReadOnly(path)) {
        switch (platform::CSaveAsOverwriteDlg(path, m_dialogParent).DoModal()) {
        case platform::CSaveAsOverwriteDlg::kSaveAs:
            // Save As must really save: cancelled or failed, the close stops and nothing is lost.
            return m_workspaceMgr->saveAs();
        case platform::CSaveAsOverwriteDlg::kOverwrite:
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
    if (m_workspaceMgr->open(path))
        return true;
    platform::ShowMessage("The workspace \"" + path + "\" could not be opened.",
                          platform::Icon::Warning, platform::Buttons::Ok);
    return false;
}

void DocumentManager::openLastWorkspace(const std::string &path)
{
    if (!path.empty())
        m_workspaceMgr->open(path);
}

void DocumentManager::resetSession()
{
    m_projectModified = false;
    m_back.clear();
    m_forward.clear();
}

DocumentSnapshot DocumentManager::snapshot() const
{
    DocumentSnapshot s;
    s.openDocuments = static_cast<int>(m_area.subWindowList().size());
    s.canGoBack = !m_back.empty();
    s.canGoForward = !m_forward.empty();
    s.projectModified = m_projectModified;
    return s;
}

} // namespace qm::editor
