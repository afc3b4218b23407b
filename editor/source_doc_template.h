#pragma once

#include "editor/find_dialogs.h"
#include "editor/print_support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMdiArea;
class QObject;

namespace qm::editor_model {
class LanguageRegistry;
}

namespace qm::editor {

class CChildFrame;
class CZedDoc;
class CZedView;
class EditorHost;

// The "Source File" documents: opens, finds, lists, saves and closes them, each shown in one
// or more child frames of the document area.
class SourceDocTemplate
{
public:
    static constexpr int kStringId = 129;
    static constexpr const char *kName = "Source File";

    /// Every argument outlives the template.
    SourceDocTemplate(QMdiArea &area, EditorHost &host, editor_model::LanguageRegistry &languages);
    ~SourceDocTemplate();
    /// The host of the documents and views made from now on; it outlives them.
    void setHost(EditorHost &host) { m_host = &host; }
    SourceDocTemplate(const SourceDocTemplate &) = delete;
    SourceDocTemplate &operator=(const SourceDocTemplate &) = delete;

    /// The open document of `path` comes to the front; otherwise the file is opened in a new
    /// frame. Null after a message when it cannot be read.
    CZedDoc *OpenDocumentFile(const std::string &path);
    /// An empty untitled document in a new frame.
    CZedDoc *NewDocument();
    /// A further frame on an open document.
    CChildFrame *addFrame(CZedDoc &document);
    /// The open document of `path` (compared as absolute paths); null when none.
    CZedDoc *findDocument(const std::string &path) const;
    std::vector<CZedDoc *> documents() const;
    std::vector<CChildFrame *> framesOf(const CZedDoc &document) const;
    CZedDoc *activeDocument() const;
    CZedView *activeView() const;

    /// Saves every changed document with a path, going on past one that fails; `failed`
    /// lists those that failed with their reasons. True when all were saved.
    bool saveAll(std::vector<std::pair<std::string, std::string>> &failed);
    /// Asks about each changed document; false when the user cancelled.
    bool saveAllModified();
    /// Closes the document's frames without asking.
    void closeDocument(CZedDoc &document);
    void closeAllDocuments();

    /// Colours again the views of `language` (all views when empty).
    void refreshLanguage(const std::string &language);

    FindState &findState() { return m_find; }
    EditorPrinting &printing() { return m_printing; }
    /// Called for every new view, once it is in its frame.
    void setViewListener(std::function<void(CZedView &)> listener)
    {
        m_viewListener = std::move(listener);
    }
    /// Called with the caret's line and column (from 0) of the view that moved it.
    /// Told of every view's caret moves: the view, its line and column (from 0).
    void setCaretListener(std::function<void(CZedView &, int, int)> listener)
    {
        m_caret = std::move(listener);
    }

private:
    void documentClosing(CChildFrame *frame, bool &allow);
    void frameDestroyed(QObject *frame, CZedDoc *document);
    void applyLanguage(CZedDoc &document);
    void setupView(CZedView &view);

    QMdiArea &m_area;
    EditorHost *m_host;
    editor_model::LanguageRegistry &m_languages;
    std::vector<std::unique_ptr<CZedDoc>> m_documents;
    std::vector<std::unique_ptr<CZedDoc>> m_closed;
    std::function<void(CZedView &, int, int)> m_caret;
    std::function<void(CZedView &)> m_viewListener;
    FindState m_find;
    EditorPrinting m_printing;
    bool m_closingWithoutAsking = false;
    bool m_destroying = false;
};

} // namespace qm::editor
